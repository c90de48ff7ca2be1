#include "engine/search/progress_count.h"

#include <algorithm>
#include <exception>

namespace Quorvantine {
namespace BrickLink {

std::uint64_t EstimateSecondsLeft(std::uint64_t elapsedSeconds, double fraction) {
    // Also keeps a zero fraction from reaching the division. For example, 30 seconds at 0.25 gives
    // 120 - 30 = 90.
    if (fraction < 0.0001 || elapsedSeconds < 2) return 0;
    const double elapsed = static_cast<double>(elapsedSeconds);
    return static_cast<std::uint64_t>(elapsed / fraction - elapsed);
}

ProgressCount::ProgressCount(std::uint64_t total,
                             const std::function<void(double, std::uint64_t)>& progress,
                             SearchStop& stop)
    : total(total), progress(progress), stop(stop), startTime(std::chrono::steady_clock::now()) {}

void ProgressCount::Add(std::uint64_t visitedCombinations) {
    const std::uint64_t before = visited.fetch_add(visitedCombinations, std::memory_order_relaxed);
    const std::uint64_t after = before + visitedCombinations;
    if (after / kProgressInterval == before / kProgressInterval) return;
    // One report for the batch, at the first multiple it passed, however
    // many it passed; none while another thread reports, nor for a multiple
    // that a report of another thread has gone past.
    const std::uint64_t multiple = (before / kProgressInterval + 1) * kProgressInterval;
    std::unique_lock<std::mutex> lock(reportMutex, std::try_to_lock);
    if (lock.owns_lock() && multiple > reported) {
        reported = multiple;
        Report(multiple);
    }
}

// Called with reportMutex held. A failing callback stops the search before
// the lock is released, so that no later report is made and its failure is
// the one the search ends with.
void ProgressCount::Report(std::uint64_t count) {
    if (stop.Stopped()) return;
    const auto elapsed =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::steady_clock::now() - startTime)
                                       .count());
    const double fraction = static_cast<double>(count) / static_cast<double>(total);
    try {
        progress(fraction, EstimateSecondsLeft(elapsed, fraction));
    } catch (...) {
        stop.Fail(std::current_exception());
        throw;
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
