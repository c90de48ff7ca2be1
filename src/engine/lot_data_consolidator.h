// Lot consolidation: all lots of a wanted list as one matrix with a cell per
// item and store.
//
// Row i belongs to the i-th wanted item, column s to stores[s]. A cell holds
// how many units the store can supply for the item (0: no usable lot) and the
// mean unit price of those units. From consolidation on, the engine works
// only on this matrix: the pruner builds reduced copies with fewer columns,
// the search reads its cells on many threads at once. It never changes after
// construction and is shared read-only, without a lock.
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

class ConsolidatedLotData {
public:
    using Matrix = boost::multi_array<LotData, 2>;

    // Copies `lots` and takes `stores` over (the caller's list is left empty).
    // REQUIRES: stores.size() == lots.shape()[1].
    ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores);

    // The cells of one item, in column order.
    // REQUIRES: item < lots.shape()[0].
    Matrix::const_reference Row(std::uint32_t item) const { return lots[item]; }

    // A copy of one cell: a plain indexed read, without bounds checks, since
    // the search calls it for every item and store of every combination.
    // REQUIRES: item < lots.shape()[0], store < lots.shape()[1].
    LotData Cell(std::uint32_t item, std::uint32_t store) const {
        return lots.data()[static_cast<std::size_t>(item) * lots.shape()[1] + store];
    }

    // [item count][store count], row-major, index base 0.
    const Matrix lots;
    // One store per column. Ascending by store id in the consolidator's
    // output; a reduced copy keeps the order its builder gives.
    const std::vector<StoreInformation> stores;
};

// Where the units of one cell come from: how many of the store's lots its
// price is the mean of, and whether New and Used lots are among them. A cell
// without units has no lots.
struct CellOrigin {
    std::uint32_t lots = 0;
    bool newLots = false;
    bool usedLots = false;
};

// The origin of the cell that Consolidate makes for `item` at store
// `storeId`: the lots whose units the cell counts, by the same rules.
CellOrigin OriginOfCell(const Quorvantine::Item& item, std::uint32_t storeId);

class ILotDataConsolidator {
public:
    virtual ~ILotDataConsolidator() = default;

    // The matrix of `items`, whose price guides must be filled in:
    // - the columns are the stores of every lot of every item's New guide and
    //   of the Used guide of each item wanted Used, ascending by id;
    // - a cell that receives a single lot is a copy of it (its full quantity);
    // - a cell that receives two or more lots (of any quantity) is recomputed
    //   over all lots of the item at that store with units: its quantity is
    //   the smaller of their units and the wanted quantity, its price the mean
    //   of that many cheapest units (0.0 when the wanted quantity is 0).
    // Writes the info record "Consolidating item <i> of <n>" per item.
    virtual std::shared_ptr<const ConsolidatedLotData> Consolidate(
        const std::vector<Quorvantine::Item>& items) = 0;

    static std::unique_ptr<ILotDataConsolidator> GetInstance();
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_LOT_DATA_CONSOLIDATOR_H_
