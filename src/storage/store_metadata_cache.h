// The store information cache: each store's name and country id, kept in the
// database for one month.
//
// One table, "StoreInformation": one row per store id with the name, the
// two-letter country id and the time of storing. When a cache is created, an
// older layout of the table (one with a "Country" column) is dropped when it
// holds rows, and rows stored more than one month ago are removed; expiry
// happens only then. A cache is used on the pipeline's thread; it holds its
// own connection.
#ifndef QUORVANTINE_STORAGE_STORE_METADATA_CACHE_H_
#define QUORVANTINE_STORAGE_STORE_METADATA_CACHE_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

class IStoreMetadataCache {
public:
    virtual ~IStoreMetadataCache() = default;

    // True with `metadata` filled when the store is cached; false with
    // `metadata` untouched otherwise. Throws std::runtime_error when the query
    // fails.
    virtual bool Load(std::uint32_t storeId, StoreMetadata& metadata) = 0;

    // Stores the store's row with the current time; name and country id are
    // kept byte for byte. A row of the store already cached (by this or
    // another process, which may have read the same page meanwhile) is
    // replaced. Any failure throws std::runtime_error and leaves the table
    // unchanged.
    virtual void Store(std::uint32_t storeId, const StoreMetadata& metadata) = 0;

    // Store for each (store id, metadata) of `stores` in turn, all in one
    // transaction: on failure the table is left unchanged. One transaction
    // for many stores costs one commit, and a run killed meanwhile leaves the
    // table as it was before the call or with every store of it.
    virtual void StoreAll(const std::vector<std::pair<std::uint32_t, StoreMetadata>>& stores) = 0;

    // Opens the cache's connection, replaces a filled table of the older
    // layout, creates the table when missing and applies the expiry. Throws
    // std::runtime_error when any of that fails.
    static std::unique_ptr<IStoreMetadataCache> GetInstance();
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_STORAGE_STORE_METADATA_CACHE_H_
