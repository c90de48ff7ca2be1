// The combination validator: the search itself.
//
// Given one ConsolidatedLotData and K stores per combination, it searches all
// B(store count, K) combinations on up to the caller's number of threads for
// those whose stores together offer every wanted item in the wanted
// quantity, prices them, and returns the kKeptPurchases cheapest distinct
// purchases among them (all of them when there are fewer).
//
// Two valid combinations are the same purchase when the same stores supply
// their units (stores that supply nothing buy no lot): they buy the same
// lots at the same cost. The list is ordered by cost, cheapest first (a NaN
// cost after every other), and purchases of equal cost by the indices of
// their supplying stores, compared as ascending lists; each purchase comes
// as the least, in lexicographic order, of its combinations. So the list is a
// function of the data, K and the items alone, the same for every thread
// count and every run.
//
// The search holds at most kKeptPurchases purchases per thread and as many
// in one list that the threads share, whatever the number of combinations.
// It does not look at every combination one by one: it builds each
// combination store by store in lexicographic order and
// skips every run of combinations that cannot be valid, or that cannot cost
// less than the dearest of a full list of purchases and so cannot be among
// the cheapest; a skipped combination still counts as visited.
//
// While it runs it reports the completed fraction and the seconds left when
// a batch of counted combinations passes a multiple of kProgressInterval
// (one report for the batch, however many it passes). The first failure in time on any search thread (a
// progress callback that throws, or exhausted memory) stops every thread
// soon after: no further combination is kept, no further report is made,
// and that failure reaches the caller. A front end cancels a search this
// way.
#ifndef QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_
#define QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/combination_cost.h"
#include "engine/lot_data_consolidator.h"
#include "engine/search/progress_count.h"
#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

// The most distinct purchases that a search returns: as many as a search run
// shows.
constexpr std::size_t kKeptPurchases = 25;

// What one search did with its combinations: how many it counted as
// visited, looked at or skipped; how many of them it priced, and how many it
// passed over unpriced, as unable to be valid or to cost less than the
// purchases it held.
struct SearchCounts {
    std::uint64_t visited = 0;
    std::uint64_t priced = 0;
    std::uint64_t skipped = 0;
};

class IStoreCombinationValidator {
public:
    virtual ~IStoreCombinationValidator() = default;

    // Searches every combination of storesPerCombination stores of `data` on
    // max(1, min(store count - K, hardware threads, threadCountLimit))
    // threads (on the calling thread for one) and returns the cheapest
    // distinct purchases, in the order above. Returns after every thread has
    // ended.
    // `progress` (fraction, secondsLeft) is called on the search threads, one
    // call at a time, when a batch of counted combinations passes a multiple
    // of kProgressInterval. What it throws stops the search and, the first
    // failure in time, is thrown again by Validate. Writes the debug record
    // "Distinct purchases kept: " with the number of entries returned.
    // For K >= 12 nothing is searched and the list is empty. For K = 0 the
    // one combination is the empty one, valid only when no item is wanted.
    // Throws std::invalid_argument("k must be less than or equal to n") when
    // K exceeds the store count and std::overflow_error("overflow in
    // count_each_combination") when the count does not fit in 64 bits, before
    // any search. Each call is a search of its own.
    // REQUIRES: `data` was built from the validator's items and stays
    // unchanged during the call.
    virtual std::unique_ptr<std::vector<CombinationCost>> Validate(
        const ConsolidatedLotData& data, std::uint32_t storesPerCombination,
        const std::function<void(double, std::uint64_t)>& progress,
        std::uint32_t threadCountLimit) = 0;

    // The most purchases that any one list of the last search held at once
    // (0 before the first).
    virtual std::size_t LargestListHeld() const = 0;

    // The counts of the last search, up to where a failure stopped it (all 0
    // before the first, and after one that searched nothing: K of 0 or above
    // 11). A whole search visits C(store count, K).
    virtual SearchCounts LastSearchCounts() const = 0;

    // A validator over `items`, which must outlive it.
    static std::unique_ptr<IStoreCombinationValidator> GetInstance(
        const std::vector<Quorvantine::Item>& items);
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_STORE_COMBINATION_VALIDATOR_H_
