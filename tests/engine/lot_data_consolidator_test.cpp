/*
 * Checks how the price guides of a wanted list become a matrix with one row per item and one
 * column per store, and how a cell sums up what a store offers of an item. Tests build items with
 * AddItem, run them through the Consolidate helper and read cells by row and column, the columns
 * following the ascending store ids. A second table asks OriginOfCell which lots a cell's price
 * comes from, which needs only the item and the store id, not the matrix. The last tests build
 * ConsolidatedLotData directly to check row access and ownership.
 */
#include "engine/lot_data_consolidator.h"

#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using Testing::AddItem;

std::vector<std::uint32_t> StoreIds(const ConsolidatedLotData& data) {
    std::vector<std::uint32_t> ids;
    for (const StoreInformation& store : data.stores) ids.push_back(store.ID());
    return ids;
}

std::shared_ptr<const ConsolidatedLotData> Consolidate(const std::vector<Item>& items) {
    return ILotDataConsolidator::GetInstance()->Consolidate(items);
}

TEST(LotDataConsolidatorTest, EmptyListGivesEmptyMatrixAndNoRecord) {
    // Must exist before the call, or records written while consolidating would be missed.
    Testing::LogCapture log;
    const auto data = Consolidate({});
    EXPECT_EQ(data->lots.shape()[0], 0u);
    EXPECT_EQ(data->lots.shape()[1], 0u);
    EXPECT_TRUE(data->stores.empty());
    EXPECT_TRUE(log.Records().empty());
}

TEST(LotDataConsolidatorTest, StoresAreAscendingWithoutDuplicates) {
    std::vector<Item> items;
    // Store 40 offers both items and is listed first, yet it gets one column, placed after store
    // 7.
    AddItem(items, "a", 1, {{40, {1, 1.0}}, {7, {1, 2.0}}});
    AddItem(items, "b", 1, {{40, {2, 3.0}}});
    EXPECT_EQ(StoreIds(*Consolidate(items)), (std::vector<std::uint32_t>{7, 40}));
}

TEST(LotDataConsolidatorTest, UsedGuideOfANewItemIsIgnored) {
    std::vector<Item> items;
    // Item a is there to give the matrix a column: item b adds no store of its own, and Cell(1, 0)
    // is its empty cell at store 5.
    AddItem(items, "a", 1, {{5, {1, 1.0}}});
    AddItem(items, "b", 1, {}, {{9, {3, 0.5}}});
    const auto data = Consolidate(items);
    EXPECT_EQ(StoreIds(*data), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(data->Cell(1, 0).quantity, 0u);
    EXPECT_EQ(data->Cell(1, 0).unitPrice, 0.0);
}

TEST(LotDataConsolidatorTest, UsedItemCombinesItsNewAndUsedLots) {
    std::vector<Item> items;
    AddItem(items, "a", 4, {{3, {2, 1.00}}}, {{3, {3, 0.50}}}, Condition::Used);
    // Held as a value because the pointer to the consolidated data is gone at the end of this
    // statement.
    const LotData cell = Consolidate(items)->Cell(0, 0);
    EXPECT_EQ(cell.quantity, 4u);
    // Three used units at 0.50 and one of the two new ones at 1.00 cost 2.50, so 0.625 each.
    EXPECT_DOUBLE_EQ(cell.unitPrice, (3 * 0.50 + 1.00) / 4);
}

struct CellCase {
    const char* name;
    std::uint32_t wanted;
    std::list<StoreLot> lots;  // all at store 17
    // The expected cell. Its quantity can exceed the wanted one, since a single lot is not cut
    // down.
    std::uint32_t quantity;
    double unitPrice;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages; otherwise
// it would print the struct as raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class ConsolidatedCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(ConsolidatedCellTest, CellFollowsTheLotsOfTheStore) {
    const CellCase& c = GetParam();
    std::vector<Item> items;
    AddItem(items, "a", c.wanted, c.lots);
    const auto data = Consolidate(items);
    // Stops the test here if the store is missing, because Cell(0, 0) would then read outside the
    // matrix.
    ASSERT_EQ(StoreIds(*data), (std::vector<std::uint32_t>{17}));
    const LotData cell = data->Cell(0, 0);
    EXPECT_EQ(cell.quantity, c.quantity);
    EXPECT_DOUBLE_EQ(cell.unitPrice, c.unitPrice);
}

// Several lots are counted cheapest first up to the wanted quantity: wanting 4 takes 2 at 0.50 and
// 2 at 1.00, 3.00 / 4 = 0.75, while wanting 10 takes all 5 units, 4.00 / 5 = 0.80. A lone lot
// keeps its full quantity, 100 for 4 wanted and 3 even for none wanted. An empty lot following
// another still causes a recount, which cuts 3 units to the 2 wanted.
INSTANTIATE_TEST_SUITE_P(
    Examples, ConsolidatedCellTest,
    ::testing::Values(
        CellCase{"MeanOfTheCheapestWanted", 4, {{17, {3, 1.00}}, {17, {2, 0.50}}}, 4, 0.75},
        CellCase{"AllUnitsWhenFewerThanWanted", 10, {{17, {3, 1.00}}, {17, {2, 0.50}}}, 5, 0.80},
        CellCase{"SingleLotKeptWhole", 4, {{17, {100, 0.10}}}, 100, 0.10},
        CellCase{"EmptyLotThenLot", 5, {{17, {0, 0.20}}, {17, {3, 0.30}}}, 3, 0.30},
        CellCase{"LotThenEmptyLotIsRecomputed", 2, {{17, {3, 0.30}}, {17, {0, 0.20}}}, 2, 0.30},
        CellCase{"OnlyAnEmptyLot", 2, {{17, {0, 0.20}}}, 0, 0.20},
        CellCase{"WantedZeroWithTwoLots", 0, {{17, {3, 0.30}}, {17, {2, 0.20}}}, 0, 0.0},
        CellCase{"WantedZeroWithOneLot", 0, {{17, {3, 0.30}}}, 3, 0.30}),
    [](const auto& info) { return std::string(info.param.name); });

struct OriginCase {
    const char* name;
    std::uint32_t wanted;
    std::list<StoreLot> newLots;   // all at store 17
    std::list<StoreLot> usedLots;  // likewise
    Condition condition;
    // Expected number of contributing lots, then whether new and used lots are among them.
    CellOrigin origin;
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

class CellOriginTest : public ::testing::TestWithParam<OriginCase> {};

// The origin names the lots whose units the cell's price is the mean of.
TEST_P(CellOriginTest, NamesTheLotsTheCellCounts) {
    const OriginCase& c = GetParam();
    std::vector<Item> items;
    AddItem(items, "a", c.wanted, c.newLots, c.usedLots, c.condition);
    const CellOrigin origin = OriginOfCell(items[0], 17);
    EXPECT_EQ(origin.lots, c.origin.lots);
    EXPECT_EQ(origin.newLots, c.origin.newLots);
    EXPECT_EQ(origin.usedLots, c.origin.usedLots);
}

// A lot counts only if units are taken from it. Wanting 4 takes 3 used units at 0.50 and 1 new at
// 1.00, so two lots of both kinds; wanting 3 stops after the used lot, and the new one drops out.
INSTANTIATE_TEST_SUITE_P(
    Examples, CellOriginTest,
    ::testing::Values(
        OriginCase{"SingleNewLot", 4, {{17, {100, 0.10}}}, {}, Condition::New, {1, true, false}},
        OriginCase{"OnlyNewLotOfAnItemWantedUsed",
                   4,
                   {{17, {5, 0.10}}},
                   {},
                   Condition::Used,
                   {1, true, false}},
        OriginCase{"OnlyUsedLotOfAnItemWantedUsed",
                   4,
                   {},
                   {{17, {5, 0.10}}},
                   Condition::Used,
                   {1, false, true}},
        OriginCase{"NewAndUsedUnitsTaken",
                   4,
                   {{17, {2, 1.00}}},
                   {{17, {3, 0.50}}},
                   Condition::Used,
                   {2, true, true}},
        OriginCase{"CheapestLotAloneIsEnough",
                   3,
                   {{17, {2, 1.00}}},
                   {{17, {3, 0.50}}},
                   Condition::Used,
                   {1, false, true}},
        OriginCase{"UsedLotsOfAnItemWantedNewDoNotCount",
                   4,
                   {{17, {2, 1.00}}},
                   {{17, {3, 0.50}}},
                   Condition::New,
                   {1, true, false}},
        OriginCase{"TwoNewLots",
                   4,
                   {{17, {3, 1.00}}, {17, {2, 0.50}}},
                   {},
                   Condition::New,
                   {2, true, false}},
        OriginCase{"EmptyLotDoesNotCount",
                   2,
                   {{17, {3, 0.30}}, {17, {0, 0.20}}},
                   {},
                   Condition::New,
                   {1, true, false}},
        OriginCase{"NoUnits", 2, {{17, {0, 0.20}}}, {}, Condition::New, {0, false, false}},
        OriginCase{"OtherStoresLotsDoNotCount",
                   2,
                   {{9, {3, 0.30}}, {17, {1, 0.20}}},
                   {},
                   Condition::New,
                   {1, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LotDataConsolidatorTest, LogsEachItem) {
    std::vector<Item> items;
    AddItem(items, "a", 1, {{1, {1, 1.0}}});
    // An item without lots is still logged, and numbering starts at 1.
    AddItem(items, "b", 1, {});
    Testing::LogCapture log;
    Consolidate(items);
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Consolidating item 1 of 2"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Consolidating item 2 of 2"), 1);
}

TEST(ConsolidatedLotDataTest, RowListsTheCellsOfAnItem) {
    const auto data = Testing::MakeData({{{5, 1.0}, {0, 0.0}, {3, 2.0}}}, 3);
    std::vector<std::uint32_t> quantities;
    for (const LotData& cell : data->Row(0)) quantities.push_back(cell.quantity);
    EXPECT_EQ(quantities, (std::vector<std::uint32_t>{5, 0, 3}));
}

TEST(ConsolidatedLotDataTest, ConstructorTakesTheStoreListOver) {
    ConsolidatedLotData::Matrix lots(boost::extents[1][1]);
    lots[0][0] = LotData{2, 1.5};
    std::vector<StoreInformation> stores{StoreInformation(8)};
    const ConsolidatedLotData data(lots, std::move(stores));
    EXPECT_TRUE(stores.empty());
    // Changing the source matrix afterwards must not reach the data, which holds its own copy of
    // the cells.
    lots[0][0] = LotData{9, 9.0};
    EXPECT_EQ(data.Cell(0, 0).quantity, 2u);
    EXPECT_EQ(data.stores[0].ID(), 8u);
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
