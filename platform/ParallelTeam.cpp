/*
 * Spreads work over threads in two ways. ParallelTeam runs one indexed loop at a time: ForEach
 * publishes the function, the count and a new round number under the mutex and wakes the helpers.
 * The caller and the helpers then claim indices through next_ and count them in finished_, and the
 * last one to finish signals done_. SerialQueue keeps a deque that its one thread runs in order;
 * busy_ lets Drain wait for the running task as well as the queue. Both destructors set quit_
 * under the lock before notifying, so no waiting thread misses it.
 */
#include "platform/ParallelTeam.h"

#include <system_error>

int HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown; the team then has only the caller.
    return n == 0 ? 1 : static_cast<int>(n);
}

ParallelTeam::ParallelTeam(int threads) {
    for (int t = 1; t < threads; ++t) {
        try {
            helpers_.emplace_back([this] { HelperLoop(); });
        } catch (const std::system_error&) {
            // Helpers already started are kept, so Size reports only those. For example, threads =
            // 4 with the third start failing gives two helpers and a Size of 3.
            break;
        }
    }
}

ParallelTeam::~ParallelTeam() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void ParallelTeam::ForEach(int64_t count, const std::function<void(int64_t)>& fn) {
    if (count <= 0) return;
    if (helpers_.empty() || count == 1) {
        for (int64_t k = 0; k < count; ++k) fn(k);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = &fn;
        count_ = count;
        next_ = 0;
        finished_ = 0;
        // A changed round_ is what releases the helpers. A helper that wakes after the round has
        // ended finds no index left and goes back to sleep.
        ++round_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits on finished_, not next_: an index can be claimed while its call is still running.
    done_.wait(lock, [this] { return finished_ == count_; });
    // A helper that arrives late sees fn_ as null and never calls a function the caller is about
    // to release.
    fn_ = nullptr;
}

// Takes indices one at a time until none are left; helpers and the caller share the work.
void ParallelTeam::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (fn_ != nullptr && next_ < count_) {
        const int64_t k = next_++;
        const std::function<void(int64_t)>* fn = fn_;
        // The lock is dropped during the call so that other threads can claim indices meanwhile.
        lock.unlock();
        (*fn)(k);
        lock.lock();
        // Only the call that brings finished_ to count_ wakes the caller.
        if (++finished_ == count_) done_.notify_all();
    }
}

void ParallelTeam::HelperLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // seen and round_ both start at 0, so a helper sleeps until the first ForEach.
            wake_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_) return;
            seen = round_;
        }
        Work();
    }
}

SerialQueue::SerialQueue() {
    try {
        // When the thread cannot start, thread_ stays unjoinable and Post runs each task inline.
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
    }
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::Post(std::function<void()> task) {
    if (!thread_.joinable()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void SerialQueue::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers a task that has left the deque but has not returned yet.
    changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialQueue::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
        // After quit_ is set, tasks still queued keep running until the deque is empty.
        if (tasks_.empty()) return;  // quit_ with nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        // Drain and Loop share changed_, so notify_all is needed to reach Drain.
        changed_.notify_all();
    }
}
