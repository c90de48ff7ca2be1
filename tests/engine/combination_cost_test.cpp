#include "engine/combination_cost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <random>
#include <tuple>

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

// Amounts are worked out per step, units times price: a store with ten lots
// of 4,294,967,295 units at 0.10 sells the largest quantity for
// 429,496,729.50.
TEST(CombinationCostTest, TheLargestQuantityIsPricedExactly) {
    std::vector<Item> items;
    std::list<StoreLot> lots(10, StoreLot{7, LotData{4294967295u, 0.10}});
    Testing::AddItem(items, "3001", 4294967295u, lots);
    const auto data = ILotDataConsolidator::GetInstance()->Consolidate(items);
    CombinationCost combination{{0}, 0.0};
    CalculateCombinationCost(combination, items, *data);
    EXPECT_EQ(combination.cost, 4294967295.0 * 0.10);
    EXPECT_NEAR(combination.cost, 429496729.50, 1e-6);
}

// A store's price steps of one line, cheapest first.
using Steps = std::vector<PriceStep>;

CellSteps Of(const Steps& steps) {
    return CellSteps{steps.data(), static_cast<std::uint32_t>(steps.size())};
}

// The steps of the stores, merged in the given order of their indices (store
// order[j] at position j), laid out by price as the pricing rule lays them
// out.
std::vector<PricedCell> ByPrice(const std::vector<Steps>& stores,
                                const std::vector<std::uint32_t>& order) {
    std::vector<PricedCell> sorted;
    for (std::uint32_t j = 0; j < order.size(); ++j) {
        const Steps& steps = stores[order[j]];
        std::vector<PricedCell> next(sorted.size() + steps.size());
        next.resize(
            MergeByPrice(sorted.data(), sorted.size(), Of(steps), j, order[j], next.data()));
        sorted = next;
    }
    return sorted;
}

std::vector<std::uint32_t> InStoreOrder(std::size_t count) {
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t j = 0; j < count; ++j) order[j] = j;
    return order;
}

// The same, in store order.
std::vector<PricedCell> ByPrice(const std::vector<Steps>& stores) {
    return ByPrice(stores, InStoreOrder(stores.size()));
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

// Takes from `sorted` with the steps `last` of store `store` at `position`.
Taken Take(const std::vector<PricedCell>& sorted, const Steps& last, std::uint32_t position,
           std::uint32_t store, std::uint32_t wanted) {
    std::vector<double> amounts(sorted.size() + last.size(), -1.0);
    const ItemCostTerms terms = TakeCheapest(
        sorted.data(), sorted.size(), LastSteps{Of(last), position, store}, wanted, amounts.data());
    amounts.resize(terms.count);
    return Taken{terms, amounts};
}

Taken Take(const std::vector<PricedCell>& sorted, std::uint32_t wanted) {
    return Take(sorted, Steps{}, 0, 0, wanted);
}

std::vector<double> Terms(const std::vector<LotData>& cells, std::uint32_t wanted) {
    return Take(ByPrice(OneStepEach(cells)), wanted).amounts;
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
            const auto position = static_cast<std::uint32_t>(k);
            const Taken apart = Take(ByPrice(stores), last, position, position, wanted);
            const Taken together = Take(ByPrice(all), wanted);
            EXPECT_EQ(Bits(apart.amounts), Bits(together.amounts)) << "k = " << k;
            EXPECT_EQ(apart.terms.suppliers, together.terms.suppliers) << "k = " << k;
        }
    }
}

// The cells' places in the list: each step's price (its bits), units,
// condition and store, in order.
std::vector<std::tuple<std::uint64_t, std::uint32_t, bool, std::uint32_t>> Places(
    const std::vector<PricedCell>& sorted) {
    std::vector<std::tuple<std::uint64_t, std::uint32_t, bool, std::uint32_t>> places;
    for (const PricedCell& cell : sorted) {
        places.emplace_back(Bits({cell.price})[0], cell.quantity, cell.isNew, cell.store);
    }
    return places;
}

bool AnyNaN(const std::vector<Steps>& stores) {
    return std::any_of(stores.begin(), stores.end(), [](const Steps& steps) {
        return std::any_of(steps.begin(), steps.end(),
                           [](const PriceStep& step) { return std::isnan(step.unitPrice); });
    });
}

// With prices that are ordered (no NaN), the search merges the stores in an
// order of its own, and takes any one of them as the last: the list, the
// amounts and their order are those of the stores merged in the order of
// their indices. Prices of a quarter unit make many ties.
TEST(ItemCostTermsTest, TheOrderTheStoresAreMergedInChangesNothing) {
    std::mt19937 random(29);
    for (std::size_t k = 1; k <= 11; ++k) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<Steps> stores = RandomStores(random, k);
            if (AnyNaN(stores)) continue;
            const auto wanted = static_cast<std::uint32_t>(random() % 8);
            std::vector<std::uint32_t> order = InStoreOrder(k);
            std::shuffle(order.begin(), order.end(), random);
            const Taken inStoreOrder = Take(ByPrice(stores), wanted);
            const std::vector<PricedCell> shuffled = ByPrice(stores, order);
            const std::vector<PricedCell> expected = ByPrice(stores);
            EXPECT_EQ(Places(shuffled), Places(expected)) << "k = " << k;
            EXPECT_EQ(Bits(Take(shuffled, wanted).amounts), Bits(inStoreOrder.amounts))
                << "k = " << k;
            const std::uint32_t last = order.back();
            order.pop_back();
            const Taken apart = Take(ByPrice(stores, order), stores[last],
                                     static_cast<std::uint32_t>(k - 1), last, wanted);
            EXPECT_EQ(Bits(apart.amounts), Bits(inStoreOrder.amounts)) << "k = " << k;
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
