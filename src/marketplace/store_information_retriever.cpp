#include "marketplace/store_information_retriever.h"

#include <algorithm>
#include <vector>

#include <boost/log/trivial.hpp>

#include "marketplace/page_download.h"
#include "model/reference_tables.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

bool IsKnownCountry(const std::string& countryId) {
    const std::vector<Country>& countries = ValidCountries();
    return std::any_of(countries.begin(), countries.end(),
                       [&countryId](const Country& country) { return countryId == country.id; });
}

}  // namespace

std::unique_ptr<IStoreInformationRetriever> IStoreInformationRetriever::GetInstance(
    FileDownloader::IFileDownloader* downloader, IStoreMetadataCache* cache,
    IStoreInformationParser* parser) {
    return std::make_unique<StoreInformationRetriever>(downloader, cache, parser);
}

StoreInformationRetriever::StoreInformationRetriever(FileDownloader::IFileDownloader* downloader,
                                                     IStoreMetadataCache* cache,
                                                     IStoreInformationParser* parser)
    : downloader(downloader), cache(cache), parser(parser) {}

StoreRetrieval StoreInformationRetriever::Retrieve(const std::uint32_t& storeId) {
    StoreRetrieval retrieval;
    StoreMetadata cached;
    if (cache->Load(storeId, cached)) {
        retrieval.record = std::make_unique<StoreMetadata>(cached);
        return retrieval;
    }
    const FileDownloader::Url request = BuildUrl(storeId);
    const PageDownload download = DownloadPage(*downloader, request);
    if (!download.downloaded) {
        if (download.NotServed()) {
            LogDownloadFailure(request, download.failure);
        } else {
            retrieval.leftOutReason = "its page could not be downloaded (" + download.failure + ")";
        }
        return retrieval;
    }
    const StoreMetadata parsed = parser->Parse(download.page);
    if (parsed.name.empty() && parsed.countryId.empty()) {
        retrieval.leftOutReason = "its page shows no store name and country";
        return retrieval;
    }
    if (IsKnownCountry(parsed.countryId)) {
        pending.emplace_back(storeId, parsed);
        if (pending.size() >= kPagesPerTransaction) StorePending();
    }
    retrieval.record = std::make_unique<StoreMetadata>(parsed);
    return retrieval;
}

void StoreInformationRetriever::StorePending() {
    if (pending.empty()) return;
    std::vector<std::pair<std::uint32_t, StoreMetadata>> batch;
    batch.swap(pending);
    cache->StoreAll(batch);
}

FileDownloader::Url StoreInformationRetriever::BuildUrl(std::uint32_t storeId) const {
    FileDownloader::Url request;
    request.host = Utilities::Settings::MarketplaceHost();
    request.path = "store.asp?sID=" + std::to_string(storeId);
    BOOST_LOG_TRIVIAL(debug) << request.host << "/" << request.path;
    return request;
}

}  // namespace BrickLink
}  // namespace Quorvantine
