#include "engine/store_combination_validator.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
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
#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ThrowsMessage;

const std::function<void(double, std::uint64_t)> kNoProgress = [](double, std::uint64_t) {};

// Orders a result list so that two searches can be compared.
std::vector<std::pair<double, std::vector<std::uint32_t>>> Sorted(
    const std::vector<CombinationCost>& list) {
    std::vector<std::pair<double, std::vector<std::uint32_t>>> sorted;
    for (const CombinationCost& c : list) sorted.emplace_back(c.cost, c.storeIndices);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Every valid combination, found the plain way: the stores' quantities of
// each item added up and compared with the wanted quantity.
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
                if (sum < items[i].Quantity()) return;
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

// What the keep rule keeps of [first, last), taken in that order, as an
// ordered multimap from cost to combination holds it: insert after equal
// costs, and at the limit erase the last entry. Ascending by cost, equal costs
// in the order kept.
template <class Iterator>
std::vector<CombinationCost> KeptByTheRule(Iterator first, Iterator last) {
    std::multimap<double, CombinationCost> kept;
    for (; first != last; ++first) {
        const CombinationCost& c = *first;
        if (kept.size() < kMaximumKeptPerThread || c.cost == kept.rbegin()->first) {
            kept.emplace(c.cost, c);
        } else if (kept.rbegin()->first > c.cost) {
            kept.emplace(c.cost, c);
            kept.erase(std::prev(kept.end()));
        }
    }
    std::vector<CombinationCost> ascending;
    for (const auto& entry : kept) ascending.push_back(entry.second);
    return ascending;
}

// Random cells: each store offers about half of the items.
std::shared_ptr<const ConsolidatedLotData> RandomData(std::uint32_t items, std::uint32_t stores,
                                                      unsigned seed) {
    std::mt19937 random(seed);  // 32-bit values
    std::vector<std::vector<LotData>> rows(items, std::vector<LotData>(stores));
    for (auto& row : rows) {
        for (LotData& cell : row) {
            if (random() % 2 == 0)
                cell = LotData{static_cast<std::uint32_t>(1 + random() % 4),
                               (1 + random() % 200) / 100.0};
        }
    }
    return Testing::MakeData(rows, stores);
}

class ValidatorAgreesTest
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

// The search's valid set and costs are those of the plain definition, on one
// thread and on several.
TEST_P(ValidatorAgreesTest, FindsExactlyTheValidCombinations) {
    const auto [k, threads] = GetParam();
    // Fewer items for fewer stores per combination, so that some combinations
    // are valid and most are not.
    const std::vector<std::uint32_t> wanted = {2, 1, 0, 3, 1, 2, 1, 1};
    const std::uint32_t itemCount = std::min<std::uint32_t>(2 * k, 8);
    const std::vector<Item> items =
        Testing::ItemsWanting({wanted.begin(), wanted.begin() + itemCount});
    const auto data = RandomData(itemCount, 22, 7 + k);
    const auto expected = Sorted(AllValid(items, *data, k));
    ASSERT_FALSE(expected.empty());
    ASSERT_LT(expected.size(), Combinations::NChooseK(22, k));
    auto validator = IStoreCombinationValidator::GetInstance(items);
    const auto found = validator->Validate(*data, k, kNoProgress, threads);
    EXPECT_EQ(Sorted(*found), expected);
}

INSTANTIATE_TEST_SUITE_P(KAndThreads, ValidatorAgreesTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u),
                                            ::testing::Values(1u, 4u)));

// More wanted items than one 64-bit word holds, each offered in part by most
// stores, so that items are covered only by several stores together.
class LongListValidatorTest
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

TEST_P(LongListValidatorTest, FindsExactlyTheValidCombinations) {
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
    const auto expected = Sorted(AllValid(items, *data, k));
    ASSERT_FALSE(expected.empty());
    ASSERT_LT(expected.size(), Combinations::NChooseK(stores, k));
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, k, kNoProgress, threads);
    EXPECT_EQ(Sorted(*found), expected);
}

INSTANTIATE_TEST_SUITE_P(KAndThreads, LongListValidatorTest,
                         ::testing::Combine(::testing::Values(2u, 3u), ::testing::Values(1u, 4u)));

TEST(ValidatorTest, WithoutItemsEveryCombinationIsValidAndFree) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 6);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 3);
    ASSERT_EQ(found->size(), 15u);
    for (const CombinationCost& c : *found) EXPECT_EQ(c.cost, 0.0);
}

TEST(ValidatorTest, ItemWantedZeroTimesNeverInvalidates) {
    const std::vector<Item> items = Testing::ItemsWanting({0, 1});
    const auto data =
        Testing::MakeData({{{0, 0.0}, {0, 0.0}, {0, 0.0}}, {{1, 1.0}, {1, 2.0}, {0, 0.0}}}, 3);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 1);
    EXPECT_EQ(Sorted(*found), Sorted(AllValid(items, *data, 2)));
    EXPECT_EQ(found->size(), 3u);
}

// Quantities whose 32-bit sum would wrap still cover the item.
TEST(ValidatorTest, LargeQuantitiesDoNotWrapAround) {
    const std::vector<Item> items = Testing::ItemsWanting({5});
    const auto data = Testing::MakeData({{{4294967295u, 1.0}, {1, 1.0}}}, 2);
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 1);
    EXPECT_EQ(found->size(), 1u);
}

TEST(ValidatorTest, LogsTheNumberOfKeptCombinations) {
    const std::vector<Item> items = Testing::ItemsWanting({3});
    const auto data = Testing::MakeData({{{1, 1.0}, {2, 1.0}, {2, 1.0}, {0, 0.0}}}, 4);
    Testing::LogCapture log;
    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 2);
    EXPECT_EQ(found->size(), 3u);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Combination count: 3"), 1);
}

TEST(ValidatorTest, NoValidCombinationLogsZero) {
    const std::vector<Item> items = Testing::ItemsWanting({9});
    const auto data = Testing::MakeData({{{1, 1.0}, {2, 1.0}, {2, 1.0}}}, 3);
    Testing::LogCapture log;
    EXPECT_TRUE(IStoreCombinationValidator::GetInstance(items)
                    ->Validate(*data, 2, kNoProgress, 2)
                    ->empty());
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Combination count: 0"), 1);
}

TEST(ValidatorTest, TwelveStoresPerCombinationSearchNothing) {
    const std::vector<Item> items;
    const auto data = Testing::MakeData({}, 14);
    Testing::LogCapture log;
    EXPECT_TRUE(IStoreCombinationValidator::GetInstance(items)
                    ->Validate(*data, 12, kNoProgress, 4)
                    ->empty());
    EXPECT_EQ(log.Count(boost::log::trivial::warning, "K only goes to 11!"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Combination count: 0"), 1);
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

// One item, one store per combination, a distinct price per store: one and a
// half times the limit of valid combinations on one thread.
TEST(ValidatorTest, OneThreadKeepsTheCheapestHundredThousand) {
    const std::uint32_t stores = kMaximumKeptPerThread * 3 / 2;
    const std::vector<Item> items = Testing::ItemsWanting({1});
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) rows[0][s] = LotData{1, (stores - s) * 0.01};
    const auto data = Testing::MakeData(rows, stores);

    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 1, kNoProgress, 1);
    ASSERT_EQ(found->size(), kMaximumKeptPerThread);
    for (std::size_t i = 0; i < found->size(); ++i) {
        // Ascending by cost: the dearest stores, at the low indices, are gone.
        EXPECT_EQ((*found)[i].storeIndices,
                  std::vector<std::uint32_t>{static_cast<std::uint32_t>(stores - 1 - i)});
        if (::testing::Test::HasFailure()) break;
    }
}

std::vector<CombinationCost> Ascending(const CheapestCombinations& kept) {
    CheapestCombinations taken = kept;
    return taken.TakeAscending();
}

// Full, with costs 0 .. 999 a hundred times each.
CheapestCombinations FullKept() {
    CheapestCombinations kept(1);
    for (std::uint32_t i = 0; i < kMaximumKeptPerThread; ++i) {
        kept.Keep(CombinationCost{{i}, static_cast<double>(i % 1000)});
    }
    return kept;
}

std::size_t CountOfCost(const std::vector<CombinationCost>& list, double cost) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [cost](const CombinationCost& c) { return c.cost == cost; }));
}

// Records the combinations of each range in visit order.
class RecordingFactory : public Combinations::ICombinationCollectorFactory {
public:
    std::unique_ptr<Combinations::IValidCombinationCollector> CreateCollector() override {
        ranges.emplace_back();
        return std::make_unique<Recorder>(&ranges.back());
    }
    std::deque<std::vector<std::vector<std::uint32_t>>> ranges;

private:
    class Recorder : public Combinations::IValidCombinationCollector {
    public:
        explicit Recorder(std::vector<std::vector<std::uint32_t>>* range) : range(range) {}
        void Collect(const Iterator& first, const Iterator& last) override {
            range->emplace_back(first, last);
        }
        void Finish() override {}

    private:
        std::vector<std::vector<std::uint32_t>>* const range;
    };
};

// Every combination valid, with many equal costs, on two threads: each range
// holds three times as many valid combinations as a thread keeps. What comes
// back is what each range keeps when it prices and keeps its combinations one
// by one in visit order, as an ordered multimap would.
TEST(ValidatorTest, ManyValidCombinationsOnSeveralThreadsKeepWhatEachRangeWould) {
    const std::uint32_t stores = 1100;
    const std::vector<Item> items = Testing::ItemsWanting({1});
    std::vector<std::vector<LotData>> rows(1, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) rows[0][s] = LotData{1, (1 + s % 97) * 0.01};
    const auto data = Testing::MakeData(rows, stores);

    RecordingFactory factory;
    Combinations::ICombinationGenerator::GetInstance()->Generate(stores, 2, factory, 2);
    ASSERT_EQ(factory.ranges.size(), 2u);
    std::vector<CombinationCost> expected;
    for (const auto& range : factory.ranges) {
        std::vector<CombinationCost> priced;
        for (const std::vector<std::uint32_t>& indices : range) {
            CombinationCost c{indices, 0.0};
            CalculateCombinationCost(c, items, *data);
            priced.push_back(c);
        }
        const auto kept = KeptByTheRule(priced.begin(), priced.end());
        expected.insert(expected.end(), kept.begin(), kept.end());
    }

    const auto found =
        IStoreCombinationValidator::GetInstance(items)->Validate(*data, 2, kNoProgress, 2);
    EXPECT_EQ(Sorted(*found), Sorted(expected));
}

// Data on which most combinations are valid and their costs take few
// distinct values: every store offers item 0 at one of three prices; item 1
// (wanted twice) is offered by most stores, one or two units at one of two
// prices; item 2 by a few. With one store per combination item 1 is wanted
// once and item 2 not at all.
struct TiedSearch {
    std::vector<Item> items;
    std::shared_ptr<const ConsolidatedLotData> data;
};

TiedSearch MakeTiedSearch(std::uint32_t k, std::uint32_t stores) {
    std::mt19937 random(40 + k);  // 32-bit values
    std::vector<std::vector<LotData>> rows(3, std::vector<LotData>(stores));
    for (std::uint32_t s = 0; s < stores; ++s) {
        rows[0][s] = LotData{1, (1 + random() % 3) * 0.25};
        if (random() % 10 < 7) {
            rows[1][s] =
                LotData{static_cast<std::uint32_t>(1 + random() % 2), (1 + random() % 2) * 0.5};
        }
        if (random() % 10 < 3) rows[2][s] = LotData{1, 0.125};
    }
    TiedSearch search;
    if (k == 1) {
        search.items = Testing::ItemsWanting({1, 1, 0});
    } else {
        search.items = Testing::ItemsWanting({1, 2, 1});
    }
    search.data = Testing::MakeData(rows, stores);
    return search;
}

// Groups a returned list by the generator's ranges: each range's entries must
// come in one run; they are returned by range.
std::vector<std::vector<CombinationCost>> ByRange(
    const std::vector<CombinationCost>& list, const std::vector<Combinations::IndexRange>& ranges) {
    std::vector<std::vector<CombinationCost>> byRange(ranges.size());
    std::vector<bool> seen(ranges.size(), false);
    std::size_t current = ranges.size();
    for (const CombinationCost& c : list) {
        std::size_t r = 0;
        while (ranges[r].end < c.storeIndices.front()) ++r;
        if (r != current) {
            EXPECT_FALSE(seen[r]) << "range " << r << " comes in two runs";
            seen[r] = true;
            current = r;
        }
        byRange[r].push_back(c);
    }
    return byRange;
}

class RangeListTest : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

// Each range's list is exactly what the keep rule gives when it takes the
// range's valid combinations one by one in visit order: the same
// combinations, the same costs to the bit, in the same order (ties in the
// order kept), on every number of threads. One range holds more valid
// combinations than the rule keeps, with many ties at its dearest cost.
TEST_P(RangeListTest, EachRangeKeepsWhatTheRuleKeepsInVisitOrder) {
    const auto [k, stores] = GetParam();
    const TiedSearch search = MakeTiedSearch(k, stores);
    const std::vector<CombinationCost> valid = AllValid(search.items, *search.data, k);
    ASSERT_GT(valid.size(), kMaximumKeptPerThread);
    ASSERT_LT(valid.size(), Combinations::NChooseK(stores, k));

    for (std::uint32_t threads = 1; threads <= 8; ++threads) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        const auto ranges =
            Combinations::SplitRanges(stores, k, Combinations::CountThreads(stores, k, threads));
        const auto found = IStoreCombinationValidator::GetInstance(search.items)
                               ->Validate(*search.data, k, kNoProgress, threads);
        const auto byRange = ByRange(*found, ranges);
        auto from = valid.begin();
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const auto to = std::find_if(from, valid.end(), [&](const CombinationCost& c) {
                return c.storeIndices.front() > ranges[r].end;
            });
            const auto expected = KeptByTheRule(from, to);
            ASSERT_EQ(byRange[r].size(), expected.size()) << "range " << r;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(byRange[r][i].storeIndices, expected[i].storeIndices)
                    << "range " << r << ", entry " << i;
                ASSERT_EQ(byRange[r][i].cost, expected[i].cost) << "range " << r << ", entry " << i;
            }
            from = to;
        }
    }
}

// About 130,000 to 600,000 combinations for each K.
INSTANTIATE_TEST_SUITE_P(KAndStores, RangeListTest,
                         ::testing::Values(std::make_tuple(1u, 160000u), std::make_tuple(2u, 800u),
                                           std::make_tuple(3u, 110u), std::make_tuple(4u, 48u),
                                           std::make_tuple(5u, 30u), std::make_tuple(6u, 24u)));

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

double SecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A progress callback that throws at its first report stops every thread:
// the search ends long before a whole search would, and what reaches the
// caller is the first exception thrown, not one of a later report.
TEST(ValidatorTest, AFailingProgressCallbackStopsEveryThread) {
    const std::uint32_t stores = 1300;  // 365,384,100 combinations of 3
    const std::uint32_t threads = 4;
    const SlowSearch search = MakeSlowSearch(stores);
    const double whole = SecondsOf([&] {
        IStoreCombinationValidator::GetInstance(search.items)
            ->Validate(*search.data, 3, kNoProgress, threads);
    });

    std::mutex mutex;
    int reports = 0;
    auto failing = [&](double, std::uint64_t) {
        std::lock_guard<std::mutex> lock(mutex);
        throw std::runtime_error("report " + std::to_string(++reports));
    };
    auto validator = IStoreCombinationValidator::GetInstance(search.items);
    const double stopped = SecondsOf([&] {
        EXPECT_THAT([&] { validator->Validate(*search.data, 3, failing, threads); },
                    ThrowsMessage<std::runtime_error>("report 1"));
    });
    EXPECT_EQ(reports, 1);
    // The first report comes after 5,000,000 of the 365,384,100 combinations.
    EXPECT_LT(stopped, whole / 4) << "a whole search takes " << whole << " s";
}

TEST(CheapestCombinationsTest, TieWithTheDearestGrowsBeyondTheLimit) {
    auto kept = FullKept();
    ASSERT_EQ(kept.Size(), kMaximumKeptPerThread);
    kept.Keep(CombinationCost{{999999}, 999.0});
    EXPECT_EQ(kept.Size(), kMaximumKeptPerThread + 1);
    EXPECT_EQ(Ascending(kept).back().storeIndices, std::vector<std::uint32_t>{999999});

    // A cheaper one goes in and the last kept of the dearest goes out.
    kept.Keep(CombinationCost{{777777}, 0.5});
    EXPECT_EQ(kept.Size(), kMaximumKeptPerThread + 1);
    const auto ascending = Ascending(kept);
    EXPECT_EQ(ascending.back().storeIndices, std::vector<std::uint32_t>{99999});
    EXPECT_EQ(CountOfCost(ascending, 999.0), 100u);
    EXPECT_EQ(CountOfCost(ascending, 0.5), 1u);
    EXPECT_EQ(ascending[100].storeIndices, std::vector<std::uint32_t>{777777});
}

TEST(CheapestCombinationsTest, DearerThanTheDearestIsDropped) {
    auto kept = FullKept();
    kept.Keep(CombinationCost{{5}, 999.5});
    EXPECT_EQ(kept.Size(), kMaximumKeptPerThread);
    EXPECT_EQ(CountOfCost(Ascending(kept), 999.5), 0u);
}

TEST(CheapestCombinationsTest, AscendingWithEqualCostsInKeepingOrder) {
    CheapestCombinations kept(2);
    kept.Keep(CombinationCost{{1, 2}, 2.0});
    kept.Keep(CombinationCost{{3, 4}, 1.0});
    kept.Keep(CombinationCost{{5, 6}, 2.0});
    kept.Keep(CombinationCost{{7, 8}, 1.5});
    std::vector<std::uint32_t> order;
    for (const CombinationCost& c : Ascending(kept)) order.push_back(c.storeIndices[0]);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 7, 1, 5}));
    EXPECT_EQ(Ascending(kept)[1].storeIndices, (std::vector<std::uint32_t>{7, 8}));
}

// Against the ordered map that the rule is defined by, through many
// replacements at the limit.
TEST(CheapestCombinationsTest, ChoosesAsAnOrderedMapWould) {
    std::multimap<double, CombinationCost> reference;
    CheapestCombinations kept(1);
    std::mt19937 random(3);
    for (std::uint32_t i = 0; i < kMaximumKeptPerThread + 50000; ++i) {
        const CombinationCost c{{i}, static_cast<double>(random() % 5000)};
        kept.Keep(c);
        if (reference.size() < kMaximumKeptPerThread || c.cost == reference.rbegin()->first) {
            reference.emplace(c.cost, c);
        } else if (reference.rbegin()->first > c.cost) {
            reference.emplace(c.cost, c);
            reference.erase(std::prev(reference.end()));
        }
    }
    const auto ascending = Ascending(kept);
    ASSERT_EQ(ascending.size(), reference.size());
    auto expected = reference.begin();
    for (const CombinationCost& c : ascending) {
        ASSERT_EQ(c.storeIndices, expected->second.storeIndices);
        ASSERT_EQ(c.cost, expected->first);
        ++expected;
    }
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
// of combinations are visited quickly.
TEST_P(ProgressTest, ReportsOncePerFiveMillionVisits) {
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

    const std::size_t reports = static_cast<std::size_t>(total) / kProgressInterval;
    ASSERT_EQ(fractions.size(), reports);
    EXPECT_FALSE(overlapped);
    for (std::size_t r = 0; r < reports; ++r) {
        const double exact = (r + 1) * static_cast<double>(kProgressInterval) / total;
        if (c.threads == 1) {
            EXPECT_EQ(fractions[r], exact);
        } else {
            EXPECT_GE(fractions[r], exact);
            EXPECT_LE(fractions[r], 1.0);
            if (r > 0) {
                EXPECT_GE(fractions[r], fractions[r - 1]);
            }
        }
    }
}

// 4900 stores give 12,002,550 pairs (two reports); 2829 give 3,999,906 (none);
// 70000 give 2,449,965,000 (489 reports), skipped in blocks of many reports.
INSTANTIATE_TEST_SUITE_P(Searches, ProgressTest,
                         ::testing::Values(ProgressCase{4900, 1}, ProgressCase{4900, 6},
                                           ProgressCase{2829, 1}, ProgressCase{2829, 4},
                                           ProgressCase{70000, 1}, ProgressCase{70000, 8}));

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
