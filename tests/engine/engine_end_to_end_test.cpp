// A small wanted list searched from price guides to results, its answer
// worked out by hand:
//
//   item 3001 wanted 4: store 10 offers 4 at 0.10, store 20 2 at 0.05,
//                       store 30 10 at 0.20, store 50 1 at 5.00
//   item 3002 wanted 2: store 20 2 at 0.50, store 30 5 at 0.40, store 40 1 at 0.10
//   item 3003 wanted 1: store 10 1 at 1.00, store 40 3 at 0.95
//
// Store 50 is dominated by store 10 and pruned. Of the six pairs of the other
// four stores three cover the list:
//   {10, 30}: 4 x 0.10 + 2 x 0.40 + 1 x 1.00             = 2.20
//   {30, 40}: 4 x 0.20 + 1 x 0.10 + 1 x 0.40 + 1 x 0.95  = 2.25
//   {10, 20}: 2 x 0.05 + 2 x 0.10 + 2 x 0.50 + 1 x 1.00  = 2.30
#include <list>

#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"
#include "engine/lot_data_consolidator.h"
#include "engine/minimum_cost_finder.h"
#include "engine/store_combination_validator.h"
#include "engine/store_pruner.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using Testing::AddItem;

class EngineEndToEndTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(EngineEndToEndTest, FindsTheHandWorkedCheapestCombinations) {
    std::vector<Item> items;
    AddItem(items, "3001", 4,
            {{10, {4, 0.10}}, {20, {2, 0.05}}, {30, {10, 0.20}}, {50, {1, 5.00}}});
    AddItem(items, "3002", 2, {{20, {2, 0.50}}, {30, {5, 0.40}}, {40, {1, 0.10}}});
    AddItem(items, "3003", 1, {{10, {1, 1.00}}, {40, {3, 0.95}}});

    const auto consolidated = ILotDataConsolidator::GetInstance()->Consolidate(items);
    ASSERT_EQ(consolidated->stores.size(), 5u);
    const auto pruned = IStorePruner::GetInstance()->PruneSubsets(*consolidated, items);
    ASSERT_EQ(pruned->stores.size(), 4u);
    EXPECT_EQ(pruned->stores.back().ID(), 40u);

    auto validator = IStoreCombinationValidator::GetInstance(items);
    auto finder = IMinimumCostFinder::GetInstance(pruned, validator.get(), items, 2);
    EXPECT_EQ(finder->GetMaximumPossibleCombinations(), 6u);
    EXPECT_EQ(finder->FindMinimumStoresRequired(), 1u);
    EXPECT_EQ(finder->FindValidCombinations([](double, std::uint64_t) {}, GetParam()), 3u);
    finder->CalculateCosts();

    const double costs[] = {2.20, 2.25, 2.30};
    const std::vector<std::uint32_t> stores[] = {{10, 30}, {30, 40}, {10, 20}};
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const auto result = finder->CreateCombinationData(n, Testing::Dollar());
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(result->TotalCost(), costs[n - 1], 1e-12) << n;
        std::vector<std::uint32_t> ids;
        for (const StoreInformation& store : result->StoreIds()) ids.push_back(store.ID());
        EXPECT_EQ(ids, stores[n - 1]) << n;
    }
    EXPECT_EQ(finder->CreateCombinationData(4, Testing::Dollar()), nullptr);

    const auto cheapest = finder->CreateCombinationData(1, Testing::Dollar());
    EXPECT_EQ(cheapest->CreateWantedListXml(10, 7),
              "<INVENTORY>\n"
              " <ITEM>\n  <ITEMID>3001</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n  <COLOR>0</COLOR>\n"
              "  <MINQTY>4</MINQTY>\n  <CONDITION>N</CONDITION>\n  "
              "<WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              " <ITEM>\n  <ITEMID>3003</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n  <COLOR>0</COLOR>\n"
              "  <MINQTY>1</MINQTY>\n  <CONDITION>N</CONDITION>\n  "
              "<WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              "</INVENTORY>");
    EXPECT_EQ(cheapest->CreateWantedListXml(30, 7),
              "<INVENTORY>\n"
              " <ITEM>\n  <ITEMID>3002</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n  <COLOR>0</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n  <CONDITION>N</CONDITION>\n  "
              "<WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              "</INVENTORY>");
}

// One thread, and as many as the search allows (two for pairs of four stores).
INSTANTIATE_TEST_SUITE_P(Threads, EngineEndToEndTest, ::testing::Values(1u, 8u));

// Purchases a buyer can order: a store's lots of one item at different
// prices, partial takes and one part wanted New and Used, each with its
// cheapest purchase worked out by hand from the units.
struct BoughtLot {
    std::uint32_t store;
    std::uint32_t quantity;
    double unitPrice;
    Condition condition;
    bool operator==(const BoughtLot& o) const {
        return store == o.store && quantity == o.quantity && unitPrice == o.unitPrice &&
               condition == o.condition;
    }
};

std::ostream& operator<<(std::ostream& out, const BoughtLot& lot) {
    return out << lot.quantity << " x " << lot.unitPrice << " @" << lot.store
               << (lot.condition == Condition::New ? " N" : " U");
}

struct PurchaseCase {
    const char* name;
    std::vector<Item> (*items)();
    std::uint32_t k;
    double cheapest;
    std::vector<BoughtLot> lots;  // of the cheapest, as the result gives them
};

void PrintTo(const PurchaseCase& c, std::ostream* out) { *out << c.name; }

class HandWorkedPurchaseTest : public ::testing::TestWithParam<PurchaseCase> {};

TEST_P(HandWorkedPurchaseTest, IsTheCheapestWayToBuyTheUnits) {
    const PurchaseCase& c = GetParam();
    const std::vector<Item> items = c.items();
    const auto consolidated = ILotDataConsolidator::GetInstance()->Consolidate(items);
    const auto pruned = IStorePruner::GetInstance()->PruneSubsets(*consolidated, items);
    auto validator = IStoreCombinationValidator::GetInstance(items);
    auto finder = IMinimumCostFinder::GetInstance(pruned, validator.get(), items, c.k);
    finder->FindValidCombinations([](double, std::uint64_t) {}, 1);
    finder->CalculateCosts();
    const auto result = finder->CreateCombinationData(1, Testing::Dollar());
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(result->TotalCost(), c.cheapest, 1e-9);
    std::vector<BoughtLot> lots;
    for (auto lot = result->LotsBegin(); lot != result->LotsEnd(); ++lot) {
        lots.push_back(BoughtLot{lot->store.ID(), lot->quantity, lot->unitPrice, lot->condition});
    }
    EXPECT_EQ(lots, c.lots);
}

constexpr Condition N = Condition::New;
constexpr Condition U = Condition::Used;

// Alpha (1) holds 5 at 0.01 and 100 at 1.00, Bravo (2) 7 at 0.30; 10 wanted.
std::vector<Item> AlphaBravo() {
    std::vector<Item> items;
    AddItem(items, "3001", 10, {{1, {5, 0.01}}, {1, {100, 1.00}}, {2, {7, 0.30}}});
    return items;
}

// X (1) holds 1 at 1 and 9 at 10, Y (2) 10 at 9, Z (3) 9 at 5; 10 wanted. Y
// does not beat X: X's cheapest unit is cheaper than any of Y's.
std::vector<Item> XYZ() {
    std::vector<Item> items;
    AddItem(items, "3001", 10, {{1, {1, 1.0}}, {1, {9, 10.0}}, {2, {10, 9.0}}, {3, {9, 5.0}}});
    return items;
}

// 1 New and 1 Used of one part: Alpha (1) New 1 at 1, Beta (2) New 1 at 2,
// and, unless left out, Gamma (3) Used 1 at 5.
std::vector<Item> OneNewOneUsed(bool gamma) {
    const std::list<StoreLot> newLots{{1, {1, 1.0}}, {2, {1, 2.0}}};
    const std::list<StoreLot> usedLots =
        gamma ? std::list<StoreLot>{{3, {1, 5.0}}} : std::list<StoreLot>{};
    std::vector<Item> items;
    AddItem(items, "3001", 1, newLots, usedLots, N);
    AddItem(items, "3001", 1, newLots, usedLots, U);
    return items;
}

// 9 New and 3 Used of one part, three stores of 10 New units each, at 0.05,
// 0.10 and 0.10.
std::vector<Item> NineNewThreeUsed() {
    const std::list<StoreLot> newLots{{1, {10, 0.05}}, {2, {10, 0.10}}, {3, {10, 0.10}}};
    std::vector<Item> items;
    AddItem(items, "3001", 9, newLots, {}, N);
    AddItem(items, "3001", 3, newLots, {}, U);
    return items;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HandWorkedPurchaseTest,
    ::testing::Values(
        PurchaseCase{"FewUnitsFromAStoresCheapestLot",
                     AlphaBravo,
                     2,
                     1.55,
                     {{1, 5, 0.01, N}, {2, 5, 0.30, N}}},
        PurchaseCase{
            "AStoreWithOneCheapUnitIsKept", XYZ, 2, 46.0, {{1, 1, 1.0, N}, {3, 9, 5.0, N}}},
        PurchaseCase{"NewLineFirstThenTheUnitsLeft",
                     [] { return OneNewOneUsed(true); },
                     2,
                     3.0,
                     {{1, 1, 1.0, N}, {2, 1, 2.0, N}}},
        PurchaseCase{"BothLinesFromNewStock",
                     [] { return OneNewOneUsed(false); },
                     2,
                     3.0,
                     {{1, 1, 1.0, N}, {2, 1, 2.0, N}}},
        PurchaseCase{"NineNewThreeUsedFromTwoStores",
                     NineNewThreeUsed,
                     2,
                     0.70,
                     {{1, 9, 0.05, N}, {1, 1, 0.05, N}, {2, 2, 0.10, N}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
