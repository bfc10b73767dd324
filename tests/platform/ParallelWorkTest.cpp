/*
 * Tests OrderedPipeline, ParallelTeam and SerialQueue. In OrderedPipeline, workers fill items by
 * sequence number while the consumer takes them strictly in order through Next, Take and Done.
 * Atomic counters in the worker callback record how far production runs ahead of consumption. The
 * tests also check that ParallelTeam::ForEach visits each index exactly once, and that SerialQueue
 * runs posted tasks in posting order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/OrderedPipeline.h"
#include "platform/ParallelTeam.h"

namespace {
struct Item {
    int64_t seq = -1;
    int worker = -1;
};

// A little irregular work, so that later items are often ready before earlier ones.
void Jitter(int64_t seq) {
    if (seq % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}
}  // namespace

TEST(OrderedPipeline, ConsumesInOrderWithABoundedWindow) {
    struct Case {
        int workers;
        int64_t count, window, stopAfter;  // stopAfter -1: run to the end
    } cases[] = {{2, 200, 4, -1}, {3, 57, 1, -1}, {2, 100, 6, 25}, {0, 10, 3, 4}, {2, 1, 8, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " items, window "
                                        << c.window << ", stop after " << c.stopAfter);
        std::atomic<int64_t> inFlight{0}, maxInFlight{0}, produced{0}, highest{-1};
        std::vector<int64_t> seen;
        {
            OrderedPipeline<Item> pipeline(
                c.workers, c.count, c.window, [&](int worker, int64_t seq, Item* item) {
                    // inFlight rises when an item is made and falls when the consumer takes it, so
                    // its peak bounds how far production ran ahead.
                    const int64_t now = ++inFlight;
                    int64_t m = maxInFlight.load();
                    // Raises maxInFlight to now unless another thread has already stored a larger
                    // value. compare_exchange_weak reloads m on each failure.
                    while (now > m && !maxInFlight.compare_exchange_weak(m, now)) {
                    }
                    int64_t h = highest.load();
                    while (seq > h && !highest.compare_exchange_weak(h, seq)) {
                    }
                    Jitter(seq);
                    item->seq = seq;
                    item->worker = worker;
                    ++produced;
                });
            // Next is the sequence number due next. Take yields its item once made, and Done
            // releases its slot for further production.
            while (pipeline.Next() < pipeline.Count()) {
                const int64_t seq = pipeline.Next();
                Item& item = pipeline.Take();
                EXPECT_EQ(item.seq, seq);
                EXPECT_GE(item.worker, 0);
                seen.push_back(seq);
                --inFlight;
                pipeline.Done();
                if (c.stopAfter >= 0 && static_cast<int64_t>(seen.size()) == c.stopAfter) break;
            }
        }  // stops the workers; what they made beyond is dropped
        const int64_t expected = c.stopAfter < 0 ? c.count : c.stopAfter;
        ASSERT_EQ(static_cast<int64_t>(seen.size()), expected);
        for (int64_t k = 0; k < expected; ++k) EXPECT_EQ(seen[static_cast<size_t>(k)], k);
        // Never more than the window ahead of the consumer, also when stopped.
        EXPECT_LE(maxInFlight.load(), c.window);
        // Production may not reach past the window. For example, stopping after 25 items with a
        // window of 6 allows sequence numbers up to 30.
        EXPECT_LT(highest.load(), expected + c.window);
        EXPECT_LE(produced.load(), expected + c.window);
    }
}

TEST(ParallelTeam, EveryIndexOnceAndQueuedTasksInOrder) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        ParallelTeam team(threads);
        for (int64_t count : {0, 1, 7, 1000}) {
            // Atomics, because ForEach may call the body from several threads at once. A count of
            // 0 must make no calls.
            std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
            team.ForEach(count, [&](int64_t k) { ++hits[static_cast<size_t>(k)]; });
            for (auto& h : hits) EXPECT_EQ(h.load(), 1);
        }
    }
    std::vector<int> order;
    {
        // Jitter delays some tasks, yet the order must stay as posted. Drain returns only after
        // all 50 have run.
        SerialQueue queue;
        for (int k = 0; k < 50; ++k)
            queue.Post([&order, k] {
                Jitter(k);
                order.push_back(k);
            });
        queue.Drain();
        EXPECT_EQ(order.size(), 50u);
        // Posted after Drain, so only the destructor can run it. The final size of 51 confirms
        // that it did.
        queue.Post([&order] { order.push_back(50); });
    }  // the destructor runs what is still queued
    ASSERT_EQ(order.size(), 51u);
    for (int k = 0; k <= 50; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], k);
}
