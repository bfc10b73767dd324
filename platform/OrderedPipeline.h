#pragma once
// Work items made in parallel and used strictly in their order: workers produce items
// 0, 1, 2, ... on threads of their own, at most `window` items ahead of the consumer, and
// the calling thread consumes each item in turn. When the consumer says stop, no further item
// is begun, the workers finish what they hold, and the items made beyond are dropped.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

template <typename Item>
class OrderedPipeline {
public:
    // produce(worker, seq, item) fills *item for position seq; worker (0 ... workers - 1)
    // tells which worker's own resources to use. It must not throw.
    using Produce = std::function<void(int worker, int64_t seq, Item* item)>;
    // consume(seq, item) uses the item; false stops the run.
    using Consume = std::function<bool(int64_t seq, Item& item)>;

    // Runs items [0, count). Returns how many were consumed (all of them unless stopped).
    // Without worker threads (none could be started) the calling thread produces each item
    // itself right before consuming it, as worker 0.
    static int64_t Run(int workers, int64_t count, int64_t window, const Produce& produce,
                       const Consume& consume) {
        if (count <= 0) return 0;
        if (window < 1) window = 1;
        State s(window);
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            try {
                threads.emplace_back([&s, &produce, w, count] { Work(s, w, count, produce); });
            } catch (const std::system_error&) {
                break;
            }
        }
        int64_t consumed = 0;
        if (threads.empty()) {
            Item item;
            for (; consumed < count; ++consumed) {
                item = Item();
                produce(0, consumed, &item);
                if (!consume(consumed, item)) return consumed + 1;
            }
            return consumed;
        }
        while (consumed < count) {
            Slot& slot = s.slots[static_cast<size_t>(consumed % window)];
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.changed.wait(lock, [&] { return slot.ready && slot.seq == consumed; });
            }
            const bool go = consume(consumed, slot.item);
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                slot.ready = false;
                slot.item = Item();
                ++consumed;
                s.consumed = consumed;
                if (!go) s.stop = true;
            }
            s.changed.notify_all();
            if (!go) break;
        }
        for (std::thread& t : threads) t.join();
        return consumed;
    }

private:
    struct Slot {
        Item item;
        int64_t seq = -1;
        bool ready = false;
    };
    struct State {
        explicit State(int64_t window) : slots(static_cast<size_t>(window)) {}
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Slot> slots;
        int64_t next = 0;      // next position to hand to a worker
        int64_t consumed = 0;  // positions below this have been consumed
        bool stop = false;
    };

    static void Work(State& s, int worker, int64_t count, const Produce& produce) {
        const int64_t window = static_cast<int64_t>(s.slots.size());
        for (;;) {
            int64_t seq;
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.changed.wait(lock, [&] {
                    return s.stop || s.next >= count || s.next < s.consumed + window;
                });
                if (s.stop || s.next >= count) return;
                seq = s.next++;
            }
            Slot& slot = s.slots[static_cast<size_t>(seq % window)];
            produce(worker, seq, &slot.item);
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                slot.seq = seq;
                slot.ready = true;
            }
            s.changed.notify_all();
        }
    }
};
