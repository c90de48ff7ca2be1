/*
 * Checks how stores are removed from a wanted-list search: by dominance, where another store can
 * supply the same wanted items at no higher price, and by region or country. The dominance tests
 * build a table of lots with items as rows and stores as columns, run the pruner and compare the
 * IDs of the stores that remain. The filter tests first fill the global StoreRegistry, because the
 * filters look up a store's country there and not in the lot table.
 */
#include "engine/store_pruner.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "engine/engine_fixtures.h"
#include "support/fresh_registries.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ThrowsMessage;

// The IDs come out in column order, so comparing the result checks the order of the stores as well
// as which ones remain.
std::vector<std::uint32_t> StoreIds(const ConsolidatedLotData& data) {
    std::vector<std::uint32_t> ids;
    for (const StoreInformation& store : data.stores) ids.push_back(store.ID());
    return ids;
}

// With no IDs given to MakeData, the expected values are column indices: store 0 is the first
// column. The IDs are copied out before the pruned table, a temporary, is destroyed.
std::vector<std::uint32_t> Prune(const std::vector<std::uint32_t>& wanted,
                                 const std::vector<std::vector<LotData>>& rows,
                                 std::size_t stores) {
    const std::vector<Item> items = Testing::ItemsWanting(wanted);
    const auto data = Testing::MakeData(rows, stores, {});
    return StoreIds(*IStorePruner::GetInstance()->PruneSubsets(*data, items));
}

TEST(PruneSubsetsTest, OneStoreIsKept) {
    EXPECT_EQ(Prune({1}, {{{1, 1.0}}}, 1), std::vector<std::uint32_t>{0});
}

// One item row without cells and a store count of zero must give an empty result, not an error.
TEST(PruneSubsetsTest, NoStoreGivesNoStore) { EXPECT_TRUE(Prune({1}, {{}}, 0).empty()); }

struct PruneCase {
    // Becomes part of the test's name, so it must be unique within the suite and use only letters
    // and digits.
    const char* name;
    std::vector<std::uint32_t> wanted;
    // Each cell is a quantity and a unit price; {0, 0.0} stands for a store without the item.
    std::vector<std::vector<LotData>> rows;  // [item][store]
    std::vector<std::uint32_t> kept;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PruneCase's namespace;
// failures then show the case name.
void PrintTo(const PruneCase& c, std::ostream* out) { *out << c.name; }

class PruneSubsetsCaseTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneSubsetsCaseTest, DropsDominatedStores) {
    const PruneCase& c = GetParam();
    // The store count is read from the first row, so a case needs at least one item and rows of
    // equal length.
    EXPECT_EQ(Prune(c.wanted, c.rows, c.rows[0].size()), c.kept);
}

// Equal stores dominate each other, yet one must survive: the highest index. A missing lot's price
// of 0.0 must not count as cheap, or the empty store would survive beside the one selling at 4.0.
// In SeveralDominatedStores, store 2 matches stores 0 and 1 on all they sell, so both go. Store 3
// lacks the second item and so cannot replace store 2, while its 0.5 beats store 2's 1.0, so both
// stay.
INSTANTIATE_TEST_SUITE_P(
    Dominance, PruneSubsetsCaseTest,
    ::testing::Values(
        PruneCase{"TwoEqualStoresKeepTheHigherIndex",
                  {2, 1},
                  {{{2, 1.0}, {2, 1.0}}, {{5, 0.5}, {5, 0.5}}},
                  {1}},
        PruneCase{"ThreeEqualStoresKeepTheHighest", {2}, {{{2, 1.0}, {2, 1.0}, {3, 1.0}}}, {2}},
        PruneCase{"CheaperAndMoreDominates",
                  {5, 1},
                  {{{5, 1.00}, {10, 0.90}}, {{0, 0.0}, {1, 3.0}}},
                  {1}},
        PruneCase{"CheaperButShortDominatesNothing", {5}, {{{10, 1.00}, {3, 0.50}}}, {0, 1}},
        PruneCase{"EmptyStoreFirstIsDropped", {1}, {{{0, 0.0}, {1, 4.0}}}, {1}},
        PruneCase{"EmptyStoreLastIsDropped", {1}, {{{1, 4.0}, {0, 0.0}}}, {0}},
        PruneCase{"CheaperWithTheWantedQuantityDominates", {1}, {{{1, 1.0}, {9, 2.0}}}, {0}},
        PruneCase{
            "SeveralDominatedStores",
            {1, 1},
            {{{1, 1.0}, {0, 0.0}, {1, 1.0}, {1, 0.5}}, {{0, 0.0}, {1, 1.0}, {1, 1.0}, {0, 0.0}}},
            {2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsDominatedByTest, ItemWantedZeroTimesPassesTheQuantityTest) {
    const std::vector<Item> items = Testing::ItemsWanting({0, 1});
    const auto data = Testing::MakeData({{{4, 1.0}, {0, 0.0}}, {{1, 2.0}, {1, 2.0}}}, 2);
    // Store 1 has none of the first item, but zero are wanted, so only the second item decides,
    // and there the two stores are equal.
    EXPECT_TRUE(IsDominatedBy(*data, items, 0, 1));
}

TEST(IsDominatedByTest, NeedsTheWholeWantedQuantity) {
    const std::vector<Item> items = Testing::ItemsWanting({5});
    const auto data = Testing::MakeData({{{2, 1.0}, {4, 0.5}, {5, 1.0}}}, 3);
    EXPECT_FALSE(IsDominatedBy(*data, items, 0, 1));  // more than x, fewer than wanted
    EXPECT_TRUE(IsDominatedBy(*data, items, 0, 2));   // equal price passes
    EXPECT_FALSE(IsDominatedBy(*data, items, 1, 2));  // dearer
}

TEST(CreateReducedLotDataTest, CopiesTheGivenColumnsInOrder) {
    const auto data = Testing::MakeData(
        {{{1, 0.1}, {2, 0.2}, {3, 0.3}}, {{4, 0.4}, {5, 0.5}, {6, 0.6}}}, 3, {10, 20, 30});
    // New column 0 is old column 2 and new column 1 is old column 0, so Cell(1, 1) is the 4 from
    // the second row's first cell.
    const auto reduced = CreateReducedLotData({2, 0}, *data);
    EXPECT_EQ(StoreIds(*reduced), (std::vector<std::uint32_t>{30, 10}));
    // The shape is asserted before any cell is read, since a smaller table would make the reads
    // below go out of bounds.
    ASSERT_EQ(reduced->lots.shape()[0], 2u);
    ASSERT_EQ(reduced->lots.shape()[1], 2u);
    EXPECT_EQ(reduced->Cell(0, 0).quantity, 3u);
    EXPECT_EQ(reduced->Cell(1, 0).unitPrice, 0.6);
    EXPECT_EQ(reduced->Cell(1, 1).quantity, 4u);
    // The source table keeps its three stores; the reduction builds a new one.
    EXPECT_EQ(data->stores.size(), 3u);
}

// Stores 1 (Germany, European Union), 2 (Switzerland), 3 (USA), 4 (France).
class RegionFilterTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are constructed, so these entries are added once
    // `registries` exists.
    void SetUp() override {
        StoreRegistry[1] = StoreMetadata{"one", "DE"};
        StoreRegistry[2] = StoreMetadata{"two", "CH"};
        StoreRegistry[3] = StoreMetadata{"three", "US"};
        StoreRegistry[4] = StoreMetadata{"four", "FR"};
        data = Testing::MakeData({{{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 4.0}}}, 4, {1, 2, 3, 4});
    }

    std::vector<std::uint32_t> Filter(const std::vector<std::string>& regions) {
        return StoreIds(*IStorePruner::GetInstance()->FilterByRegions(*data, regions));
    }

    Testing::FreshRegistries registries;
    std::shared_ptr<const ConsolidatedLotData> data;
};

TEST_F(RegionFilterTest, SelectsByRegionAndSecondaryRegionEachStoreOnce) {
    // Store 1 matches both names but is listed once; Switzerland is in Europe only, so store 2
    // drops out of the next result.
    EXPECT_EQ(Filter({"Europe", "European Union"}), (std::vector<std::uint32_t>{1, 2, 4}));
    EXPECT_EQ(Filter({"European Union"}), (std::vector<std::uint32_t>{1, 4}));
    // The result follows the column order, not the order in which the regions are named.
    EXPECT_EQ(Filter({"North America", "Europe"}), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Filter({"Asia"}), std::vector<std::uint32_t>{});
}

TEST_F(RegionFilterTest, NoRegionSelectsNoStore) { EXPECT_TRUE(Filter({}).empty()); }

TEST_F(RegionFilterTest, UnknownRegionSelectsNoStoreAndWarns) {
    Testing::LogCapture log;
    EXPECT_TRUE(Filter({"Europa"}).empty());
    EXPECT_EQ(Filter({"Europa", "North America"}), std::vector<std::uint32_t>{3});
    // One warning for each of the two calls; the valid region beside the unknown name in the
    // second call still selects store 3.
    EXPECT_EQ(log.Count(boost::log::trivial::warning, "Unknown region name: Europa"), 2);
}

TEST_F(RegionFilterTest, CountryFilterKeepsThatCountry) {
    const auto filtered =
        IStorePruner::GetInstance()->FilterByCountry(*data, CountryFromName("France"));
    EXPECT_EQ(StoreIds(*filtered), std::vector<std::uint32_t>{4});
    // The quantity shows that store 4's lots moved to column 0 along with its ID.
    EXPECT_EQ(filtered->Cell(0, 0).quantity, 4u);
}

class StoreFilterErrorTest : public ::testing::Test {
protected:
    Testing::FreshRegistries registries;
};

// A store absent from the registry is an error for both filters, unlike a registered store whose
// country ID is unknown, which the region filter skips.
TEST_F(StoreFilterErrorTest, UnregisteredStoreThrows) {
    const auto data = Testing::MakeData({{{1, 1.0}}}, 1, {987654});
    auto pruner = IStorePruner::GetInstance();
    EXPECT_THAT([&] { pruner->FilterByRegions(*data, {"Europe"}); },
                ThrowsMessage<std::runtime_error>("Unknown country!"));
    EXPECT_THAT([&] { pruner->FilterByCountry(*data, CountryFromName("USA")); },
                ThrowsMessage<std::runtime_error>("Unknown country!"));
}

// A store page that was not understood leaves its store without a known
// country: the region filter leaves that store out and keeps the others.
TEST_F(StoreFilterErrorTest, StoresOfAnEmptyOrUnknownCountryIdAreLeftOutWithAWarning) {
    StoreRegistry[55] = StoreMetadata{"odd", ""};
    StoreRegistry[56] = StoreMetadata{"", "ZZ"};
    StoreRegistry[57] = StoreMetadata{"fine", "DE"};
    const auto data = Testing::MakeData({{{1, 1.0}, {1, 1.0}, {1, 1.0}}}, 3, {55, 56, 57});
    Testing::LogCapture log;
    const auto filtered = IStorePruner::GetInstance()->FilterByRegions(*data, {"Europe"});
    EXPECT_EQ(StoreIds(*filtered), std::vector<std::uint32_t>{57});
    // Compares the complete log, so an extra record, or the two warnings in another order, would
    // fail the test.
    EXPECT_EQ(log.Records(),
              (std::vector<Testing::LogCapture::Record>{
                  {boost::log::trivial::warning, "Store 55 left out: unknown country ID \"\""},
                  {boost::log::trivial::warning, "Store 56 left out: unknown country ID \"ZZ\""},
              }));
    // Not called by the pipeline; it still refuses such a store.
    EXPECT_THAT(
        [&] { IStorePruner::GetInstance()->FilterByCountry(*data, CountryFromName("USA")); },
        ThrowsMessage<std::invalid_argument>("Unknown country ID"));
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
