// The store page retriever: a store's name and country id, by store id.
//
// It asks the store information cache first; only when the cache does not
// hold the store does it download the store's page "store.asp?sID=<id>" (no
// cookies) from the web host (Utilities::Settings::MarketplaceHost), read it
// with the store page parser and store what it read in the cache. Only a
// record whose country id is one of the country table is stored: a country
// the tables lack is asked for again next time instead of standing in the
// cache for a month. The records read from pages are stored
// kPagesPerTransaction at a time, each batch in one transaction, and the
// rest when the caller asks for it (StorePending).
//
// A store can be had, or not although the marketplace answered (its page is
// an error status that says so, such as 404 or 410, a reply that cannot be
// read, or a page without the store's name and country, such as a
// maintenance page: the run can go on without that store), or not because
// the marketplace did not serve it (no connection, a time-out, a server
// error 5xx or 429: the store may well exist, and the run cannot be trusted
// without it).
//
// Used from one thread (the pipeline's); see page_download.h for how a
// call waits for its download.
#ifndef QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_
#define QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "downloader/file_downloader.h"
#include "marketplace/store_information_parser.h"
#include "model/registries.h"
#include "storage/store_metadata_cache.h"

namespace Quorvantine {
namespace BrickLink {

// What the retrieval of one store gave.
struct StoreRetrieval {
    // The store's record, owned by the caller; empty when it cannot be had.
    std::unique_ptr<StoreMetadata> record;
    // Why the store cannot be had although the marketplace answered, such
    // as "its page shows no store name and country"; empty when the record
    // is there or the marketplace could not be reached.
    std::string leftOutReason;
};

class IStoreInformationRetriever {
public:
    virtual ~IStoreInformationRetriever() {}

    // The store's record: the cached one, or the one read from the store's
    // page (then stored in the cache when its country id is in the country
    // table). Without a record, nothing is stored, and either
    //   - the reason the store cannot be had although the marketplace
    //     answered: "its page could not be downloaded (<message>)" or "its
    //     page shows no store name and country"; or
    //   - no reason, when the marketplace did not serve the page (see
    //     PageDownload::NotServed), after the error record "Error retrieving
    //     <host>/store.asp?sID=<id> (<message>)" (on one line).
    // Blocks until its download has ended. Lets the cache's errors and the
    // expression engine's through.
    // A record read from a page waits to be stored until
    // kPagesPerTransaction are waiting (then this call stores them) or
    // StorePending is called.
    virtual StoreRetrieval Retrieve(const std::uint32_t& storeId) = 0;

    // Stores the records that wait to be stored, in one transaction (nothing
    // when none waits). What waits when the retriever is destroyed is not
    // stored. Lets the cache's errors through; the records are then no
    // longer waiting.
    virtual void StorePending() = 0;

    // A new StoreInformationRetriever.
    // REQUIRES: the downloader, the cache and the parser outlive the
    // retriever.
    static std::unique_ptr<IStoreInformationRetriever> GetInstance(
        FileDownloader::IFileDownloader* downloader, IStoreMetadataCache* cache,
        IStoreInformationParser* parser);
};

class StoreInformationRetriever : public IStoreInformationRetriever {
public:
    StoreInformationRetriever(FileDownloader::IFileDownloader* downloader,
                              IStoreMetadataCache* cache, IStoreInformationParser* parser);

    StoreRetrieval Retrieve(const std::uint32_t& storeId) override;
    void StorePending() override;

    // The store page's request, written at debug as host "/" path.
    FileDownloader::Url BuildUrl(std::uint32_t storeId) const;

private:
    FileDownloader::IFileDownloader* downloader;  // not owned
    IStoreMetadataCache* cache;                   // not owned
    IStoreInformationParser* parser;              // not owned
    // Read from pages, not yet stored.
    std::vector<std::pair<std::uint32_t, StoreMetadata>> pending;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_
