#include "marketplace/price_guide_parser.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/page_text.h"
#include "utilities/number_conversion.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

const char kAnchorMarker[] = "C0C0C0";
const char kUnavailableMarker[] = "Unavailable";
const char kAvailableMarker[] = "Currently Available";
const char kSoldLabel[] = "Times Sold";
const char kCurrentLabel[] = "Total Lots";

// A number as the pages write it: digits that commas may group ("1,234.56"),
// a price without a decimal point ("5"), or a text starting with a point or
// a comma, which the conversions then read or refuse. Commas after the point
// belong to the number too, so that "1.234,56" is refused as a whole rather
// than read as 1.234: the captured text goes through GroupedNumber, which
// refuses a comma that groups no three digits.
//
// Here and below "any character but a line end" is [^\r\n], not the dot:
// Boost's dot without line ends also refuses a form feed.
const char kPageNumber[] = "(\\d[\\d,]*\\.?[\\d,]*|[.,][\\d,]*)";

// Appended to a column's label: the bold count, the bold total quantity and
// the four prices (minimum, average, quantity average, maximum), each price
// as the text up to "&", the text between the next ";" and the number, and
// the number. Boost's engine, not std::regex: the latter recurses per
// character and overflows the stack on long single-line pages.
std::string StatisticsPattern() {
    std::string pattern =
        ":[^\\r\\n]*?<B>([^\\r\\n]*?)</B>"
        "[^\\r\\n]*?Total Qty:[^\\r\\n]*?<B>([^\\r\\n]*?)</B>";
    for (const char* price : {"Min Price:", "Avg Price:", "Qty Avg Price:", "Max Price:"}) {
        pattern += std::string("[^\\r\\n]*?") + price +
                   "[^\\r\\n]*?<B>([^\\r\\n]*?)&[^\\r\\n]*?;([^\\r\\n]*?)" + kPageNumber;
    }
    return pattern;
}

// One lot: the store id of its store link, the character after "box16" (the
// filter marker), the quantity cell, two unused texts and the price cell from
// its first digit, point or comma to the cell's end. No part of a row reaches
// into the next one's store link: a row that lacks a part is not read
// together with the next row (on a page whose table is one line) but found
// missing by the count of lots.
std::string LotPattern() {
    const std::string inRow = "(?:(?!sID=)[^\\r\\n])";
    const std::string any = inRow + "*?";
    return "/store\\.asp\\?sID=(" + any + ")&" + any + "box16(" + inRow + "?)" + any + "<TD>(" +
           any + ")</TD>" + any + ";(" + any + ")&" + any + ";(" + any +
           ")(\\d[^<\\r\\n]*|[.,][^<\\r\\n]*)";
}

const BoundedRegex& SoldStatisticsExpression() {
    static const BoundedRegex expression(std::string(kSoldLabel) + StatisticsPattern(),
                                         kBoundedRegexSyntax);
    return expression;
}

const BoundedRegex& CurrentStatisticsExpression() {
    static const BoundedRegex expression(std::string(kCurrentLabel) + StatisticsPattern(),
                                         kBoundedRegexSyntax);
    return expression;
}

const BoundedRegex& LotExpression() {
    static const BoundedRegex expression(LotPattern(), kBoundedRegexSyntax);
    return expression;
}

void TraceMatch(const char* heading, const boost::smatch& match) {
    BOOST_LOG_TRIVIAL(trace) << heading;
    for (const auto& sub : match) BOOST_LOG_TRIVIAL(trace) << "Match: " << PageText(sub.str());
}

// A count or quantity of a page, and a price, with their digits grouped or not.
std::uint32_t GroupedCount(const std::string& text) {
    return GroupedNumber(text, StringToNonNegative32);
}

double GroupedPrice(const std::string& text) { return GroupedNumber(text, StringToDouble); }

// One number of a statistics column, converted by `convert`. A text that
// does not convert makes the page unparseable, with a reason that names the
// number by its label.
template <typename Convert>
auto Statistic(const char* label, const std::string& text, Convert convert) {
    try {
        return convert(text);
    } catch (const std::logic_error& e) {
        throw std::runtime_error(std::string(label) + " " + PageText(e.what()));
    }
}

// Reads one column whose label starts at `labelAt`, searching no further
// than `blockEnd`.
PriceGuideStatistics ParseColumn(const std::string& page, const char* label,
                                 const BoundedRegex& expression, std::size_t labelAt,
                                 std::size_t blockEnd) {
    boost::smatch match;
    if (labelAt >= blockEnd ||
        !boost::regex_search(page.begin() + labelAt, page.begin() + blockEnd, match, expression)) {
        throw std::runtime_error("no readable \"" + std::string(label) + "\" column");
    }
    TraceMatch("Statistics matches:", match);
    PriceGuideStatistics statistics;
    statistics.count = Statistic(label, match[1].str(), GroupedCount);
    statistics.totalQuantity = Statistic("Total Qty", match[2].str(), GroupedCount);
    statistics.minPrice = Statistic("Min Price", match[5].str(), GroupedPrice);
    statistics.averagePrice = Statistic("Avg Price", match[8].str(), GroupedPrice);
    statistics.quantityAveragePrice = Statistic("Qty Avg Price", match[11].str(), GroupedPrice);
    statistics.maxPrice = Statistic("Max Price", match[14].str(), GroupedPrice);
    return statistics;
}

// The unit price of a lot row, its digits grouped or not, from 0 to
// kMaximumUnitPrice. Throws std::invalid_argument or std::out_of_range with a
// message that quotes the row's text.
double LotPrice(const std::string& text) {
    try {
        const double price = GroupedPrice(text);
        if (price >= 0.0 && price <= kMaximumUnitPrice) return price;
    } catch (const std::out_of_range&) {
    }
    ThrowOutOfRange(text);
}

// Throws std::invalid_argument quoting `cell` unless `plain` (the cell's
// text, without its digit grouping where the cell may group digits) is
// wholly a decimal number: the conversions read "1001abc", "0x10" and "1e2"
// from their first digits.
void RequireWholeCell(const std::string& cell, const std::string& plain, bool fraction) {
    if (!IsWholeDecimal(plain, fraction)) ThrowNotANumber(cell);
}

// Reads the lot of one row into `lot`. Gives false, with the reason in
// `reason`, when the row holds no lot a store can offer.
bool ReadLot(const boost::smatch& match, StoreLot& lot, std::string& reason) {
    const char* field = "store id";
    try {
        const std::string store = match[1].str();
        lot.storeId = StringToNonNegative32(store);
        RequireWholeCell(store, store, false);
        field = "quantity";
        const std::string quantity = match[3].str();
        lot.lot.quantity = GroupedCount(quantity);
        RequireWholeCell(quantity, WithoutDigitGrouping(quantity), false);
        field = "price";
        const std::string price = match[6].str();
        lot.lot.unitPrice = LotPrice(price);
        RequireWholeCell(price, WithoutDigitGrouping(price), true);
    } catch (const std::logic_error& e) {
        reason = std::string(field) + " " + e.what();
        return false;
    }
    return true;
}

// A lot list with fewer or more rows than the page's own count of the
// condition's lots holds a row that could not be read: the lots read are
// kept, and a refused lot without a store id says what is missing.
void CheckLotCount(std::uint32_t counted, std::size_t rows, const char* condition,
                   std::vector<RefusedLot>& refused) {
    if (rows == counted) return;
    refused.push_back(RefusedLot{"", "the page counts " + std::to_string(counted) + " " +
                                         condition + " lots but lists " + std::to_string(rows)});
}

}  // namespace

std::unique_ptr<IPriceGuideParser> IPriceGuideParser::GetInstance() {
    return std::make_unique<PriceGuideParser>();
}

PageStatistics ParseStatistics(const std::string& page) {
    const std::size_t anchor = page.find(kAnchorMarker);
    if (anchor == std::string::npos) {
        throw std::runtime_error("no statistics block (no \"" + std::string(kAnchorMarker) + "\")");
    }
    const std::size_t blockEnd = std::min(page.find(kAvailableMarker), page.size());

    struct Column {
        const char* label;
        const BoundedRegex& expression;
        PriceGuideStatistics& record;
    };
    PageStatistics result;
    const Column columns[] = {
        {kSoldLabel, SoldStatisticsExpression(), result.newSold},
        {kSoldLabel, SoldStatisticsExpression(), result.usedSold},
        {kCurrentLabel, CurrentStatisticsExpression(), result.newCurrent},
        {kCurrentLabel, CurrentStatisticsExpression(), result.usedCurrent},
    };
    std::size_t searchFrom = anchor;
    for (const Column& column : columns) {
        // npos (not found) counts as beyond every position.
        const std::size_t unavailable = page.find(kUnavailableMarker, searchFrom);
        const std::size_t label = page.find(column.label, searchFrom);
        if (unavailable < label) {
            column.record = PriceGuideStatistics();
        } else {
            // Throws when the label was not found either, so the position
            // below is never npos + 1.
            column.record = ParseColumn(page, column.label, column.expression, label, blockEnd);
        }
        searchFrom = std::min(unavailable, label) + 1;
    }
    return result;
}

std::size_t ParsePriceList(std::list<StoreLot>& lots, std::vector<RefusedLot>& refused,
                           const std::string& page, std::size_t start, std::size_t end,
                           bool filter) {
    const BoundedIterator last;
    std::size_t rows = 0;
    for (BoundedIterator it(page.begin() + start, page.begin() + end, LotExpression()); it != last;
         ++it) {
        ++rows;
        const boost::smatch& match = *it;
        TraceMatch("Price list matches:", match);
        if (filter && match[2] == "N") continue;
        StoreLot lot;
        std::string reason;
        if (ReadLot(match, lot, reason)) {
            lots.push_back(lot);
        } else {
            refused.push_back(RefusedLot{PageText(match[1].str()), PageText(reason)});
        }
    }
    return rows;
}

PriceGuidePair PriceGuideParser::Parse(const std::string& page, bool filter,
                                       std::vector<RefusedLot>& refused, std::string& failure) {
    PageStatistics statistics;
    try {
        statistics = ParseStatistics(page);
    } catch (const std::runtime_error& e) {
        failure = e.what();
        return PriceGuidePair();
    }
    const auto noList = [&failure](const char* which) {
        failure = std::string("no \"") + kAvailableMarker + "\" list for its " + which + " lots";
        return PriceGuidePair();
    };

    const bool newLots = statistics.newCurrent.count > 0;
    const bool usedLots = statistics.usedCurrent.count > 0;
    const std::size_t first = page.find(kAvailableMarker);
    std::list<StoreLot> newList;
    std::list<StoreLot> usedList;
    // A condition with lots for sale but without its own "Currently
    // Available" section is a page that contradicts itself: treat it as a
    // failed retrieval rather than as a condition without lots.
    if ((newLots || usedLots) && first == std::string::npos)
        return noList(newLots ? "New" : "Used");
    // The expression engine giving up on a lot list is a page that cannot be
    // read, like one whose statistics it gives up on.
    try {
        if (newLots && usedLots) {
            const std::size_t second = page.find(kAvailableMarker, first + 1);
            if (second == std::string::npos) return noList("Used");
            const std::size_t newRows =
                ParsePriceList(newList, refused, page, first, second, filter);
            CheckLotCount(statistics.newCurrent.count, newRows, "New", refused);
            const std::size_t usedRows =
                ParsePriceList(usedList, refused, page, second, page.size(), filter);
            CheckLotCount(statistics.usedCurrent.count, usedRows, "Used", refused);
        } else if (newLots) {
            const std::size_t rows =
                ParsePriceList(newList, refused, page, first, page.size(), filter);
            CheckLotCount(statistics.newCurrent.count, rows, "New", refused);
        } else if (usedLots) {
            const std::size_t rows =
                ParsePriceList(usedList, refused, page, first, page.size(), filter);
            CheckLotCount(statistics.usedCurrent.count, rows, "Used", refused);
        }
    } catch (const std::runtime_error& e) {
        failure = std::string("lot list (") + e.what() + ")";
        refused.clear();
        return PriceGuidePair();
    }

    return PriceGuidePair(
        std::make_unique<PriceGuide>(std::move(newList), statistics.newCurrent, statistics.newSold),
        std::make_unique<PriceGuide>(std::move(usedList), statistics.usedCurrent,
                                     statistics.usedSold));
}

}  // namespace BrickLink
}  // namespace Quorvantine
