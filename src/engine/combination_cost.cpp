#include "engine/combination_cost.h"

#include <algorithm>
#include <array>

namespace Quorvantine {
namespace BrickLink {

namespace {

// The search never combines more than 11 stores; combinations of up to this
// many are priced on the stack, without allocating.
constexpr std::size_t kInlineCells = 11;

// A stable insertion sort by unit price: the lists are at most a few cells.
void SortByPrice(LotData* cells, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        const LotData cell = cells[i];
        std::size_t j = i;
        for (; j > 0 && cell.unitPrice < cells[j - 1].unitPrice; --j) cells[j] = cells[j - 1];
        cells[j] = cell;
    }
}

}  // namespace

void CalculateCombinationCost(CombinationCost& combination, const std::vector<Item>& items,
                              const ConsolidatedLotData& data) {
    const std::vector<std::uint32_t>& stores = combination.storeIndices;
    const std::size_t k = stores.size();
    std::array<LotData, kInlineCells> inlineCells;
    std::vector<LotData> heapCells(k > kInlineCells ? k : 0);
    LotData* const cells = k > kInlineCells ? heapCells.data() : inlineCells.data();

    double cost = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            cells[j] = data.Cell(static_cast<std::uint32_t>(i), stores[j]);
        }
        SortByPrice(cells, k);
        const std::uint32_t wanted = items[i].Quantity();
        std::uint32_t taken = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint32_t units = std::min(cells[j].quantity, wanted - taken);
            taken += units;
            cost += static_cast<double>(units) * cells[j].unitPrice;
            if (taken == wanted) break;
        }
    }
    combination.cost = cost;
}

}  // namespace BrickLink
}  // namespace Quorvantine
