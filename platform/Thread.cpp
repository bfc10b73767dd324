/*
 * Runs a function on a detached thread and lets callers watch it end through a shared State. The
 * thread clears running under the mutex and wakes every waiter, and the handle's methods read the
 * flag under the same mutex.
 */
#include "platform/Thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct WorkerHandle::State {
    std::mutex mutex;
    std::condition_variable done;
    bool running = true;
};

bool WorkerHandle::IsRunning() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running;
}

void WorkerHandle::Wait() const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->done.wait(lock, [this] { return !state_->running; });
}

// Returns the predicate's value, so false means the timeout passed while the worker was still
// running.
bool WorkerHandle::WaitFor(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return !state_->running; });
}

std::shared_ptr<WorkerHandle> StartWorkerThread(std::function<void()> fn) {
    auto state = std::make_shared<WorkerHandle::State>();
    try {
        // The thread holds its own reference to state, so State outlives whichever of the handle
        // and the thread goes last.
        std::thread t([state, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->running = false;
            state->done.notify_all();
        });
        t.detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::make_shared<WorkerHandle>(state);
}
