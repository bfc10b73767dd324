#pragma once
// Small helpers for spreading pixel work over the machine's cores: a team that runs one loop
// at a time on several threads, and a queue that runs tasks one after another on a thread of
// its own (for example writes, while the next rows are computed).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Number of threads worth using for pixel work: the cores the system reports, at least 1.
int HardwareThreads();

class ParallelTeam {
public:
    // threads counts the calling thread; helpers that cannot be started are done without.
    explicit ParallelTeam(int threads);
    ~ParallelTeam();
    ParallelTeam(const ParallelTeam&) = delete;
    ParallelTeam& operator=(const ParallelTeam&) = delete;

    int Size() const { return static_cast<int>(helpers_.size()) + 1; }
    // Calls fn(k) once for every k in [0, count), spread over the team, and returns when all
    // calls have returned. fn must not throw.
    void ForEach(int64_t count, const std::function<void(int64_t)>& fn);

private:
    void HelperLoop();
    void Work();

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int64_t)>* fn_ = nullptr;
    int64_t count_ = 0;
    int64_t next_ = 0;
    int64_t finished_ = 0;
    uint64_t round_ = 0;
    bool quit_ = false;
};

class SerialQueue {
public:
    SerialQueue();
    // Runs what is still queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues task; it runs after every task queued before it. Without a thread of its own
    // (it could not be started) the task runs at once on the caller's thread.
    void Post(std::function<void()> task);
    // Blocks until every queued task has run.
    void Drain();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};
