// The price-guide retriever: gives one wanted item its New and Used price
// guide.
//
// It asks the price-guide cache first, for the item in the user's country and
// currency; only when the cache does not hold that does it download the
// item's price-guide page from the marketplace's web host
// (Utilities::Settings::MarketplaceHost), sending the user's country
// and currency as the cookies "isCountryID" and "viewCurrencyID" in that
// order, parse it (leaving out the lots whose store does not ship to the
// buyer), attach both guides to the item and store the item in the cache.
// The items downloaded are stored kPagesPerTransaction at a time, each batch
// in one transaction, and the rest when the caller asks for it
// (StorePending).
// A lot that no store can offer (the parser's RefusedLot) is left out with a
// warning record, and a page with such a lot is not cached: the next run
// asks the marketplace again.
//
// The request path is
//   catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=<letter>
//   &itemNo=<item id>[&colorID=<colour id>]
// with the colour for parts (type P) only. Every byte of the item id other
// than a letter, a digit or one of "-._~" is percent-encoded ("%26" for "&"),
// so that an id from a wanted-list file cannot change the query or the
// request's header lines.
//
// A retriever serves one item at a time from one thread (the pipeline's); see
// page_download.h for how a call waits for its download. There is no
// time-out of its own: the downloader's time-out and deadline end a download
// that stalls.
#ifndef QUORVANTINE_MARKETPLACE_PRICE_GUIDE_RETRIEVER_H_
#define QUORVANTINE_MARKETPLACE_PRICE_GUIDE_RETRIEVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "downloader/file_downloader.h"
#include "marketplace/price_guide_parser.h"
#include "model/item.h"
#include "storage/price_guide_cache.h"

namespace Quorvantine {
namespace BrickLink {

class IPriceGuideRetriever {
public:
    virtual ~IPriceGuideRetriever() {}

    // Fills the item's two guides, from the cache or from a download. True
    // when the item now holds both guides; false when the download failed
    // (the one error record "Error retrieving <host>/<path> (<message>)")
    // or the page could not be read (the one error record "Unable to parse
    // price guide <host>/<path>: <the parser's reason>"), and then nothing is
    // stored and the item's guides are as they were. Blocks until its download has ended.
    // Every lot the parser left out gives the warning record
    //   Lot of store "<store id text>" left out of the price guide of item
    //   <item id> (color <colour id>): <reason>
    // (on one line), for example ... (color 11): quantity "-5" is negative.
    // Throws std::logic_error("Unsupported type: <type>") for an item whose
    // type is not one of 0 to 7, before any request; lets the expression
    // engine's and the cache's errors through.
    // A downloaded item waits to be stored until kPagesPerTransaction are
    // waiting (then this call stores them) or StorePending is called; an
    // item of the same type, id and colour as one waiting is served from the
    // cache after the waiting ones are stored.
    virtual bool Retrieve(Quorvantine::Item& item) = 0;

    // Stores the downloaded items that wait to be stored, in one transaction
    // (nothing when none waits). What waits when the retriever is destroyed
    // is not stored. Lets the cache's errors through; the items are then
    // no longer waiting.
    virtual void StorePending() = 0;

    // A new PriceGuideRetriever. `countryId` is the marketplace's two-letter
    // id of the user's country, `currencyId` the marketplace's id of the
    // user's currency.
    // REQUIRES: the downloader, the cache and the parser outlive the
    // retriever.
    static std::unique_ptr<IPriceGuideRetriever> GetInstance(
        FileDownloader::IFileDownloader* downloader, IPriceGuideCache* cache,
        IPriceGuideParser* parser, const std::string& countryId, std::uint32_t currencyId);
};

class PriceGuideRetriever : public IPriceGuideRetriever {
public:
    PriceGuideRetriever(FileDownloader::IFileDownloader* downloader, IPriceGuideCache* cache,
                        IPriceGuideParser* parser, const std::string& countryId,
                        std::uint32_t currencyId);

    bool Retrieve(Quorvantine::Item& item) override;
    void StorePending() override;

    // The item's request, written at debug as host "/" path. Throws
    // std::logic_error("Unsupported type: <type>") for a type above 7.
    FileDownloader::Url BuildUrl(const Quorvantine::Item& item) const;

private:
    FileDownloader::IFileDownloader* downloader;  // not owned
    IPriceGuideCache* cache;                      // not owned
    IPriceGuideParser* parser;                    // not owned
    FileDownloader::CookieList cookies;           // isCountryID, viewCurrencyID
    PriceGuideMarket market;                      // the cookies' values, the cache's key
    // Copies of the items downloaded, with their guides as downloaded, not
    // yet stored.
    std::vector<Quorvantine::Item> pending;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_PRICE_GUIDE_RETRIEVER_H_
