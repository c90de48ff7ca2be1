// The count of a search's visited combinations and its progress reports.
#ifndef QUORVANTINE_ENGINE_SEARCH_PROGRESS_COUNT_H_
#define QUORVANTINE_ENGINE_SEARCH_PROGRESS_COUNT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/search/search_stop.h"

namespace Quorvantine {
namespace BrickLink {

// The number of visited combinations between two progress reports.
constexpr std::uint64_t kProgressInterval = 5000000;

// The seconds left after `elapsedSeconds` whole seconds for `fraction` of the
// work: elapsed / fraction - elapsed, truncated; 0 when fraction < 0.0001 or
// fewer than 2 seconds have passed.
std::uint64_t EstimateSecondsLeft(std::uint64_t elapsedSeconds, double fraction);

// The shared count of one search of `total` combinations. Threads add what
// they counted in batches; a batch that passes one or more multiples of
// kProgressInterval makes one report, at the first multiple it passed,
// unless another thread is reporting or has reported a later multiple: never
// more reports than multiples passed, each at its multiple, in order, and on
// one thread one for each batch that passes any. (A search that skips runs
// of trillions would otherwise report billions of times.)
class ProgressCount {
public:
    ProgressCount(std::uint64_t total, const std::function<void(double, std::uint64_t)>& progress,
                  SearchStop& stop);

    // Adds `visitedCombinations` to the count and reports progress as above,
    // unless the search has stopped. Safe to call from several threads; the
    // reports are made one at a time, their fractions rising. What the
    // callback throws stops the search before the next report can be made,
    // and leaves Add.
    void Add(std::uint64_t visitedCombinations);

    // The combinations added so far.
    std::uint64_t Visited() const { return visited.load(std::memory_order_relaxed); }

private:
    void Report(std::uint64_t count);

    const std::uint64_t total;
    const std::function<void(double, std::uint64_t)>& progress;
    SearchStop& stop;
    const std::chrono::steady_clock::time_point startTime;
    alignas(64) std::atomic<std::uint64_t> visited{0};
    alignas(64) std::mutex reportMutex;
    std::uint64_t reported = 0;  // the multiple of the last report; guarded by reportMutex
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_PROGRESS_COUNT_H_
