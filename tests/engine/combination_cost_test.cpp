#include "engine/combination_cost.h"

#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

struct CostCase {
    const char* name;
    std::vector<std::uint32_t> wanted;        // per item
    std::vector<std::vector<LotData>> cells;  // [item][store]
    std::vector<std::uint32_t> storeIndices;
    double cost;
};

class CombinationCostTest : public ::testing::TestWithParam<CostCase> {};

TEST_P(CombinationCostTest, BuysGreedilyFromTheCheapestStores) {
    const CostCase& c = GetParam();
    const std::vector<Item> items = Testing::ItemsWanting(c.wanted);
    const auto data = Testing::MakeData(c.cells, c.cells.empty() ? 3 : c.cells[0].size());
    CombinationCost combination{c.storeIndices, -1.0};
    CalculateCombinationCost(combination, items, *data);
    EXPECT_DOUBLE_EQ(combination.cost, c.cost);
    EXPECT_EQ(combination.storeIndices, c.storeIndices);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CombinationCostTest,
    ::testing::Values(
        CostCase{"CheapestFirst", {5}, {{{3, 1.00}, {10, 2.00}}}, {0, 1}, 7.00},
        CostCase{"OrderOfIndicesDoesNotMatter", {5}, {{{3, 1.00}, {10, 2.00}}}, {1, 0}, 7.00},
        CostCase{"ShortfallTakesEverything", {5}, {{{1, 1.00}, {1, 2.00}}}, {0, 1}, 3.00},
        CostCase{"EqualPrices", {5}, {{{2, 0.40}, {9, 0.40}}}, {0, 1}, 2.00},
        CostCase{"WantedZeroAddsNothing", {0}, {{{4, 1.00}, {9, 0.40}}}, {0, 1}, 0.0},
        CostCase{"OneStore", {3, 5}, {{{10, 0.5}, {0, 0.0}}, {{2, 1.5}, {0, 0.0}}}, {0}, 4.50},
        CostCase{"CellPriceUsedForFewerUnits", {2}, {{{4, 0.75}}}, {0}, 1.50},
        CostCase{"NoItems", {}, {}, {0, 2}, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
