// The cells of one search, laid out for its threads, built once per search.
#ifndef QUORVANTINE_ENGINE_SEARCH_SEARCH_TABLES_H_
#define QUORVANTINE_ENGINE_SEARCH_SEARCH_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/lot_data_consolidator.h"
#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

// For the coverage test only the items wanted at least once take part (an
// item wanted 0 times never fails). They are numbered from the item that the
// fewest stores offer to the one that most offer ("checked" items), and held
// as bit sets of 64-bit words, so that the lowest missing bit is the missing
// item with the fewest stores to supply it. Per store: the items it offers at
// all, the items it offers in the full wanted quantity, and its quantities;
// per store index s, the items that the stores from s on offer at all; per
// item, the stores that offer it, as a bit set of store indices.
//
// An item's units in the coverage test are those that its line requires of
// a combination (RequiredUnits): for a Used line that shares New units, the
// units of both lines.
//
// For pricing: a store's cell summaries are contiguous, in item order, and
// so are its price steps, so that pricing a combination reads k short runs;
// per item, the most steps that k stores can hold together, and where the
// item's room for them starts.
//
// For the lower bounds on a combination's cost: per store and checked item,
// the store's cheapest price, which no unit it sells is below (infinity
// where it offers none); per store index s, the cheapest units of the stores
// from s on (Suffix); and per checked item its line's wanted quantity and the
// greatest cheapest price of the stores that offer it.
//
// The search walks the stores in an order of its own: every table below is
// indexed by walk position, storeOrder giving the store's index in the data.
// Where prices are ordered (boundable), the stores come by what each alone
// saves on the whole list, most first, so that the bounds built from the
// leading stores are tight early; otherwise in the data's order.
struct SearchTables {
    SearchTables(const std::vector<Item>& items, const ConsolidatedLotData& data, std::uint32_t k);

    const std::uint64_t* Offered(std::uint32_t store) const {
        return offered.data() + static_cast<std::size_t>(store) * words;
    }
    const std::uint64_t* Covered(std::uint32_t store) const {
        return covered.data() + static_cast<std::size_t>(store) * words;
    }
    // The items that stores from .. storeCount - 1 offer at all.
    const std::uint64_t* OfferedFrom(std::uint32_t from) const {
        return offeredFrom.data() + static_cast<std::size_t>(from) * words;
    }
    const std::uint32_t* Quantities(std::uint32_t store) const {
        return quantities.data() + static_cast<std::size_t>(store) * checkedCount;
    }
    // The cells of one store, in item order.
    const LotData* Cells(std::uint32_t store) const {
        return cells.data() + static_cast<std::size_t>(store) * itemCount;
    }
    // The price steps of one store's cell of an item.
    CellSteps Steps(std::uint32_t store, std::uint32_t item) const {
        const std::size_t cell = static_cast<std::size_t>(store) * itemCount + item;
        return CellSteps{steps.data() + stepStarts[cell], stepStarts[cell + 1] - stepStarts[cell]};
    }
    // The stores that offer a checked item, storeWords words.
    const std::uint64_t* OfferedBy(std::uint32_t checkedItem) const {
        return offeredBy.data() + static_cast<std::size_t>(checkedItem) * storeWords;
    }
    // A store's units of a checked item that it offers, all at its cheapest
    // price.
    struct Offer {
        std::uint32_t item;
        std::uint32_t units;
        double price;
    };
    // The checked items that a store offers, ascending.
    const Offer* OffersBegin(std::uint32_t store) const { return offers.data() + offerStarts[store]; }
    const Offer* OffersEnd(std::uint32_t store) const {
        return offers.data() + offerStarts[store + 1];
    }
    // Per checked item: the store's cheapest price.
    const double* Prices(std::uint32_t store) const {
        return prices.data() + static_cast<std::size_t>(store) * checkedCount;
    }
    // Writes to `indices` the stores of the combination positions[0 .. k),
    // as indices of the data, ascending, and returns `suppliers` (bit j for
    // positions[j]) with each bit moved along with its store.
    std::uint32_t ToStoreIndices(const std::uint32_t* positions, std::uint32_t suppliers,
                                 std::uint32_t* indices) const;

    // Units at one price.
    struct Units {
        double price;
        std::uint32_t units;
    };
    // Per checked item, the cheapest of its line's wanted units that the
    // stores from `from` on offer, each store's units at its cheapest price,
    // ascending, in SuffixCount(from, j) steps of at most kSuffixSteps: the
    // units of the last step may be dearer than its price, which no unit
    // among them is below.
    static constexpr std::uint32_t kSuffixSteps = 8;
    const Units* Suffix(std::uint32_t from, std::uint32_t j) const {
        return suffixUnits.data() +
               (static_cast<std::size_t>(from) * checkedCount + j) * kSuffixSteps;
    }
    std::uint32_t SuffixCount(std::uint32_t from, std::uint32_t j) const {
        return suffixCounts[static_cast<std::size_t>(from) * checkedCount + j];
    }
    // B(m, r). REQUIRES: m <= storeCount, r <= k.
    std::uint64_t Choose(std::uint32_t m, std::uint32_t r) const {
        return choose[static_cast<std::size_t>(m) * (k + 1) + r];
    }

    const std::uint32_t storeCount;
    const std::uint32_t itemCount;
    const std::uint32_t k;
    std::uint32_t checkedCount = 0;
    std::uint32_t words = 0;       // of an item bit set
    std::uint32_t storeWords = 0;  // of a store bit set
    // Every step has a finite price of at least 0, so that costs
    // are ordered and no combination costs less than its cheapest units.
    bool boundable = true;
    std::vector<std::uint32_t> storeOrder;        // per walk position: the store's index
    std::vector<std::uint64_t> allWanted;         // every checked item
    std::vector<std::uint32_t> wanted;            // per checked item: its required units
    std::vector<std::uint64_t> offered;           // [store][word]: quantity above 0
    std::vector<std::uint64_t> covered;           // [store][word]: at least the required units
    std::vector<std::uint64_t> offeredFrom;       // [store + 1][word]: see OfferedFrom
    std::vector<std::uint32_t> quantities;        // [store][checked item]
    std::vector<std::uint64_t> offeredBy;         // [checked item][store word]
    std::vector<LotData> cells;                   // [store][item]
    std::vector<PriceStep> steps;                 // [store][item][step]
    std::vector<std::uint32_t> stepStarts;        // [store][item], and one past the last
    std::vector<std::uint32_t> wantedQuantities;  // per item, in item order
    std::vector<std::uint32_t> newLineOf;         // per item: ConsolidatedLotData::NewLineOf
    std::vector<std::size_t> stepRoomStart;       // per item, and one past the last
    std::size_t largestStepRoom = 0;
    std::vector<double> prices;                // [store][checked item]
    std::vector<Offer> offers;                 // [store][offered checked item]
    std::vector<std::uint32_t> offerStarts;    // per store, and one past the last
    std::vector<Units> suffixUnits;            // [store + 1][checked item][step]
    std::vector<std::uint8_t> suffixCounts;    // [store + 1][checked item]
    std::vector<std::uint32_t> lineWanted;     // per checked item: its line's wanted units
    std::vector<double> dearestPrices;         // per checked item; 0 when none offers it
    std::vector<std::uint64_t> choose;         // [m][r]

private:
    void LayOutSteps(const ConsolidatedLotData& data);
    void GatherSuffixUnits();
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_SEARCH_TABLES_H_
