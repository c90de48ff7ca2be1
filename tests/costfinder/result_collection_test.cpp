// Result collection, the progress records and the time-remaining text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "costfinder/cost_finder.h"
#include "costfinder/pipeline_fixture.h"
#include "sqlite/scratch_directory.h"

namespace Quorvantine {
namespace {

using BrickLink::CombinationData;
using BrickLink::CombinationLotData;
using BrickLink::Currency;
using BrickLink::CurrencyFromName;
using BrickLink::ICombinationData;
using BrickLink::StoreInformation;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---------------------------------------------------------------- time remaining

struct TimeCase {
    std::uint64_t seconds;
    const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// which would otherwise show the raw bytes of the struct.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.seconds << " seconds"; }

class FormatTimeRemainingTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeRemainingTest, GivesTheText) {
    EXPECT_EQ(CostFinder::FormatTimeRemaining(GetParam().seconds), GetParam().text);
}

// The cases sit on the borders between units. Up to 120 the text counts seconds, and from 121 it
// counts whole minutes rounded down, so 179 still reads 2 minutes. Units that come out as zero are
// left out. From one day on the minutes are dropped: 86400 + 3660 gives 1 day, 1 hour, and the
// 1600 seconds in the three-unit case leave no trace.
INSTANTIATE_TEST_SUITE_P(
    Seconds, FormatTimeRemainingTest,
    ::testing::Values(TimeCase{0, ""}, TimeCase{1, "Almost done..."}, TimeCase{2, "Almost done..."},
                      TimeCase{3, "Estimated time remaining: 3 seconds"},
                      TimeCase{120, "Estimated time remaining: 120 seconds"},
                      TimeCase{121, "Estimated time remaining: 2 minutes"},
                      TimeCase{179, "Estimated time remaining: 2 minutes"},
                      TimeCase{180, "Estimated time remaining: 3 minutes"},
                      TimeCase{3600, "Estimated time remaining: 1 hour"},
                      TimeCase{3660, "Estimated time remaining: 1 hour, 1 minute"},
                      TimeCase{2 * 3600 + 122, "Estimated time remaining: 2 hours, 2 minutes"},
                      TimeCase{86400, "Estimated time remaining: 1 day"},
                      TimeCase{86400 + 3660, "Estimated time remaining: 1 day, 1 hour"},
                      TimeCase{604800, "Estimated time remaining: 1 week"},
                      TimeCase{604800 + 86400 + 7200 + 1600,
                               "Estimated time remaining: 1 week, 1 day, 2 hours"},
                      TimeCase{2 * 604800 + 3 * 86400 + 5 * 3600,
                               "Estimated time remaining: 2 weeks, 3 days, 5 hours"},
                      TimeCase{2 * 604800 + 59, "Estimated time remaining: 2 weeks"}),
    [](const ::testing::TestParamInfo<TimeCase>& info) {
        // The seconds become the test's name, so no two cases may have the same value; GoogleTest
        // rejects duplicate names within a suite.
        return std::to_string(info.param.seconds);
    });

// ---------------------------------------------------------------- progress records

class ProgressTest : public Testing::ScratchDirectoryTest {
protected:
    // Sets only the middle one of the three callbacks. The lambda captures the fixture, so the
    // finder must not outlive the test; each test keeps it in a local variable.
    std::unique_ptr<CostFinder> MakeCostFinder() {
        return std::make_unique<CostFinder>(
            "wanted.xml", 3, "US", Quorvantine::BrickLink::CurrencyFromName("US Dollar"),
            std::vector<std::string>{}, nullptr,
            [this](const Utilities::IStatusUpdate& status) {
                // The status is turned into text during the call, so nothing refers to it after
                // the callback returns.
                records.push_back(Testing::Describe('L', status));
            },
            nullptr);
    }

    std::vector<std::string> records;
};

// Without seconds the record has no message, which Describe shows as "-". Only 1.0 is expected to
// be Complete here; NaN counts as still in progress.
TEST_F(ProgressTest, FractionAloneGivesARecordWithoutMessage) {
    auto finder = MakeCostFinder();
    finder->HandleProgress(1.0);
    finder->HandleProgress(0.5);
    finder->HandleProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THAT(records, ElementsAre("L Complete 1 -", "L InProgress 0.5 -", "L InProgress nan -"));
}

// Zero seconds give an empty text, yet the record still has a message: the expected strings end in
// a space with nothing after it, not in "-". A fraction of 1.0 is Complete with seconds given too.
TEST_F(ProgressTest, FractionWithSecondsLeftAlwaysCarriesTheText) {
    auto finder = MakeCostFinder();
    finder->HandleProgress(0.25, 0);
    finder->HandleProgress(1.0, 0);
    finder->HandleProgress(0.5, 3660);
    EXPECT_THAT(records,
                ElementsAre("L InProgress 0.25 ", "L Complete 1 ",
                            "L InProgress 0.5 Estimated time remaining: 1 hour, 1 minute"));
}

// ---------------------------------------------------------------- result collection

// One lot of a record to be made: item index, store, quantity, price.
struct LotSpec {
    std::size_t item;
    std::uint32_t store;
    std::uint32_t quantity;
    double unitPrice;
};

struct RecordSpec {
    // Handed on as it stands and not summed from the lots, so a case can vary the cost while the
    // lots stay equal.
    double totalCost;
    std::vector<LotSpec> lots;
};

// A finder that hands out records made from specifications, cheapest first,
// and remembers which ones it was asked for.
class ListedCombinations final : public BrickLink::IMinimumCostFinder {
public:
    // Only a reference to the items is kept, and the records made later point into that vector, so
    // it must outlive both and must not be resized. In the initialiser, the moved `records` is the
    // parameter, not the member.
    ListedCombinations(const std::vector<Item>& items, std::vector<RecordSpec> records)
        : items(items), records(std::move(records)) {}

    // This and the next three overrides are fixed answers that complete the interface. None of
    // them touches `requested`, which therefore lists CreateCombinationData calls alone.
    std::uint32_t FindMinimumStoresRequired() override { return 1; }
    std::uint64_t GetMaximumPossibleCombinations() override { return records.size(); }
    std::uint64_t FindValidCombinations(const std::function<void(double, std::uint64_t)>&,
                                        std::uint32_t) override {
        return records.size();
    }
    void CalculateCosts() override {}

    std::unique_ptr<ICombinationData> CreateCombinationData(std::uint32_t index,
                                                            const Currency& currency) override {
        // Noted before the range check, so that a request past the last record is counted as well.
        requested.push_back(index);
        // Indexes start at 1. A null result tells the caller that there are no more records.
        if (index == 0 || index > records.size()) return nullptr;
        const RecordSpec& spec = records[index - 1];
        auto lots = std::make_unique<std::vector<CombinationLotData>>();
        std::vector<StoreInformation> stores;
        for (const LotSpec& lot : spec.lots) {
            lots->push_back(
                {&items[lot.item], StoreInformation(lot.store), lot.quantity, lot.unitPrice, {}});
            // Adds one store per lot, without merging repeats; the specifications in this file
            // give each lot of a record its own store.
            stores.emplace_back(lot.store);
        }
        return std::make_unique<CombinationData>(stores, spec.totalCost, std::move(lots), currency);
    }

    std::vector<std::uint32_t> requested;

private:
    const std::vector<Item>& items;
    std::vector<RecordSpec> records;
};

struct CollectionCase {
    const char* name;
    std::vector<RecordSpec> records;
    std::uint32_t maximum;
    std::vector<double> keptCosts;
    // Running out of records costs one extra request, the one answered with null: ten records give
    // 11. Reaching the maximum first does not, so 30 records with a maximum of 25 give 25, and a
    // maximum of 0 gives none.
    std::uint32_t requests;  // CreateCombinationData is called for 1 .. requests
};

void PrintTo(const CollectionCase& c, std::ostream* out) { *out << c.name; }

// `count` records with different stores, costing 1, 2, 3 ...
std::vector<RecordSpec> Distinct(std::uint32_t count) {
    std::vector<RecordSpec> records;
    // The factor 1.0 makes the value a double; a plain `i` inside the braces would be a narrowing
    // conversion and would not compile.
    for (std::uint32_t i = 1; i <= count; ++i) records.push_back({1.0 * i, {{0, i, 1, 1.0 * i}}});
    return records;
}

std::vector<double> Ascending(std::uint32_t count) {
    std::vector<double> costs;
    for (std::uint32_t i = 1; i <= count; ++i) costs.push_back(i);
    return costs;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Items 0 and 1 are equal by value, 2 differs from 0 in its name only.
std::vector<Item> CollectionItems() {
    std::vector<Item> items;
    for (const char* name : {"Brick", "Brick", "Other brick"}) {
        items.emplace_back(ItemType::Part, "3001", name, BrickLink::ColorInformation(11),
                           Condition::New, 4);
    }
    return items;
}

class CollectCombinationResultsTest : public ::testing::TestWithParam<CollectionCase> {};

TEST_P(CollectCombinationResultsTest, KeepsTheCheapestDistinctPurchases) {
    // Declared first and so destroyed last, because the finder and the results both refer to these
    // items.
    const std::vector<Item> items = CollectionItems();
    ListedCombinations finder(items, GetParam().records);
    std::vector<std::unique_ptr<ICombinationData>> results;
    CostFinder::CollectCombinationResults(finder, CurrencyFromName("US Dollar"), GetParam().maximum,
                                          results);

    std::vector<double> costs;
    for (const auto& result : results) costs.push_back(result->TotalCost());
    EXPECT_THAT(costs, ElementsAreArray(GetParam().keptCosts));
    std::vector<std::uint32_t> expectedRequests;
    for (std::uint32_t n = 1; n <= GetParam().requests; ++n) expectedRequests.push_back(n);
    // Compares the whole sequence, so a skipped, repeated or reordered index fails as well as a
    // wrong count.
    EXPECT_EQ(finder.requested, expectedRequests);
}

// Records with equal lots merge when their costs are close enough: 3.0004 is dropped after 3, and
// 0.5019 after 0.501, while 0.501 is kept beside 0.5. A different store, quantity, item name or
// number of lots keeps both records even at equal cost. A NaN price is unequal even to itself, so
// those two records both stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectCombinationResultsTest,
    ::testing::Values(
        CollectionCase{"ThirtyDistinctGiveTheTwentyFiveCheapest", Distinct(30), 25, Ascending(25),
                       25},
        CollectionCase{"FourDuplicatesOfTen",
                       {{1, {{0, 1, 4, 0.25}}},
                        {1, {{0, 1, 4, 0.25}}},
                        {2, {{0, 2, 4, 0.5}}},
                        {2, {{0, 2, 4, 0.5}}},
                        {3, {{0, 3, 4, 0.75}}},
                        {3, {{0, 3, 4, 0.75}}},
                        {3.0004, {{0, 3, 4, 0.75}}},
                        {4, {{0, 4, 4, 1.0}}},
                        {5, {{0, 5, 4, 1.25}}},
                        {6, {{0, 6, 4, 1.5}}}},
                       25,
                       {1, 2, 3, 4, 5, 6},
                       11},
        CollectionCase{
            "QuantityDiffers",
            {{1, {{0, 1, 3, 0.25}, {0, 2, 1, 0.25}}}, {1, {{0, 1, 2, 0.25}, {0, 2, 2, 0.25}}}},
            25,
            {1, 1},
            3},
        CollectionCase{
            "CostDiffersByATenthOfACent",
            {{0.5, {{0, 1, 4, 0.125}}}, {0.501, {{0, 1, 4, 0.125}}}, {0.5019, {{0, 1, 4, 0.125}}}},
            25,
            {0.5, 0.501},
            4},
        CollectionCase{
            "EqualItemsByValue", {{1, {{0, 1, 4, 0.25}}}, {1, {{1, 1, 4, 0.25}}}}, 25, {1}, 3},
        CollectionCase{
            "ItemNameDiffers", {{1, {{0, 1, 4, 0.25}}}, {1, {{2, 1, 4, 0.25}}}}, 25, {1, 1}, 3},
        CollectionCase{
            "StoreDiffers", {{1, {{0, 1, 4, 0.25}}}, {1, {{0, 2, 4, 0.25}}}}, 25, {1, 1}, 3},
        CollectionCase{"NaNPriceEqualsNothing",
                       {{1, {{0, 1, 4, kNaN}}}, {1, {{0, 1, 4, kNaN}}}},
                       25,
                       {1, 1},
                       3},
        CollectionCase{"LotCountDiffers",
                       {{1, {{0, 1, 4, 0.25}}}, {1, {{0, 1, 4, 0.25}, {2, 2, 4, 0.0}}}},
                       25,
                       {1, 1},
                       3},
        CollectionCase{"NoValidCombination", {}, 25, {}, 1},
        CollectionCase{"MaximumOfZero", Distinct(3), 0, {}, 0}),
    [](const ::testing::TestParamInfo<CollectionCase>& info) { return info.param.name; });

TEST(CollectCombinationResultsAppendTest, KeepsWhatTheListHeldBefore) {
    const std::vector<Item> items = CollectionItems();
    ListedCombinations earlier(items, Distinct(2));
    std::vector<std::unique_ptr<ICombinationData>> results;
    CostFinder::CollectCombinationResults(earlier, CurrencyFromName("US Dollar"), 25, results);
    // Record 1 duplicates the first record kept before, record 3 is new.
    ListedCombinations finder(items, Distinct(3));
    // The maximum of 3 includes the two results already held. Records 1 and 2 are dropped as
    // duplicates and record 3 fills the list, so no fourth request follows; if only new results
    // counted, index 4 would be requested too.
    CostFinder::CollectCombinationResults(finder, CurrencyFromName("US Dollar"), 3, results);
    ASSERT_EQ(results.size(), 3u);
    // The new result comes after the earlier ones, so it is found at index 2.
    EXPECT_EQ(results[2]->TotalCost(), 3.0);
    EXPECT_THAT(finder.requested, ElementsAre(1, 2, 3));
}

}  // namespace
}  // namespace Quorvantine
