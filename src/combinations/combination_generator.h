// The combination generator: visits every combination of k indices taken from
// 0 .. n - 1 and hands each one to a collector.
//
// It knows nothing of stores or prices; its callers map index i to column i of
// their data. The work is split among threads by the smallest index of each
// combination, so that every thread gets about the same number of
// combinations; each range gets its own collector, made by the caller's
// factory on the calling thread and then used by exactly one thread. The
// generator shares nothing writable between threads; whatever collectors
// share is for their owner to protect.
//
// Within one range the combinations come in lexicographic order, each
// presented in ascending order: for n = 5, k = 2 that is (0,1) (0,2) (0,3)
// (0,4) (1,2) ... (3,4). Over all ranges every combination is visited once.
// Callers may rely on this order (the store pruner's tie-break does).
#ifndef QUORVANTINE_COMBINATIONS_COMBINATION_GENERATOR_H_
#define QUORVANTINE_COMBINATIONS_COMBINATION_GENERATOR_H_

#include <cstdint>
#include <memory>
#include <vector>

namespace Combinations {

// The most indices per combination that the generator visits, and so the
// most stores per combination that a search takes.
constexpr std::uint32_t kLargestK = 11;

// B(n, k), the number of k-combinations of n items.
// Throws std::invalid_argument("k must be less than or equal to n") when
// k > n, and std::overflow_error("overflow in count_each_combination") when
// the count does not fit in 64 bits.
std::uint64_t NChooseK(std::uint32_t n, std::uint32_t k);

// The number of ways to choose min(d1, d2) items out of d1 + d2. The count is
// exact: every step divides by a common factor before it multiplies.
// Throws std::overflow_error("overflow in count_each_combination") when
// d1 + d2 or the count does not fit in 64 bits.
std::uint64_t count_each_combination(std::uint64_t d1, std::uint64_t d2);

// The combinations whose smallest index lies in [start, end], inclusive.
struct IndexRange {
    std::uint32_t start;
    std::uint32_t end;
};

// The number of threads that Generate(n, k, factory, maxThreads) runs on:
// max(1, min(n - k, hardware threads, maxThreads)), n - k in unsigned 32-bit
// arithmetic.
std::uint32_t CountThreads(std::uint32_t n, std::uint32_t k, std::uint32_t maxThreads);

// The ranges, in order, into which Generate splits the combinations for
// `threads` threads: each ends just before the smallest index at which the
// count of combinations with a smaller smallest index reaches its share of
// B(n, k) / threads, keeping at least its own start; the last takes the rest.
// Together they cover 0 .. n - k without gap or overlap.
// Throws as NChooseK does, and std::invalid_argument("k must be less than or
// equal to n") for k = 0 < n.
// REQUIRES: 1 <= threads.
std::vector<IndexRange> SplitRanges(std::uint32_t n, std::uint32_t k, std::uint32_t threads);

// Receives the combinations of one range, on the thread of that range.
class IValidCombinationCollector {
public:
    using Iterator = std::vector<std::uint32_t>::const_iterator;

    virtual ~IValidCombinationCollector() = default;

    // The k indices in [first, last) form one combination, ascending. They
    // belong to the generator's working list and change after the call: copy
    // what you keep. Called once per combination of the range, in the hot
    // path of every search, so it must not lock or allocate needlessly.
    virtual void Collect(const Iterator& first, const Iterator& last) = 0;

    // Called once, after the last Collect of the range, on the same thread.
    virtual void Finish() = 0;
};

class ICombinationCollectorFactory {
public:
    virtual ~ICombinationCollectorFactory() = default;

    // A new collector for one range. Called on the thread that called
    // Generate, once per range, in range order.
    virtual std::unique_ptr<IValidCombinationCollector> CreateCollector() = 0;
};

class ICombinationGenerator {
public:
    virtual ~ICombinationGenerator() = default;

    // Visits every k-combination of 0 .. n - 1 with one collector, on the
    // calling thread.
    // Returns false, having visited nothing and made no collector, when
    // k >= 12 (it writes the warning "K only goes to 11!"); true otherwise.
    // Throws std::invalid_argument("k must be less than or equal to n") when
    // k > n or when k = 0 < n, and std::overflow_error("overflow in
    // count_each_combination") when B(n, k) does not fit in 64 bits; both
    // before any collector is made. What a collector throws reaches the
    // caller.
    // REQUIRES: 1 <= k.
    virtual bool Generate(std::uint32_t n, std::uint32_t k,
                          ICombinationCollectorFactory& factory) = 0;

    // As above, on max(1, min(n - k, hardware threads, maxThreads)) threads.
    // With more than one thread, every range runs on a new thread and the
    // calling thread only makes the collectors and waits; the call returns
    // after every thread has ended. The first exception that a range's
    // collector threw (in range order) is thrown again once all have ended.
    virtual bool Generate(std::uint32_t n, std::uint32_t k, ICombinationCollectorFactory& factory,
                          std::uint32_t maxThreads) = 0;

    static std::unique_ptr<ICombinationGenerator> GetInstance();
};

}  // namespace Combinations

#endif  // QUORVANTINE_COMBINATIONS_COMBINATION_GENERATOR_H_
