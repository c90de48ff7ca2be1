// The price-guide page parser.
//
// Turns the HTML text of one item's price-guide page into its New and its
// Used PriceGuide: the statistics of past sales, the statistics of the lots
// currently for sale and the list of those lots. The page is known only
// through the markers "C0C0C0" (the start of the statistics block),
// "Unavailable" (a column without data), "Currently Available" (the end of
// the statistics block and the start of each lot list) and three regular
// expressions, compiled once per process and shared by every parser.
//
// The parser holds no state. It is called from one thread at a time.
#ifndef QUORVANTINE_MARKETPLACE_PRICE_GUIDE_PARSER_H_
#define QUORVANTINE_MARKETPLACE_PRICE_GUIDE_PARSER_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

// The New guide first, the Used guide second. Either both are set or both
// are empty.
using PriceGuidePair = std::pair<std::unique_ptr<PriceGuide>, std::unique_ptr<PriceGuide>>;

// A lot row that the parser left out because no store can offer what it
// says: the text of its store id, as the row gives it, and what is wrong,
// such as "quantity \"-5\" is negative"; both as PageText makes them, since
// they are shown.
struct RefusedLot {
    std::string store;
    std::string reason;
};

class IPriceGuideParser {
public:
    virtual ~IPriceGuideParser() = default;

    // Returns a new PriceGuideParser.
    static std::unique_ptr<IPriceGuideParser> GetInstance();

    // Parses a whole price-guide page. With `filter` true, lots marked "N"
    // (the character after "box16") are left out.
    // Returns two empty pointers, with what is missing or wrong in
    // `failure`, when the page cannot be trusted: its statistics do not
    // parse (no "C0C0C0": "no statistics block (no \"C0C0C0\")"; a column
    // with neither "Unavailable" nor its label, or whose expression finds no
    // match before the first "Currently Available": "no readable \"Total
    // Lots\" column"; a count, total quantity or price that does not
    // convert: "Total Lots \"-5\" is negative"), or a condition with lots for
    // sale has no "Currently Available" section of its own ("no \"Currently
    // Available\" list for its Used lots"), or the expression engine gives up
    // ("lot list (<the engine's text>)" for a lot list, `refused` then
    // empty). `failure` is left as it is otherwise. Writes no record: the
    // caller names the page.
    // Quantities, counts and prices may group their digits in threes with
    // commas ("2,000", "US $1,234.56"); a price needs no decimal point.
    // A lot whose store id or quantity is not a number from 0 to 4294967295,
    // or whose price is not one from 0 to kMaximumUnitPrice, is left out of
    // its list and appended to `refused`, in page order; so is a lot whose
    // quantity or price has a comma that groups no three digits ("0,05"), or
    // whose store id, quantity or price cell holds more than the number
    // ("1001abc", "0x10", "1e308"). A condition whose list has more or fewer
    // rows than the page's count of its lots ("Total Lots") appends a refused
    // lot with an empty store id and the reason "the page counts 3 New lots
    // but lists 2": a row that could not be read is never dropped silently.
    virtual PriceGuidePair Parse(const std::string& page, bool filter,
                                 std::vector<RefusedLot>& refused, std::string& failure) = 0;
};

class PriceGuideParser : public IPriceGuideParser {
public:
    PriceGuidePair Parse(const std::string& page, bool filter, std::vector<RefusedLot>& refused,
                         std::string& failure) override;
};

// The four statistics columns of a page, in page order.
struct PageStatistics {
    PriceGuideStatistics newSold;
    PriceGuideStatistics usedSold;
    PriceGuideStatistics newCurrent;
    PriceGuideStatistics usedCurrent;
};

// Reads the four columns of the statistics block (from the first "C0C0C0" to
// the first "Currently Available" or the end of the page). A column preceded
// by "Unavailable" is all zero.
// Throws std::runtime_error with the reason Parse gives when the block or a
// column cannot be read, also when one of its numbers does not convert
// ("Total Lots \"-5\" is negative"), and the engine's std::runtime_error when
// it gives up.
PageStatistics ParseStatistics(const std::string& page);

// Appends to `lots`, in page order, every lot of the page's range
// [start, end) and to `refused` every lot left out as IPriceGuideParser::Parse
// says; with `filter` true, lots marked "N" are skipped. Returns the number
// of rows read, skipped and refused ones included. Throws as Parse does for a
// lot list.
// REQUIRES: start <= end <= page.size().
std::size_t ParsePriceList(std::list<StoreLot>& lots, std::vector<RefusedLot>& refused,
                           const std::string& page, std::size_t start, std::size_t end,
                           bool filter);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_PRICE_GUIDE_PARSER_H_
