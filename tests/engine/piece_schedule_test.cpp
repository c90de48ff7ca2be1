#include "engine/search/piece_schedule.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

// The combinations of a piece, in lexicographic order.
void AppendCombinations(const Piece& piece, std::uint32_t n, std::uint32_t k,
                        std::vector<std::vector<std::uint32_t>>& out) {
    std::vector<std::uint32_t> current(piece.prefix.begin(), piece.prefix.begin() + piece.level);
    auto visit = [&](auto&& self, std::uint32_t from, std::uint32_t last) -> void {
        if (current.size() == k) {
            out.push_back(current);
            return;
        }
        for (std::uint32_t s = from; s <= last; ++s) {
            current.push_back(s);
            self(self, s + 1, n - (k - static_cast<std::uint32_t>(current.size())));
            current.pop_back();
        }
    };
    visit(visit, piece.from, piece.last);
}

struct ScheduleCase {
    std::uint32_t stores;
    std::uint32_t k;
};

// On one thread the schedule hands out its pieces and ends: together they
// are every combination once, in lexicographic order, as their counts say;
// blocks larger than a piece are split below their prefix, down to runs of
// last stores.
TEST(PieceScheduleTest, PiecesAreEveryCombinationOnceInOrder) {
    const ScheduleCase cases[] = {{40, 5}, {30, 6}, {26, 3}, {400, 2}, {12, 12}, {9, 1}, {24, 7}};
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stores << " stores, K " << c.k);
        const std::vector<Item> items;
        const auto data = Testing::MakeData({}, c.stores);
        const SearchTables tables(items, *data, c.k);
        PieceSchedule schedule(tables, 1);
        std::vector<std::vector<std::uint32_t>> walked;
        std::uint64_t counted = 0;
        std::uint32_t deepest = 0;
        Piece piece;
        while (schedule.Take(piece)) {
            counted += schedule.Combinations(piece);
            deepest = std::max(deepest, piece.level);
            AppendCombinations(piece, c.stores, c.k, walked);
        }
        std::vector<std::vector<std::uint32_t>> all;
        Piece whole{};
        whole.level = 0;
        whole.from = 0;
        whole.last = c.stores - c.k;
        AppendCombinations(whole, c.stores, c.k, all);
        EXPECT_EQ(walked, all);
        EXPECT_EQ(counted, all.size());
        if (all.size() > 4 * 65536) {
            EXPECT_GT(deepest, 0u);
        }
    }
}

// A thread joins at once when the bound is known, and never once the
// schedule has ended, however long it would wait.
TEST(PieceScheduleTest, AThreadJoinsOnceTheBoundIsKnownButNotAfterTheEnd) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 30);
    const SearchTables tables(items, *data, 4);
    PieceSchedule schedule(tables, 2);
    const std::atomic<double> known{1.0};
    const std::atomic<double> unknown{std::numeric_limits<double>::infinity()};
    ASSERT_TRUE(schedule.Join(known, std::chrono::hours(1)));
    schedule.Leave();  // the joined thread stops at once
    Piece piece;
    while (schedule.Take(piece)) {
    }
    EXPECT_FALSE(schedule.Join(unknown, std::chrono::hours(1)));
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
