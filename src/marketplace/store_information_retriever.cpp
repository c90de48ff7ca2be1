#include "marketplace/store_information_retriever.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include <boost/log/trivial.hpp>

#include "marketplace/final_report_wait.h"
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
    : downloader(downloader), cache(cache), parser(parser), done(false), success(false) {}

std::unique_ptr<StoreMetadata> StoreInformationRetriever::Retrieve(const std::uint32_t& storeId) {
    StoreMetadata cached;
    if (cache->Load(storeId, cached)) {
        return std::make_unique<StoreMetadata>(cached);
    }
    const FileDownloader::Url request = BuildUrl(storeId);
    currentUrl = request.host + "/" + request.path;
    // The page buffer belongs to the download until its final report; the
    // wait below keeps it alive that long.
    std::ostringstream buffer;
    downloader->Download(request, buffer, [this](const Utilities::IStatusUpdate& status) {
        HandleStatusUpdate(status);
    });
    WaitForFinalReport(done, std::chrono::milliseconds(10));
    const bool downloaded = success;
    done = false;
    success = false;
    if (!downloaded) {
        return nullptr;
    }
    const StoreMetadata parsed = parser->Parse(buffer.str());
    if (IsKnownCountry(parsed.countryId)) {
        cache->Store(storeId, parsed);
    }
    return std::make_unique<StoreMetadata>(parsed);
}

FileDownloader::Url StoreInformationRetriever::BuildUrl(std::uint32_t storeId) const {
    FileDownloader::Url request;
    request.host = Utilities::Settings::MarketplaceHost();
    request.path = "store.asp?sID=" + std::to_string(storeId);
    BOOST_LOG_TRIVIAL(debug) << request.host << "/" << request.path;
    return request;
}

void StoreInformationRetriever::HandleStatusUpdate(const Utilities::IStatusUpdate& status) {
    TakeDownloadReport(status, done, success, [this](const std::string& message) {
        BOOST_LOG_TRIVIAL(error) << "Error retrieving " << currentUrl << " (" << message << ")";
    });
}

}  // namespace BrickLink
}  // namespace Quorvantine
