// The colour list retriever: makes sure the process-wide colour registry
// knows the marketplace's colours.
//
// It asks the colour cache to load the cached list into the registry first;
// only when the cache holds none does it download the marketplace's colour
// page "catalogColors.asp" (no cookies) from the web host
// (Utilities::Settings::MarketplaceHost), parse it and hand the colours, also
// an empty list, to the cache, which stores and registers them. A page
// without colours gives the one warning record "No colors listed on
// <host>/catalogColors.asp: color names are unknown in this run".
//
// Used from one thread (the pipeline's); see page_download.h for how a
// call waits for its download.
#ifndef QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_RETRIEVER_H_
#define QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_RETRIEVER_H_

#include <memory>
#include <string>

#include "downloader/file_downloader.h"
#include "marketplace/color_information_parser.h"
#include "storage/color_information_cache.h"

namespace Quorvantine {
namespace BrickLink {

class IColorInformationRetriever {
public:
    virtual ~IColorInformationRetriever() {}

    // True when the colours came from the cache or were downloaded, parsed
    // and stored; false when the download failed, after the error record
    // "Error retrieving <host>/catalogColors.asp (<message>)", or when the
    // page could not be parsed (a number that does not convert, the
    // expression engine giving up, a colour id listed twice), after the error
    // record "Error parsing <host>/catalogColors.asp (<reason>)"; then nothing is
    // stored or registered. Blocks until its download has ended. Lets the
    // cache's errors through.
    virtual bool Retrieve() = 0;

    // A new ColorInformationRetriever.
    // REQUIRES: the downloader, the cache and the parser outlive the
    // retriever.
    static std::unique_ptr<IColorInformationRetriever> GetInstance(
        FileDownloader::IFileDownloader* downloader, IColorInformationCache* cache,
        IColorInformationParser* parser);
};

class ColorInformationRetriever : public IColorInformationRetriever {
public:
    ColorInformationRetriever(FileDownloader::IFileDownloader* downloader,
                              IColorInformationCache* cache, IColorInformationParser* parser);

    bool Retrieve() override;

    // The colour page's request, written at debug as host "/" path.
    FileDownloader::Url BuildUrl() const;

private:
    FileDownloader::IFileDownloader* downloader;  // not owned
    IColorInformationCache* cache;                // not owned
    IColorInformationParser* parser;              // not owned
    std::string url;  // host "/" path of the last request, for the error record
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_RETRIEVER_H_
