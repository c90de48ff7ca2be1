#include "engine/combination_data.h"

#include <algorithm>
#include <utility>

namespace Quorvantine {
namespace BrickLink {

namespace {

// The letter of a wanted-list ITEMTYPE; "?" for a type the marketplace lacks.
const char* ItemTypeLetter(ItemType type) {
    static const char* const kLetters[] = {"S", "P", "M", "B", "G", "C", "I", "O"};
    const auto value = static_cast<std::uint32_t>(type);
    return value < 8 ? kLetters[value] : "?";
}

// The item number as XML character data.
void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

CombinationData::CombinationData(const std::vector<StoreInformation>& stores, double totalCost,
                                 std::unique_ptr<std::vector<CombinationLotData>> lotList)
    : storeIds(stores), totalCost(totalCost) {
    std::sort(lotList->begin(), lotList->end(), LotItemIdLess);
    std::stable_sort(lotList->begin(), lotList->end(),
                     [](const CombinationLotData& a, const CombinationLotData& b) {
                         return a.store.ID() < b.store.ID();
                     });
    lots = std::move(lotList);
    storeIds.erase(std::remove_if(storeIds.begin(), storeIds.end(),
                                  [this](const StoreInformation& store) {
                                      return LotsBegin(store.ID()) == LotsEnd(store.ID());
                                  }),
                   storeIds.end());
}

bool CombinationData::LotItemIdLess(const CombinationLotData& a, const CombinationLotData& b) {
    // std::string compares with char_traits<char>, which orders bytes as
    // unsigned characters.
    return a.item->ID() < b.item->ID();
}

ICombinationData::LotIterator CombinationData::LotsBegin(std::uint32_t storeId) const {
    return std::find_if(lots->cbegin(), lots->cend(), [storeId](const CombinationLotData& lot) {
        return lot.store.ID() == storeId;
    });
}

ICombinationData::LotIterator CombinationData::LotsEnd(std::uint32_t storeId) const {
    LotIterator it = LotsBegin(storeId);
    while (it != lots->cend() && it->store.ID() == storeId) ++it;
    return it;
}

std::string CombinationData::CreateWantedListXml(std::uint32_t storeId,
                                                 std::uint32_t wantedListId) const {
    std::string xml = "<INVENTORY>\n";
    const std::string listId = std::to_string(wantedListId);
    for (LotIterator lot = LotsBegin(storeId), end = LotsEnd(storeId); lot != end; ++lot) {
        xml += " <ITEM>\n  <ITEMID>";
        AppendEscaped(xml, lot->item->ID());
        xml += "</ITEMID>\n  <ITEMTYPE>";
        xml += ItemTypeLetter(lot->item->Type());
        xml += "</ITEMTYPE>\n  <COLOR>";
        xml += std::to_string(lot->item->Color().colorId);
        xml += "</COLOR>\n  <MINQTY>";
        xml += std::to_string(lot->quantity);
        xml += "</MINQTY>\n  <WANTEDLISTID>";
        xml += listId;
        xml += "</WANTEDLISTID>\n </ITEM>\n";
    }
    xml += "</INVENTORY>";
    return xml;
}

std::unique_ptr<std::vector<CombinationLotData>> BuildCombinationLots(
    const std::vector<Item>& items, const ConsolidatedLotData& data,
    const CombinationCost& combination) {
    auto lots = std::make_unique<std::vector<CombinationLotData>>();
    std::vector<CombinationLotData> candidates;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        candidates.clear();
        for (std::uint32_t s : combination.storeIndices) {
            const LotData cell = data.Cell(static_cast<std::uint32_t>(i), s);
            candidates.push_back(CombinationLotData{&item, data.stores[s], cell.quantity,
                                                    cell.unitPrice, CellOrigin{}});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const CombinationLotData& a, const CombinationLotData& b) {
                             return a.unitPrice < b.unitPrice;
                         });
        const std::uint32_t wanted = item.Quantity();
        std::uint32_t taken = 0;
        for (CombinationLotData& candidate : candidates) {
            if (taken == wanted) break;
            if (candidate.quantity == 0) continue;
            candidate.quantity = std::min(candidate.quantity, wanted - taken);
            candidate.origin = OriginOfCell(item, candidate.store.ID());
            taken += candidate.quantity;
            lots->push_back(candidate);
        }
    }
    return lots;
}

std::unique_ptr<CombinationData> BuildCombinationData(const CombinationCost& combination,
                                                      const std::vector<Item>& items,
                                                      const ConsolidatedLotData& data) {
    auto lots = BuildCombinationLots(items, data, combination);
    std::vector<StoreInformation> stores;
    stores.reserve(combination.storeIndices.size());
    for (std::uint32_t s : combination.storeIndices) stores.push_back(data.stores[s]);
    return std::make_unique<CombinationData>(stores, combination.cost, std::move(lots));
}

}  // namespace BrickLink
}  // namespace Quorvantine
