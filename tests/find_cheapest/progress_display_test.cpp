// The progress display on a terminal, at the times the test sets.
#include "progress_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "utilities/status_update.h"

namespace {

using ::testing::HasSubstr;
using Utilities::StatusUpdate;

class ProgressDisplayTest : public ::testing::Test {
protected:
    // Reports `fraction` at `milliseconds` after the start; whether it was drawn.
    bool DrawnAt(int milliseconds, double fraction) {
        time = std::chrono::steady_clock::time_point() + std::chrono::milliseconds(milliseconds);
        out.str("");
        display.LowLevel(StatusUpdate(fraction));
        return !out.str().empty();
    }

    std::chrono::steady_clock::time_point time;
    std::ostringstream out;
    FindCheapest::ProgressDisplay display{out, 60, [this] { return time; }};
};

TEST_F(ProgressDisplayTest, RedrawsAStepsProgressAtMostTenTimesASecond) {
    display.HighLevel(StatusUpdate(5u, 10u, "Pruning stores..."));
    struct Report {
        int milliseconds;
        double fraction;
        bool drawn;
    };
    const Report reports[] = {{0, 0.1, true},   {50, 0.2, false},  {99, 0.3, false},
                              {100, 0.4, true}, {150, 0.5, false}, {250, 0.6, true}};
    for (const Report& report : reports) {
        EXPECT_EQ(DrawnAt(report.milliseconds, report.fraction), report.drawn)
            << report.milliseconds << " ms";
    }

    // The last report kept is what a statistic line shows below it.
    EXPECT_FALSE(DrawnAt(260, 0.7));
    out.str("");
    display.Statistic("Minimum required stores: 1");
    EXPECT_EQ(out.str(), "\r\x1b[K* Minimum required stores: 1\n[6/10] 70%");

    // The first report of the next step is drawn at once.
    display.HighLevel(StatusUpdate(6u, 10u, "Finding minimum stores required..."));
    EXPECT_TRUE(DrawnAt(270, 0.5));
    EXPECT_THAT(out.str(), HasSubstr("[7/10] 50%"));
}

}  // namespace
