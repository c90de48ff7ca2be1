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
              "  <MINQTY>4</MINQTY>\n  <WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              " <ITEM>\n  <ITEMID>3003</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n  <COLOR>0</COLOR>\n"
              "  <MINQTY>1</MINQTY>\n  <WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              "</INVENTORY>");
    EXPECT_EQ(cheapest->CreateWantedListXml(30, 7),
              "<INVENTORY>\n"
              " <ITEM>\n  <ITEMID>3002</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n  <COLOR>0</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n  <WANTEDLISTID>7</WANTEDLISTID>\n </ITEM>\n"
              "</INVENTORY>");
}

// One thread, and as many as the search allows (two for pairs of four stores).
INSTANTIATE_TEST_SUITE_P(Threads, EngineEndToEndTest, ::testing::Values(1u, 8u));

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
