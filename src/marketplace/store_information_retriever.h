// The store page retriever: a store's name and country id, by store id.
//
// It asks the store information cache first; only when the cache does not
// hold the store does it download the store's page "store.asp?sID=<id>" (no
// cookies) from the web host (Utilities::Settings::MarketplaceHost), read it
// with the store page parser and store what it read in the cache. A page the
// parser does not match is no failure: its empty record (empty name and
// country id) is returned like any other. Only a record whose country id is
// one of the country table is stored, though: a maintenance page, an empty or
// cut-off page or a country the tables lack is asked for again next time
// instead of standing in the cache for a month.
//
// Used from one thread (the pipeline's); the download's reports arrive on the
// downloader's thread and reach the waiting call only through two atomic
// flags, which are false again after every call.
#ifndef QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_
#define QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "downloader/file_downloader.h"
#include "marketplace/store_information_parser.h"
#include "model/registries.h"
#include "storage/store_metadata_cache.h"
#include "utilities/status_update.h"

namespace Quorvantine {
namespace BrickLink {

class IStoreInformationRetriever {
public:
    virtual ~IStoreInformationRetriever() {}

    // A new record of the store, owned by the caller: the cached one, or the
    // one read from the store's page (then stored in the cache when its
    // country id is in the country table). An empty pointer when the
    // download failed, after the error record
    // "Error retrieving <host>/store.asp?sID=<id> (<message>)", with nothing
    // parsed or stored. Blocks until its download has ended. Lets the cache's
    // errors and the expression engine's through.
    virtual std::unique_ptr<StoreMetadata> Retrieve(const std::uint32_t& storeId) = 0;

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

    std::unique_ptr<StoreMetadata> Retrieve(const std::uint32_t& storeId) override;

    // The store page's request, written at debug as host "/" path.
    FileDownloader::Url BuildUrl(std::uint32_t storeId) const;

    // The download's status callback; runs on the download's thread. A
    // progress report writes its fraction at debug followed by "%"; the final
    // report sets `success` (not an error), then `done`, writing "Success!"
    // at trace or "Error retrieving <url> (<message>)" at error.
    void HandleStatusUpdate(const Utilities::IStatusUpdate& status);

private:
    FileDownloader::IFileDownloader* downloader;  // not owned
    IStoreMetadataCache* cache;                   // not owned
    IStoreInformationParser* parser;              // not owned
    std::atomic<bool> done;                       // set on the final report, after `success`
    std::atomic<bool> success;                    // the final report was not an error
    std::string currentUrl;  // host "/" path of the last request, for the error record
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_STORE_INFORMATION_RETRIEVER_H_
