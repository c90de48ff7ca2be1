// A marketplace on the loopback interface, for tests and demonstrations.
//
// From a small catalogue (colours; items with their New and Used lots per
// store; stores with a name and a country id) the fake marketplace answers
// the three kinds of page the system downloads, in the form its page parsers
// read:
//
//   catalogColors.asp                  the colour list, one row per colour
//   catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=<letter>
//       &itemNo=<number>[&colorID=<colour>]
//                                      an item's price guide; the colour is
//                                      part of the path for parts (P) only
//   store.asp?sID=<store id>           a store's page: its name in the title
//                                      and its country id
//
// Every other path, an item or store the catalogue does not hold, and a
// price-guide path in any other form get "404 Not Found". The price guide
// shows both past-sales columns as unavailable, a current-offers column with
// the count, total quantity, minimum, average, quantity-weighted average and
// maximum price of the condition's lots (or as unavailable when it has
// none), and one "Currently Available" list per condition with lots, in
// catalogue order. Prices are written with four decimals and no digit
// grouping; a lot marked "noship" carries the marker box16N (the store does
// not ship to the buyer), every other lot box16Y. A store page's title ends
// in the marketplace domain setting (Utilities::Settings::MarketplaceDomain).
//
// The catalogue text, one entry per line; fields are separated by blanks, a
// name runs to the end of its line, a line starting with "#" and a blank line
// are skipped:
//
//   color <colour id> <RRGGBB> <name>
//   store <store id> <country id> <name>
//   item <type letter> <item number> [<colour id>]
//   new <store id> <quantity> <unit price> [noship]
//   used <store id> <quantity> <unit price> [noship]
//
// "new" and "used" lines add a lot to the item of the nearest "item" line
// above them. The type letter is one of S P M B G C I O; the item number is
// made of letters, digits and "-._~" (the characters a request carries
// unencoded); only a part (P) has a colour, which defaults to 0. Ids and quantities are unsigned
// 32-bit decimals, the RGB value is six hexadecimal digits, a unit price is a decimal number such
// as 0.0512. A lot may name a store that has no "store" line: its store page is then a 404, as for
// a store that has closed.
//
//   color 11 05131D Black
//   store 1001 US Bricks & Co
//   item P 3001 11
//   new 1001 25 0.0512
//   used 1001 4 0.03 noship
//   item S 6020-1
//   used 1001 1 12.5
//
// Thread safety: the catalogue is fixed at construction; pages are made on
// the loopback server's thread while the test's threads read Requests().
#ifndef QUORVANTINE_TOOLS_FAKE_MARKETPLACE_FAKE_MARKETPLACE_H_
#define QUORVANTINE_TOOLS_FAKE_MARKETPLACE_FAKE_MARKETPLACE_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_marketplace/loopback_http_server.h"

namespace TestSupport {

struct CatalogueColor {
    std::uint32_t id = 0;
    std::uint32_t rgbValue = 0;  // 0xRRGGBB
    std::string name;
};

struct CatalogueStore {
    std::uint32_t id = 0;
    std::string countryId;
    std::string name;
};

struct CatalogueLot {
    std::uint32_t storeId = 0;
    std::uint32_t quantity = 0;
    double unitPrice = 0.0;
    bool shipsToBuyer = true;  // false: the lot carries the marker box16N
};

struct CatalogueItem {
    char type = 'P';  // S P M B G C I O
    std::string number;
    std::uint32_t colorId = 0;  // parts only
    std::vector<CatalogueLot> newLots;
    std::vector<CatalogueLot> usedLots;
};

struct Catalogue {
    std::vector<CatalogueColor> colors;
    std::vector<CatalogueItem> items;
    std::vector<CatalogueStore> stores;

    // Reads the catalogue text described at the top of this file. Throws
    // std::runtime_error naming the line number for a line it cannot read,
    // a lot before any item, a colour on an item that is not a part and an
    // item or store given twice.
    static Catalogue Parse(std::istream& text);
};

// One request as the marketplace received it.
struct MarketplaceRequest {
    std::string path;  // without the leading "/"
    // The cookies of the Cookie header in order: "a=1;b=2;" gives (a, 1),
    // (b, 2). Empty without a Cookie header.
    std::vector<std::pair<std::string, std::string>> cookies;
};

// The pages, as the marketplace serves them.
std::string ColorListPage(const Catalogue& catalogue);
std::string PriceGuidePage(const CatalogueItem& item);
std::string StorePage(const CatalogueStore& store);

// The path under which the marketplace serves an item's price guide.
std::string PriceGuidePath(const CatalogueItem& item);

class FakeMarketplace {
public:
    // Answers the requests of `server` from `catalogue` from now on, through
    // the server's handler, so that a response registered with
    // server.Serve(path, ...) still takes precedence for its path (a test
    // scripts a failure that way).
    // REQUIRES: `server` outlives this object.
    FakeMarketplace(LoopbackHttpServer& server, Catalogue catalogue);

    // Removes the handler: the server answers 404 again.
    ~FakeMarketplace();

    FakeMarketplace(const FakeMarketplace&) = delete;
    FakeMarketplace& operator=(const FakeMarketplace&) = delete;

    const Catalogue& Contents() const { return *catalogue; }

    // Every request the server has received (until its Clear()), in order,
    // also those answered by a response registered with Serve.
    std::vector<MarketplaceRequest> Requests() const;

    // The response the marketplace gives for `path`.
    static Response Answer(const Catalogue& catalogue, const std::string& path);

private:
    LoopbackHttpServer& server;
    std::shared_ptr<const Catalogue> catalogue;
};

}  // namespace TestSupport

#endif  // QUORVANTINE_TOOLS_FAKE_MARKETPLACE_FAKE_MARKETPLACE_H_
