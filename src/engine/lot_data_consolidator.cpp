#include "engine/lot_data_consolidator.h"

#include <algorithm>
#include <utility>

#include <boost/log/trivial.hpp>

namespace Quorvantine {
namespace BrickLink {

namespace {

// Whether the item's Used guide takes part: only for an item wanted Used.
bool UsesUsedGuide(const Item& item) { return item.Condition() == Condition::Used; }

// The cell of a store that has two or more lots of the item: the wanted
// number of its cheapest units and their mean price. The units are added one
// at a time in ascending order of price, without listing every unit.
LotData RecomputeCell(const Item& item, std::uint32_t storeId) {
    std::vector<LotData> offers;
    auto gather = [&](const PriceGuide& guide) {
        for (const StoreLot& lot : guide.lots) {
            if (lot.storeId == storeId && lot.lot.quantity > 0) offers.push_back(lot.lot);
        }
    };
    gather(item.NewPriceGuide());
    if (UsesUsedGuide(item)) gather(item.UsedPriceGuide());
    std::sort(offers.begin(), offers.end(),
              [](const LotData& a, const LotData& b) { return a.unitPrice < b.unitPrice; });

    std::uint64_t units = 0;
    for (const LotData& offer : offers) units += offer.quantity;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(units, item.Quantity()));
    if (count == 0) return LotData{0, 0.0};

    double sum = 0.0;
    std::uint32_t added = 0;
    for (const LotData& offer : offers) {
        for (std::uint32_t unit = 0; unit < offer.quantity && added < count; ++unit, ++added) {
            sum += offer.unitPrice;
        }
        if (added == count) break;
    }
    return LotData{count, sum / count};
}

class LotDataConsolidator : public ILotDataConsolidator {
public:
    std::shared_ptr<const ConsolidatedLotData> Consolidate(
        const std::vector<Item>& items) override {
        std::vector<std::uint32_t> ids;
        for (const Item& item : items) {
            for (const StoreLot& lot : item.NewPriceGuide().lots) ids.push_back(lot.storeId);
            if (UsesUsedGuide(item)) {
                for (const StoreLot& lot : item.UsedPriceGuide().lots) ids.push_back(lot.storeId);
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

        ConsolidatedLotData::Matrix lots(boost::extents[items.size()][ids.size()]);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            BOOST_LOG_TRIVIAL(info) << "Consolidating item " << i + 1 << " of " << items.size();
            auto update = [&](const StoreLot& lot) {
                const auto column = static_cast<std::size_t>(
                    std::lower_bound(ids.begin(), ids.end(), lot.storeId) - ids.begin());
                LotData& cell = lots[i][column];
                cell = cell.quantity == 0 ? lot.lot : RecomputeCell(item, lot.storeId);
            };
            for (const StoreLot& lot : item.NewPriceGuide().lots) update(lot);
            if (UsesUsedGuide(item)) {
                for (const StoreLot& lot : item.UsedPriceGuide().lots) update(lot);
            }
        }

        std::vector<StoreInformation> stores;
        stores.reserve(ids.size());
        for (std::uint32_t id : ids) stores.emplace_back(id);
        return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
    }
};

}  // namespace

ConsolidatedLotData::ConsolidatedLotData(const Matrix& lots, std::vector<StoreInformation>&& stores)
    : lots(lots), stores(std::move(stores)) {}

std::unique_ptr<ILotDataConsolidator> ILotDataConsolidator::GetInstance() {
    return std::make_unique<LotDataConsolidator>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
