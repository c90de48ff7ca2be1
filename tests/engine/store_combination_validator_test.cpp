#include "engine/store_combination_validator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "combinations/combination_generator.h"
#include "combinations/log_capture.h"
#include "engine/combination_data.h"
#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ThrowsMessage;

const std::function<void(double, std::uint64_t)> kNoProgress = [](double, std::uint64_t) {};

// Every valid combination in lexicographic order, found the plain way: the
// stores' quantities of each item added up and compared with the units its
// line requires, each one priced.
std::vector<CombinationCost> AllValid(const std::vector<Item>& items,
                                      const ConsolidatedLotData& data, std::uint32_t k) {
    const auto n = static_cast<std::uint32_t>(data.lots.shape()[1]);
    std::vector<CombinationCost> valid;
    std::vector<std::uint32_t> current;
    std::function<void(std::uint32_t)> visit = [&](std::uint32_t from) {
        if (current.size() == k) {
            for (std::uint32_t i = 0; i < items.size(); ++i) {
                std::uint64_t sum = 0;
                for (std::uint32_t s : current) sum += data.Cell(i, s).quantity;
                if (sum < RequiredUnits(data, items, i)) return;
            }
            CombinationCost c{current, 0.0};
            CalculateCombinationCost(c, items, data);
            valid.push_back(c);
            return;
        }
        for (std::uint32_t s = from; s < n; ++s) {
            current.push_back(s);
            visit(s + 1);
            current.pop_back();
        }
    };
    visit(0);
    return valid;
}

// What the search must return, found without skipping anything: every valid
// combination grouped by the lots it buys (the result records' lots: item,
// store, quantity and price), each purchase as its first combination in
// lexicographic order; ordered by cost, then by the ascending indices of the
// stores that supply it (the store ids of the fixtures' data are its
// indices); the first kKeptPurchases.
std::vector<CombinationCost> CheapestPurchases(const std::vector<Item>& items,
                                               const ConsolidatedLotData& data, std::uint32_t k) {
    using Lots =
        std::vector<std::tuple<const Item*, std::uint32_t, std::uint32_t, double, Condition>>;
    std::map<Lots, CombinationCost> purchases;
    std::map<Lots, std::vector<std::uint32_t>> suppliers;
    for (const CombinationCost& c : AllValid(items, data, k)) {
        Lots lots;
        std::vector<std::uint32_t> supplying;
        const auto bought = BuildCombinationLots(items, data, c);
        for (const CombinationLotData& lot : *bought) {
            lots.emplace_back(lot.item, lot.store.ID(), lot.quantity, lot.unitPrice, lot.condition);
            supplying.push_back(lot.store.ID());
        }
        std::sort(supplying.begin(), supplying.end());
        supplying.erase(std::unique(supplying.begin(), supplying.end()), supplying.end());
        if (purchases.emplace(lots, c).second) suppliers.emplace(lots, supplying);
    }
    std::vector<std::pair<std::pair<double, std::vector<std::uint32_t>>, CombinationCost>> ordered;
    for (const auto& [lots, c] : purchases) {
        ordered.push_back({{c.cost, suppliers.at(lots)}, c});
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CombinationCost> cheapest;
    for (const auto& entry : ordered) {
        if (cheapest.size() == kKeptPurchases) break;
        cheapest.push_back(entry.second);
    }
    return cheapest;
}

void ExpectSameList(const std::vector<CombinationCost>& found,
                    const std::vector<CombinationCost>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].storeIndices, expected[i].storeIndices) << "entry " << i;
        EXPECT_EQ(found[i].cost, expected[i].cost) << "entry " << i;
    }
}

// Random cells with many equal costs and many stores of no use: prices are
// multiples of 0.25 up to 1.00, a store offers an item with probability 1/2
// (1 to 4 units), and every third store offers only dear lots.
std::shared_ptr<const ConsolidatedLotData> TiedData(std::uint32_t items, std::uint32_t stores,
                                                    unsigned seed) {
    std::mt19937 random(seed);  // 32-bit values
    std::vector<std::vector<LotData>> rows(items, std::vector<LotData>(stores));
    for (auto& row : rows) {
        for (std::uint32_t s = 0; s < stores; ++s) {
            if (random() % 2 != 0) continue;
            const double price = s % 3 == 2 ? 4.0 + (random() % 2) : (1 + random() % 4) * 0.25;
            row[s] = LotData{static_cast<std::uint32_t>(1 + random() % 4), price};
        }
    }
    return Testing::MakeData(rows, stores);
}

class CheapestPurchasesTest : public ::testing::TestWithParam<std::uint32_t> {};

// The search, which skips what cannot be valid or cannot be among the
// cheapest, returns exactly what the exhaustive search without any skip
// gives: the same purchases, as the same combinations, at the same costs to
// the bit, in the same order, on 1 to 16 threads.
TEST_P(CheapestPurchasesTest, MatchesTheExhaustiveSearchOnEveryThreadCount) {
    const std::uint32_t k = GetParam();
    const std::vector<std::uint32_t> wanted = {2, 1, 0, 3, 1, 2, 1, 1};
    const std::uint32_t itemCount = std::min<std::uint32_t>(2 * k, 8);
    const std::vector<Item> items =
        Testing::ItemsWanting({wanted.begin(), wanted.begin() + itemCount});
    const std::uint32_t stores = k <= 4 ? 22 : 17;
    for (unsigned seed = 0; seed < 2; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const auto data = TiedData(itemCount, stores, 7 + 10 * k + seed);
        const auto expected = CheapestPurchases(items, *data, k);
        ASSERT_FALSE(expected.empty());
        for (std::uint32_t threads = 1; threads <= 16; ++threads) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            auto validator = IStoreCombinationValidator::GetInstance(items);
            ExpectSameList(*validator->Validate(*data, k, kNoProgress, threads), expected);
            EXPECT_LE(validator->LargestListHeld(), kKeptPurchases);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(K, CheapestPurchasesTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u));

// Random price guides with one to three lots per store and item at tied
// prices, of both conditions, and one part wanted New and Used, so that the
// search prices stores' steps and the two lines' shared units.
std::vector<Item> TiedGuides(std::uint32_t itemCount, std::uint32_t stores, unsigned seed) {
    std::mt19937 random(seed);  // 32-bit values
    std::vector<Item> items;
    auto randomLots = [&](std::uint32_t chance) {
        std::list<StoreLot> lots;
        for (std::uint32_t s = 0; s < stores; ++s) {
            if (random() % chance != 0) continue;
            for (std::uint32_t l = 0, count = 1 + random() % 3; l < count; ++l) {
                lots.push_back(StoreLot{s, LotData{static_cast<std::uint32_t>(random() % 4),
                                                   (1 + random() % 4) * 0.25}});
            }
        }
        return lots;
    };
    for (std::uint32_t i = 0; i + 1 < itemCount; ++i) {
        const Condition condition = i % 3 == 1 ? Condition::Used : Condition::New;
        Testing::AddItem(items, "item" + std::to_string(i), 1 + random() % 4, randomLots(2),
                         randomLots(3), condition);
    }
    // The last line wants the first item Used as well.
    const Item& first = items[0];
    Testing::AddItem(items, first.ID(), 1 + random() % 3, first.NewPriceGuide().lots, randomLots(3),
                     Condition::Used);
    return items;
}

class CheapestPurchasesOfLotsTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(CheapestPurchasesOfLotsTest, MatchesTheExhaustiveSearchOnEveryThreadCount) {
    const std::uint32_t k = GetParam();
    const std::uint32_t stores = k <= 4 ? 18 : 14;
    for (unsigned seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const std::vector<Item> items =
            TiedGuides(std::min<std::uint32_t>(2 * k + 1, 7), stores, 100 + 10 * k + seed);
        const auto data = ILotDataConsolidator::GetInstance()->Consolidate(items);
        const auto expected = CheapestPurchases(items, *data, k);
        ASSERT_FALSE(expected.empty());
        for (std::uint32_t threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            auto validator = IStoreCombinationValidator::GetInstance(items);
            ExpectSameList(*validator->Validate(*data, k, kNoProgress, threads), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(K, CheapestPurchasesOfLotsTest, ::testing::Values(2u, 3u, 4u, 5u, 6u, 7u));

// More wanted items than one 64-bit word holds, each offered in part by most
// stores, so that items are covered only by several stores together.
class LongListValidatorTest
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

TEST_P(LongListValidatorTest, MatchesTheExhaustiveSearch) {
    const auto [k, threads] = GetParam();
    const std::uint32_t itemCount = 130;
    const std::uint32_t stores = 30;
    std::mt19937 random(5);  // 32-bit values
    std::vector<std::vector<LotData>> rows(itemCount, std::vector<LotData>(stores));
    for (auto& row : rows) {
        for (LotData& cell : row) {
            const auto quantity =
                static_cast<std::uint32_t>(random() % 100 < 6 ? random() % 2 : 1 + random() % 2);
            cell = LotData{quantity, (1 + random() % 90) / 10.0};
        }
    }
    const auto data = Testing::MakeData(rows, stores);
    const std::vector<Item> items = Testing::ItemsWanting(std::vector<std::uint32_t>(itemCount, 2));
    const auto expected = CheapestPurchases(items, *data, k);
    ASSERT_FALSE(expected.empty());
    ExpectSameList(
        *IStoreCombinationValidator::GetInstance(items)->Validate(*data, k, kNoProgress, threads),
        expected);
}

INSTANTIATE_TEST_SUITE_P(KAndThreads, LongListValidatorTest,
                         ::testing::Combine(::testing::Values(2u, 3u), ::testing::Values(1u, 4u)));

// One item wanted 10 times, 120 stores with 5 units each at 0.5000, 0.5010,
// and so on: every combination of 4 is valid and is the purchase of its two
// cheapest stores, so that combinations of one purchase flood the search.
// The result is the 25 cheapest pairs, on one thread as on many, and no list
// ever holds more than the 25.
TEST(ValidatorTest, CombinationsOfOnePurchaseDoNotCrowdOutOthers) {
    const std::uint32_t stores = 120;
    const std::vector<Item> items = Testing::ItemsWanting({10});
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) rows[0][s] = LotData{5, 0.5 + s * 0.001};
    const auto data = Testing::MakeData(rows, stores);

    std::vector<std::pair<std::pair<double, std::vector<std::uint32_t>>, CombinationCost>> pairs;
    for (std::uint32_t a = 0; a < stores; ++a) {
        for (std::uint32_t b = a + 1; b + 2 < stores; ++b) {
            CombinationCost pair{{a, b}, 0.0};
            CalculateCombinationCost(pair, items, *data);
            // Its least combination of 4: the two stores and the next two
            // dearer ones, which supply nothing.
            pairs.push_back(
                {{pair.cost, {a, b}}, CombinationCost{{a, b, b + 1, b + 2}, pair.cost}});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<CombinationCost> expected;
    for (std::size_t i = 0; i < kKeptPurchases; ++i) expected.push_back(pairs[i].second);

    for (std::uint32_t threads : {1u, 15u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto validator = IStoreCombinationValidator::GetInstance(items);
        ExpectSameList(*validator->Validate(*data, 4, kNoProgress, threads), expected);
        EXPECT_EQ(validator->LargestListHeld(), kKeptPurchases);
    }
}

// The counts of a search: what it priced and what it passed over add up to
// every combination. Fewer valid combinations than a full list are all
// priced; none valid, none priced; where a full list bounds the search, it
// prices no more than the valid ones and no fewer than it returns.
TEST(ValidatorTest, CountsWhatItPricedAndWhatItPassedOver) {
    struct Case {
        const char* name;
        std::uint32_t unitsPerStore;
        std::uint32_t stores;
        std::uint32_t k;
    };
    const Case cases[] = {{"every pair valid", 10, 7, 2},
                          {"no pair valid", 1, 7, 2},
                          {"many triples valid", 4, 22, 3}};
    const std::vector<Item> items = Testing::ItemsWanting({10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(c.stores));
        for (std::uint32_t s = 0; s < c.stores; ++s) {
            rows[0][s] = LotData{c.unitsPerStore, 1.0 + 0.25 * (s % 5)};
        }
        const auto data = Testing::MakeData(rows, c.stores);
        const std::uint64_t total = Combinations::NChooseK(c.stores, c.k);
        const std::uint64_t valid = AllValid(items, *data, c.k).size();
        for (std::uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            auto validator = IStoreCombinationValidator::GetInstance(items);
            const auto found = validator->Validate(*data, c.k, kNoProgress, threads);
            const SearchCounts counts = validator->LastSearchCounts();
            EXPECT_EQ(counts.priced + counts.skipped, total);
            if (valid < kKeptPurchases) {
                EXPECT_EQ(counts.priced, valid);
            } else {
                EXPECT_LE(counts.priced, valid);
                EXPECT_GE(counts.priced, found->size());
            }
        }
    }
}

// One item wanted 10 times: 30 stores with a single unit at 0.01, 30 with 10
// units at 1.000, 1.001, and so on. Each pair of a one-unit store and the
// cheapest full store costs 9.01, a pair with a dearer full store more:
// once 25 of the former are kept, the search passes the latter over
// unpriced, though 10 units at 0.01 would cost far less than the bound.
TEST(ValidatorTest, AStoreOfFewCheapUnitsSavesOnlyOnThoseUnits) {
    const std::uint32_t stores = 60;
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < 30; ++s) {
        rows[0][s] = LotData{1, 0.01};
        rows[0][30 + s] = LotData{10, 1.0 + 0.001 * s};
    }
    const auto data = Testing::MakeData(rows, stores);
    const std::vector<Item> items = Testing::ItemsWanting({10});
    const auto expected = CheapestPurchases(items, *data, 2);
    for (std::uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto validator = IStoreCombinationValidator::GetInstance(items);
        ExpectSameList(*validator->Validate(*data, 2, kNoProgress, threads), expected);
        const std::uint64_t priced = validator->LastSearchCounts().priced;
        EXPECT_LT(priced, 200u);
    }
}

// No item: every combination is valid, free and the one purchase of nothing.
TEST(ValidatorTest, WithoutItemsEveryCombinationIsTheFreePurchaseOfNothing) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 6);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 3);
    ExpectSameList(*found, {CombinationCost{{0, 1}, 0.0}});
}

TEST(ValidatorTest, ItemWantedZeroTimesNeverInvalidates) {
    const std::vector<Item> items = Testing::ItemsWanting({0, 1});
    const auto data =
        Testing::MakeData({{{0, 0.0}, {0, 0.0}, {0, 0.0}}, {{1, 1.0}, {1, 2.0}, {0, 0.0}}}, 3);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 1);
    ExpectSameList(*found, {CombinationCost{{0, 1}, 1.0}, CombinationCost{{1, 2}, 2.0}});
}

// Quantities whose 32-bit sum would wrap still cover the item.
TEST(ValidatorTest, LargeQuantitiesDoNotWrapAround) {
    const std::vector<Item> items = Testing::ItemsWanting({5});
    const auto data = Testing::MakeData({{{4294967295u, 1.0}, {1, 1.0}}}, 2);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 1);
    EXPECT_EQ(found->size(), 1u);
}

TEST(ValidatorTest, LogsTheNumberOfKeptPurchases) {
    const std::vector<Item> items = Testing::ItemsWanting({3});
    const auto data = Testing::MakeData({{{1, 1.0}, {2, 1.0}, {2, 1.0}, {0, 0.0}}}, 4);
    Testing::LogCapture log;
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 2);
    EXPECT_EQ(found->size(), 3u);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Distinct purchases kept: 3"), 1);
}

TEST(ValidatorTest, NoValidCombinationLogsZero) {
    const std::vector<Item> items = Testing::ItemsWanting({9});
    const auto data = Testing::MakeData({{{1, 1.0}, {2, 1.0}, {2, 1.0}}}, 3);
    Testing::LogCapture log;
    EXPECT_TRUE(IStoreCombinationValidator::GetInstance(items)
                    ->Validate(*data, 2, kNoProgress, 2)
                    ->empty());
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Distinct purchases kept: 0"), 1);
}

TEST(ValidatorTest, TwelveStoresPerCombinationSearchNothing) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 14);
    Testing::LogCapture log;
    EXPECT_TRUE(IStoreCombinationValidator::GetInstance(items)
                    ->Validate(*data, 12, kNoProgress, 4)
                    ->empty());
    EXPECT_EQ(log.Count(boost::log::trivial::warning, "K only goes to 11!"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Distinct purchases kept: 0"), 1);
}

// The empty combination supplies nothing: valid only for a list that wants
// nothing, and never an error, whatever the store count.
TEST(ValidatorTest, NoStorePerCombinationIsTheEmptyCombination) {
    const auto data = Testing::MakeData({{{5, 1.0}, {5, 1.0}, {5, 1.0}}}, 3);
    const std::vector<Item> wanting = Testing::ItemsWanting({1});
    EXPECT_TRUE(IStoreCombinationValidator::GetInstance(wanting)
                    ->Validate(*data, 0, kNoProgress, 4)
                    ->empty());
    const std::vector<Item> wantingNothing = Testing::ItemsWanting({0});
    const auto found =
        IStoreCombinationValidator::GetInstance(wantingNothing)->Validate(*data, 0, kNoProgress, 4);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_TRUE(found->front().storeIndices.empty());
    EXPECT_EQ(found->front().cost, 0.0);
}

TEST(ValidatorTest, MoreStoresPerCombinationThanStoresThrows) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 2);
    auto validator = IStoreCombinationValidator::GetInstance(items);
    EXPECT_THAT([&] { validator->Validate(*data, 3, kNoProgress, 1); },
                ThrowsMessage<std::invalid_argument>("k must be less than or equal to n"));
}

TEST(ValidatorTest, CountBeyond64BitsThrows) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 300);
    auto validator = IStoreCombinationValidator::GetInstance(items);
    EXPECT_THAT([&] { validator->Validate(*data, 11, kNoProgress, 1); },
                ThrowsMessage<std::overflow_error>("overflow in count_each_combination"));
}

// One item, one store per combination, a distinct price per store, dearest
// first: the 25 cheapest, ascending.
TEST(ValidatorTest, KeepsTheCheapestPurchasesAscending) {
    const std::uint32_t stores = 1000;
    const std::vector<Item> items = Testing::ItemsWanting({1});
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) rows[0][s] = LotData{1, (stores - s) * 0.01};
    const auto data = Testing::MakeData(rows, stores);

    for (std::uint32_t threads : {1u, 4u}) {
        const auto found = IStoreCombinationValidator::GetInstance(items)->Validate(
            *data, 1, kNoProgress, threads);
        ASSERT_EQ(found->size(), kKeptPurchases);
        for (std::size_t i = 0; i < found->size(); ++i) {
            EXPECT_EQ((*found)[i].storeIndices,
                      std::vector<std::uint32_t>{static_cast<std::uint32_t>(stores - 1 - i)});
        }
    }
}

// Every combination valid, of many purchases, priced with a NaN here and
// there: the list is still the same on every thread count, NaN costs last.
TEST(ValidatorTest, NaNCostsComeLastOnEveryThreadCount) {
    const std::uint32_t stores = 40;
    const std::vector<Item> items = Testing::ItemsWanting({1});
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) {
        rows[0][s] = LotData{1, s % 5 == 0 ? std::nan("") : 1.0 + s % 3};
    }
    const auto data = Testing::MakeData(rows, stores);
    const auto one =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 1);
    ASSERT_EQ(one->size(), kKeptPurchases);
    for (std::uint32_t threads = 2; threads <= 8; ++threads) {
        const auto many = IStoreCombinationValidator::GetInstance(items)->Validate(
            *data, 2, kNoProgress, threads);
        ASSERT_EQ(many->size(), one->size());
        for (std::size_t i = 0; i < one->size(); ++i) {
            EXPECT_EQ((*many)[i].storeIndices, (*one)[i].storeIndices) << threads << " threads";
        }
    }
}

// Every store offers the one item, one unit of the ten wanted: no
// combination is valid, and none can be skipped without a look at its last
// store, so that the search takes a while.
struct SlowSearch {
    std::vector<Item> items = Testing::ItemsWanting({10});
    std::shared_ptr<const ConsolidatedLotData> data;
};

SlowSearch MakeSlowSearch(std::uint32_t stores) {
    SlowSearch search;
    search.data = Testing::MakeData({std::vector<LotData>(stores, LotData{1, 1.0})}, stores);
    return search;
}

// A progress callback that throws at its first report stops every thread:
// the search visits a small part of what a whole search visits, and what
// reaches the caller is the first exception thrown, not one of a later
// report.
TEST(ValidatorTest, AFailingProgressCallbackStopsEveryThread) {
    const std::uint32_t stores = 1300;  // 365,322,100 combinations of 3
    const std::uint32_t threads = 4;
    const SlowSearch search = MakeSlowSearch(stores);
    auto whole = IStoreCombinationValidator::GetInstance(search.items);
    whole->Validate(*search.data, 3, kNoProgress, threads);
    EXPECT_EQ(whole->LastSearchCounts().visited, 365322100u);

    std::mutex mutex;
    int reports = 0;
    auto failing = [&](double, std::uint64_t) {
        std::lock_guard<std::mutex> lock(mutex);
        throw std::runtime_error("report " + std::to_string(++reports));
    };
    auto validator = IStoreCombinationValidator::GetInstance(search.items);
    EXPECT_THAT([&] { validator->Validate(*search.data, 3, failing, threads); },
                ThrowsMessage<std::runtime_error>("report 1"));
    EXPECT_EQ(reports, 1);
    // The first report comes after 5,000,000 of the 365,322,100 combinations.
    EXPECT_GE(validator->LastSearchCounts().visited, 5000000u);
    EXPECT_LT(validator->LastSearchCounts().visited, whole->LastSearchCounts().visited / 4);
}

struct SecondsLeftCase {
    std::uint64_t elapsed;
    double fraction;
    std::uint64_t secondsLeft;
};

void PrintTo(const SecondsLeftCase& c, std::ostream* out) {
    *out << c.elapsed << " s for " << c.fraction;
}

class SecondsLeftTest : public ::testing::TestWithParam<SecondsLeftCase> {};

TEST_P(SecondsLeftTest, EstimatesFromTheElapsedWholeSeconds) {
    EXPECT_EQ(EstimateSecondsLeft(GetParam().elapsed, GetParam().fraction), GetParam().secondsLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondsLeftTest,
                         ::testing::Values(SecondsLeftCase{10, 0.25, 30},
                                           SecondsLeftCase{3, 5.0 / 12, 4},
                                           SecondsLeftCase{1, 0.5, 0}, SecondsLeftCase{0, 0.5, 0},
                                           SecondsLeftCase{2, 0.5, 2},
                                           SecondsLeftCase{100, 0.00009, 0},
                                           SecondsLeftCase{100, 1.0, 0}));

struct ProgressCase {
    std::uint32_t stores;  // pairs of these stores are searched
    std::uint32_t threads;
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.stores << " stores on " << c.threads << " threads";
}

class ProgressTest : public ::testing::TestWithParam<ProgressCase> {};

// One item that no store offers: every pair fails at once, so that millions
// of combinations are visited quickly, in runs that pass several multiples
// of the interval at a time.
TEST_P(ProgressTest, ReportsAtMostOncePerFiveMillionVisits) {
    const ProgressCase& c = GetParam();
    const std::vector<Item> items = Testing::ItemsWanting({1});
    const auto data =
        Testing::MakeData({std::vector<LotData>(c.stores, LotData{0, 0.0})}, c.stores);
    const double total = static_cast<double>(c.stores) * (c.stores - 1) / 2;

    std::mutex mutex;
    std::vector<double> fractions;
    int inside = 0;
    bool overlapped = false;
    auto progress = [&](double fraction, std::uint64_t secondsLeft) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            overlapped = overlapped || inside++ > 0;
            fractions.push_back(fraction);
        }
        (void)secondsLeft;
        std::lock_guard<std::mutex> lock(mutex);
        --inside;
    };
    IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, progress, c.threads);

    const std::size_t multiples = static_cast<std::size_t>(total) / kProgressInterval;
    EXPECT_LE(fractions.size(), multiples);
    if (multiples > 0) {
        EXPECT_GE(fractions.size(), 1u);
    }
    EXPECT_FALSE(overlapped);
    // Each report stands for a multiple of its own, in rising order.
    for (std::size_t r = 0; r < fractions.size(); ++r) {
        const double multiple = std::round(fractions[r] * total / kProgressInterval);
        EXPECT_GE(multiple, r + 1.0);
        EXPECT_LE(multiple, static_cast<double>(multiples));
        EXPECT_EQ(fractions[r], multiple * kProgressInterval / total);
        if (r > 0) {
            EXPECT_GT(fractions[r], fractions[r - 1]);
        }
    }
}

// 4900 stores give 12,002,550 pairs (two multiples); 2829 give 3,999,906
// (none); 70000 give 2,449,965,000 (489), skipped in blocks of many.
INSTANTIATE_TEST_SUITE_P(Searches, ProgressTest,
                         ::testing::Values(ProgressCase{4900, 1}, ProgressCase{4900, 6},
                                           ProgressCase{2829, 1}, ProgressCase{2829, 4},
                                           ProgressCase{70000, 1}, ProgressCase{70000, 8}));

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
