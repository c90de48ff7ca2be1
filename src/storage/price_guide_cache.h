// The price-guide cache: the lots of every downloaded price guide, kept in
// the database for one hour.
//
// Two tables: "PriceGuideItems" holds one row per item id and colour with the
// time of storing; "PriceGuideData" one row per lot (item id, colour,
// condition 0 New / 1 Used, store id, quantity, price). Deleting an item's row
// deletes its lots through the foreign key's cascade. Only lots are kept: a
// guide rebuilt from the cache has zero statistics.
//
// A price is stored as a 64-bit fixed-point number with four decimals: the
// unit price times 10000 plus 0.5, truncated toward zero. Reading divides by
// 10000. Only prices from 0 to kMaximumUnitPrice are taken, so that a price
// read back is always the stored one to four decimals; any other price (a
// negative one, one that is not finite or too large) is refused.
//
// Items stored more than one hour before a cache is created are removed when
// it is created, and only then. The item id comes from the user's wanted list
// and is always a bound parameter, never part of an SQL text. A cache is used
// on one thread (the pipeline's); it holds its own connection.
#ifndef QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_
#define QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_

#include <memory>

#include "model/item.h"
#include "sqlite/database.h"

namespace Quorvantine {
namespace BrickLink {

class IPriceGuideCache {
public:
    virtual ~IPriceGuideCache() = default;

    // Fills the item's guides from the cache, the New guide first. True when
    // both were found. When the New guide is missing the item is unchanged;
    // when only the Used guide is missing the item keeps the cached New guide
    // and its earlier Used guide. A miss writes one info record per condition
    // looked up. Throws std::runtime_error when a query fails.
    virtual bool Load(Item& item) = 0;

    // Replaces everything cached for the item's id and colour by the lots of
    // its two guides, in one transaction: on failure (std::runtime_error) the
    // earlier cached rows stay exactly as they were. Never changes the item.
    // A lot whose price the cache refuses fails the whole call with
    // std::range_error("Unit price <price> of store <store id> for item
    // <item id> cannot be cached").
    virtual void Store(const Item& item) = 0;

    // Opens the cache's connection, creates the tables when missing and
    // removes every item stored more than one hour ago. Throws
    // std::runtime_error when any of that fails.
    static std::unique_ptr<IPriceGuideCache> GetInstance();
};

// The cached guide of one condition of the item (lots in the order they were
// stored, zero statistics), or null with an info record when none is cached.
std::unique_ptr<PriceGuide> LoadPriceGuide(Sqlite::IDatabase& database, const Item& item,
                                           Quorvantine::Condition condition);

// Binds one "PriceGuideData" row for `lot` to the six parameters of
// `statement`; the caller executes it. Throws the std::range_error of Store
// for a price the cache refuses.
// REQUIRES: the item outlives the execution (its id is bound without copying).
void BindLot(Sqlite::IWriteStatement& statement, const Item& item, Quorvantine::Condition condition,
             const StoreLot& lot);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_STORAGE_PRICE_GUIDE_CACHE_H_
