#include "engine/combination_cost.h"

#include <algorithm>
#include <random>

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

void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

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

// The search prices from a store-major copy of the cells; the costs must be
// those of the matrix, bit for bit, or the kept lists and the sorted results
// would disagree.
TEST(CombinationCostTest, StoreMajorPricingAgreesBitForBit) {
    std::mt19937 random(11);
    const std::uint32_t itemCount = 30;
    const std::uint32_t storeCount = 14;
    std::vector<std::uint32_t> wanted(itemCount);
    for (std::uint32_t& w : wanted) w = random() % 7;
    const std::vector<Item> items = Testing::ItemsWanting(wanted);
    std::vector<std::vector<LotData>> rows(itemCount, std::vector<LotData>(storeCount));
    for (auto& row : rows) {
        for (LotData& cell : row) {
            if (random() % 2) {
                cell = LotData{static_cast<std::uint32_t>(random() % 6), (random() % 40) / 7.0};
            }
        }
    }
    const auto data = Testing::MakeData(rows, storeCount);
    std::vector<std::vector<LotData>> columns(storeCount, std::vector<LotData>(itemCount));
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        for (std::uint32_t i = 0; i < itemCount; ++i) columns[s][i] = rows[i][s];
    }

    for (std::uint32_t k = 0; k <= storeCount; ++k) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint32_t> indices(storeCount);
            for (std::uint32_t s = 0; s < storeCount; ++s) indices[s] = s;
            std::shuffle(indices.begin(), indices.end(), random);
            indices.resize(k);
            CombinationCost combination{indices, 0.0};
            CalculateCombinationCost(combination, items, *data);
            std::vector<const LotData*> pointers;
            for (std::uint32_t s : indices) pointers.push_back(columns[s].data());
            EXPECT_EQ(CombinationCostFromColumns(pointers.data(), k, wanted.data(), itemCount),
                      combination.cost)
                << "k = " << k;
        }
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
