#include "engine/minimum_cost_finder.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "combinations/combination_generator.h"

namespace Quorvantine {
namespace BrickLink {

std::uint32_t SearchThreadLimit(std::uint64_t combinations, std::uint32_t threadCountLimit) {
    return combinations < kOneThreadCombinations ? 1 : threadCountLimit;
}

MinimumCostFinder::MinimumCostFinder(const std::shared_ptr<const ConsolidatedLotData>& data,
                                     IStoreCombinationValidator* validator,
                                     const std::vector<Item>& items,
                                     std::uint32_t storesPerCombination)
    : lotData(data),
      validator(validator),
      items(&items),
      storesPerCombination(storesPerCombination) {}

std::uint32_t StoresRequiredFor(const ConsolidatedLotData& data, const std::vector<Item>& items,
                                std::uint32_t index) {
    const Item& item = items[index];
    if (item.Quantity() == 0) return 0;
    if (item.NewPriceGuide().lots.empty() &&
        (item.Condition() == Condition::New || item.UsedPriceGuide().lots.empty())) {
        return 0;
    }
    std::vector<std::uint32_t> quantities;
    for (const LotData& cell : data.Row(index)) {
        quantities.push_back(cell.quantity);
    }
    std::sort(quantities.begin(), quantities.end(), std::greater<std::uint32_t>());
    // A 64-bit sum, so that large quantities cannot wrap around.
    const std::uint32_t required = RequiredUnits(data, items, index);
    std::uint64_t sum = 0;
    std::uint32_t stores = 0;
    for (std::uint32_t quantity : quantities) {
        if (sum >= required) break;
        sum += quantity;
        ++stores;
    }
    return sum < required ? 0 : stores;
}

std::uint32_t MinimumCostFinder::FindMinimumStoresRequired() {
    std::uint32_t required = 0;
    for (std::uint32_t i = 0; i < items->size(); ++i) {
        // Skipped here because StoresRequiredFor also answers 0 for it, which the test below would
        // take for an item that cannot be had.
        if ((*items)[i].Quantity() == 0) continue;
        const std::uint32_t stores = StoresRequiredFor(*lotData, *items, i);
        if (stores == 0) return 0;
        // Only a lower bound: two items, each sold by a different single store, give 1, though
        // buying both takes two stores.
        required = std::max(required, stores);
    }
    return required;
}

std::uint64_t MinimumCostFinder::GetMaximumPossibleCombinations() {
    return Combinations::NChooseK(static_cast<std::uint32_t>(lotData->lots.shape()[1]),
                                  storesPerCombination);
}

std::uint64_t MinimumCostFinder::FindValidCombinations(
    const std::function<void(double, std::uint64_t)>& progress, std::uint32_t threadCountLimit) {
    validCombinations =
        validator->Validate(*lotData, storesPerCombination, progress,
                            SearchThreadLimit(GetMaximumPossibleCombinations(), threadCountLimit));
    return validCombinations->size();
}

void MinimumCostFinder::CalculateCosts() {
    // The search priced every purchase; a NaN cost goes after every other.
    std::stable_sort(validCombinations->begin(), validCombinations->end(),
                     [](const CombinationCost& a, const CombinationCost& b) {
                         // NaN compares false both ways, so a plain less-than would make it tie
                         // with every cost and break the ordering the sort relies on.
                         return a.cost < b.cost || (!std::isnan(a.cost) && std::isnan(b.cost));
                     });
}

std::unique_ptr<ICombinationData> MinimumCostFinder::CreateCombinationData(
    std::uint32_t index, const Currency& currency) {
    // Indices count from 1, so 0 is refused before index - 1 could wrap.
    if (index == 0 || index > validCombinations->size()) return nullptr;
    return BuildCombinationData((*validCombinations)[index - 1], *items, *lotData, currency);
}

std::unique_ptr<MinimumCostFinder> IMinimumCostFinder::GetInstance(
    const std::shared_ptr<const ConsolidatedLotData>& data, IStoreCombinationValidator* validator,
    const std::vector<Item>& items, std::uint32_t storesPerCombination) {
    return std::make_unique<MinimumCostFinder>(data, validator, items, storesPerCombination);
}

}  // namespace BrickLink
}  // namespace Quorvantine
