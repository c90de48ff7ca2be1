#include "engine/combination_data.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Quorvantine {
namespace BrickLink {

namespace {

// The letter of a wanted-list ITEMTYPE; "?" for a type the marketplace lacks.
char ItemTypeLetter(ItemType type) {
    const auto value = static_cast<std::uint32_t>(type);
    return value < kItemTypeLetters.size() ? kItemTypeLetters[value] : '?';
}

// The character of the well-formed UTF-8 sequence that `text` starts with,
// and its length in bytes; length 0 when the bytes there are none: a stray
// or missing continuation byte, an overlong form, a surrogate or a value
// above U+10FFFF.
struct Utf8Character {
    char32_t value;
    std::size_t length;
};

Utf8Character DecodeUtf8(const unsigned char* text, std::size_t size) {
    const Utf8Character none{0, 0};
    const unsigned char lead = text[0];
    if (lead < 0x80) return Utf8Character{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;  // below it the form is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, smallest = 0x10000;
    } else {
        return none;
    }
    if (size < length) return none;
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return none;
        value = (value << 6) | (text[i] & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return none;
    return Utf8Character{value, length};
}

// Whether XML 1.0 can carry the character: tab, line feed, carriage return
// and U+0020 to U+10FFFF, but for the surrogates, U+FFFE and U+FFFF.
bool IsXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The item number as XML character data, so that the text is well-formed
// whatever the wanted list held: what XML cannot carry (control characters,
// U+FFFE, U+FFFF, bytes that are no UTF-8) is left out; the markup
// characters become entity references, and tab, line feed and carriage
// return character references, which a reader keeps as they are (it would
// turn a raw carriage return into a line feed).
void AppendCharacterData(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = DecodeUtf8(bytes + at, text.size() - at);
        if (character.length == 0) {
            ++at;
            continue;
        }
        switch (character.value) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (IsXmlCharacter(character.value)) out.append(text, at, character.length);
        }
        at += character.length;
    }
}

}  // namespace

CombinationData::CombinationData(const std::vector<StoreInformation>& stores, double totalCost,
                                 std::unique_ptr<std::vector<CombinationLotData>> lotList,
                                 const Currency& currency)
    : storeIds(stores), totalCost(totalCost), currency(currency) {
    for (CombinationLotData& lot : *lotList) lot.currency = &currency;
    // Stable: the lots of one line keep their order, and lines of one item
    // number (its colours and conditions) the order of the list.
    std::stable_sort(lotList->begin(), lotList->end(), LotItemIdLess);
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
    for (LotIterator lot = LotsBegin(storeId), end = LotsEnd(storeId); lot != end;) {
        const Item& item = *lot->item;
        std::uint64_t units = 0;
        for (; lot != end && lot->item == &item; ++lot) units += lot->quantity;
        xml += " <ITEM>\n  <ITEMID>";
        AppendCharacterData(xml, item.ID());
        xml += "</ITEMID>\n  <ITEMTYPE>";
        xml += ItemTypeLetter(item.Type());
        xml += "</ITEMTYPE>\n  <COLOR>";
        xml += std::to_string(item.Color().colorId);
        xml += "</COLOR>\n  <MINQTY>";
        xml += std::to_string(units);
        xml += "</MINQTY>\n";
        if (item.Condition() == Condition::New) xml += "  <CONDITION>N</CONDITION>\n";
        xml += "  <WANTEDLISTID>";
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
    const LastSteps none{CellSteps{nullptr, 0}, 0};
    const std::vector<std::uint32_t>& stores = combination.storeIndices;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const std::vector<PricedCell> sorted = StepsByPrice(data, i, stores);
        const LineSteps line{sorted.data(), sorted.size(), none};
        const std::uint32_t newRow = data.NewLineOf(i);
        const bool shares = newRow != ConsolidatedLotData::kNoLine;
        const std::vector<PricedCell> newSorted =
            shares ? StepsByPrice(data, newRow, stores) : std::vector<PricedCell>{};
        const LineSteps newLine{newSorted.data(), newSorted.size(), none};
        const std::vector<TakenStep> taken =
            TakenSteps(shares ? &newLine : nullptr, shares ? items[newRow].Quantity() : 0, line,
                       items[i].Quantity());
        for (const TakenStep& step : taken) {
            lots->push_back(CombinationLotData{&items[i], data.stores[stores[step.cell.position]],
                                               step.units, step.cell.price,
                                               step.cell.isNew ? Condition::New : Condition::Used});
        }
    }
    return lots;
}

std::unique_ptr<CombinationData> BuildCombinationData(const CombinationCost& combination,
                                                      const std::vector<Item>& items,
                                                      const ConsolidatedLotData& data,
                                                      const Currency& currency) {
    auto lots = BuildCombinationLots(items, data, combination);
    std::vector<StoreInformation> stores;
    stores.reserve(combination.storeIndices.size());
    for (std::uint32_t s : combination.storeIndices) stores.push_back(data.stores[s]);
    return std::make_unique<CombinationData>(stores, combination.cost, std::move(lots), currency);
}

}  // namespace BrickLink
}  // namespace Quorvantine
