#include "engine/search/combination_pricer.h"

#include <algorithm>
#include <limits>

namespace Quorvantine {
namespace BrickLink {

CombinationPricer::CombinationPricer(const SearchTables& tables)
    : tables(tables),
      k(tables.k),
      leading(tables.k - 1),
      levelRoom(tables.stepRoomStart.back()),
      sortedStore(static_cast<std::size_t>(leading) * levelRoom),
      sortedCounts(static_cast<std::size_t>(leading) * tables.itemCount),
      prefixTerms(levelRoom),
      prefixTermCounts(tables.itemCount),
      prefixSuppliers(tables.itemCount, 0),
      // Until the leading stores are priced (never, with no leading store),
      // every item the last store offers is priced in full.
      unchangedFrom(tables.itemCount, std::numeric_limits<double>::quiet_NaN()),
      amounts(tables.largestStepRoom) {
    pricedPrefix.fill(~std::uint32_t{0});
}

PricedCombination CombinationPricer::Price(const std::uint32_t* stores) {
    const std::uint32_t itemCount = tables.itemCount;
    std::uint32_t level = 0;
    while (level < leading && pricedPrefix[level] == stores[level]) ++level;
    if (level < leading) {
        for (; level < leading; ++level) SortLevel(level, stores[level]);
        PriceLeadingStores();
    }
    const std::uint32_t lastStore = stores[leading];
    const LotData* lastCells = tables.Cells(lastStore);

    double cost = 0.0;
    std::uint32_t suppliers = 0;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const double* terms = &prefixTerms[tables.stepRoomStart[i]];
        std::size_t count = prefixTermCounts[i];
        std::uint32_t itemSuppliers = prefixSuppliers[i];
        const LotData last = lastCells[i];
        if (last.quantity > 0 && !(last.unitPrice >= unchangedFrom[i])) {
            const ItemCostTerms priced = PriceWithLastStore(i, lastStore);
            count = priced.count;
            itemSuppliers = priced.suppliers;
            terms = amounts.data();
        }
        suppliers |= itemSuppliers;
        for (std::size_t t = 0; t < count; ++t) cost += terms[t];
    }
    return PricedCombination{cost, suppliers};
}

// The amounts of `item` with the last store's steps merged in, into
// `amounts`.
ItemCostTerms CombinationPricer::PriceWithLastStore(std::uint32_t item, std::uint32_t lastStore) {
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    const LineSteps line = Line(item, lastStore);
    const std::uint32_t newLine = tables.newLineOf[item];
    if (newLine == ConsolidatedLotData::kNoLine) {
        return TakeCheapest(line.sorted, line.count, line.last, wanted[item], amounts.data());
    }
    return TakeLeftAfterNewLine(Line(newLine, lastStore), wanted[newLine], line, wanted[item],
                                amounts.data());
}

// The leading stores' sorted steps of `item` with the last store's after them.
LineSteps CombinationPricer::Line(std::uint32_t item, std::uint32_t lastStore) const {
    const LastSteps last{tables.Steps(lastStore, item), leading};
    if (leading == 0) return LineSteps{nullptr, 0, last};
    return LineSteps{Sorted(leading - 1, item), SortedCount(leading - 1, item), last};
}

// The amounts that the leading stores alone give each item. A last store
// without units of an item changes nothing of it; one with units is merged
// in unless its cheapest price is not below the dearest the leading stores
// took of a line they give in full. For a line that shares New units no such
// price is known: a New unit that the last store gives the New line leaves
// one of the leading stores' to it.
void CombinationPricer::PriceLeadingStores() {
    const LastSteps none{CellSteps{nullptr, 0}, 0};
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        const LineSteps line{Sorted(leading - 1, i), SortedCount(leading - 1, i), none};
        double* const terms = &prefixTerms[tables.stepRoomStart[i]];
        const std::uint32_t newLine = tables.newLineOf[i];
        const ItemCostTerms priced =
            newLine == ConsolidatedLotData::kNoLine
                ? TakeCheapest(line.sorted, line.count, none, wanted[i], terms)
                : TakeLeftAfterNewLine(LineSteps{Sorted(leading - 1, newLine),
                                                 SortedCount(leading - 1, newLine), none},
                                       wanted[newLine], line, wanted[i], terms);
        prefixTermCounts[i] = static_cast<std::uint32_t>(priced.count);
        prefixSuppliers[i] = priced.suppliers;
        // NaN: never exceeded.
        const bool known = priced.complete && newLine == ConsolidatedLotData::kNoLine;
        unchangedFrom[i] = known ? priced.dearestTaken : std::numeric_limits<double>::quiet_NaN();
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
        SortedCount(level, i) =
            static_cast<std::uint32_t>(MergeByPrice(from, count, steps, level, to));
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
