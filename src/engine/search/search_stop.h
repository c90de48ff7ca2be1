// How a search ends early: the first failure on any of its threads.
#ifndef QUORVANTINE_ENGINE_SEARCH_SEARCH_STOP_H_
#define QUORVANTINE_ENGINE_SEARCH_SEARCH_STOP_H_

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace Quorvantine {
namespace BrickLink {

// The first failure in time of a search's threads, and whether there was
// one. Safe to use from several threads.
class SearchStop {
public:
    bool Stopped() const { return stopped.load(std::memory_order_relaxed); }

    // Keeps `thrown` unless a failure came first, and stops the search.
    void Fail(std::exception_ptr thrown) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::move(thrown);
        stopped.store(true, std::memory_order_relaxed);
    }

    // Throws the first failure again, if there was one. Call once every
    // thread has ended.
    void RethrowFailure() const {
        if (failure) std::rethrow_exception(failure);
    }

private:
    alignas(64) std::atomic<bool> stopped{false};
    std::mutex mutex;  // guards failure
    std::exception_ptr failure;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_SEARCH_STOP_H_
