// Small builders for the engine's tests: wanted items with their price
// guides, and lot data written out as a table of cells.
#ifndef QUORVANTINE_TESTS_ENGINE_ENGINE_FIXTURES_H_
#define QUORVANTINE_TESTS_ENGINE_ENGINE_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lot_data_consolidator.h"
#include "model/item.h"
#include "model/reference_tables.h"

namespace Testing {

using Quorvantine::Condition;
using Quorvantine::Item;
using Quorvantine::ItemType;
using Quorvantine::LotData;
using Quorvantine::StoreLot;
using Quorvantine::BrickLink::ConsolidatedLotData;
using Quorvantine::BrickLink::StoreInformation;

inline std::unique_ptr<Quorvantine::PriceGuide> Guide(std::list<StoreLot> lots) {
    return std::make_unique<Quorvantine::PriceGuide>(
        std::move(lots), Quorvantine::PriceGuideStatistics{}, Quorvantine::PriceGuideStatistics{});
}

// Appends an item with these guides to `items`.
inline Item& AddItem(std::vector<Item>& items, const std::string& id, std::uint32_t quantity,
                     std::list<StoreLot> newLots, std::list<StoreLot> usedLots = {},
                     Condition condition = Condition::New, ItemType type = ItemType::Part,
                     std::uint32_t color = 0) {
    Item& item =
        items.emplace_back(type, id, "name of " + id,
                           Quorvantine::BrickLink::ColorInformation(color), condition, quantity);
    item.SetNewPriceGuide(Guide(std::move(newLots)));
    item.SetUsedPriceGuide(Guide(std::move(usedLots)));
    return item;
}

// Items without lots, wanting these quantities.
inline std::vector<Item> ItemsWanting(const std::vector<std::uint32_t>& quantities) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < quantities.size(); ++i) {
        AddItem(items, "item" + std::to_string(i), quantities[i], {});
    }
    return items;
}

// Lot data with these rows of cells (one row per item) and store ids
// 0 .. columns - 1 unless given. Compiled on its own, not inline: where a
// caller's empty table of rows is seen, GCC 12 takes the matrix of no cells
// that Boost builds for it for an access out of bounds.
std::shared_ptr<const ConsolidatedLotData> MakeData(const std::vector<std::vector<LotData>>& rows,
                                                    std::size_t columns,
                                                    std::vector<std::uint32_t> storeIds = {});

// The currency the fixtures' results are priced in.
inline const Quorvantine::BrickLink::Currency& Dollar() {
    return Quorvantine::BrickLink::CurrencyFromName("US Dollar");
}

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_ENGINE_ENGINE_FIXTURES_H_
