#include "engine/lot_data_consolidator.h"

#include <algorithm>
#include <utility>

#include <boost/log/trivial.hpp>

namespace Quorvantine {
namespace BrickLink {

namespace {

// A cell as it is being built, with where its units come from.
struct Cell {
    LotData data;
    CellOrigin origin;
};

// One lot of a store that a cell may draw on.
struct Offer {
    LotData lot;
    Condition condition;
};

// Calls visit(lot, condition) for every lot that takes part, in order: the
// item's New guide, then its Used guide for an item wanted Used only.
template <typename Visit>
void ForEachUsableLot(const Item& item, Visit visit) {
    for (const StoreLot& lot : item.NewPriceGuide().lots) visit(lot, Condition::New);
    if (item.Condition() == Condition::Used) {
        for (const StoreLot& lot : item.UsedPriceGuide().lots) visit(lot, Condition::Used);
    }
}

void AddCondition(CellOrigin& origin, Condition condition) {
    (condition == Condition::New ? origin.newLots : origin.usedLots) = true;
}

// The cell of a single lot: a copy of it.
Cell CopyOf(const Offer& offer) {
    Cell cell{offer.lot, CellOrigin{}};
    if (offer.lot.quantity > 0) {
        cell.origin.lots = 1;
        AddCondition(cell.origin, offer.condition);
    }
    return cell;
}

// The cell of a store from all its lots of the item (Consolidate makes it so
// once the store has two or more): the wanted number of its cheapest units
// and their mean price. The units are added one at a time in ascending order
// of price, without listing every unit; the lots they come from make the
// origin.
Cell RecomputeCell(const Item& item, std::uint32_t storeId) {
    std::vector<Offer> offers;
    ForEachUsableLot(item, [&](const StoreLot& lot, Condition condition) {
        if (lot.storeId == storeId && lot.lot.quantity > 0) offers.push_back({lot.lot, condition});
    });
    std::stable_sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
        return a.lot.unitPrice < b.lot.unitPrice;
    });

    std::uint64_t units = 0;
    for (const Offer& offer : offers) units += offer.lot.quantity;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(units, item.Quantity()));
    if (count == 0) return Cell{};

    Cell cell;
    double sum = 0.0;
    std::uint32_t added = 0;
    for (const Offer& offer : offers) {
        for (std::uint32_t unit = 0; unit < offer.lot.quantity && added < count; ++unit, ++added) {
            sum += offer.lot.unitPrice;
        }
        ++cell.origin.lots;
        AddCondition(cell.origin, offer.condition);
        if (added == count) break;
    }
    cell.data = LotData{count, sum / count};
    return cell;
}

// The cell after one more lot of its store: a copy of the lot while the cell
// has no units, else recomputed over all the store's lots.
void Update(Cell& cell, const Item& item, const StoreLot& lot, Condition condition) {
    cell = cell.data.quantity == 0 ? CopyOf(Offer{lot.lot, condition})
                                   : RecomputeCell(item, lot.storeId);
}

class LotDataConsolidator : public ILotDataConsolidator {
public:
    std::shared_ptr<const ConsolidatedLotData> Consolidate(
        const std::vector<Item>& items) override {
        std::vector<std::uint32_t> ids;
        for (const Item& item : items) {
            ForEachUsableLot(item,
                             [&](const StoreLot& lot, Condition) { ids.push_back(lot.storeId); });
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

        ConsolidatedLotData::Matrix lots(boost::extents[items.size()][ids.size()]);
        std::vector<Cell> row;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            BOOST_LOG_TRIVIAL(info) << "Consolidating item " << i + 1 << " of " << items.size();
            row.assign(ids.size(), Cell{});
            ForEachUsableLot(item, [&](const StoreLot& lot, Condition condition) {
                const auto column = static_cast<std::size_t>(
                    std::lower_bound(ids.begin(), ids.end(), lot.storeId) - ids.begin());
                Update(row[column], item, lot, condition);
            });
            for (std::size_t s = 0; s < ids.size(); ++s) lots[i][s] = row[s].data;
        }

        std::vector<StoreInformation> stores;
        stores.reserve(ids.size());
        for (std::uint32_t id : ids) stores.emplace_back(id);
        return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
    }
};

}  // namespace

CellOrigin OriginOfCell(const Item& item, std::uint32_t storeId) {
    return RecomputeCell(item, storeId).origin;
}

ConsolidatedLotData::ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores)
    : lots(lots), stores(std::move(stores)) {}

std::unique_ptr<ILotDataConsolidator> ILotDataConsolidator::GetInstance() {
    return std::make_unique<LotDataConsolidator>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
