/*
 * Prices combinations one after another, carrying the work on the leading stores from call to
 * call. Price compares the new leading stores with those of the call before, has SortLevel redo
 * the levels from the first difference on, and refreshes the amounts per item that these stores
 * give alone. It then adds the last store, repricing just the items that store can change. The
 * object's state is rewritten on the way, so concurrent calls on one pricer would corrupt it.
 */
#include "engine/search/combination_pricer.h"

#include <algorithm>
#include <limits>

namespace Quorvantine {
namespace BrickLink {

// The vector sizes read `leading` and `k`, so those members must stay declared before the vectors.
// `tables.k` must be at least 1, or `leading` wraps around.
CombinationPricer::CombinationPricer(const SearchTables& tables)
    : tables(tables),
      k(tables.k),
      leading(tables.k - 1),
      sortedStore(static_cast<std::size_t>(leading) * tables.itemCount * k),
      sortedCounts(static_cast<std::size_t>(leading) * tables.itemCount),
      prefixTerms(static_cast<std::size_t>(tables.itemCount) * k),
      prefixTermCounts(tables.itemCount),
      prefixSuppliers(tables.itemCount, 0),
      // Until the leading stores are priced (never, with no leading store),
      // every item the last store offers is priced in full.
      unchangedFrom(tables.itemCount, std::numeric_limits<double>::quiet_NaN()) {
    // No store has this position, so the first Price call finds no level to reuse.
    pricedPrefix.fill(~std::uint32_t{0});
}

PricedCombination CombinationPricer::Price(const std::uint32_t* stores) {
    const std::size_t itemCount = tables.itemCount;
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    // A level depends on the stores up to it alone, so the matching front part stays valid. With k
    // = 3, going from {2, 5, 9} to {2, 7, 8} sorts level 1 again; going to {2, 5, 11} sorts
    // nothing.
    std::uint32_t level = 0;
    while (level < leading && pricedPrefix[level] == stores[level]) ++level;
    if (level < leading) {
        for (; level < leading; ++level) SortLevel(level, stores[level]);
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            const ItemCostTerms terms =
                TakeCheapest(Sorted(leading - 1, i), SortedCount(leading - 1, i), nullptr,
                             wanted[i], &prefixTerms[i * k]);
            prefixTermCounts[i] = static_cast<std::uint8_t>(terms.count);
            prefixSuppliers[i] = terms.suppliers;
            // A price the last store's cell must stay below to matter; NaN
            // (never exceeded) when the leading stores fall short.
            unchangedFrom[i] =
                terms.complete ? terms.dearestTaken : std::numeric_limits<double>::quiet_NaN();
        }
    }
    const LotData* lastCells = tables.Cells(stores[leading]);

    double cost = 0.0;
    std::uint32_t suppliers = 0;
    std::array<double, kLargestK> amounts;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const double* terms = &prefixTerms[i * k];
        std::size_t count = prefixTermCounts[i];
        std::uint32_t itemSuppliers = prefixSuppliers[i];
        const LotData last = lastCells[i];
        // Written as a negated >= so that a NaN in `unchangedFrom` leads to full pricing; a plain
        // < would skip it.
        if (last.quantity > 0 && !(last.unitPrice >= unchangedFrom[i])) {
            const PricedCell lastCell{last.unitPrice, last.quantity, leading};
            const bool none = leading == 0;
            const ItemCostTerms priced = TakeCheapest(none ? nullptr : Sorted(leading - 1, i),
                                                      none ? 0 : SortedCount(leading - 1, i),
                                                      &lastCell, wanted[i], amounts.data());
            count = priced.count;
            itemSuppliers = priced.suppliers;
            terms = amounts.data();
        }
        suppliers |= itemSuppliers;
        // Each amount joins one running sum, in item order; subtotals per item could round
        // differently and break the match to the bit.
        for (std::size_t t = 0; t < count; ++t) cost += terms[t];
    }
    return PricedCombination{cost, suppliers};
}

// Sorts in the cell of `store` at `level` for each item, after the cells of
// the levels before it.
void CombinationPricer::SortLevel(std::uint32_t level, std::uint32_t store) {
    // Levels must be sorted in ascending order, since each reads its predecessor's cells.
    pricedPrefix[level] = store;
    const LotData* cells = tables.Cells(store);
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        const PricedCell* from = level == 0 ? nullptr : Sorted(level - 1, i);
        const std::size_t count = level == 0 ? 0 : SortedCount(level - 1, i);
        PricedCell* to = Sorted(level, i);
        const LotData cell = cells[i];
        if (cell.quantity == 0) {
            // Copied even though nothing is added, because the next level reads this one alone.
            std::copy(from, from + count, to);
            SortedCount(level, i) = static_cast<std::uint8_t>(count);
            continue;
        }
        SortedCount(level, i) = static_cast<std::uint8_t>(
            InsertByPrice(from, count, PricedCell{cell.unitPrice, cell.quantity, level}, to));
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
