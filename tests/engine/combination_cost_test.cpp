/*
 * Checks how a combination of stores is priced, from the whole cost down to the single amounts
 * that make it up. Worked examples go through CalculateCombinationCost with fixture items and
 * cells. The tests of the amounts lay cells out with InsertByPrice and hand them to TakeCheapest,
 * by way of the helpers ByPrice, Take and Terms. Two randomised tests then compare two ways of
 * reaching the same amounts, bit for bit, because the search relies on their being
 * interchangeable.
 */
#include "engine/combination_cost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

// One worked example; each cell is a quantity followed by a unit price.
struct CostCase {
    const char* name;
    std::vector<std::uint32_t> wanted;        // per item
    std::vector<std::vector<LotData>> cells;  // [item][store]
    // Positions in a row of `cells`, not store ids.
    std::vector<std::uint32_t> storeIndices;
    double cost;
};

// GoogleTest finds this by overload lookup and prints the example's name instead of the raw bytes
// of the struct.
void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

class CombinationCostTest : public ::testing::TestWithParam<CostCase> {};

TEST_P(CombinationCostTest, BuysGreedilyFromTheCheapestStores) {
    const CostCase& c = GetParam();
    const std::vector<Item> items = Testing::ItemsWanting(c.wanted);
    // Without items there is no row to count the stores from, so 3 are made, enough for index 2 of
    // the NoItems example.
    const auto data = Testing::MakeData(c.cells, c.cells.empty() ? 3 : c.cells[0].size());
    // Starts at -1.0 so that a cost left unwritten shows up even where 0.0 is expected.
    CombinationCost combination{c.storeIndices, -1.0};
    CalculateCombinationCost(combination, items, *data);
    EXPECT_DOUBLE_EQ(combination.cost, c.cost);
    // The order of the indices must survive, even if the stores are visited by price.
    EXPECT_EQ(combination.storeIndices, c.storeIndices);
}

// CheapestFirst wants 5: 3 at 1.00 and 2 at 2.00 make 7.00. A shortfall adds no penalty: in
// OneStore the second item wants 5 but gets 2, so the cost is 3 * 0.5 + 2 * 1.5 = 4.50.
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

// The cells with units, in store order, laid out by price as the pricing
// rule lays them out.
std::vector<PricedCell> ByPrice(const std::vector<LotData>& cells) {
    std::vector<PricedCell> sorted;
    for (std::size_t j = 0; j < cells.size(); ++j) {
        // A cell without units is dropped however low its price, yet `j` still counts it, so the
        // later cells keep their store's position.
        if (cells[j].quantity == 0) continue;
        // InsertByPrice writes the longer row into a second buffer, which then replaces `sorted`.
        std::vector<PricedCell> next(sorted.size() + 1);
        InsertByPrice(
            sorted.data(), sorted.size(),
            PricedCell{cells[j].unitPrice, cells[j].quantity, static_cast<std::uint32_t>(j)},
            next.data());
        sorted = next;
    }
    return sorted;
}

struct Taken {
    ItemCostTerms terms;
    std::vector<double> amounts;
};

Taken Take(const std::vector<PricedCell>& sorted, const PricedCell* extra, std::uint32_t wanted) {
    // Room for an amount from each sorted cell and one from `extra`. The -1.0 filler would surface
    // if `count` covered an amount that was not written.
    std::vector<double> amounts(sorted.size() + 1, -1.0);
    const ItemCostTerms terms =
        TakeCheapest(sorted.data(), sorted.size(), extra, wanted, amounts.data());
    amounts.resize(terms.count);
    return Taken{terms, amounts};
}

std::vector<double> Terms(const std::vector<LotData>& cells, std::uint32_t wanted) {
    return Take(ByPrice(cells), nullptr, wanted).amounts;
}

TEST(ItemCostTermsTest, AmountsInTheOrderTheyAreAdded) {
    // Compared exactly and in order, since adding doubles in another order can change the last
    // bits of a sum. Here 3 * 1.00 comes before 2 * 2.00.
    EXPECT_EQ(Terms({{10, 2.00}, {3, 1.00}}, 5), (std::vector<double>{3.00, 4.00}));
    EXPECT_EQ(Terms({{2, 0.40}, {9, 0.40}}, 5), (std::vector<double>{0.80, 3 * 0.40}));
    EXPECT_EQ(Terms({{0, 0.0}, {4, 0.5}, {0, 0.1}}, 2), std::vector<double>{1.0});
    EXPECT_TRUE(Terms({{4, 0.5}}, 0).empty());
    EXPECT_TRUE(Terms({}, 3).empty());
}

TEST(ItemCostTermsTest, TellsWhetherTheWantedQuantityWasGivenAtWhatPriceAndByWhom) {
    const std::vector<PricedCell> sorted = ByPrice({{10, 2.00}, {3, 1.00}, {0, 0.5}});
    ItemCostTerms terms = Take(sorted, nullptr, 5).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 2.00);
    // Bit j stands for the store at position j: both sold here, while for 3 units store 1 is
    // enough and the mask is 0b10.
    EXPECT_EQ(terms.suppliers, 0b11u);
    terms = Take(sorted, nullptr, 3).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 1.00);
    EXPECT_EQ(terms.suppliers, 0b10u);
    // The cells hold 13 units together, so 14 cannot be given.
    terms = Take(sorted, nullptr, 14).terms;
    EXPECT_FALSE(terms.complete);
    terms = Take(sorted, nullptr, 0).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.count, 0u);
    EXPECT_EQ(terms.suppliers, 0u);
}

// The amounts' bit patterns, so that NaN amounts compare equal.
std::vector<std::uint64_t> Bits(const std::vector<double>& amounts) {
    std::vector<std::uint64_t> bits(amounts.size());
    for (std::size_t t = 0; t < amounts.size(); ++t) {
        std::memcpy(&bits[t], &amounts[t], sizeof(double));
    }
    return bits;
}

// Random cells, NaN prices among them.
std::vector<LotData> RandomCells(std::mt19937& random, std::size_t k) {
    std::vector<LotData> cells(k);
    for (LotData& cell : cells) {
        // Quarters from 0 to 1.25 are exact in a double and often tie; about one price in seven is
        // NaN.
        const double price = random() % 7 == 0 ? std::nan("") : (random() % 6) / 4.0;
        cell = LotData{static_cast<std::uint32_t>(random() % 4), price};
    }
    return cells;
}

// The search prices a combination's last store as an extra cell taken
// beside its leading stores' sorted cells: the same as taking from the
// cells with it inserted.
TEST(ItemCostTermsTest, AnExtraCellIsTakenAsIfInsertedLast) {
    // The fixed seed gives the same cells on each run, so a failure can be repeated.
    std::mt19937 random(17);
    for (std::size_t k = 0; k <= 11; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<LotData> cells = RandomCells(random, k);
            const auto wanted = static_cast<std::uint32_t>(random() % 8);
            // At least one unit and no NaN, unlike the random cells.
            const LotData last{1 + static_cast<std::uint32_t>(random() % 4), (random() % 6) / 4.0};
            std::vector<LotData> all = cells;
            all.push_back(last);
            // Index k is the place the cell has in `all`, without which the supplier masks could
            // not agree.
            const PricedCell extra{last.unitPrice, last.quantity, static_cast<std::uint32_t>(k)};
            const Taken apart = Take(ByPrice(cells), &extra, wanted);
            const Taken together = Take(ByPrice(all), nullptr, wanted);
            EXPECT_EQ(Bits(apart.amounts), Bits(together.amounts)) << "k = " << k;
            EXPECT_EQ(apart.terms.suppliers, together.terms.suppliers) << "k = " << k;
        }
    }
}

// The search also reuses the amounts of the leading stores when they give
// the wanted quantity and the last store's price is not below the dearest
// they took: such a cell sorts after every cell that gave units.
TEST(ItemCostTermsTest, CellNotCheaperThanTheDearestTakenChangesNothing) {
    std::mt19937 random(23);
    for (std::size_t k = 1; k <= 12; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<LotData> cells = RandomCells(random, k);
            const auto wanted = static_cast<std::uint32_t>(random() % 6);
            const ItemCostTerms terms = Take(ByPrice(cells), nullptr, wanted).terms;
            // Skips trials the shortcut does not cover. A NaN dearest price fails the comparison,
            // so it passes only when nothing is wanted.
            if (!terms.complete || !(terms.dearestTaken >= 0.0 || wanted == 0)) continue;
            std::vector<LotData> more = cells;
            // Adds 0, 0.25 or 0.5; the 0 covers a tie, where the later store must still come last.
            const double price = std::max(terms.dearestTaken, 0.0) + (random() % 3) / 4.0;
            more.push_back(LotData{1 + static_cast<std::uint32_t>(random() % 4), price});
            EXPECT_EQ(Bits(Terms(more, wanted)), Bits(Terms(cells, wanted))) << "k = " << k;
        }
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
