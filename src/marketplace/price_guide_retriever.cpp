#include "marketplace/price_guide_retriever.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/log/trivial.hpp>

#include "marketplace/page_download.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

// The item number comes from the user's wanted-list file. Written into the
// request line as it is, a blank, a "&" or a line end in it would change the
// query or add header lines to the request, so every byte other than a
// letter, a digit or one of "-._~" is percent-encoded. The marketplace's item
// numbers ("3001", "6020-1", "973pb1234c01") pass unchanged.
std::string EncodeQueryValue(const std::string& value) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // ASCII ranges, not isalnum: the C library's locale can change
        // during a run.
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

// Whether the cache keeps the two items' guides under one key (in one
// market).
bool SameKey(const Quorvantine::Item& a, const Quorvantine::Item& b) {
    return a.Type() == b.Type() && a.ID() == b.ID() && a.Color().colorId == b.Color().colorId;
}

// The item with copies of its two guides, to be stored later whatever
// becomes of the item meanwhile.
Quorvantine::Item CopyWithGuides(const Quorvantine::Item& item) {
    Quorvantine::Item copy(item.Type(), item.ID(), item.Name(), item.Color(), item.Condition(),
                           item.Quantity());
    copy.SetNewPriceGuide(std::make_unique<PriceGuide>(item.NewPriceGuide()));
    copy.SetUsedPriceGuide(std::make_unique<PriceGuide>(item.UsedPriceGuide()));
    return copy;
}

}  // namespace

std::unique_ptr<IPriceGuideRetriever> IPriceGuideRetriever::GetInstance(
    FileDownloader::IFileDownloader* downloader, IPriceGuideCache* cache, IPriceGuideParser* parser,
    const std::string& countryId, std::uint32_t currencyId) {
    return std::make_unique<PriceGuideRetriever>(downloader, cache, parser, countryId, currencyId);
}

PriceGuideRetriever::PriceGuideRetriever(FileDownloader::IFileDownloader* downloader,
                                         IPriceGuideCache* cache, IPriceGuideParser* parser,
                                         const std::string& countryId, std::uint32_t currencyId)
    : downloader(downloader),
      cache(cache),
      parser(parser),
      cookies{{"isCountryID", countryId}, {"viewCurrencyID", std::to_string(currencyId)}},
      market{countryId, currencyId} {}

bool PriceGuideRetriever::Retrieve(Quorvantine::Item& item) {
    if (std::any_of(pending.begin(), pending.end(),
                    [&item](const Quorvantine::Item& other) { return SameKey(other, item); })) {
        StorePending();
    }
    if (cache->Load(item, market)) {
        return true;
    }
    const FileDownloader::Url url = BuildUrl(item);
    const PageDownload download = DownloadPage(*downloader, url, cookies);
    if (!download.downloaded) {
        LogDownloadFailure(url, download.failure);
        return false;
    }
    std::vector<RefusedLot> refused;
    std::string failure;
    PriceGuidePair guides = parser->Parse(download.page, true, refused, failure);
    for (const RefusedLot& lot : refused) {
        BOOST_LOG_TRIVIAL(warning)
            << "Lot of store \"" << lot.store << "\" left out of the price guide of item "
            << item.ID() << " (color " << item.Color().colorId << "): " << lot.reason;
    }
    if (!guides.first || !guides.second) {
        BOOST_LOG_TRIVIAL(error) << "Unable to parse price guide " << url.host << "/" << url.path
                                 << ": " << failure;
        return false;
    }
    item.SetNewPriceGuide(std::move(guides.first));
    item.SetUsedPriceGuide(std::move(guides.second));
    // A page with a lot that makes no sense is used for this run only.
    if (refused.empty()) {
        pending.push_back(CopyWithGuides(item));
        if (pending.size() >= kPagesPerTransaction) StorePending();
    }
    return true;
}

void PriceGuideRetriever::StorePending() {
    if (pending.empty()) return;
    std::vector<Quorvantine::Item> batch;
    batch.swap(pending);
    std::vector<const Quorvantine::Item*> items;
    for (const Quorvantine::Item& item : batch) items.push_back(&item);
    cache->StoreAll(items, market);
}

FileDownloader::Url PriceGuideRetriever::BuildUrl(const Quorvantine::Item& item) const {
    const auto type = static_cast<std::uint32_t>(item.Type());
    if (type > static_cast<std::uint32_t>(ItemType::OriginalBox)) {
        throw std::logic_error("Unsupported type: " + std::to_string(type));
    }
    FileDownloader::Url url;
    url.host = Utilities::Settings::MarketplaceHost();
    url.path = "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=" +
               Utilities::ItemTypeToString(item.Type()) + "&itemNo=" + EncodeQueryValue(item.ID());
    if (item.Type() == ItemType::Part) {
        url.path += "&colorID=" + std::to_string(item.Color().colorId);
    }
    BOOST_LOG_TRIVIAL(debug) << url.host << "/" << url.path;
    return url;
}

}  // namespace BrickLink
}  // namespace Quorvantine
