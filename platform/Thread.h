#pragma once
// Worker threads. The callers never join them, but the application can still ask whether a
// worker has ended (closing a window while a job runs must wait for it).

#include <functional>
#include <memory>

class WorkerHandle {
public:
    bool IsRunning() const;
    // Blocks until the worker has returned.
    void Wait() const;
    // Waits at most timeoutMs; true when the worker has ended.
    bool WaitFor(int timeoutMs) const;

    struct State;
    explicit WorkerHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}

private:
    std::shared_ptr<State> state_;
};

// Starts fn on a new detached thread. Returns null when the thread cannot be started.
std::shared_ptr<WorkerHandle> StartWorkerThread(std::function<void()> fn);
