// Lot consolidation: all lots of a wanted list as one matrix with a cell per
// wanted line and store.
//
// Row i belongs to the i-th wanted line, column s to stores[s]. A cell is
// the store's offer for the line as the buyer may take it: its price steps,
// each some units of one condition at one unit price, cheapest first, up to
// the most units the line could ever take there. Its summary, the matrix's
// LotData, holds how many units the steps hold (0: no usable lot) and the
// cheapest unit price among them, a price that no unit of the cell is below.
// From consolidation on, the engine works only on this data: the pruner
// builds reduced copies with fewer columns, the search reads its cells on
// many threads at once. It never changes after construction and is shared
// read-only, without a lock.
//
// A line wanted New takes New units only; a line wanted Used takes New or
// Used units. When one part (type, number and colour) is wanted both New and
// Used, the two lines draw on the same New units: the New line takes its
// cheapest New units first, then the Used line the cheapest units left. The
// Used line's cells then hold the units that both lines together could take
// there, and its row names the New line's row (NewLineOf).
#ifndef QUORVANTINE_ENGINE_LOT_DATA_CONSOLIDATOR_H_
#define QUORVANTINE_ENGINE_LOT_DATA_CONSOLIDATOR_H_

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/multi_array.hpp>

#include "model/item.h"
#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

// Units of one condition that a store offers for a line at one unit price.
struct PriceStep {
    double unitPrice;
    std::uint32_t quantity;
    Quorvantine::Condition condition;
};

// The steps of one cell, cheapest first; at equal price New before Used.
struct CellSteps {
    const PriceStep* begin;
    std::uint32_t count;

    const PriceStep* end() const { return begin + count; }
};

// The steps of every cell: those of cell c (row-major) are
// steps[starts[c] .. starts[c + 1]).
struct CellStepTable {
    std::vector<PriceStep> steps;
    std::vector<std::uint32_t> starts;  // one per cell, and one past the last
};

class ConsolidatedLotData {
public:
    using Matrix = boost::multi_array<LotData, 2>;

    // A row that shares no units with another.
    static constexpr std::uint32_t kNoLine = ~std::uint32_t{0};

    // Data of one price per cell: every cell with units is a single New
    // step of its quantity at its price, and no two rows share units.
    // Copies `lots` and takes `stores` over (the caller's list is left empty).
    // REQUIRES: stores.size() == lots.shape()[1].
    ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores);

    // Data of the given steps; `lots` holds each cell's units and cheapest
    // price, newLineOf[i] the row of the New line that row i shares New
    // units with, or kNoLine.
    ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores,
                        CellStepTable&& steps, std::vector<std::uint32_t>&& newLineOf);

    // The cells of one line, in column order.
    // REQUIRES: item < lots.shape()[0].
    Matrix::const_reference Row(std::uint32_t item) const { return lots[item]; }

    // A copy of one cell's summary: a plain indexed read, without bounds
    // checks, since the search calls it for every line and store of every
    // combination it visits.
    // REQUIRES: item < lots.shape()[0], store < lots.shape()[1].
    LotData Cell(std::uint32_t item, std::uint32_t store) const {
        return lots.data()[static_cast<std::size_t>(item) * lots.shape()[1] + store];
    }

    // The price steps of one cell.
    // REQUIRES: item < lots.shape()[0], store < lots.shape()[1].
    CellSteps Steps(std::uint32_t item, std::uint32_t store) const {
        const std::size_t cell = static_cast<std::size_t>(item) * lots.shape()[1] + store;
        return CellSteps{table.steps.data() + table.starts[cell],
                         table.starts[cell + 1] - table.starts[cell]};
    }

    // The row of the New line whose New units row `item` shares, or kNoLine.
    std::uint32_t NewLineOf(std::uint32_t item) const { return newLineOf[item]; }
    // The row of the Used line that shares the New units of row `item`, or
    // kNoLine.
    std::uint32_t UsedLineOf(std::uint32_t item) const { return usedLineOf[item]; }

    // [line count][store count], row-major, index base 0.
    const Matrix lots;
    // One store per column. Ascending by store id in the consolidator's
    // output; a reduced copy keeps the order its builder gives.
    const std::vector<StoreInformation> stores;

private:
    const CellStepTable table;
    const std::vector<std::uint32_t> newLineOf;   // per line
    const std::vector<std::uint32_t> usedLineOf;  // per line
};

// The units that a combination's cells of line `item` must hold together for
// the combination to supply it: its wanted quantity, and for a Used line
// that shares New units, the New line's wanted quantity as well (at most
// 2^32 - 1).
std::uint32_t RequiredUnits(const ConsolidatedLotData& data,
                            const std::vector<Quorvantine::Item>& items, std::uint32_t item);

// A reduced copy of `data`: its columns at the given indices, in the given
// order, with their steps. The input is not changed; the result shares
// nothing with it.
std::shared_ptr<const ConsolidatedLotData> CreateReducedLotData(
    const std::vector<std::uint32_t>& storeIndices, const ConsolidatedLotData& data);

class ILotDataConsolidator {
public:
    virtual ~ILotDataConsolidator() = default;

    // The data of `items`, whose price guides must be filled in:
    // - the columns are the stores of every lot of every item's New guide and
    //   of the Used guide of each item wanted Used, ascending by id;
    // - a cell's steps are the store's lots with units that its line may take
    //   (New lots; for a line wanted Used, New and Used lots), lots of one
    //   condition and price made one step, cheapest first, cut where they
    //   reach the most units the line could take there: its wanted quantity;
    //   for a Used line sharing New units, the New units up to both lines'
    //   quantities and the Used units up to its own;
    // - a cell's summary holds the units of its steps and the cheapest price
    //   (a cell without units: 0 units at 0.0).
    // Costs O(n log n) in the n lots. Writes the info record
    // "Consolidating item <i> of <n>" per item.
    virtual std::shared_ptr<const ConsolidatedLotData> Consolidate(
        const std::vector<Quorvantine::Item>& items) = 0;

    static std::unique_ptr<ILotDataConsolidator> GetInstance();
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_LOT_DATA_CONSOLIDATOR_H_
