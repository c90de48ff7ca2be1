#include "marketplace/color_information_retriever.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/log/trivial.hpp>

#include "marketplace/page_download.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A colour page that cannot be parsed fails the colour step like a failed
// download: the run goes on without colour names.
bool ParseFailed(const std::string& url, const std::string& reason) {
    BOOST_LOG_TRIVIAL(error) << "Error parsing " << url << " (" << reason << ")";
    return false;
}

// The first colour id that the page lists a second time, if any: such a page
// contradicts itself, and the colour table keeps one row per id.
std::optional<std::uint32_t> RepeatedColorId(const std::vector<ColorEntry>& colors) {
    std::unordered_set<std::uint32_t> seen;
    for (const ColorEntry& entry : colors) {
        if (!seen.insert(entry.color.colorId).second) return entry.color.colorId;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<IColorInformationRetriever> IColorInformationRetriever::GetInstance(
    FileDownloader::IFileDownloader* downloader, IColorInformationCache* cache,
    IColorInformationParser* parser) {
    return std::make_unique<ColorInformationRetriever>(downloader, cache, parser);
}

ColorInformationRetriever::ColorInformationRetriever(FileDownloader::IFileDownloader* downloader,
                                                     IColorInformationCache* cache,
                                                     IColorInformationParser* parser)
    : downloader(downloader), cache(cache), parser(parser) {}

bool ColorInformationRetriever::Retrieve() {
    if (cache->Load()) {
        return true;
    }
    const FileDownloader::Url request = BuildUrl();
    url = request.host + "/" + request.path;
    const PageDownload download = DownloadPage(*downloader, request);
    if (!download.downloaded) {
        LogDownloadFailure(request, download.failure);
        return false;
    }
    std::vector<ColorEntry> colors;
    try {
        colors = parser->Parse(download.page);
    } catch (const std::logic_error& e) {  // a number that does not convert
        return ParseFailed(url, e.what());
    } catch (const std::runtime_error& e) {  // the expression engine gave up
        return ParseFailed(url, e.what());
    }
    if (const std::optional<std::uint32_t> repeated = RepeatedColorId(colors)) {
        return ParseFailed(url, "color id " + std::to_string(*repeated) + " is listed twice");
    }
    if (colors.empty()) {
        BOOST_LOG_TRIVIAL(warning)
            << "No colors listed on " << url << ": color names are unknown in this run";
    }
    cache->Store(colors);
    return true;
}

FileDownloader::Url ColorInformationRetriever::BuildUrl() const {
    FileDownloader::Url request;
    request.host = Utilities::Settings::MarketplaceHost();
    request.path = "catalogColors.asp";
    BOOST_LOG_TRIVIAL(debug) << request.host << "/" << request.path;
    return request;
}

}  // namespace BrickLink
}  // namespace Quorvantine
