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

// A store's price steps of one line, cheapest first.
using Steps = std::vector<PriceStep>;

CellSteps Of(const Steps& steps) {
    return CellSteps{steps.data(), static_cast<std::uint32_t>(steps.size())};
}

// The steps of the stores, in store order, laid out by price as the pricing
// rule lays them out.
std::vector<PricedCell> ByPrice(const std::vector<Steps>& stores) {
    std::vector<PricedCell> sorted;
    for (std::size_t j = 0; j < stores.size(); ++j) {
        std::vector<PricedCell> next(sorted.size() + stores[j].size());
        next.resize(MergeByPrice(sorted.data(), sorted.size(), Of(stores[j]),
                                 static_cast<std::uint32_t>(j), next.data()));
        sorted = next;
    }
    return sorted;
}

// One step of New units per store, or none for a cell without units.
std::vector<Steps> OneStepEach(const std::vector<LotData>& cells) {
    std::vector<Steps> stores;
    for (const LotData& cell : cells) {
        stores.push_back(
            cell.quantity == 0 ? Steps{} : Steps{{cell.unitPrice, cell.quantity, Condition::New}});
    }
    return stores;
}

struct Taken {
    ItemCostTerms terms;
    std::vector<double> amounts;
};

Taken Take(const std::vector<PricedCell>& sorted, const Steps& last, std::uint32_t position,
           std::uint32_t wanted) {
    std::vector<double> amounts(sorted.size() + last.size(), -1.0);
    const ItemCostTerms terms = TakeCheapest(sorted.data(), sorted.size(),
                                             LastSteps{Of(last), position}, wanted, amounts.data());
    amounts.resize(terms.count);
    return Taken{terms, amounts};
}

Taken Take(const std::vector<PricedCell>& sorted, std::uint32_t wanted) {
    return Take(sorted, Steps{}, 0, wanted);
}

std::vector<double> Terms(const std::vector<LotData>& cells, std::uint32_t wanted) {
    return Take(ByPrice(OneStepEach(cells)), wanted).amounts;
}

TEST(ItemCostTermsTest, AmountsInTheOrderTheyAreAdded) {
    EXPECT_EQ(Terms({{10, 2.00}, {3, 1.00}}, 5), (std::vector<double>{3.00, 4.00}));
    EXPECT_EQ(Terms({{2, 0.40}, {9, 0.40}}, 5), (std::vector<double>{0.80, 3 * 0.40}));
    EXPECT_EQ(Terms({{0, 0.0}, {4, 0.5}, {0, 0.1}}, 2), std::vector<double>{1.0});
    EXPECT_TRUE(Terms({{4, 0.5}}, 0).empty());
    EXPECT_TRUE(Terms({}, 3).empty());
}

// A store's steps are taken as they are: 3 units at a store holding 5 at
// 0.01 and 100 at 1.00 cost 0.03, and the dearer step only serves what the
// other stores cannot give cheaper.
TEST(ItemCostTermsTest, EachStepAtItsOwnPrice) {
    const std::vector<Steps> stores{{{0.01, 5, Condition::New}, {1.00, 100, Condition::New}},
                                    {{0.30, 7, Condition::New}}};
    EXPECT_EQ(Take(ByPrice(stores), 3).amounts, std::vector<double>{3 * 0.01});
    EXPECT_EQ(Take(ByPrice(stores), 10).amounts, (std::vector<double>{5 * 0.01, 5 * 0.30}));
    EXPECT_EQ(Take(ByPrice(stores), 13).amounts,
              (std::vector<double>{5 * 0.01, 7 * 0.30, 1 * 1.00}));
}

TEST(ItemCostTermsTest, TellsWhetherTheWantedQuantityWasGivenAtWhatPriceAndByWhom) {
    const std::vector<PricedCell> sorted = ByPrice(OneStepEach({{10, 2.00}, {3, 1.00}, {0, 0.5}}));
    ItemCostTerms terms = Take(sorted, 5).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 2.00);
    EXPECT_EQ(terms.suppliers, 0b11u);
    terms = Take(sorted, 3).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.dearestTaken, 1.00);
    EXPECT_EQ(terms.suppliers, 0b10u);
    terms = Take(sorted, 14).terms;
    EXPECT_FALSE(terms.complete);
    terms = Take(sorted, 0).terms;
    EXPECT_TRUE(terms.complete);
    EXPECT_EQ(terms.count, 0u);
    EXPECT_EQ(terms.suppliers, 0u);
}

// A Used line sharing New units takes what the New line leaves: New line
// wants 1, Used line 1; store 0 has New 1 at 1.00, store 1 New 1 at 2.00 and
// Used 1 at 5.00. The New line takes store 0's unit, the Used line store 1's
// New unit, not its Used one.
TEST(ItemCostTermsTest, ASharingLineTakesTheUnitsTheNewLineLeaves) {
    const std::vector<Steps> newLine{{{1.00, 1, Condition::New}}, {{2.00, 1, Condition::New}}};
    const std::vector<Steps> usedLine{{{1.00, 1, Condition::New}},
                                      {{2.00, 1, Condition::New}, {5.00, 1, Condition::Used}}};
    const std::vector<PricedCell> newSorted = ByPrice(newLine);
    const std::vector<PricedCell> usedSorted = ByPrice(usedLine);
    const LastSteps none{CellSteps{nullptr, 0}, 0};
    std::vector<double> amounts(usedSorted.size());
    const ItemCostTerms terms = TakeLeftAfterNewLine(
        LineSteps{newSorted.data(), newSorted.size(), none}, 1,
        LineSteps{usedSorted.data(), usedSorted.size(), none}, 1, amounts.data());
    ASSERT_EQ(terms.count, 1u);
    EXPECT_EQ(amounts[0], 2.00);
    EXPECT_EQ(terms.suppliers, 0b10u);
    EXPECT_TRUE(terms.complete);
}

// The amounts' bit patterns, so that NaN amounts compare equal.
std::vector<std::uint64_t> Bits(const std::vector<double>& amounts) {
    std::vector<std::uint64_t> bits(amounts.size());
    for (std::size_t t = 0; t < amounts.size(); ++t) {
        std::memcpy(&bits[t], &amounts[t], sizeof(double));
    }
    return bits;
}

// Random steps of one store: none to three, ascending, of either condition;
// a store of a single step may have a NaN price.
Steps RandomSteps(std::mt19937& random) {
    Steps steps;
    const std::uint32_t count = random() % 4;
    double price = 0.0;
    for (std::uint32_t t = 0; t < count; ++t) {
        price += (random() % 4) / 4.0;
        steps.push_back(PriceStep{price, 1 + static_cast<std::uint32_t>(random() % 4),
                                  random() % 2 == 0 ? Condition::New : Condition::Used});
    }
    if (count == 1 && random() % 7 == 0) steps[0].unitPrice = std::nan("");
    return steps;
}

std::vector<Steps> RandomStores(std::mt19937& random, std::size_t k) {
    std::vector<Steps> stores(k);
    for (Steps& steps : stores) steps = RandomSteps(random);
    return stores;
}

// The search prices a combination's last store as extra steps taken beside
// its leading stores' sorted steps: the same as taking from the steps with
// them merged in last.
TEST(ItemCostTermsTest, TheLastStoresStepsAreTakenAsIfMergedLast) {
    std::mt19937 random(17);
    for (std::size_t k = 0; k <= 11; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<Steps> stores = RandomStores(random, k);
            const auto wanted = static_cast<std::uint32_t>(random() % 8);
            const Steps last = RandomSteps(random);
            std::vector<Steps> all = stores;
            all.push_back(last);
            const Taken apart = Take(ByPrice(stores), last, static_cast<std::uint32_t>(k), wanted);
            const Taken together = Take(ByPrice(all), wanted);
            EXPECT_EQ(Bits(apart.amounts), Bits(together.amounts)) << "k = " << k;
            EXPECT_EQ(apart.terms.suppliers, together.terms.suppliers) << "k = " << k;
        }
    }
}

// The search also reuses the amounts of the leading stores when they give
// the wanted quantity and the last store's cheapest price is not below the
// dearest they took: its steps sort after every step that gave units.
TEST(ItemCostTermsTest, StepsNotCheaperThanTheDearestTakenChangeNothing) {
    std::mt19937 random(23);
    for (std::size_t k = 1; k <= 12; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<Steps> stores = RandomStores(random, k);
            const auto wanted = static_cast<std::uint32_t>(random() % 6);
            const Taken before = Take(ByPrice(stores), wanted);
            if (!before.terms.complete || !(before.terms.dearestTaken >= 0.0 || wanted == 0)) {
                continue;
            }
            std::vector<Steps> more = stores;
            const double price = std::max(before.terms.dearestTaken, 0.0) + (random() % 3) / 4.0;
            more.push_back(
                Steps{{price, 1 + static_cast<std::uint32_t>(random() % 4), Condition::Used},
                      {price + 1.0, 2, Condition::New}});
            EXPECT_EQ(Bits(Take(ByPrice(more), wanted).amounts), Bits(before.amounts))
                << "k = " << k;
        }
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
