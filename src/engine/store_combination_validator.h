// The combination validator: the search itself.
//
// Given one ConsolidatedLotData and K stores per combination, it searches all
// B(store count, K) combinations on up to the caller's number of threads,
// keeps those whose stores together offer every wanted item in the wanted
// quantity, prices each kept one, keeps at most the kMaximumKeptPerThread
// cheapest per range of the combination generator (one range per thread)
// and gathers them into one list. While it runs it reports the completed
// fraction and the seconds left each time the number of counted combinations
// passes a multiple of kProgressInterval.
//
// The search does not look at every combination one by one. It builds each
// combination store by store in lexicographic order, keeping which items are
// still missing after each leading store; a leading store after which some
// missing item is offered by no later store ends every combination that
// starts so, and the last store is looked for only among the stores that
// offer the missing item with the fewest offering stores. What it skips
// cannot be valid, and it still counts as visited.
//
// The work is shared out in pieces, runs of consecutive combinations of one
// range, which the threads take as they become free. Each range's keep rule
// is applied to its pieces' valid combinations in visit order, so each
// range's list is the one that keeping its combinations one by one in visit
// order gives. Once a range's rule is full, its dearest cost bounds what its
// later pieces need to hand over.
//
// A visited combination costs no allocation, no lock and no write to memory
// that another search thread writes. Each thread counts its combinations
// itself and adds them to the shared count in batches, stepping to every
// multiple of kProgressInterval on the way, so that the shared count passes
// every multiple exactly once: on one thread exactly at it, on several when
// the batches published reach it.
//
// The first failure in time on any search thread (a progress callback that
// throws, or exhausted memory) stops every thread at its next batch or valid
// combination: no further combination is kept or priced, no further report
// is made, and that failure reaches the caller. A front end cancels a search
// this way.
#ifndef QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_
#define QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/combination_cost.h"
#include "engine/lot_data_consolidator.h"
#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

// The most combinations kept per range of the search, that is per search
// thread (more only through ties with the range's dearest one).
constexpr std::size_t kMaximumKeptPerThread = 100000;

// The number of visited combinations between two progress reports.
constexpr std::uint64_t kProgressInterval = 5000000;

class IStoreCombinationValidator {
public:
    virtual ~IStoreCombinationValidator() = default;

    // Searches every combination of storesPerCombination stores of `data` on
    // max(1, min(store count - K, hardware threads, threadCountLimit))
    // threads (on the calling thread for one) and returns the cheapest valid
    // ones that the ranges kept: each range's entries ascending by cost, the
    // ranges' lists one after another in whatever order they were completed.
    // The ranges are those of the combination generator for that many
    // threads. Returns after every thread has ended.
    // `progress` (fraction, secondsLeft) is called on the search threads, one
    // call at a time, when the counted combinations pass each multiple of
    // kProgressInterval. What it throws stops the search and, the first
    // failure in time, is thrown again by Validate. Writes the debug record
    // "Combination count: " with the number of entries returned.
    // For K >= 12 nothing is searched and the list is empty. For K = 0 the
    // one combination is the empty one, valid only when no item is wanted.
    // Throws std::invalid_argument("k must be less than or equal to n") when
    // K exceeds the store count and std::overflow_error("overflow in
    // count_each_combination") when the count does not fit in 64 bits, before
    // any search. Each call is a search of its own, with a new list and a
    // visited count that starts at 0.
    // REQUIRES: `data` was built from the validator's items and stays
    // unchanged during the call.
    virtual std::unique_ptr<std::vector<CombinationCost>> Validate(
        const ConsolidatedLotData& data, std::uint32_t storesPerCombination,
        const std::function<void(double, std::uint64_t)>& progress,
        std::uint32_t threadCountLimit) = 0;

    // A validator over `items`, which must outlive it.
    static std::unique_ptr<IStoreCombinationValidator> GetInstance(
        const std::vector<Quorvantine::Item>& items);
};

// Receives the combinations that each range of the search kept.
class ICombinationAggregator {
public:
    // Appends one range's kept combinations, cheapest first, to the search's
    // list, taking them over. Safe to call from several threads; one call per
    // range, so that the threads meet at the list's lock once per range.
    virtual void Aggregate(std::vector<CombinationCost>&& combinations) = 0;

protected:
    ~ICombinationAggregator() = default;
};

// Counts visited combinations and reports progress.
class IProgressUpdater {
public:
    // Adds `visitedCombinations` to the shared count and reports progress once
    // for every multiple of kProgressInterval that the count passes, unless
    // the search has stopped. Safe to call from several threads. What the
    // progress callback throws leaves it, having stopped the search.
    virtual void Update(std::uint64_t visitedCombinations) = 0;

protected:
    ~IProgressUpdater() = default;
};

// The cheapest valid combinations that one range of the search has seen, under the
// keep rule: a combination goes in while fewer than kMaximumKeptPerThread are
// kept, or when its cost equals the largest kept cost (so ties make the list
// grow beyond the limit). When its cost is below the largest, it goes in and
// the last kept of the dearest goes out. Otherwise (dearer, or an unordered
// comparison) it is dropped. The same choice as an ordered multimap from cost
// to combination that inserts after equal costs and erases its last entry,
// held in a heap instead, so that keeping costs no allocation per entry and
// stays cheap when many combinations are valid.
class CheapestCombinations {
public:
    // For combinations of k stores each.
    explicit CheapestCombinations(std::size_t k) : k(k) {}

    // REQUIRES: combination.storeIndices.size() == k.
    void Keep(const CombinationCost& combination);

    std::size_t Size() const { return heap.size(); }

    // The largest kept cost. REQUIRES: Size() > 0.
    double Dearest() const { return heap.front().cost; }

    // The kept combinations, ascending by cost, equal costs in the order in
    // which they were kept. Leaves none kept.
    std::vector<CombinationCost> TakeAscending();

private:
    struct Entry {
        double cost;
        std::uint64_t order;  // when it was kept
        std::size_t slot;     // where its store indices are
    };
    struct Cheaper {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.cost < b.cost || (a.cost == b.cost && a.order < b.order);
        }
    };
    void Push(const CombinationCost& combination);

    const std::size_t k;
    std::vector<Entry> heap;           // the dearest, last kept first
    std::vector<std::uint32_t> slots;  // k store indices per slot
    std::vector<std::size_t> freeSlots;
    std::uint64_t kept = 0;
};

// The seconds left after `elapsedSeconds` whole seconds for `fraction` of the
// work: elapsed / fraction - elapsed, truncated; 0 when fraction < 0.0001 or
// fewer than 2 seconds have passed.
std::uint64_t EstimateSecondsLeft(std::uint64_t elapsedSeconds, double fraction);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_
