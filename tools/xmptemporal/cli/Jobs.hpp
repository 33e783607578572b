// Internal header of the xmptemporal tool, not API: work on several files at once, results
// handed on in argument order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace xmptemporal {

// Runs work(i) for every i below count on up to `jobs` threads, and calls deliver(i, result) on
// the calling thread in order of i, each as soon as it and every one before it are done. work
// must not throw. No work starts more than two results a thread ahead of the last delivered, so
// that a slow file early on does not leave every later output waiting in memory. With one job
// everything runs on the calling thread.
template <class Result>
void RunInOrder(std::size_t count, unsigned jobs, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&)>& deliver) {
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs, count));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result r = work(i);
            deliver(i, r);
        }
        return;
    }
    std::vector<std::optional<Result>> results(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable room;
    std::atomic<std::size_t> next{0};
    std::size_t delivered = 0;
    const std::size_t ahead = 2 * static_cast<std::size_t>(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    room.wait(lock, [&] { return i < delivered + ahead; });
                }
                Result r = work(i);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    results[i].emplace(std::move(r));
                }
                ready.notify_all();
            }
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return results[i].has_value(); });
        Result r = std::move(*results[i]);
        results[i].reset();  // delivered output is not kept
        lock.unlock();
        deliver(i, r);
        lock.lock();
        delivered = i + 1;
        lock.unlock();
        room.notify_all();
    }
    for (std::thread& t : pool) {
        t.join();
    }
}

// Runs work(i) for every i below count on up to `threads` threads (the calling one among
// them), in no particular order. work must not throw.
inline void ParallelFor(std::size_t count, unsigned threads,
                        const std::function<void(std::size_t)>& work) {
    if (count == 0) {
        return;
    }
    const unsigned extra = static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1;
    std::atomic<std::size_t> next{0};
    const auto loop = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < extra; ++t) {
        pool.emplace_back(loop);
    }
    loop();
    for (std::thread& t : pool) {
        t.join();
    }
}

}  // namespace xmptemporal
