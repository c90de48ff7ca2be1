#include "engine/search/combination_pricer.h"

#include <algorithm>
#include <limits>

namespace Quorvantine {
namespace BrickLink {

CombinationPricer::CombinationPricer(const SearchTables& tables)
    : tables(tables),
      leading(tables.k - 1),
      levelRoom(tables.stepRoomStart.back()),
      sortedStore(static_cast<std::size_t>(leading) * levelRoom),
      sortedCounts(static_cast<std::size_t>(leading) * tables.itemCount),
      prefixTerms(levelRoom),
      prefix(tables.itemCount),
      amounts(tables.largestStepRoom) {
    pricedPrefix.fill(~std::uint32_t{0});
    // Until the leading stores are priced (never, with no leading store),
    // every item the last store offers is priced in full.
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        prefix[i] = PrefixPrice{std::numeric_limits<double>::quiet_NaN(), 0,
                                prefixTerms.data() + tables.stepRoomStart[i], 0, 0};
    }
}

PricedCombination CombinationPricer::Price(const std::uint32_t* stores) {
    const std::uint32_t itemCount = tables.itemCount;
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    std::uint32_t level = 0;
    while (level < leading && pricedPrefix[level] == stores[level]) ++level;
    if (level < leading) {
        for (; level < leading; ++level) SortLevel(level, stores[level]);
        PriceLeadingStores();
    }
    const std::uint32_t lastStore = stores[leading];
    const std::uint32_t lastIndex = tables.storeOrder[lastStore];
    const LotData* lastCells = tables.Cells(lastStore);

    double cost = 0.0;
    std::uint32_t suppliers = 0;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const PrefixPrice& leadingPrice = prefix[i];
        const double* terms = leadingPrice.terms;
        std::size_t count = leadingPrice.count;
        std::uint32_t itemSuppliers = leadingPrice.suppliers;
        const LotData last = lastCells[i];
        if (last.quantity > 0 && !ComesAfterTaken(last.unitPrice, lastIndex, leadingPrice)) {
            const LineSteps line = Line(i, lastStore);
            const std::uint32_t newLine = tables.newLineOf[i];
            const ItemCostTerms priced =
                newLine == ConsolidatedLotData::kNoLine
                    ? TakeCheapest(line.sorted, line.count, line.last, wanted[i], amounts.data())
                    : TakeLeftAfterNewLine(Line(newLine, lastStore), wanted[newLine], line,
                                           wanted[i], amounts.data());
            count = priced.count;
            itemSuppliers = priced.suppliers;
            terms = amounts.data();
        }
        suppliers |= itemSuppliers;
        for (std::size_t t = 0; t < count; ++t) cost += terms[t];
    }
    return PricedCombination{cost, suppliers};
}

// Whether a step of `store` (an index of the data) at `price` comes after
// every step that the leading stores took, by price, of a line they give in
// full; never for the other lines.
bool CombinationPricer::ComesAfterTaken(double price, std::uint32_t store,
                                        const PrefixPrice& taken) {
    return price > taken.unchangedFrom ||
           (price == taken.unchangedFrom && store > taken.unchangedAfter);
}

// The amounts that the leading stores alone give each item. A last store
// without units of an item changes nothing of it; one with units is merged
// in unless its cheapest step comes after, by price, the last step that the
// leading stores took of a line they give in full. For a line that shares
// New units no such step is known: a New unit that the last store gives the
// New line leaves one of the leading stores' to it.
void CombinationPricer::PriceLeadingStores() {
    const LastSteps none{CellSteps{nullptr, 0}, 0};
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        const LineSteps line{Sorted(leading - 1, i), SortedCount(leading - 1, i), none};
        PrefixPrice& leadingPrice = prefix[i];
        double* const terms = leadingPrice.terms;
        const std::uint32_t newLine = tables.newLineOf[i];
        const ItemCostTerms priced =
            newLine == ConsolidatedLotData::kNoLine
                ? TakeCheapest(line.sorted, line.count, none, wanted[i], terms)
                : TakeLeftAfterNewLine(LineSteps{Sorted(leading - 1, newLine),
                                                 SortedCount(leading - 1, newLine), none},
                                       wanted[newLine], line, wanted[i], terms);
        leadingPrice.count = static_cast<std::uint32_t>(priced.count);
        leadingPrice.suppliers = priced.suppliers;
        // NaN: never exceeded. Whole steps are taken in list order: the
        // last one taken is the last of the count.
        const bool known = priced.complete && newLine == ConsolidatedLotData::kNoLine;
        leadingPrice.unchangedFrom =
            known ? priced.dearestTaken : std::numeric_limits<double>::quiet_NaN();
        leadingPrice.unchangedAfter =
            known && priced.count > 0 ? line.sorted[priced.count - 1].store : 0;
    }
}

// Merges in the steps of `store` at `level` for each item, after the steps
// of the levels before it.
void CombinationPricer::SortLevel(std::uint32_t level, std::uint32_t store) {
    pricedPrefix[level] = store;
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        const PricedCell* from = level == 0 ? nullptr : Sorted(level - 1, i);
        const std::size_t count = level == 0 ? 0 : SortedCount(level - 1, i);
        PricedCell* to = Sorted(level, i);
        const CellSteps steps = tables.Steps(store, i);
        if (steps.count == 0) {
            std::copy(from, from + count, to);
            SortedCount(level, i) = static_cast<std::uint32_t>(count);
            continue;
        }
        SortedCount(level, i) = static_cast<std::uint32_t>(
            MergeByPrice(from, count, steps, level, tables.storeOrder[store], to));
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
