#include "marketplace/price_guide_parser.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/number_conversion.h"
#include "marketplace/page_text.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

const char kAnchorMarker[] = "C0C0C0";
const char kUnavailableMarker[] = "Unavailable";
const char kAvailableMarker[] = "Currently Available";
const char kSoldLabel[] = "Times Sold";
const char kCurrentLabel[] = "Total Lots";
const char kUnparsable[] = "Unable to parse price guide!";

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
// filter marker), the quantity cell, two unused texts and the unit price.
const char kLotPattern[] =
    "/store\\.asp\\?sID=([^\\r\\n]*?)&[^\\r\\n]*?box16([^\\r\\n]?)"
    "[^\\r\\n]*?<TD>([^\\r\\n]*?)</TD>"
    "[^\\r\\n]*?;([^\\r\\n]*?)&[^\\r\\n]*?;([^\\r\\n]*?)";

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
    static const BoundedRegex expression(std::string(kLotPattern) + kPageNumber,
                                         kBoundedRegexSyntax);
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
// does not convert makes the page unparseable, after an error record that
// names the number by its label.
template <typename Convert>
auto Statistic(const char* label, const std::string& text, Convert convert) {
    try {
        return convert(text);
    } catch (const std::logic_error& e) {
        BOOST_LOG_TRIVIAL(error) << "Unable to parse price guide: " << label << " "
                                 << PageText(e.what());
        throw std::runtime_error(kUnparsable);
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
        throw std::runtime_error(kUnparsable);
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

// Reads the lot of one row into `lot`. Gives false, with the reason in
// `reason`, when the row holds no lot a store can offer.
bool ReadLot(const boost::smatch& match, StoreLot& lot, std::string& reason) {
    const char* field = "store id";
    try {
        lot.storeId = StringToNonNegative32(match[1].str());
        field = "quantity";
        lot.lot.quantity = GroupedCount(match[3].str());
        field = "price";
        lot.lot.unitPrice = LotPrice(match[6].str());
    } catch (const std::logic_error& e) {
        reason = std::string(field) + " " + e.what();
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<IPriceGuideParser> IPriceGuideParser::GetInstance() {
    return std::make_unique<PriceGuideParser>();
}

PageStatistics ParseStatistics(const std::string& page) {
    const std::size_t anchor = page.find(kAnchorMarker);
    if (anchor == std::string::npos) throw std::runtime_error(kUnparsable);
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

void ParsePriceList(std::list<StoreLot>& lots, std::vector<RefusedLot>& refused,
                    const std::string& page, std::size_t start, std::size_t end, bool filter) {
    const BoundedIterator last;
    for (BoundedIterator it(page.begin() + start, page.begin() + end, LotExpression()); it != last;
         ++it) {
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
}

PriceGuidePair PriceGuideParser::Parse(const std::string& page, bool filter,
                                       std::vector<RefusedLot>& refused) {
    PageStatistics statistics;
    try {
        statistics = ParseStatistics(page);
    } catch (const std::runtime_error&) {
        return PriceGuidePair();
    }

    const bool newLots = statistics.newCurrent.count > 0;
    const bool usedLots = statistics.usedCurrent.count > 0;
    const std::size_t first = page.find(kAvailableMarker);
    std::list<StoreLot> newList;
    std::list<StoreLot> usedList;
    // A condition with lots for sale but without its own "Currently
    // Available" section is a page that contradicts itself: treat it as a
    // failed retrieval rather than as a condition without lots.
    if ((newLots || usedLots) && first == std::string::npos) return PriceGuidePair();
    // The expression engine giving up on a lot list is a page that cannot be
    // read, like one whose statistics it gives up on.
    try {
        if (newLots && usedLots) {
            const std::size_t second = page.find(kAvailableMarker, first + 1);
            if (second == std::string::npos) return PriceGuidePair();
            ParsePriceList(newList, refused, page, first, second, filter);
            ParsePriceList(usedList, refused, page, second, page.size(), filter);
        } else if (newLots) {
            ParsePriceList(newList, refused, page, first, page.size(), filter);
        } else if (usedLots) {
            ParsePriceList(usedList, refused, page, first, page.size(), filter);
        }
    } catch (const std::runtime_error& e) {
        BOOST_LOG_TRIVIAL(error) << "Unable to parse price guide: lot list (" << e.what() << ")";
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
