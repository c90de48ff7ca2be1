/*
 * Prices a combination of stores item by item into one running sum. CalculateCombinationCost
 * passes the item's cells with units through InsertByPrice, which keeps them in price order, and
 * TakeCheapest turns that list into the amounts to add. Both helpers are stateless and write to
 * the caller's buffers, which need room for one entry beyond the list when a cell is inserted or
 * an extra one is given.
 */
#include "engine/combination_cost.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Quorvantine {
namespace BrickLink {

std::size_t InsertByPrice(const PricedCell* from, std::size_t count, const PricedCell& cell,
                          PricedCell* to) {
    // Element by element: the lists are a few cells long.
    bool placed = false;
    std::size_t written = 0;
    for (std::size_t j = 0; j < count; ++j) {
        if (!placed && cell.price < from[j].price) {
            to[written++] = cell;
            placed = true;
        }
        to[written++] = from[j];
    }
    if (!placed) to[written++] = cell;
    return written;
}

ItemCostTerms TakeCheapest(const PricedCell* sorted, std::size_t count, const PricedCell* extra,
                           std::uint32_t wanted, double* amounts) {
    std::uint32_t taken = 0;
    std::size_t written = 0;
    std::uint32_t suppliers = 0;
    double dearest = -std::numeric_limits<double>::infinity();
    auto take = [&](const PricedCell& cell) {
        // The loop below calls this only while taken is less than wanted, so the subtraction
        // cannot wrap. With 10 wanted, cells of 4 at 0.5 and 20 at 0.75 give amounts 2.0 and 4.5.
        const std::uint32_t units = std::min(cell.quantity, wanted - taken);
        amounts[written++] = static_cast<double>(units) * cell.price;
        taken += units;
        dearest = cell.price;
        suppliers |= std::uint32_t{1} << cell.position;
    };
    std::size_t next = 0;
    while (taken < wanted) {
        // On equal prices the sorted cell goes first. Testing next == count before the price keeps
        // the read inside the list.
        if (extra != nullptr && (next == count || extra->price < sorted[next].price)) {
            take(*extra);
            extra = nullptr;
        } else if (next < count) {
            take(sorted[next++]);
        } else {
            break;
        }
    }
    return ItemCostTerms{written, taken == wanted, dearest, suppliers};
}

void CalculateCombinationCost(CombinationCost& combination, const std::vector<Item>& items,
                              const ConsolidatedLotData& data) {
    const std::vector<std::uint32_t>& stores = combination.storeIndices;
    const std::size_t k = stores.size();
    std::vector<PricedCell> sorted(k);
    std::vector<PricedCell> building(k);
    std::vector<double> amounts(k);
    double cost = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t count = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const LotData cell = data.Cell(static_cast<std::uint32_t>(i), stores[j]);
            if (cell.quantity == 0) continue;
            // Which stores supply is not asked for here: no positions.
            count = InsertByPrice(sorted.data(), count,
                                  PricedCell{cell.unitPrice, cell.quantity, 0}, building.data());
            sorted.swap(building);
        }
        const std::size_t terms =
            TakeCheapest(sorted.data(), count, nullptr, items[i].Quantity(), amounts.data()).count;
        // Added one by one, not as a subtotal per item: floating-point rounding depends on the
        // grouping, so the last bits could differ.
        for (std::size_t t = 0; t < terms; ++t) cost += amounts[t];
    }
    combination.cost = cost;
}

}  // namespace BrickLink
}  // namespace Quorvantine
