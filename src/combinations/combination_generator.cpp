#include "combinations/combination_generator.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/log/trivial.hpp>

namespace Combinations {

namespace {

using Index = std::vector<std::uint32_t>::iterator;

// Rotates the sequence [first1, last1) followed by [first2, last2) (d1 and d2
// entries) so that the entry at first2 comes first. The two ranges need not
// be adjacent.
void RotateDiscontinuous(Index first1, Index last1, std::uint32_t d1, Index first2, Index last2,
                         std::uint32_t d2) {
    if (d1 <= d2) {
        std::rotate(first2, std::swap_ranges(first1, last1, first2), last2);
    } else {
        Index i = last1;
        while (last2 != first2) {
            std::iter_swap(--i, --last2);
        }
        std::rotate(first1, i, last1);
    }
}

// [first1, last1) holds the last d1 places of the current combination and
// [first2, last2) the d2 candidates for them. Visits every way of filling the
// places from the places' own entries and the candidates, then puts the
// entries back in the order the caller's next swap expects. Only swaps and
// rotations: nothing is allocated.
template <class Visit>
void CombineDiscontinuous(Index first1, Index last1, std::uint32_t d1, Index first2, Index last2,
                          std::uint32_t d2, Visit& visit) {
    if (d1 == 0 || d2 == 0) {
        visit();
        return;
    }
    if (d1 == 1) {
        for (Index p = first2; p != last2; ++p) {
            visit();
            std::iter_swap(first1, p);
        }
    } else {
        std::uint32_t d22 = d2;
        for (Index p = first2; p != last2; ++p, --d22) {
            CombineDiscontinuous(first1 + 1, last1, d1 - 1, p, last2, d22, visit);
            std::iter_swap(first1, p);
        }
    }
    visit();
    RotateDiscontinuous(first1, last1, d1, first2 + 1, last2, d2 - 1);
}

// [first, mid) is the current combination, [mid, last) the candidates. Visits
// the combinations whose first place takes the range's smallest indices
// start .. end, in lexicographic order, then restores the list.
// REQUIRES: start <= end <= (last - mid); the list is laid out as
// ProcessCombinations lays it out.
template <class Visit>
void ForEachCombinationInRange(Index first, Index mid, Index last, std::uint32_t start,
                               std::uint32_t end, Visit& visit) {
    const auto k = static_cast<std::uint32_t>(mid - first);
    const auto candidates = static_cast<std::uint32_t>(last - mid);
    if (k == 0 || candidates == 0) {
        visit();
        return;
    }
    const std::uint32_t lastStart = end < candidates ? end : candidates - 1;
    for (std::uint32_t j = start; j <= lastStart; ++j) {
        CombineDiscontinuous(first + 1, mid, k - 1, mid + j, last, candidates - j, visit);
        std::iter_swap(first, mid + j);
    }
    if (end == candidates) {
        visit();
        return;
    }
    RotateDiscontinuous(first, mid, k, mid, last, candidates);
}

// Visits the combinations of one range, then finishes its collector.
void ProcessCombinations(std::uint32_t n, std::uint32_t k, std::uint32_t start, std::uint32_t end,
                         const std::shared_ptr<IValidCombinationCollector>& collector) {
    BOOST_LOG_TRIVIAL(trace) << "Processing combinations. Start index: " << start
                             << ", End index: " << end;
    // The combination starting at `start` comes first; the smaller indices
    // follow, so that the enumeration can skip them as first places.
    std::vector<std::uint32_t> indices;
    indices.reserve(n);
    for (std::uint32_t i = start; i < start + k; ++i) indices.push_back(i);
    for (std::uint32_t i = 0; i < start; ++i) indices.push_back(i);
    for (std::uint32_t i = start + k; i < n; ++i) indices.push_back(i);

    IValidCombinationCollector* const sink = collector.get();
    const IValidCombinationCollector::Iterator shownFirst = indices.cbegin();
    const IValidCombinationCollector::Iterator shownLast = shownFirst + k;
    auto visit = [sink, &shownFirst, &shownLast] { sink->Collect(shownFirst, shownLast); };
    ForEachCombinationInRange(indices.begin(), indices.begin() + k, indices.end(), start, end,
                              visit);
    sink->Finish();
}

class CombinationGenerator : public ICombinationGenerator {
public:
    ~CombinationGenerator() override {
        // Only a driver left by an exception leaves threads running.
        JoinWorkers();
    }

    bool Generate(std::uint32_t n, std::uint32_t k,
                  ICombinationCollectorFactory& factory) override {
        return GenerateOnThreads(n, k, factory, 1);
    }

    bool Generate(std::uint32_t n, std::uint32_t k, ICombinationCollectorFactory& factory,
                  std::uint32_t maxThreads) override {
        return GenerateOnThreads(n, k, factory, CountThreads(n, k, maxThreads));
    }

private:
    bool GenerateOnThreads(std::uint32_t n, std::uint32_t k, ICombinationCollectorFactory& factory,
                           std::uint32_t threads) {
        if (k > kLargestK) {
            BOOST_LOG_TRIVIAL(warning) << "K only goes to 11!";
            return false;
        }
        BOOST_LOG_TRIVIAL(debug) << "Spawning " << (threads > 1 ? threads : 0) << " new threads";

        const std::size_t firstFailure = failures.size();
        for (const IndexRange& range : SplitRanges(n, k, threads)) {
            std::shared_ptr<IValidCombinationCollector> collector = factory.CreateCollector();
            const std::uint32_t start = range.start;
            const std::uint32_t end = range.end;
            if (threads == 1) {
                ProcessCombinations(n, k, start, end, collector);
            } else {
                std::exception_ptr& failure = failures.emplace_back();
                workers.emplace_back([n, k, start, end, collector, &failure] {
                    try {
                        ProcessCombinations(n, k, start, end, collector);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                });
            }
        }

        JoinWorkers();
        for (std::size_t i = firstFailure; i < failures.size(); ++i) {
            if (failures[i]) std::rethrow_exception(failures[i]);
        }
        return true;
    }

    void JoinWorkers() {
        for (std::thread& worker : workers) {
            if (worker.joinable()) worker.join();
        }
    }

    // Every thread that a Generate call started; joined before the call
    // returns and kept afterwards.
    std::vector<std::thread> workers;
    // One slot per started thread for the exception its collector threw. A
    // deque, so that a running thread's slot never moves.
    std::deque<std::exception_ptr> failures;
};

}  // namespace

std::uint64_t count_each_combination(std::uint64_t d1, std::uint64_t d2) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t a = std::min(d1, d2);
    const std::uint64_t b = std::max(d1, d2);
    if (a == 0) return 1;
    if (a > kMax - b) throw std::overflow_error("overflow in count_each_combination");
    std::uint64_t m = a + b;
    std::uint64_t r = m;
    --m;
    for (std::uint64_t i = 2; i <= a; ++i, --m) {
        const std::uint64_t g = std::gcd(r, i);
        r /= g;
        const std::uint64_t t = m / (i / g);
        if (r > kMax / t) throw std::overflow_error("overflow in count_each_combination");
        r *= t;
    }
    return r;
}

std::uint32_t CountThreads(std::uint32_t n, std::uint32_t k, std::uint32_t maxThreads) {
    const std::uint32_t spread = n - k;
    return std::max<std::uint32_t>(
        1, std::min({spread, std::thread::hardware_concurrency(), maxThreads}));
}

std::vector<IndexRange> SplitRanges(std::uint32_t n, std::uint32_t k, std::uint32_t threads) {
    const std::uint64_t total = NChooseK(n, k);
    const std::uint64_t per = total / threads;
    std::vector<IndexRange> ranges;
    std::uint32_t start = 0;
    std::uint64_t target = per;
    for (std::uint32_t t = 0; t < threads; ++t) {
        // S(x), the number of combinations whose smallest index is below x.
        // (For k = 0 this asks for B(n - 1, k - 1) and so refuses k = 0 < n.)
        std::uint64_t sum = 0;
        std::uint32_t x = 0;
        do {
            ++x;
            sum += NChooseK(n - x, k - 1);
        } while (sum < target);
        // The last range takes whatever the others left.
        const std::uint32_t end = t + 1 < threads ? std::max(start, x >= 2 ? x - 2 : 0u) : n - k;
        ranges.push_back(IndexRange{start, end});
        target += per;
        start = end + 1;
    }
    return ranges;
}

std::uint64_t NChooseK(std::uint32_t n, std::uint32_t k) {
    if (k > n) throw std::invalid_argument("k must be less than or equal to n");
    return count_each_combination(n - k, k);
}

std::unique_ptr<ICombinationGenerator> ICombinationGenerator::GetInstance() {
    return std::make_unique<CombinationGenerator>();
}

}  // namespace Combinations
