// Combination results and their wanted-list XML.
//
// A result is one priced combination of stores turned into what a buyer
// needs: the stores that take part, the total cost and the lots to buy (which
// store sells how many units of which wanted item at which unit price),
// grouped by store, and for any one store a text in the marketplace's
// wanted-list XML format listing what to buy there. A result is built complete
// and never changes; it points at the wanted list's items, which must outlive
// it, and holds no reference to the consolidated data it was built from.
#ifndef QUORVANTINE_ENGINE_COMBINATION_DATA_H_
#define QUORVANTINE_ENGINE_COMBINATION_DATA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/combination_cost.h"
#include "engine/lot_data_consolidator.h"
#include "model/item.h"
#include "model/reference_tables.h"
#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

// One lot to buy: units of one condition that a store sells for a wanted
// line at one unit price; they cost quantity times unitPrice there.
struct CombinationLotData {
    const Quorvantine::Item* item;  // the wanted line, not owned
    StoreInformation store;
    std::uint32_t quantity;              // units to buy from this store at this price
    double unitPrice;                    // the store's price of these units
    Quorvantine::Condition condition;    // of these units
    const Currency* currency = nullptr;  // of the price: the result's, once in a result
};

class ICombinationData {
public:
    using LotIterator = std::vector<CombinationLotData>::const_iterator;

    // The stores of the combination that sell at least one lot, in the order
    // of the combination's store indices.
    virtual const std::vector<StoreInformation>& StoreIds() const = 0;
    virtual double TotalCost() const = 0;
    // The currency of every amount of the result: the one the run asked the
    // price guides in. A row of the currency table.
    virtual const Currency& AmountCurrency() const = 0;
    virtual std::size_t LotCount() const = 0;
    // All lots, grouped by ascending store id, within a store by item number.
    virtual LotIterator LotsBegin() const = 0;
    virtual LotIterator LotsEnd() const = 0;
    // The run of one store's lots; empty (begin == end) for a store without
    // lots, and then both are LotsEnd() when the store is not in the result.
    virtual LotIterator LotsBegin(std::uint32_t storeId) const = 0;
    virtual LotIterator LotsEnd(std::uint32_t storeId) const = 0;
    // The store's lots in the wanted-list XML format: "<INVENTORY>", per
    // wanted line bought there an <ITEM> element with ITEMID (the item
    // number, with "&", "<" and ">" escaped, tab, line feed and carriage
    // return as character references, and what XML 1.0 cannot carry left
    // out: other control characters, U+FFFE, U+FFFF and bytes that are no
    // UTF-8), ITEMTYPE (the type's letter, "?" for an unknown type), COLOR,
    // MINQTY (the units of the line to buy here, over all its lots there),
    // CONDITION "N" for a line wanted New (a line wanted Used takes either
    // condition and has none) and WANTEDLISTID, then "</INVENTORY>". The text is well-formed
    // XML 1.0 whatever the item numbers hold. Every line ends with "\n" except the last; no XML
    // declaration.
    virtual std::string CreateWantedListXml(std::uint32_t storeId,
                                            std::uint32_t wantedListId) const = 0;
    virtual ~ICombinationData() = default;
};

class CombinationData : public ICombinationData {
public:
    // Copies `stores`, keeps `totalCost` and takes `lots` over; orders the lots
    // by store id, then by item number, the lots of one line together in the
    // order they were given (lines of one number in the order of the list),
    // drops the stores that sell nothing and gives every lot `currency`, the
    // currency of all the amounts.
    // REQUIRES: `currency` is a row of the currency table.
    CombinationData(const std::vector<StoreInformation>& stores, double totalCost,
                    std::unique_ptr<std::vector<CombinationLotData>> lots,
                    const Currency& currency);

    const std::vector<StoreInformation>& StoreIds() const override { return storeIds; }
    double TotalCost() const override { return totalCost; }
    const Currency& AmountCurrency() const override { return currency; }
    std::size_t LotCount() const override { return lots->size(); }
    LotIterator LotsBegin() const override { return lots->cbegin(); }
    LotIterator LotsEnd() const override { return lots->cend(); }
    LotIterator LotsBegin(std::uint32_t storeId) const override;
    LotIterator LotsEnd(std::uint32_t storeId) const override;
    std::string CreateWantedListXml(std::uint32_t storeId,
                                    std::uint32_t wantedListId) const override;

    // a before b when a's item number is less, byte by byte as unsigned
    // characters, a proper prefix first.
    static bool LotItemIdLess(const CombinationLotData& a, const CombinationLotData& b);

private:
    std::vector<StoreInformation> storeIds;
    double totalCost;
    std::unique_ptr<std::vector<CombinationLotData>> lots;
    const Currency& currency;
};

// The lots that realise the combination's cost: per line, in item order, a
// lot per price step that the pricing rule takes units of (TakenSteps), in
// the order it takes them. An item wanted 0 times gets no lot.
// REQUIRES: `data` was built from `items`.
std::unique_ptr<std::vector<CombinationLotData>> BuildCombinationLots(
    const std::vector<Quorvantine::Item>& items, const ConsolidatedLotData& data,
    const CombinationCost& combination);

// The result of one priced combination: its lots, its stores (data.stores at
// its store indices, in order) and its cost, all amounts in `currency`.
// REQUIRES: `data` was built from `items`; `currency` is a row of the
// currency table.
std::unique_ptr<CombinationData> BuildCombinationData(const CombinationCost& combination,
                                                      const std::vector<Quorvantine::Item>& items,
                                                      const ConsolidatedLotData& data,
                                                      const Currency& currency);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_COMBINATION_DATA_H_
