#pragma once
// Work items made in parallel and used strictly in their order: workers produce items
// 0, 1, 2, ... on threads of their own, at most `window` items ahead of the consumer, and
// the consumer takes each item in turn. When the consumer stops, no further item is begun,
// the workers finish what they hold, and the items made beyond the last one taken are
// dropped.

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
    // produce(worker, seq, item) fills *item (a default Item) for position seq; worker
    // (0 ... workers - 1) tells which worker's own resources to use. It must not throw.
    using Produce = std::function<void(int worker, int64_t seq, Item* item)>;

    // Starts the workers for items [0, count). Without worker threads (none could be
    // started) Take produces each item itself, as worker 0.
    OrderedPipeline(int workers, int64_t count, int64_t window, Produce produce)
        : produce_(std::move(produce)),
          count_(count),
          slots_(static_cast<size_t>(window < 1 ? 1 : window)) {
        for (int w = 0; w < workers && count > 0; ++w) {
            try {
                threads_.emplace_back([this, w] { Work(w); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~OrderedPipeline() { Stop(); }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    int64_t Count() const { return count_; }
    // Position of the item the next Take returns.
    int64_t Next() const { return taken_; }

    // Waits for the next item and returns it; valid until Done. Only while Next() < Count().
    Item& Take() {
        Slot& slot = SlotOf(taken_);
        if (threads_.empty()) {
            slot.item = Item();
            produce_(0, taken_, &slot.item);
            return slot.item;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.ready && slot.seq == taken_; });
        return slot.item;
    }
    // The item from Take is used up: its place goes to a later one.
    void Done() {
        Slot& slot = SlotOf(taken_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.ready = false;
            slot.item = Item();
            ++taken_;
        }
        changed_.notify_all();
    }
    // No further item is begun; returns once the workers have ended.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    struct Slot {
        Item item;
        int64_t seq = -1;
        bool ready = false;
    };

    Slot& SlotOf(int64_t seq) {
        return slots_[static_cast<size_t>(seq % static_cast<int64_t>(slots_.size()))];
    }

    void Work(int worker) {
        const int64_t window = static_cast<int64_t>(slots_.size());
        for (;;) {
            int64_t seq;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock,
                              [&] { return stop_ || next_ >= count_ || next_ < taken_ + window; });
                if (stop_ || next_ >= count_) return;
                seq = next_++;
            }
            Slot& slot = SlotOf(seq);
            produce_(worker, seq, &slot.item);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.seq = seq;
                slot.ready = true;
            }
            changed_.notify_all();
        }
    }

    const Produce produce_;
    const int64_t count_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t next_ = 0;   // next position to hand to a worker
    int64_t taken_ = 0;  // positions below this have been used up
    bool stop_ = false;
};
