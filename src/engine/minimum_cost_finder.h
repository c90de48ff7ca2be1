// The minimum cost finder: the pipeline's questions about one consolidated
// lot data and one number K of stores per combination.
//
// How many combinations of K stores exist, how many stores are needed at the
// least, which combinations of K stores are valid (found by the validator on
// several threads), what each costs in ascending order, and the n-th cheapest
// as a finished result. Every operation runs on the pipeline's thread.
#ifndef QUORVANTINE_ENGINE_MINIMUM_COST_FINDER_H_
#define QUORVANTINE_ENGINE_MINIMUM_COST_FINDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/combination_cost.h"
#include "engine/combination_data.h"
#include "engine/lot_data_consolidator.h"
#include "engine/store_combination_validator.h"
#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

class MinimumCostFinder;

// The least number of the data's stores that together offer the wanted
// quantity of items[item] (the stores with the most units first); 0 when all
// of them together offer fewer units, and 0 for an item wanted 0 times.
// REQUIRES: `data` was built from `items`; item < items.size().
std::uint32_t StoresRequiredFor(const ConsolidatedLotData& data,
                                const std::vector<Quorvantine::Item>& items, std::uint32_t item);

// Finders are held and destroyed through the concrete MinimumCostFinder; the
// interface has no public destructor, so deleting through it does not compile.
class IMinimumCostFinder {
public:
    // The least number of stores that any covering combination needs (items
    // wanted 0 times are ignored); 0 when no combination of any size covers
    // the list: an item with no lot in the guide of its condition (a Used
    // item counts New lots too), or not enough units among the stores.
    virtual std::uint32_t FindMinimumStoresRequired() = 0;

    // B(store count, K). Throws std::invalid_argument("k must be less than or
    // equal to n") when K exceeds the store count and
    // std::overflow_error("overflow in count_each_combination") when the
    // count does not fit in 64 bits.
    virtual std::uint64_t GetMaximumPossibleCombinations() = 0;

    // Runs the validator's search on up to SearchThreadLimit(B(store count,
    // K), threadCountLimit) threads (a small search on one), keeps its
    // list of the cheapest distinct purchases (replacing any earlier one) and
    // returns the list's length. `progress` is called on the search threads;
    // when it throws, the search stops on every thread and the first
    // exception thrown propagates. What the search throws propagates
    // unchanged.
    virtual std::uint64_t FindValidCombinations(
        const std::function<void(double, std::uint64_t)>& progress,
        std::uint32_t threadCountLimit) = 0;

    // Sorts the list by cost, ascending (a NaN cost last), without pricing
    // anything again: the search's costs stand. Equal costs keep the search's
    // order. REQUIRES: FindValidCombinations has run.
    virtual void CalculateCosts() = 0;

    // The index-th cheapest combination (1 is the cheapest) as a new result
    // whose amounts are in `currency`, the one the items' price guides are in;
    // empty for 0 and for an index beyond the list. The list is not changed.
    // REQUIRES: FindValidCombinations has run; `currency` is a row of the
    // currency table.
    virtual std::unique_ptr<ICombinationData> CreateCombinationData(std::uint32_t index,
                                                                    const Currency& currency) = 0;

    // A finder sharing `data`, pointing at `validator` and `items` (both must
    // outlive it), for K = storesPerCombination, with no list yet.
    static std::unique_ptr<MinimumCostFinder> GetInstance(
        const std::shared_ptr<const ConsolidatedLotData>& data,
        IStoreCombinationValidator* validator, const std::vector<Quorvantine::Item>& items,
        std::uint32_t storesPerCombination);

protected:
    ~IMinimumCostFinder() = default;
};

// Searches of fewer combinations than this take a few milliseconds at the
// most, about as long as starting and joining the threads that would share
// them: they run on one thread.
constexpr std::uint64_t kOneThreadCombinations = 2000000;

// The most threads for a search of `combinations`: 1 below
// kOneThreadCombinations, threadCountLimit otherwise.
std::uint32_t SearchThreadLimit(std::uint64_t combinations, std::uint32_t threadCountLimit);

class MinimumCostFinder final : public IMinimumCostFinder {
public:
    MinimumCostFinder(const std::shared_ptr<const ConsolidatedLotData>& data,
                      IStoreCombinationValidator* validator,
                      const std::vector<Quorvantine::Item>& items,
                      std::uint32_t storesPerCombination);

    std::uint32_t FindMinimumStoresRequired() override;
    std::uint64_t GetMaximumPossibleCombinations() override;
    std::uint64_t FindValidCombinations(const std::function<void(double, std::uint64_t)>& progress,
                                        std::uint32_t threadCountLimit) override;
    void CalculateCosts() override;
    std::unique_ptr<ICombinationData> CreateCombinationData(std::uint32_t index,
                                                            const Currency& currency) override;

private:
    std::shared_ptr<const ConsolidatedLotData> lotData;
    IStoreCombinationValidator* validator;
    const std::vector<Quorvantine::Item>* items;
    std::uint32_t storesPerCombination;
    std::unique_ptr<std::vector<CombinationCost>> validCombinations;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_MINIMUM_COST_FINDER_H_
