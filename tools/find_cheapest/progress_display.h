// How find-cheapest shows a run while it goes: the step (n of 10), the
// progress inside it, the statistic lines and the run's error message.
//
// On a terminal the step and its progress share one line that is redrawn in
// place ("[3/10] item 4 of 36: Requesting data for: ..."); during the search
// it shows a bar with the percentage and the time-remaining text. Statistic
// lines are printed above it as lines of their own. The run's error message
// is kept for the program, which knows after the run how to show it.
// The line is redrawn at most about ten times a second: a step's progress
// report is drawn when it is the step's first or when a tenth of a second
// has passed since the last one drawn; any other is kept, and a statistic
// line printed above the redrawn line shows it.
// Elsewhere (a file, a pipe) every step and every tenth of a step's progress
// is printed as a plain line, without control characters:
//
//   [3/10] Retrieving price guide data...
//   [3/10] item 1: Requesting data for: Black Brick 2 x 4...
//   [3/10] item 5 of 36: Requesting data for: Red Brick 2 x 2...
//   * Maximum possible combinations: 9,880 (40 stores)
//
// The step number is the announced position plus one, so the colour list is
// step 1 and the result collection step 10. The first price guide's report
// cannot tell the item count yet (its fraction is 0), so it shows "item 1".
//
// Thread safety: the reports of the search arrive on its worker threads while
// the run's thread waits; every method takes the display's lock.
#ifndef QUORVANTINE_TOOLS_FIND_CHEAPEST_PROGRESS_DISPLAY_H_
#define QUORVANTINE_TOOLS_FIND_CHEAPEST_PROGRESS_DISPLAY_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "utilities/status_update.h"

namespace FindCheapest {

class ProgressDisplay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Writes to `out`: one redrawn line of at most `terminalColumns` - 1
    // characters when that is above 0, plain lines when it is 0. `now` tells
    // the time that the redrawing goes by.
    ProgressDisplay(std::ostream& out, std::size_t terminalColumns,
                    Clock now = std::chrono::steady_clock::now);

    // The run's high-level channel: step announcements, the error (which
    // clears the redrawn line and is kept, not shown), the end.
    void HighLevel(const Utilities::IStatusUpdate& status);

    // The low-level channel: the messages and progress of the current step.
    void LowLevel(const Utilities::IStatusUpdate& status);

    // One statistic line of the run.
    void Statistic(const std::string& line);

    // A line of the program's own (`line` without its line end), below what
    // was shown; a redrawn line is cleared first and not drawn again.
    void Print(const std::string& line);

    // Whether the run reported an error, and its message.
    bool RunFailed() const;
    std::string ErrorMessage() const;

private:
    std::string ProgressText(double fraction, const std::string& message) const;
    std::string StepTag() const;
    bool RedrawDue();
    void Show(const std::string& text);
    void PrintAbove(const std::string& line);
    void ClearLine();

    mutable std::mutex mutex;
    std::ostream& out;
    const std::size_t terminalColumns;
    const Clock now;

    int position = -1;          // the announced step position, 0 to 9; -1: none shown
    std::string shown;          // what the redrawn line shows after the step tag
    int lastTenth = -1;         // plain lines: the last tenth of progress printed
    std::uint32_t reports = 0;  // progress reports in the current step
    std::chrono::steady_clock::time_point lastRedraw;  // of a progress report
    std::uint64_t storeCount = 0;                      // the stores of the metadata step
    bool failed = false;
    std::string errorMessage;
};

}  // namespace FindCheapest

#endif  // QUORVANTINE_TOOLS_FIND_CHEAPEST_PROGRESS_DISPLAY_H_
