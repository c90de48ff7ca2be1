#include "engine/minimum_cost_finder.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using Testing::AddItem;
using ::testing::ThrowsMessage;

const std::function<void(double, std::uint64_t)> kNoProgress = [](double, std::uint64_t) {};

// Consolidates the items and asks for the bound. The finder is set to 1 store per combination,
// which does not cap the answer: tests below get 2 and 3.
std::uint32_t MinimumStores(const std::vector<Item>& items) {
    const auto data = ILotDataConsolidator::GetInstance()->Consolidate(items);
    auto validator = IStoreCombinationValidator::GetInstance(items);
    return IMinimumCostFinder::GetInstance(data, validator.get(), items, 1)
        ->FindMinimumStoresRequired();
}

// Both an empty list and an item wanted zero times, even one on offer, give 0.
TEST(FindMinimumStoresRequiredTest, NothingWantedNeedsNoStore) {
    EXPECT_EQ(MinimumStores({}), 0u);
    std::vector<Item> items;
    AddItem(items, "a", 0, {{1, {5, 1.0}}});
    EXPECT_EQ(MinimumStores(items), 0u);
}

TEST(FindMinimumStoresRequiredTest, CountsTheLargestOffersFirst) {
    // The row of item a holds 5, 0, 3 and 1 (store 2 offers only item b).
    auto items_wanting = [](std::uint32_t wanted) {
        std::vector<Item> items;
        AddItem(items, "a", wanted, {{1, {5, 1.0}}, {3, {3, 1.0}}, {4, {1, 1.0}}});
        AddItem(items, "b", 1, {{2, {1, 1.0}}});
        return items;
    };
    // 5 + 3 = 8 covers 7 with two stores, and 5 + 3 + 1 = 9 covers 9 with three. All offers
    // together fall short of 10, so the answer is 0 although item b alone needs one store; 0
    // therefore also stands for a list that cannot be covered.
    EXPECT_EQ(MinimumStores(items_wanting(7)), 2u);
    EXPECT_EQ(MinimumStores(items_wanting(9)), 3u);
    EXPECT_EQ(MinimumStores(items_wanting(10)), 0u);
}

// The needs are 1, 3 and 2. They are not added up, as one store can serve several items, and the
// largest sits in the middle so that taking the first or last item's need would fail.
TEST(FindMinimumStoresRequiredTest, TheLargestNeedOfAnyItem) {
    std::vector<Item> items;
    AddItem(items, "a", 1, {{1, {1, 1.0}}});
    AddItem(items, "b", 3, {{1, {1, 1.0}}, {2, {1, 1.0}}, {3, {1, 1.0}}});
    AddItem(items, "c", 2, {{1, {1, 1.0}}, {2, {1, 1.0}}});
    EXPECT_EQ(MinimumStores(items), 3u);
}

TEST(FindMinimumStoresRequiredTest, LooksAtTheGuideOfTheWantedCondition) {
    std::vector<Item> newOnlyUsedLots;
    AddItem(newOnlyUsedLots, "a", 1, {}, {{1, {5, 1.0}}});
    EXPECT_EQ(MinimumStores(newOnlyUsedLots), 0u);

    // Two used units from each store: one store falls short of 3, two give 4.
    std::vector<Item> usedWithUsedLots;
    AddItem(usedWithUsedLots, "a", 3, {}, {{1, {2, 1.0}}, {2, {2, 1.0}}}, Condition::Used);
    EXPECT_EQ(MinimumStores(usedWithUsedLots), 2u);
}

TEST(MinimumCostFinderTest, CountsCombinationsOfTheStores) {
    const std::vector<Item> items;
    // No rows but 20 columns, so the count depends on the stores alone: 20 * 19 * 18 / 6 = 1140.
    const auto data = Testing::MakeData({}, 20);
    auto validator = IStoreCombinationValidator::GetInstance(items);
    EXPECT_EQ(IMinimumCostFinder::GetInstance(data, validator.get(), items, 3)
                  ->GetMaximumPossibleCombinations(),
              1140u);
    // Built outside the checked lambda: creating the finder with too many stores per combination
    // is accepted, and the exception comes from counting.
    auto tooMany = IMinimumCostFinder::GetInstance(data, validator.get(), items, 21);
    EXPECT_THAT([&] { tooMany->GetMaximumPossibleCombinations(); },
                ThrowsMessage<std::invalid_argument>("k must be less than or equal to n"));
    // Choosing 11 of 300 stores gives about 3.7e19 combinations, above the 64-bit limit of about
    // 1.8e19.
    const auto wide = Testing::MakeData({}, 300);
    auto overflowing = IMinimumCostFinder::GetInstance(wide, validator.get(), items, 11);
    EXPECT_THAT([&] { overflowing->GetMaximumPossibleCombinations(); },
                ThrowsMessage<std::overflow_error>("overflow in count_each_combination"));
}

// Hands back an empty list and keeps the thread limit it was given.
class LimitRecordingValidator final : public IStoreCombinationValidator {
public:
    std::unique_ptr<std::vector<CombinationCost>> Validate(
        const ConsolidatedLotData&, std::uint32_t,
        const std::function<void(double, std::uint64_t)>&,
        std::uint32_t threadCountLimit) override {
        limit = threadCountLimit;
        return std::make_unique<std::vector<CombinationCost>>();
    }
    std::size_t LargestListHeld() const override { return 0; }
    SearchCounts LastSearchCounts() const override { return {}; }

    std::uint32_t limit = 0;
};

// A search of fewer than kOneThreadCombinations combinations runs on one
// thread, whatever the caller allows; a larger one on as many as allowed.
TEST(MinimumCostFinderTest, SmallSearchesRunOnOneThread) {
    struct Case {
        std::uint32_t stores;
        std::uint32_t k;
        std::uint32_t threadCountLimit;
        std::uint32_t expected;
    };
    // B(2000, 2) = 1,999,000 and B(2001, 2) = 2,001,000.
    const Case cases[] = {
        {20, 3, 8, 1}, {2000, 2, 8, 1}, {2001, 2, 8, 8}, {2001, 2, 3, 3}, {300, 4, 14, 14}};
    const std::vector<Item> items;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stores << " stores, K = " << c.k);
        LimitRecordingValidator validator;
        auto finder = IMinimumCostFinder::GetInstance(Testing::MakeData({}, c.stores), &validator,
                                                      items, c.k);
        finder->FindValidCombinations(kNoProgress, c.threadCountLimit);
        EXPECT_EQ(validator.limit, c.expected);
    }
}

TEST(MinimumCostFinderTest, ResultsCountFromOneCheapestFirst) {
    // One item wanted once; four stores at distinct prices, one per combination.
    const std::vector<Item> items = Testing::ItemsWanting({1});
    const auto data =
        Testing::MakeData({{{1, 3.0}, {1, 1.0}, {1, 4.0}, {1, 2.0}}}, 4, {10, 20, 30, 40});
    auto validator = IStoreCombinationValidator::GetInstance(items);
    auto finder = IMinimumCostFinder::GetInstance(data, validator.get(), items, 1);
    EXPECT_EQ(finder->FindValidCombinations(kNoProgress, 3), 4u);
    finder->CalculateCosts();

    // Ranks run from 1 to the 4 results; a rank outside that range gives null instead of an
    // exception.
    EXPECT_EQ(finder->CreateCombinationData(0, Testing::Dollar()), nullptr);
    EXPECT_EQ(finder->CreateCombinationData(5, Testing::Dollar()), nullptr);
    const auto cheapest = finder->CreateCombinationData(1, Testing::Dollar());
    ASSERT_NE(cheapest, nullptr);
    EXPECT_EQ(cheapest->TotalCost(), 1.0);
    EXPECT_EQ(cheapest->StoreIds().at(0).ID(), 20u);
    const auto dearest = finder->CreateCombinationData(4, Testing::Dollar());
    ASSERT_NE(dearest, nullptr);
    EXPECT_EQ(dearest->TotalCost(), 4.0);
    // Asking again for rank 1 after rank 4 shows that reading a result does not use it up.
    EXPECT_EQ(finder->CreateCombinationData(1, Testing::Dollar())->TotalCost(), 1.0);
}

// Equal costs come out in the search's order, by the supplying stores, and
// whatever the thread count.
TEST(MinimumCostFinderTest, EqualCostsComeInTheSearchOrder) {
    const std::vector<Item> items = Testing::ItemsWanting({1});
    const auto data = Testing::MakeData({{{1, 2.0}, {1, 1.0}, {1, 2.0}, {1, 1.0}, {1, 1.0}}}, 5,
                                        {10, 20, 30, 40, 50});
    for (std::uint32_t threads : {1u, 4u}) {
        // A new validator and finder for each thread count, so that no result carries over from
        // the previous run.
        auto validator = IStoreCombinationValidator::GetInstance(items);
        auto finder = IMinimumCostFinder::GetInstance(data, validator.get(), items, 1);
        // Must stop the test on a wrong count, since the loop below dereferences five results
        // without a null check.
        ASSERT_EQ(finder->FindValidCombinations(kNoProgress, threads), 5u);
        finder->CalculateCosts();
        std::vector<std::uint32_t> order;
        for (std::uint32_t n = 1; n <= 5; ++n) {
            order.push_back(
                finder->CreateCombinationData(n, Testing::Dollar())->StoreIds().at(0).ID());
        }
        // Stores 20, 40 and 50 cost 1.0 and stores 10 and 30 cost 2.0; within each price the order
        // is that of the columns.
        EXPECT_EQ(order, (std::vector<std::uint32_t>{20, 40, 50, 10, 30}));
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
