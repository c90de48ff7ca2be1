#include "marketplace/price_guide_parser.h"

#include <algorithm>
#include <stdexcept>

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/number_conversion.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

const char kAnchorMarker[] = "C0C0C0";
const char kUnavailableMarker[] = "Unavailable";
const char kAvailableMarker[] = "Currently Available";
const char kSoldLabel[] = "Times Sold";
const char kCurrentLabel[] = "Total Lots";
const char kUnparsable[] = "Unable to parse price guide!";

// Appended to a column's label: the bold count, the bold total quantity and
// the four prices (minimum, average, quantity average, maximum), each price
// as the text up to "&", the text between the next ";" and the number, and
// the number. Boost's engine, not std::regex: the latter recurses per
// character and overflows the stack on long single-line pages.
const char kStatisticsPattern[] =
    ":.*?<B>(.*?)</B>.*?Total Qty:.*?<B>(.*?)</B>.*?Min Price:.*?<B>(.*?)&.*?;(.*?)"
    "(\\d*[.,]\\d*).*?Avg Price:.*?<B>(.*?)&.*?;(.*?)(\\d*[.,]\\d*).*?Qty Avg "
    "Price:.*?<B>(.*?)&.*?;(.*?)(\\d*[.,]\\d*).*?Max Price:.*?<B>(.*?)&.*?;(.*?)"
    "(\\d*[.,]\\d*)";

// One lot: the store id of its store link, the character after "box16" (the
// filter marker), the quantity cell, two unused texts and the unit price.
const char kLotPattern[] =
    "/store\\.asp\\?sID=(.*?)&.*?box16(.?).*?<TD>(.*?)</TD>.*?;(.*?)&.*?;(.*?)(\\d*[.,]\\d*)";

const BoundedRegex& SoldStatisticsExpression() {
    static const BoundedRegex expression(std::string(kSoldLabel) + kStatisticsPattern,
                                         kBoundedRegexSyntax);
    return expression;
}

const BoundedRegex& CurrentStatisticsExpression() {
    static const BoundedRegex expression(std::string(kCurrentLabel) + kStatisticsPattern,
                                         kBoundedRegexSyntax);
    return expression;
}

const BoundedRegex& LotExpression() {
    static const BoundedRegex expression(kLotPattern, kBoundedRegexSyntax);
    return expression;
}

void TraceMatch(const char* heading, const boost::smatch& match) {
    BOOST_LOG_TRIVIAL(trace) << heading;
    for (const auto& sub : match) BOOST_LOG_TRIVIAL(trace) << "Match: " << sub.str();
}

// Reads one column whose label starts at `labelAt`, searching no further
// than `blockEnd`.
PriceGuideStatistics ParseColumn(const std::string& page, const BoundedRegex& expression,
                                 std::size_t labelAt, std::size_t blockEnd) {
    boost::smatch match;
    if (labelAt >= blockEnd ||
        !boost::regex_search(page.begin() + labelAt, page.begin() + blockEnd, match, expression)) {
        throw std::runtime_error(kUnparsable);
    }
    TraceMatch("Statistics matches:", match);
    PriceGuideStatistics statistics;
    statistics.count = StringToUnsigned32(match[1].str());
    statistics.totalQuantity = StringToUnsigned32(match[2].str());
    statistics.minPrice = StringToDouble(match[5].str());
    statistics.averagePrice = StringToDouble(match[8].str());
    statistics.quantityAveragePrice = StringToDouble(match[11].str());
    statistics.maxPrice = StringToDouble(match[14].str());
    return statistics;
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
            column.record = ParseColumn(page, column.expression, label, blockEnd);
        }
        searchFrom = std::min(unavailable, label) + 1;
    }
    return result;
}

void ParsePriceList(std::list<StoreLot>& lots, const std::string& page, std::size_t start,
                    std::size_t end, bool filter) {
    const BoundedIterator last;
    for (BoundedIterator it(page.begin() + start, page.begin() + end, LotExpression()); it != last;
         ++it) {
        const boost::smatch& match = *it;
        TraceMatch("Price list matches:", match);
        if (filter && match[2] == "N") continue;
        std::string price = match[6].str();
        price.erase(std::remove(price.begin(), price.end(), ','), price.end());
        StoreLot lot;
        lot.storeId = StringToUnsigned32(match[1].str());
        lot.lot.quantity = StringToUnsigned32(match[3].str());
        lot.lot.unitPrice = StringToDouble(price);
        lots.push_back(lot);
    }
}

PriceGuidePair PriceGuideParser::Parse(const std::string& page, bool filter) {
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
    if (newLots && usedLots) {
        const std::size_t second = page.find(kAvailableMarker, first + 1);
        if (second == std::string::npos) return PriceGuidePair();
        ParsePriceList(newList, page, first, second, filter);
        ParsePriceList(usedList, page, second, page.size(), filter);
    } else if (newLots) {
        ParsePriceList(newList, page, first, page.size(), filter);
    } else if (usedLots) {
        ParsePriceList(usedList, page, first, page.size(), filter);
    }

    return PriceGuidePair(
        std::make_unique<PriceGuide>(std::move(newList), statistics.newCurrent, statistics.newSold),
        std::make_unique<PriceGuide>(std::move(usedList), statistics.usedCurrent,
                                     statistics.usedSold));
}

}  // namespace BrickLink
}  // namespace Quorvantine
