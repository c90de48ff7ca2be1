// The price-guide cache: the lots of every downloaded price guide, kept in
// the database for one hour.
//
// A guide is cached under everything its page depends on: the item's type,
// id and colour, and the market it was requested for (the buyer's country,
// which decides the lots that ship to the buyer, and the currency the prices
// are in). Two tables: "PriceGuideItems" holds one row per key with the time
// of storing; "PriceGuideData" one row per lot (the key, condition 0 New /
// 1 Used, store id, quantity, price). Deleting an item's row deletes its lots
// through the foreign key's cascade. Only lots are kept: a guide rebuilt from
// the cache has zero statistics. An item row without lots of a condition is
// a guide whose condition has no lot for sale, which Load serves like any
// other.
//
// Tables of an older layout, whose key lacks any of these columns, hold only
// downloaded data: they are dropped and created anew, empty.
//
// A price is stored as a 64-bit fixed-point number with four decimals: the
// unit price times 10000 plus 0.5, truncated toward zero. Reading divides by
// 10000. Only prices from 0 to kMaximumUnitPrice are taken, so that a price
// read back is always the stored one to four decimals; any other price (a
// negative one, one that is not finite or too large) is refused. Ids and
// quantities are stored as their unsigned values. A row read back that holds
// anything else (a negative quantity, a text for a price) is a damaged entry:
// Load gives a miss with a warning record, and the next Store replaces it.
//
// Items stored more than one hour before a cache is created are removed when
// it is created, and only then; so are items whose timestamp is not a time
// (not an integer), which Load never serves. The item id comes from the user's wanted list
// and is always a bound parameter, never part of an SQL text. A cache is used
// on one thread (the pipeline's); it holds its own connection. Several
// processes may share the database file, each with its own market.
#ifndef QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_
#define QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/item.h"
#include "sqlite/database.h"

namespace Quorvantine {
namespace BrickLink {

// The market a price guide was requested for: the marketplace's two-letter
// id of the buyer's country and its id of the buyer's currency.
struct PriceGuideMarket {
    std::string countryId;
    std::uint32_t currencyId = 0;
};

class IPriceGuideCache {
public:
    virtual ~IPriceGuideCache() = default;

    // Fills the item's two guides from what is cached for its type, id and
    // colour in `market`, read in one read transaction, so that a Store of
    // another connection never joins two versions of the guide. True when
    // the item is cached; false, with the item unchanged, when it is not (one
    // info record) or when a cached lot holds a value that no page gives (one
    // warning record naming it). Throws std::runtime_error when a query
    // fails.
    virtual bool Load(Item& item, const PriceGuideMarket& market) = 0;

    // Replaces everything cached for the item's type, id and colour in
    // `market` by the lots of its two guides, in one transaction: on failure
    // (std::runtime_error) the earlier cached rows stay exactly as they were.
    // Never changes the item. A lot whose price the cache refuses fails the
    // whole call with std::range_error("Unit price <price> of store
    // <store id> for item <item id> cannot be cached").
    virtual void Store(const Item& item, const PriceGuideMarket& market) = 0;

    // Store for each of `items` in turn, all in one transaction: on failure
    // nothing of the call is stored and the earlier cached rows stay exactly
    // as they were. One transaction for the pages of many items costs one
    // commit, and a run killed meanwhile leaves the cache as it was before
    // the call or with every item of it.
    virtual void StoreAll(const std::vector<const Item*>& items,
                          const PriceGuideMarket& market) = 0;

    // Opens the cache's connection, replaces tables of an older layout,
    // creates the tables when missing and removes every item stored more than
    // one hour ago. Throws std::runtime_error when any of that fails.
    static std::unique_ptr<IPriceGuideCache> GetInstance();
};

// The cached guide of one condition of the item in `market` (lots in the
// order they were stored, zero statistics; no lot when the condition had
// none), or null with a warning record when a lot of it is damaged.
std::unique_ptr<PriceGuide> LoadPriceGuide(Sqlite::IDatabase& database, const Item& item,
                                           const PriceGuideMarket& market,
                                           Quorvantine::Condition condition);

// Binds one "PriceGuideData" row for `lot` to the nine parameters of
// `statement`; the caller executes it. Throws the std::range_error of Store
// for a price the cache refuses.
// REQUIRES: the item and the market outlive the execution (their texts are
// bound without copying).
void BindLot(Sqlite::IWriteStatement& statement, const Item& item, const PriceGuideMarket& market,
             Quorvantine::Condition condition, const StoreLot& lot);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_
