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

struct Step {
    double unitPrice;
    std::uint32_t quantity;
    Condition condition;
    bool operator==(const Step& o) const {
        return unitPrice == o.unitPrice && quantity == o.quantity && condition == o.condition;
    }
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
    return out << step.quantity << " x " << step.unitPrice << " "
               << (step.condition == Condition::New ? "N" : "U");
}

std::vector<Step> StepsOf(const ConsolidatedLotData& data, std::uint32_t item,
                          std::uint32_t store) {
    std::vector<Step> steps;
    const CellSteps cell = data.Steps(item, store);
    for (const PriceStep* step = cell.begin; step != cell.end(); ++step) {
        steps.push_back(Step{step->unitPrice, step->quantity, step->condition});
    }
    return steps;
}

constexpr Condition N = Condition::New;
constexpr Condition U = Condition::Used;

struct CellCase {
    const char* name;
    std::uint32_t wanted;
    std::list<StoreLot> newLots;  // all at store 17
    std::list<StoreLot> usedLots;
    Condition condition;
    std::vector<Step> steps;
    LotData summary;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages; otherwise
// it would print the struct as raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class ConsolidatedCellTest : public ::testing::TestWithParam<CellCase> {};

// A cell is the store's lots as the buyer may take them: a step per price
// and condition, cheapest first (New first at equal price), cut at what the
// line could take; its summary holds their units and cheapest price.
TEST_P(ConsolidatedCellTest, CellFollowsTheLotsOfTheStore) {
    const CellCase& c = GetParam();
    std::vector<Item> items;
    AddItem(items, "a", c.wanted, c.newLots, c.usedLots, c.condition);
    const auto data = Consolidate(items);
    ASSERT_EQ(StoreIds(*data), (std::vector<std::uint32_t>{17}));
    EXPECT_EQ(StepsOf(*data, 0, 0), c.steps);
    EXPECT_EQ(data->Cell(0, 0).quantity, c.summary.quantity);
    EXPECT_EQ(data->Cell(0, 0).unitPrice, c.summary.unitPrice);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ConsolidatedCellTest,
    ::testing::Values(
        CellCase{"CheapestFirstCutAtWanted",
                 4,
                 {{17, {3, 1.00}}, {17, {2, 0.50}}},
                 {},
                 N,
                 {{0.50, 2, N}, {1.00, 2, N}},
                 {4, 0.50}},
        CellCase{"AllUnitsWhenFewerThanWanted",
                 10,
                 {{17, {3, 1.00}}, {17, {2, 0.50}}},
                 {},
                 N,
                 {{0.50, 2, N}, {1.00, 3, N}},
                 {5, 0.50}},
        CellCase{"SingleLotCutAtWanted", 4, {{17, {100, 0.10}}}, {}, N, {{0.10, 4, N}}, {4, 0.10}},
        CellCase{"EqualPricesAreOneStep",
                 5,
                 {{17, {2, 0.50}}, {17, {2, 0.50}}},
                 {},
                 N,
                 {{0.50, 4, N}},
                 {4, 0.50}},
        CellCase{"EmptyLotsGiveNothing",
                 5,
                 {{17, {0, 0.20}}, {17, {3, 0.30}}},
                 {},
                 N,
                 {{0.30, 3, N}},
                 {3, 0.30}},
        CellCase{"OnlyAnEmptyLot", 2, {{17, {0, 0.20}}}, {}, N, {}, {0, 0.0}},
        CellCase{"WantedZero", 0, {{17, {3, 0.30}}, {17, {2, 0.20}}}, {}, N, {}, {0, 0.0}},
        CellCase{"UsedLotsOfALineWantedNewDoNotCount",
                 4,
                 {{17, {2, 1.00}}},
                 {{17, {3, 0.50}}},
                 N,
                 {{1.00, 2, N}},
                 {2, 1.00}},
        CellCase{"LineWantedUsedTakesEitherCondition",
                 4,
                 {{17, {2, 1.00}}},
                 {{17, {3, 0.50}}},
                 U,
                 {{0.50, 3, U}, {1.00, 2, N}},
                 {5, 0.50}},
        CellCase{"NewBeforeUsedAtEqualPrice",
                 4,
                 {{17, {1, 0.50}}},
                 {{17, {1, 0.50}}},
                 U,
                 {{0.50, 1, N}, {0.50, 1, U}},
                 {2, 0.50}},
        CellCase{"LargestQuantities",
                 4294967295u,
                 {{17, {4294967295u, 0.10}}, {17, {4294967295u, 0.10}}},
                 {},
                 N,
                 {{0.10, 4294967295u, N}},
                 {4294967295u, 0.10}}),
    [](const auto& info) { return std::string(info.param.name); });

// One part wanted New and Used: the Used line's cells hold the New units of
// both lines and its own Used units, and the rows name each other.
TEST(LotDataConsolidatorTest, APartWantedNewAndUsedSharesItsNewUnits) {
    std::vector<Item> items;
    AddItem(items, "3001", 1, {{17, {3, 1.00}}}, {{17, {4, 2.00}}}, N);
    AddItem(items, "3002", 1, {{17, {3, 1.00}}}, {}, N);
    AddItem(items, "3001", 1, {{17, {3, 1.00}}}, {{17, {4, 2.00}}}, U);
    const auto data = Consolidate(items);
    EXPECT_EQ(StepsOf(*data, 0, 0), (std::vector<Step>{{1.00, 1, N}}));
    EXPECT_EQ(StepsOf(*data, 2, 0), (std::vector<Step>{{1.00, 2, N}, {2.00, 1, U}}));
    EXPECT_EQ(data->NewLineOf(2), 0u);
    EXPECT_EQ(data->UsedLineOf(0), 2u);
    EXPECT_EQ(data->NewLineOf(0), ConsolidatedLotData::kNoLine);
    EXPECT_EQ(data->NewLineOf(1), ConsolidatedLotData::kNoLine);
    EXPECT_EQ(data->UsedLineOf(1), ConsolidatedLotData::kNoLine);
    EXPECT_EQ(RequiredUnits(*data, items, 2), 2u);
    EXPECT_EQ(RequiredUnits(*data, items, 0), 1u);
}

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

TEST(ConsolidatedLotDataTest, AReducedCopyKeepsTheStepsOfItsColumns) {
    std::vector<Item> items;
    const std::list<StoreLot> newLots{{1, {2, 0.5}}, {1, {1, 0.7}}, {2, {4, 0.1}}, {3, {1, 9.0}}};
    AddItem(items, "a", 5, newLots);
    AddItem(items, "a", 1, newLots, {{3, {1, 0.2}}}, U);
    const auto data = Consolidate(items);
    const auto reduced = CreateReducedLotData({2, 0}, *data);
    EXPECT_EQ(StoreIds(*reduced), (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(StepsOf(*reduced, 0, 0), (std::vector<Step>{{9.0, 1, N}}));
    EXPECT_EQ(StepsOf(*reduced, 0, 1), (std::vector<Step>{{0.5, 2, N}, {0.7, 1, N}}));
    EXPECT_EQ(StepsOf(*reduced, 1, 0), (std::vector<Step>{{0.2, 1, U}, {9.0, 1, N}}));
    EXPECT_EQ(reduced->Cell(1, 0).quantity, 2u);
    EXPECT_EQ(reduced->NewLineOf(1), 0u);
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
