/*
 * Builds the lookup tables of a search in one constructor, in an order that matters. It first
 * copies the cells store by store and counts how many stores offer each item, then numbers the
 * wanted items from rarest to most common. The bit sets, quantities and weighted prices follow
 * that numbering. Last come the tables over all stores from an index on, which are accumulated
 * from the per-store rows, and the binomial coefficients.
 */
#include "engine/search/search_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvantine {
namespace BrickLink {

SearchTables::SearchTables(const std::vector<Item>& items, const ConsolidatedLotData& data,
                           std::uint32_t k)
    : storeCount(static_cast<std::uint32_t>(data.lots.shape()[1])),
      itemCount(static_cast<std::uint32_t>(items.size())),
      k(k) {
    // The cells, store by store, read in the matrix's own order.
    cells.resize(static_cast<std::size_t>(storeCount) * itemCount);
    std::vector<std::uint32_t> checked;  // item of each checked position
    std::vector<std::uint32_t> offeringStores(itemCount, 0);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        wantedQuantities.push_back(items[i].Quantity());
        // Items wanted 0 times get no checked position, though they keep their place in cells and
        // wantedQuantities.
        if (items[i].Quantity() > 0) checked.push_back(i);
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            const LotData cell = data.Cell(i, s);
            cells[static_cast<std::size_t>(s) * itemCount + i] = cell;
            const bool offers = cell.quantity > 0;
            offeringStores[i] += offers ? 1 : 0;
            // A single offered cell with a negative, infinite or NaN price clears this for the
            // whole search; the prices of cells without units do not matter.
            boundable &= !offers || (std::isfinite(cell.unitPrice) && cell.unitPrice >= 0.0);
        }
    }
    // The sort is stable, so items offered by equally many stores stay in item order and the
    // numbering is the same on every run.
    std::stable_sort(checked.begin(), checked.end(), [&](std::uint32_t a, std::uint32_t b) {
        return offeringStores[a] < offeringStores[b];
    });
    checkedCount = static_cast<std::uint32_t>(checked.size());
    // Rounds up to whole words: 64 checked items take 1 word, 65 take 2, and none take 0.
    words = (checkedCount + 63) / 64;
    storeWords = (storeCount + 63) / 64;

    allWanted.assign(words, 0);
    for (std::uint32_t j = 0; j < checkedCount; ++j) {
        allWanted[j / 64] |= std::uint64_t{1} << (j % 64);
        wanted.push_back(items[checked[j]].Quantity());
    }
    constexpr double kNone = std::numeric_limits<double>::infinity();
    offered.assign(static_cast<std::size_t>(storeCount) * words, 0);
    covered.assign(static_cast<std::size_t>(storeCount) * words, 0);
    quantities.resize(static_cast<std::size_t>(storeCount) * checkedCount);
    weightedPrices.resize(static_cast<std::size_t>(storeCount) * checkedCount);
    weightedDearest.assign(checkedCount, 0.0);
    offeredBy.assign(static_cast<std::size_t>(checkedCount) * storeWords, 0);
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        const LotData* storeCells = Cells(s);
        const std::uint64_t storeBit = std::uint64_t{1} << (s % 64);
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            // Position j counts checked items while the cells are in item order, so checked[j]
            // leads back to the item.
            const LotData cell = storeCells[checked[j]];
            const std::size_t at = static_cast<std::size_t>(s) * checkedCount + j;
            const bool offers = cell.quantity > 0;
            const std::uint64_t bit = std::uint64_t{1} << (j % 64);
            const std::size_t word = static_cast<std::size_t>(s) * words + j / 64;
            quantities[at] = cell.quantity;
            offered[word] |= offers ? bit : 0;
            // A checked item is wanted at least once, so a covered bit implies the offered bit. A
            // store with 3 units of an item wanted 5 times sets the offered bit alone.
            covered[word] |= cell.quantity >= wanted[j] ? bit : 0;
            offeredBy[static_cast<std::size_t>(j) * storeWords + s / 64] |= offers ? storeBit : 0;
            const double weighted = static_cast<double>(wanted[j]) * cell.unitPrice;
            // Infinity lets a plain minimum pass over stores without the item; a price of 0 here
            // would look like the cheapest offer.
            weightedPrices[at] = offers ? weighted : kNone;
            // 0 never raises the greatest, which starts at 0.
            weightedDearest[j] = std::max(weightedDearest[j], offers ? weighted : 0.0);
        }
    }
    // The extra row at storeCount stands for no stores at all: no item offered and every price
    // infinite. The loop below starts from it.
    offeredFrom.assign(static_cast<std::size_t>(storeCount + 1) * words, 0);
    weightedCheapestFrom.assign(static_cast<std::size_t>(storeCount + 1) * checkedCount, kNone);
    // Runs from the last store down to 0, because row s is built from row s + 1. The test precedes
    // the decrement, so the unsigned index ends the loop without being used after it wraps.
    for (std::uint32_t s = storeCount; s-- > 0;) {
        for (std::uint32_t w = 0; w < words; ++w) {
            offeredFrom[static_cast<std::size_t>(s) * words + w] =
                offeredFrom[static_cast<std::size_t>(s + 1) * words + w] | Offered(s)[w];
        }
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            weightedCheapestFrom[static_cast<std::size_t>(s) * checkedCount + j] =
                std::min(WeightedCheapestFrom(s + 1)[j], WeightedPrices(s)[j]);
        }
    }

    // Pascal's triangle up to B(store count, k); every entry fits in 64
    // bits when B(store count, k) does.
    choose.assign(static_cast<std::size_t>(storeCount + 1) * (k + 1), 0);
    for (std::uint32_t m = 0; m <= storeCount; ++m) {
        choose[static_cast<std::size_t>(m) * (k + 1)] = 1;
        // Row m needs row m - 1 complete. Row 0 has no row before it and keeps its zeros past the
        // first entry, so B(m, r) comes out as 0 whenever r > m. For example, B(3, 2) = B(2, 1) +
        // B(2, 2) = 2 + 1 = 3.
        for (std::uint32_t r = 1; r <= k && m > 0; ++r) {
            choose[static_cast<std::size_t>(m) * (k + 1) + r] =
                Choose(m - 1, r - 1) + Choose(m - 1, r);
        }
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine
