#include "engine/search/progress_count.h"

#include <algorithm>
#include <exception>

namespace Quorvantine {
namespace BrickLink {

std::uint64_t EstimateSecondsLeft(std::uint64_t elapsedSeconds, double fraction) {
    if (fraction < 0.0001 || elapsedSeconds < 2) return 0;
    const double elapsed = static_cast<double>(elapsedSeconds);
    return static_cast<std::uint64_t>(elapsed / fraction - elapsed);
}

ProgressCount::ProgressCount(std::uint64_t total,
                             const std::function<void(double, std::uint64_t)>& progress,
                             SearchStop& stop)
    : total(total), progress(progress), stop(stop), startTime(std::chrono::steady_clock::now()) {}

void ProgressCount::Add(std::uint64_t visitedCombinations) {
    // A batch that passes several multiples makes its reports in one hold
    // of the lock, so that threads skipping large runs do not queue for it
    // once per report.
    std::unique_lock<std::mutex> lock(reportMutex, std::defer_lock);
    while (visitedCombinations > 0) {
        std::uint64_t before = visited.load(std::memory_order_relaxed);
        std::uint64_t step;
        do {
            step = std::min(visitedCombinations, kProgressInterval - before % kProgressInterval);
        } while (!visited.compare_exchange_weak(before, before + step, std::memory_order_relaxed));
        visitedCombinations -= step;
        if ((before + step) % kProgressInterval == 0) {
            if (!lock.owns_lock()) lock.lock();
            Report();
        }
    }
}

// Called with reportMutex held. A failing callback stops the search before
// the lock is released, so that no later report is made and its failure is
// the one the search ends with.
void ProgressCount::Report() {
    if (stop.Stopped()) return;
    const auto elapsed =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::steady_clock::now() - startTime)
                                       .count());
    const double fraction =
        static_cast<double>(visited.load(std::memory_order_relaxed)) / static_cast<double>(total);
    try {
        progress(fraction, EstimateSecondsLeft(elapsed, fraction));
    } catch (...) {
        stop.Fail(std::current_exception());
        throw;
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
