#pragma once
// Collects the pictures a map renderer delivers, for tests that wait for the n-th.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "mapview/MapRenderer.h"

struct Deliveries {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void Attach(CMapRenderer& r) {
        r.onPictureReady = [this] {
            std::lock_guard<std::mutex> l(m);
            ++count;
            cv.notify_all();
        };
    }
    // False when the n-th picture has not come within 30 s.
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return count >= n; });
    }
};
