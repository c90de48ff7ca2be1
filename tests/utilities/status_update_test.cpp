// The status record's states, predicates and fractions for each constructor.
#include "utilities/status_update.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Utilities {
namespace {

// What a record should answer. `percent` is compared exactly; `nan` stands
// for a NaN percent, which no comparison can express.
struct Expected {
    // The flags are filled by position in the table of cases, so their order here must match the
    // order of the values there.
    bool error;
    bool complete;
    bool inProgress;
    bool hasMessage;
    std::string message;
    bool indeterminate;
    double percent;
    // When this is set, percent is not looked at; the table puts 0.0 there as a filler.
    bool nan;
};

// Holds the record by value, so each row is built once with the constructor under test and then
// only read.
struct Case {
    const char* name;
    StatusUpdate record;
    Expected expected;
};

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The argument types choose the constructor: an int is a state, two unsigned numbers are a count
// and a total, a double is a fraction. The u suffixes and the decimal points therefore matter:
// StatusUpdate(1) is an error, while StatusUpdate(1.0) is complete. A message that is given but
// empty still counts as a message.
std::vector<Case> Cases() {
    return {
        {"idle", StatusUpdate(0), {false, false, false, false, "", false, 0.0, false}},
        {"error", StatusUpdate(1), {true, true, false, false, "", false, 0.0, false}},
        {"complete", StatusUpdate(2), {false, true, false, false, "", false, 1.0, false}},
        {"bare in progress is indeterminate",
         StatusUpdate(3),
         {false, false, true, false, "", true, -1.0, false}},
        {"unknown state 7", StatusUpdate(7), {false, false, false, false, "", true, -1.0, false}},
        {"negative state with message",
         StatusUpdate(-4, "odd"),
         {false, false, false, true, "odd", true, -1.0, false}},
        {"error with message",
         StatusUpdate(StatusState::Error, "failed"),
         {true, true, false, true, "failed", false, 0.0, false}},
        {"idle with empty message",
         StatusUpdate(0, ""),
         {false, false, false, true, "", false, 0.0, false}},
        {"count reaches total",
         StatusUpdate(5u, 5u, "done"),
         {false, true, false, true, "done", false, 1.0, false}},
        {"count below total",
         StatusUpdate(2u, 10u, "step"),
         {false, false, true, true, "step", false, 0.2, false}},
        {"counts above the signed range",
         StatusUpdate(3000000000u, 4000000000u),
         {false, false, true, false, "", false, 0.75, false}},
        {"zero of zero", StatusUpdate(0u, 0u), {false, true, false, false, "", false, 0.0, true}},
        {"three of zero",
         StatusUpdate(3u, 0u),
         {false, false, true, false, "", false, kInfinity, false}},
        {"fraction one", StatusUpdate(1.0), {false, true, false, false, "", false, 1.0, false}},
        {"fraction just below one",
         StatusUpdate(0.999999),
         {false, false, true, false, "", false, 0.999999, false}},
        {"fraction above one",
         StatusUpdate(1.5, "over"),
         {false, false, true, true, "over", false, 1.5, false}},
        {"negative fraction",
         StatusUpdate(-1.0),
         {false, false, true, false, "", true, -1.0, false}},
        {"NaN fraction", StatusUpdate(kNaN), {false, false, true, false, "", false, 0.0, true}},
    };
}

// Goes through the whole table with non-fatal checks, so one wrong answer does not hide the
// others; the trace names the row that failed.
TEST(StatusUpdateTest, ConstructorsGiveStatesAndFractions) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Asked through the interface, as every receiver does.
        const IStatusUpdate& record = c.record;
        EXPECT_EQ(record.Error(), c.expected.error);
        EXPECT_EQ(record.Complete(), c.expected.complete);
        EXPECT_EQ(record.InProgress(), c.expected.inProgress);
        EXPECT_EQ(record.HasMessage(), c.expected.hasMessage);
        EXPECT_EQ(record.Message(), c.expected.message);
        EXPECT_EQ(record.Indeterminate(), c.expected.indeterminate);
        // NaN is unequal even to itself, so an equality check would fail on the right answer.
        if (c.expected.nan) {
            EXPECT_TRUE(std::isnan(record.PercentComplete()));
        } else {
            // Exact equality holds because the division is correctly rounded: 2 of 10 gives the
            // same double as the literal 0.2, and 3000000000 of 4000000000 gives exactly 0.75.
            EXPECT_EQ(record.PercentComplete(), c.expected.percent);
        }
    }
}

TEST(StatusUpdateTest, CopiesTheMessage) {
    std::string text = "Downloading...";
    const StatusUpdate record(StatusState::InProgress, text);
    // Changes the caller's string after construction; a record that kept a reference to it would
    // now answer "changed".
    text.assign("changed");
    EXPECT_EQ(record.Message(), "Downloading...");
}

}  // namespace
}  // namespace Utilities
