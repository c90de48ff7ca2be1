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

std::vector<double> Terms(const std::vector<LotData>& cells, std::uint32_t wanted) {
    std::vector<double> amounts(cells.size() + 1, -1.0);
    amounts.resize(
        CalculateItemCostTerms(cells.data(), cells.size(), wanted, amounts.data()).count);
    return amounts;
}

TEST(ItemCostTermsTest, AmountsInTheOrderTheyAreAdded) {
    EXPECT_EQ(Terms({{10, 2.00}, {3, 1.00}}, 5), (std::vector<double>{3.00, 4.00}));
    EXPECT_EQ(Terms({{2, 0.40}, {9, 0.40}}, 5), (std::vector<double>{0.80, 3 * 0.40}));
    EXPECT_EQ(Terms({{0, 0.0}, {4, 0.5}, {0, 0.1}}, 2), std::vector<double>{1.0});
    EXPECT_TRUE(Terms({{4, 0.5}}, 0).empty());
    EXPECT_TRUE(Terms({}, 3).empty());
}

// The search reuses the amounts of a combination's leading stores for the
// items its last store does not offer: a cell without units, wherever it
// sorts, must not change the amounts, for any number of cells.
TEST(ItemCostTermsTest, CellWithoutUnitsChangesNothing) {
    std::mt19937 random(11);
    for (std::size_t k = 0; k <= 13; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<LotData> cells(k);
            for (LotData& cell : cells) {
                cell = LotData{static_cast<std::uint32_t>(random() % 4), (random() % 6) / 4.0};
            }
            const auto wanted = static_cast<std::uint32_t>(random() % 8);
            std::vector<LotData> more = cells;
            more.push_back(LotData{0, (random() % 6) / 4.0});
            EXPECT_EQ(Terms(more, wanted), Terms(cells, wanted)) << "k = " << k;
        }
    }
}

TEST(ItemCostTermsTest, TellsWhetherTheWantedQuantityWasGivenAndAtWhatPrice) {
    std::vector<LotData> cells{{10, 2.00}, {3, 1.00}, {0, 0.5}};
    double amounts[3];
    ItemCostTerms terms = CalculateItemCostTerms(cells.data(), 3, 5, amounts);
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 2.00);
    terms = CalculateItemCostTerms(cells.data(), 3, 3, amounts);
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 1.00);
    terms = CalculateItemCostTerms(cells.data(), 3, 14, amounts);
    EXPECT_FALSE(terms.complete);
    terms = CalculateItemCostTerms(cells.data(), 3, 0, amounts);
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.count, 0u);
}

// The search also reuses the amounts of the leading stores when they give
// the wanted quantity and the last store's price is not below the dearest
// they took: such a cell sorts after every cell that gave units.
TEST(ItemCostTermsTest, CellNotCheaperThanTheDearestTakenChangesNothing) {
    std::mt19937 random(23);
    for (std::size_t k = 1; k <= 12; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<LotData> cells(k);
            for (LotData& cell : cells) {
                cell = LotData{static_cast<std::uint32_t>(random() % 4), (random() % 6) / 4.0};
            }
            const auto wanted = static_cast<std::uint32_t>(random() % 6);
            std::vector<double> amounts(k + 1);
            const ItemCostTerms terms =
                CalculateItemCostTerms(cells.data(), k, wanted, amounts.data());
            if (!terms.complete) continue;
            std::vector<LotData> more = cells;
            const double price = std::max(terms.dearestTaken, 0.0) + (random() % 3) / 4.0;
            more.push_back(LotData{1 + static_cast<std::uint32_t>(random() % 4), price});
            EXPECT_EQ(Terms(more, wanted), Terms(cells, wanted)) << "k = " << k;
        }
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
