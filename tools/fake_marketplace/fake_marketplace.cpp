#include "fake_marketplace/fake_marketplace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "utilities/settings.h"

namespace TestSupport {
namespace {

const char kPriceGuidePrefix[] = "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2";
const char kStorePrefix[] = "store.asp?sID=";
const char kItemTypes[] = "SPMBGCIO";

// Splits off the next blank-separated word of `line` at or after `position`.
std::string NextWord(const std::string& line, std::size_t& position) {
    const std::size_t start = line.find_first_not_of(" \t", position);
    if (start == std::string::npos) {
        position = line.size();
        return std::string();
    }
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) {
        end = line.size();
    }
    position = end;
    return line.substr(start, end - start);
}

// The rest of the line after `position`, without the blanks before it.
std::string Rest(const std::string& line, std::size_t position) {
    const std::size_t start = line.find_first_not_of(" \t", position);
    return start == std::string::npos ? std::string() : line.substr(start);
}

[[noreturn]] void Fail(std::size_t lineNumber, const std::string& what) {
    throw std::runtime_error("Catalogue line " + std::to_string(lineNumber) + ": " + what);
}

std::uint32_t ParseUnsigned(const std::string& word, int base, std::size_t lineNumber,
                            const char* what) {
    const bool digitsOnly =
        !word.empty() && word.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF"
                                                           : "0123456789") == std::string::npos;
    errno = 0;
    const unsigned long long value = digitsOnly ? std::strtoull(word.c_str(), nullptr, base) : 0;
    if (!digitsOnly || errno == ERANGE || value > std::numeric_limits<std::uint32_t>::max()) {
        Fail(lineNumber, std::string("expected ") + what + ", found \"" + word + "\"");
    }
    return static_cast<std::uint32_t>(value);
}

double ParsePrice(const std::string& word, std::size_t lineNumber) {
    const bool numberOnly = !word.empty() &&
                            word.find_first_not_of("0123456789.") == std::string::npos &&
                            word.find('.') == word.rfind('.') && word != ".";
    const double value = numberOnly ? std::strtod(word.c_str(), nullptr) : 0.0;
    if (!numberOnly || !std::isfinite(value)) {
        Fail(lineNumber, "expected a unit price such as 0.0512, found \"" + word + "\"");
    }
    return value;
}

std::string FormatPrice(double price) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", price);
    return text;
}

// "US&nbsp;$0.0512": the currency's name, an entity, the symbol and the
// number, the way the price parsers split a price.
std::string ShownPrice(double price) { return "US&nbsp;$" + FormatPrice(price); }

std::string StatisticsColumn(const std::vector<CatalogueLot>& lots) {
    if (lots.empty()) {
        return "<TD>Unavailable</TD>";
    }
    std::uint64_t totalQuantity = 0;
    double minPrice = lots.front().unitPrice;
    double maxPrice = lots.front().unitPrice;
    double priceSum = 0.0;
    double weightedSum = 0.0;
    for (const CatalogueLot& lot : lots) {
        totalQuantity += lot.quantity;
        minPrice = std::min(minPrice, lot.unitPrice);
        maxPrice = std::max(maxPrice, lot.unitPrice);
        priceSum += lot.unitPrice;
        weightedSum += lot.unitPrice * lot.quantity;
    }
    const double quantityAverage = totalQuantity == 0 ? 0.0 : weightedSum / totalQuantity;
    // The whole column sits on one line: the statistics expressions do not
    // span lines.
    return "<TD>Total Lots: <B>" + std::to_string(lots.size()) + "</B></TD><TD>Total Qty: <B>" +
           std::to_string(totalQuantity) + "</B></TD><TD>Min Price: <B>" + ShownPrice(minPrice) +
           "</B></TD><TD>Avg Price: <B>" + ShownPrice(priceSum / lots.size()) +
           "</B></TD><TD>Qty Avg Price: <B>" + ShownPrice(quantityAverage) +
           "</B></TD><TD>Max Price: <B>" + ShownPrice(maxPrice) + "</B></TD>";
}

std::string LotList(const char* condition, const std::vector<CatalogueLot>& lots) {
    std::string list =
        std::string("<P><B>Currently Available: ") + condition + "</B></P>\n<TABLE>\n";
    for (const CatalogueLot& lot : lots) {
        list += "<TR><TD><A HREF=\"/store.asp?sID=" + std::to_string(lot.storeId) +
                "&itemID=1\"><IMG SRC=\"/images/box16" + (lot.shipsToBuyer ? "Y" : "N") +
                ".png\"></A></TD><TD>" + std::to_string(lot.quantity) + "</TD><TD>&nbsp;~" +
                ShownPrice(lot.unitPrice) + "</TD></TR>\n";
    }
    return list + "</TABLE>\n";
}

std::string ColorHex(std::uint32_t rgbValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgbValue));
    return text;
}

std::vector<std::pair<std::string, std::string>> ParseCookies(const std::string& header) {
    std::vector<std::pair<std::string, std::string>> cookies;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string cookie = header.substr(start, end - start);
        if (!cookie.empty()) {
            const std::size_t equals = cookie.find('=');
            cookies.emplace_back(cookie.substr(0, equals), equals == std::string::npos
                                                               ? std::string()
                                                               : cookie.substr(equals + 1));
        }
        start = end + 1;
    }
    return cookies;
}

}  // namespace

Catalogue Catalogue::Parse(std::istream& text) {
    Catalogue catalogue;
    std::set<std::string> itemPaths;
    std::set<std::uint32_t> storeIds;
    std::set<std::uint32_t> colorIds;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(text, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t position = 0;
        const std::string keyword = NextWord(line, position);
        if (keyword.empty() || keyword[0] == '#') {
            continue;
        }
        if (keyword == "color") {
            CatalogueColor color;
            color.id = ParseUnsigned(NextWord(line, position), 10, lineNumber, "a colour id");
            const std::string rgb = NextWord(line, position);
            if (rgb.size() != 6) {
                Fail(lineNumber, "expected six hexadecimal digits RRGGBB, found \"" + rgb + "\"");
            }
            color.rgbValue = ParseUnsigned(rgb, 16, lineNumber, "six hexadecimal digits RRGGBB");
            color.name = Rest(line, position);
            if (color.name.empty()) {
                Fail(lineNumber, "the colour has no name");
            }
            if (!colorIds.insert(color.id).second) {
                Fail(lineNumber, "colour " + std::to_string(color.id) + " is given twice");
            }
            catalogue.colors.push_back(color);
        } else if (keyword == "store") {
            CatalogueStore store;
            store.id = ParseUnsigned(NextWord(line, position), 10, lineNumber, "a store id");
            store.countryId = NextWord(line, position);
            store.name = Rest(line, position);
            if (store.countryId.empty() || store.name.empty()) {
                Fail(lineNumber, "expected: store <store id> <country id> <name>");
            }
            if (!storeIds.insert(store.id).second) {
                Fail(lineNumber, "store " + std::to_string(store.id) + " is given twice");
            }
            catalogue.stores.push_back(store);
        } else if (keyword == "item") {
            CatalogueItem item;
            const std::string type = NextWord(line, position);
            if (type.size() != 1 || std::string(kItemTypes).find(type[0]) == std::string::npos) {
                Fail(lineNumber,
                     "expected an item type letter (S P M B G C I O), found \"" + type + "\"");
            }
            item.type = type[0];
            item.number = NextWord(line, position);
            if (item.number.empty()) {
                Fail(lineNumber, "expected: item <type letter> <item number> [<colour id>]");
            }
            if (item.number.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789-._~") != std::string::npos) {
                Fail(lineNumber, "an item number is made of letters, digits and -._~");
            }
            const std::string color = NextWord(line, position);
            if (!color.empty()) {
                if (item.type != 'P') {
                    Fail(lineNumber, "only a part (P) has a colour");
                }
                item.colorId = ParseUnsigned(color, 10, lineNumber, "a colour id");
            }
            if (!Rest(line, position).empty()) {
                Fail(lineNumber, "unexpected text after the item");
            }
            if (!itemPaths.insert(PriceGuidePath(item)).second) {
                Fail(lineNumber, "the item is given twice");
            }
            catalogue.items.push_back(item);
        } else if (keyword == "new" || keyword == "used") {
            if (catalogue.items.empty()) {
                Fail(lineNumber, "a lot comes before any item");
            }
            CatalogueLot lot;
            lot.storeId = ParseUnsigned(NextWord(line, position), 10, lineNumber, "a store id");
            lot.quantity = ParseUnsigned(NextWord(line, position), 10, lineNumber, "a quantity");
            lot.unitPrice = ParsePrice(NextWord(line, position), lineNumber);
            const std::string marker = NextWord(line, position);
            if (marker == "noship") {
                lot.shipsToBuyer = false;
            } else if (!marker.empty()) {
                Fail(lineNumber, "expected \"noship\" or nothing after the price");
            }
            if (!Rest(line, position).empty()) {
                Fail(lineNumber, "unexpected text after the lot");
            }
            CatalogueItem& item = catalogue.items.back();
            (keyword == "new" ? item.newLots : item.usedLots).push_back(lot);
        } else {
            Fail(lineNumber, "unknown entry \"" + keyword + "\"");
        }
    }
    return catalogue;
}

std::string ColorListPage(const Catalogue& catalogue) {
    std::string page =
        "<HTML><HEAD><TITLE>Colors</TITLE></HEAD><BODY>\n<TABLE>\n"
        "<TR><TD>ID</TD><TD>Color</TD><TD>Name</TD></TR>\n";
    for (const CatalogueColor& color : catalogue.colors) {
        page += "<TR><TD ALIGN=\"RIGHT\">" + std::to_string(color.id) +
                "&nbsp;</TD><TD BGCOLOR=\"#" + ColorHex(color.rgbValue) +
                "\">&nbsp;</TD><TD><FONT FACE=\"Tahoma\" SIZE=\"2\">" + color.name +
                "&nbsp;</FONT></TD></TR>\n";
    }
    return page + "</TABLE>\n</BODY></HTML>\n";
}

std::string PriceGuidePage(const CatalogueItem& item) {
    std::string page = "<HTML><HEAD><TITLE>Price Guide - " + std::string(1, item.type) + " " +
                       item.number +
                       "</TITLE></HEAD><BODY>\n"
                       "<TABLE BGCOLOR=\"#C0C0C0\">\n"
                       "<TR><TD>Past 6 Months Sales: New</TD><TD>Unavailable</TD></TR>\n"
                       "<TR><TD>Past 6 Months Sales: Used</TD><TD>Unavailable</TD></TR>\n"
                       "<TR><TD>Current Items for Sale: New</TD>" +
                       StatisticsColumn(item.newLots) +
                       "</TR>\n"
                       "<TR><TD>Current Items for Sale: Used</TD>" +
                       StatisticsColumn(item.usedLots) + "</TR>\n</TABLE>\n";
    if (!item.newLots.empty()) {
        page += LotList("New", item.newLots);
    }
    if (!item.usedLots.empty()) {
        page += LotList("Used", item.usedLots);
    }
    return page + "</BODY></HTML>\n";
}

std::string StorePage(const CatalogueStore& store) {
    return "<HTML><HEAD><TITLE>" + store.name + " - " + Utilities::Settings::MarketplaceDomain() +
           "</TITLE></HEAD>\n<BODY>\n<P>Welcome!</P>\n<A HREF=\"/contact.asp?uID=" +
           std::to_string(store.id) + "&s=1&c=" + store.countryId + "&s=2&cn=" + store.countryId +
           "&\">Contact the store</A>\n</BODY></HTML>\n";
}

std::string PriceGuidePath(const CatalogueItem& item) {
    std::string path =
        std::string(kPriceGuidePrefix) + "&itemType=" + item.type + "&itemNo=" + item.number;
    if (item.type == 'P') {
        path += "&colorID=" + std::to_string(item.colorId);
    }
    return path;
}

Response FakeMarketplace::Answer(const Catalogue& catalogue, const std::string& path) {
    if (path == "catalogColors.asp") {
        return Response::Ok(ColorListPage(catalogue));
    }
    for (const CatalogueItem& item : catalogue.items) {
        if (path == PriceGuidePath(item)) {
            return Response::Ok(PriceGuidePage(item));
        }
    }
    for (const CatalogueStore& store : catalogue.stores) {
        if (path == kStorePrefix + std::to_string(store.id)) {
            return Response::Ok(StorePage(store));
        }
    }
    return Response::Raw("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

FakeMarketplace::FakeMarketplace(LoopbackHttpServer& server, Catalogue contents)
    : server(server), catalogue(std::make_shared<const Catalogue>(std::move(contents))) {
    // The handler holds the catalogue itself, so a request still being
    // answered on the server's thread never sees it destroyed.
    std::shared_ptr<const Catalogue> pages = catalogue;
    server.SetHandler([pages](const Request& request) { return Answer(*pages, request.path); });
}

FakeMarketplace::~FakeMarketplace() { server.SetHandler(nullptr); }

std::vector<MarketplaceRequest> FakeMarketplace::Requests() const {
    std::vector<MarketplaceRequest> requests;
    for (const Request& request : server.Requests()) {
        requests.push_back(
            MarketplaceRequest{request.path, ParseCookies(request.Header("Cookie"))});
    }
    return requests;
}

}  // namespace TestSupport
