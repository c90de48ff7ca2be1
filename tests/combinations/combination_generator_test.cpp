/*
 * Checks the combination generator and its two counting functions by giving it collectors that
 * write down what they receive. A test builds a factory, calls Generate with n, k and sometimes a
 * thread limit, then reads the factory's slots, one per range in range order. The expected
 * sequences of the split tests come from a plain recursive enumeration, so the division into
 * ranges is compared with an independent result. Other tests cover refused arguments, where no
 * collector may have been created, and a collector that throws on a worker thread. The slots carry
 * no lock, so a test reads them after Generate has returned.
 */
#include "combinations/combination_generator.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "combinations/log_capture.h"

namespace Combinations {
namespace {

using Combination = std::vector<std::uint32_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Records every combination of its range and the threads it ran on.
class RecordingCollector : public IValidCombinationCollector {
public:
    // Copies the indices out, so a record stays valid whatever happens to the iterators after the
    // call. Nothing here is locked: one instance must be fed by one thread at a time.
    void Collect(const Iterator& first, const Iterator& last) override {
        seen.emplace_back(first, last);
        threads.insert(std::this_thread::get_id());
    }
    void Finish() override {
        ++finishes;
        threads.insert(std::this_thread::get_id());
    }

    std::vector<Combination> seen;
    std::set<std::thread::id> threads;
    int finishes = 0;
};

// Hands out collectors that record into `storage`, one slot per range, in
// range order. The slots outlive the generator's collectors so that the test
// can read them; a deque, so that no slot moves while a thread writes to it.
class RecordingFactory : public ICombinationCollectorFactory {
public:
    std::unique_ptr<IValidCombinationCollector> CreateCollector() override {
        class Forwarder : public IValidCombinationCollector {
        public:
            explicit Forwarder(RecordingCollector& target) : target(target) {}
            void Collect(const Iterator& first, const Iterator& last) override {
                target.Collect(first, last);
            }
            void Finish() override { target.Finish(); }

        private:
            RecordingCollector& target;
        };
        // emplace_back returns a reference to the new slot, so the forwarder writes straight into
        // what the test reads. Each call adds one slot, which makes storage.size() the number of
        // collectors created.
        return std::make_unique<Forwarder>(storage.emplace_back());
    }

    std::deque<RecordingCollector> storage;
};

// Builds the expected list by recursion: place is the position being filled and from the smallest
// index still allowed there. For n = 3 and k = 2 it fixes 0 and adds {0, 1} and {0, 2}, then fixes
// 1 and adds {1, 2}; fixing 2 leaves nothing for the second place. With k = 0 it gives one empty
// combination.
std::vector<Combination> AllCombinations(std::uint32_t n, std::uint32_t k) {
    std::vector<Combination> all;
    Combination current(k);
    std::function<void(std::uint32_t, std::uint32_t)> build = [&](std::uint32_t from,
                                                                  std::uint32_t place) {
        if (place == k) {
            all.push_back(current);
            return;
        }
        for (std::uint32_t i = from; i < n; ++i) {
            current[place] = i;
            build(i + 1, place + 1);
        }
    };
    build(0, 0);
    return all;  // lexicographic
}

// With a and b as arguments the count is (a + b)! / (a! b!): for 2 and 3 that is 120 / (2 x 6) =
// 10. It is symmetric, and a zero on either side leaves one way.
TEST(CountEachCombinationTest, CountsSmallCases) {
    EXPECT_EQ(count_each_combination(0, 7), 1u);
    EXPECT_EQ(count_each_combination(7, 0), 1u);
    EXPECT_EQ(count_each_combination(2, 3), 10u);
    EXPECT_EQ(count_each_combination(3, 2), 10u);
}

// The sum 2 + (2^64 - 1) already does not fit in 64 bits.
TEST(CountEachCombinationTest, RefusesASumBeyond64Bits) {
    EXPECT_THAT([] { count_each_combination(2, ~std::uint64_t{0}); },
                ThrowsMessage<std::overflow_error>("overflow in count_each_combination"));
}

TEST(NChooseKTest, CountsExactlyUpTo64Bits) {
    EXPECT_EQ(NChooseK(20, 3), 1140u);
    EXPECT_EQ(NChooseK(5, 5), 1u);
    EXPECT_EQ(NChooseK(5, 0), 1u);
    // B(200, 11) is about 3.9e17 and fits; B(300, 11), in the next test, is about 3.7e19 and
    // passes the 64-bit limit of about 1.8e19.
    EXPECT_EQ(NChooseK(200, 11), 387790074428411200u);
}

TEST(NChooseKTest, RefusesACountBeyond64Bits) {
    EXPECT_THAT([] { NChooseK(300, 11); },
                ThrowsMessage<std::overflow_error>("overflow in count_each_combination"));
}

TEST(NChooseKTest, RefusesKAboveN) {
    EXPECT_THAT([] { NChooseK(2, 3); },
                ThrowsMessage<std::invalid_argument>("k must be less than or equal to n"));
}

TEST(GenerateTest, OneThreadVisitsInLexicographicOrder) {
    RecordingFactory factory;
    EXPECT_TRUE(ICombinationGenerator::GetInstance()->Generate(5, 2, factory));
    ASSERT_EQ(factory.storage.size(), 1u);
    EXPECT_THAT(
        factory.storage[0].seen,
        ElementsAre(Combination{0, 1}, Combination{0, 2}, Combination{0, 3}, Combination{0, 4},
                    Combination{1, 2}, Combination{1, 3}, Combination{1, 4}, Combination{2, 3},
                    Combination{2, 4}, Combination{3, 4}));
    EXPECT_EQ(factory.storage[0].finishes, 1);
    // Comparing with a set of one id covers both Collect and Finish, as both record their thread.
    EXPECT_EQ(factory.storage[0].threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(GenerateTest, KEqualToNVisitsOnce) {
    RecordingFactory factory;
    // With k equal to n the smallest index can only be 0, so there is one range to hand out
    // although eight threads are allowed.
    EXPECT_TRUE(ICombinationGenerator::GetInstance()->Generate(4, 4, factory, 8));
    ASSERT_EQ(factory.storage.size(), 1u);
    EXPECT_THAT(factory.storage[0].seen, ElementsAre(Combination{0, 1, 2, 3}));
}

// One split to check. The ranges are inclusive bounds on a combination's smallest index, one pair
// per expected collector; the last one ends at n - k, the highest index that still leaves room for
// the other k - 1.
struct SplitCase {
    std::uint32_t n;
    std::uint32_t k;
    std::uint32_t threads;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << "n=" << c.n << " k=" << c.k << " threads=" << c.threads;
}

class GenerateSplitTest : public ::testing::TestWithParam<SplitCase> {};

// Each range's collector sees exactly the combinations whose smallest index
// lies in its range, in lexicographic order; together they see each
// combination once.
TEST_P(GenerateSplitTest, RangesCoverEveryCombinationOnce) {
    const SplitCase& c = GetParam();
    // The expected ranges hold for the full thread count of the case, so a machine that reports
    // fewer hardware threads, or 0 for unknown, stops the test here.
    ASSERT_GE(std::thread::hardware_concurrency(), c.threads);
    RecordingFactory factory;
    EXPECT_TRUE(ICombinationGenerator::GetInstance()->Generate(c.n, c.k, factory, c.threads));

    ASSERT_EQ(factory.storage.size(), c.ranges.size());
    const std::vector<Combination> all = AllCombinations(c.n, c.k);
    std::vector<Combination> merged;
    for (std::size_t r = 0; r < c.ranges.size(); ++r) {
        const RecordingCollector& collector = factory.storage[r];
        std::vector<Combination> expected;
        for (const Combination& combination : all) {
            // Indices ascend within a combination, so element 0 is the smallest. This needs k to
            // be at least 1, which holds for the cases below.
            if (combination[0] >= c.ranges[r].first && combination[0] <= c.ranges[r].second) {
                expected.push_back(combination);
            }
        }
        EXPECT_EQ(collector.seen, expected) << "range " << r;
        EXPECT_EQ(collector.finishes, 1);
        // With several ranges each collector must have stayed on one thread, and not on the
        // caller's; a single range is left unchecked here.
        if (c.ranges.size() > 1) {
            EXPECT_EQ(collector.threads.size(), 1u);
            EXPECT_EQ(collector.threads.count(std::this_thread::get_id()), 0u);
        }
        merged.insert(merged.end(), collector.seen.begin(), collector.seen.end());
    }
    // Joining the ranges in order must give the full list again, so a gap, a duplicate or swapped
    // ranges would show.
    EXPECT_EQ(merged, all);
}

// Ranges are whole runs of smallest indices and so differ in size. For n = 10 and k = 1 each index
// has one combination, and four threads get 1, 2, 2 and 5 of them. For n = 7 and k = 6 the seven
// combinations start at 0 (six) or 1 (one), and a single range takes both.
INSTANTIATE_TEST_SUITE_P(
    Examples, GenerateSplitTest,
    ::testing::Values(
        SplitCase{6, 2, 3, {{0, 0}, {1, 1}, {2, 4}}},
        SplitCase{10, 1, 4, {{0, 0}, {1, 2}, {3, 4}, {5, 9}}},
        SplitCase{20, 3, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 8}, {9, 17}}},
        SplitCase{12, 4, 1, {{0, 8}}}, SplitCase{7, 6, 4, {{0, 1}}},
        SplitCase{30, 4, 7, {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 6}, {7, 9}, {10, 26}}}));

// Smallest index 0 has five partners, 1 has four, and 2 to 4 have 3 + 2 + 1 = 6, which makes the
// 15 pairs.
TEST(GenerateTest, SixChooseTwoOnThreeThreadsGivesFiveFourAndSix) {
    RecordingFactory factory;
    ICombinationGenerator::GetInstance()->Generate(6, 2, factory, 3);
    ASSERT_EQ(factory.storage.size(), 3u);
    EXPECT_EQ(factory.storage[0].seen.size(), 5u);
    EXPECT_EQ(factory.storage[1].seen.size(), 4u);
    EXPECT_EQ(factory.storage[2].seen.size(), 6u);
}

TEST(GenerateTest, ZeroMaxThreadsRunsOnTheCallingThread) {
    RecordingFactory factory;
    ICombinationGenerator::GetInstance()->Generate(10, 3, factory, 0);
    ASSERT_EQ(factory.storage.size(), 1u);
    EXPECT_EQ(factory.storage[0].seen.size(), 120u);
    EXPECT_EQ(factory.storage[0].threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(GenerateTest, LogsTheThreadsItSpawns) {
    Testing::LogCapture log;
    RecordingFactory one;
    ICombinationGenerator::GetInstance()->Generate(10, 3, one, 1);
    RecordingFactory four;
    ICombinationGenerator::GetInstance()->Generate(10, 3, four, 4);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Spawning 0 new threads"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::debug, "Spawning 4 new threads"), 1);
    // The range 0 to 7 is the whole of n = 10, k = 3. It is logged by the run on one thread; a
    // second record would mean that the run with four threads had not been split.
    EXPECT_EQ(log.Count(boost::log::trivial::trace,
                        "Processing combinations. Start index: 0, End index: 7"),
              1);
}

TEST(GenerateTest, KOfTwelveVisitsNothing) {
    Testing::LogCapture log;
    RecordingFactory factory;
    EXPECT_FALSE(ICombinationGenerator::GetInstance()->Generate(20, 12, factory, 4));
    EXPECT_TRUE(factory.storage.empty());
    EXPECT_EQ(log.Count(boost::log::trivial::warning, "K only goes to 11!"), 1);
}

TEST(GenerateTest, KAboveNThrowsBeforeAnyCollector) {
    RecordingFactory factory;
    EXPECT_THAT([&] { ICombinationGenerator::GetInstance()->Generate(2, 3, factory); },
                ThrowsMessage<std::invalid_argument>("k must be less than or equal to n"));
    EXPECT_TRUE(factory.storage.empty());
}

TEST(GenerateTest, CountBeyond64BitsThrowsBeforeAnyCollector) {
    RecordingFactory factory;
    EXPECT_THAT([&] { ICombinationGenerator::GetInstance()->Generate(300, 11, factory, 4); },
                ThrowsMessage<std::overflow_error>("overflow in count_each_combination"));
    EXPECT_TRUE(factory.storage.empty());
}

// A collector that fails on its first combination.
class ThrowingFactory : public ICombinationCollectorFactory {
public:
    std::unique_ptr<IValidCombinationCollector> CreateCollector() override {
        class Thrower : public IValidCombinationCollector {
        public:
            // The number is the creation order, so the collector numbered 1, the second one made,
            // is the one that throws, at its first Collect.
            explicit Thrower(int range) : range(range) {}
            void Collect(const Iterator&, const Iterator&) override {
                if (range == 1) throw std::runtime_error("collector failed");
            }
            void Finish() override {}

        private:
            int range;
        };
        return std::make_unique<Thrower>(made++);
    }
    int made = 0;
};

TEST(GenerateTest, AWorkerThreadsExceptionReachesTheCaller) {
    ThrowingFactory factory;
    EXPECT_THAT([&] { ICombinationGenerator::GetInstance()->Generate(10, 2, factory, 3); },
                ThrowsMessage<std::runtime_error>(HasSubstr("collector failed")));
    // All three collectors are made although the second one fails, so the failure does not cut the
    // handing out of ranges short.
    EXPECT_EQ(factory.made, 3);
}

}  // namespace
}  // namespace Combinations
