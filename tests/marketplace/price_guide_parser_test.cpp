#include "marketplace/price_guide_parser.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "marketplace/page_reading.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using Testing::Fixture;

// One statistics column on one line, as the marketplace writes it.
std::string Column(const std::string& label, const std::string& count,
                   const std::string& quantity = "9", const std::string& min = "0.10",
                   const std::string& average = "0.20", const std::string& quantityAverage = "0.30",
                   const std::string& max = "0.40") {
    return "<TD><TABLE><TR><TD>" + label + ":</TD><TD><B>" + count +
           "</B></TD></TR><TR><TD>Total Qty:</TD><TD><B>" + quantity +
           "</B></TD></TR><TR><TD>Min Price:</TD><TD><B>US&nbsp;$" + min +
           "</B></TD></TR><TR><TD>Avg Price:</TD><TD><B>US&nbsp;$" + average +
           "</B></TD></TR><TR><TD>Qty Avg Price:</TD><TD><B>US&nbsp;$" + quantityAverage +
           "</B></TD></TR><TR><TD>Max Price:</TD><TD><B>US&nbsp;$" + max +
           "</B></TD></TR></TABLE></TD>\n";
}

const std::string kUnavailable = "<TD>Unavailable</TD>\n";

std::string Lot(const std::string& store, const std::string& marker, const std::string& quantity,
                const std::string& price) {
    return "<TR><TD><A HREF=\"/store.asp?sID=" + store + "&itemID=1\"><IMG SRC=\"box16" + marker +
           ".png\"></A></TD><TD>" + quantity + "</TD><TD>&nbsp;US&nbsp;$" + price + "</TD></TR>\n";
}

const std::string kAvailable = "<TR><TD><B>Currently Available</B></TD></TR>\n";

// The statistics block (after the anchor) followed by the rest of the page.
std::string Page(const std::string& columns, const std::string& rest) {
    return "<HTML><TABLE><TR BGCOLOR=\"#C0C0C0\"><TD>Sales</TD></TR>\n" + columns + "</TABLE>\n" +
           rest + "</HTML>\n";
}

std::string FourColumns(const std::string& newTotal, const std::string& usedTotal) {
    return Column("Times Sold", "1") + Column("Times Sold", "2") + Column("Total Lots", newTotal) +
           Column("Total Lots", usedTotal);
}

void ExpectStatistics(const PriceGuideStatistics& s, const PriceGuideStatistics& expected) {
    EXPECT_EQ(s.count, expected.count);
    EXPECT_EQ(s.totalQuantity, expected.totalQuantity);
    EXPECT_DOUBLE_EQ(s.minPrice, expected.minPrice);
    EXPECT_DOUBLE_EQ(s.maxPrice, expected.maxPrice);
    EXPECT_DOUBLE_EQ(s.averagePrice, expected.averagePrice);
    EXPECT_DOUBLE_EQ(s.quantityAveragePrice, expected.quantityAveragePrice);
}

std::vector<std::uint32_t> StoreIds(const PriceGuide& guide) {
    std::vector<std::uint32_t> ids;
    for (const StoreLot& lot : guide.lots) ids.push_back(lot.storeId);
    return ids;
}

// Parses `page` and expects that no lot was refused; the reason the page
// could not be read, if any, goes to `failure`.
PriceGuidePair ParseAll(const std::string& page, bool filter, std::string& failure) {
    std::vector<RefusedLot> refused;
    PriceGuidePair guides = PriceGuideParser().Parse(page, filter, refused, failure);
    EXPECT_TRUE(refused.empty()) << refused.front().reason;
    EXPECT_EQ(failure.empty(), static_cast<bool>(guides.first)) << failure;
    return guides;
}

PriceGuidePair ParseAll(const std::string& page, bool filter) {
    std::string failure;
    return ParseAll(page, filter, failure);
}

// Parses `page` and gives the lots it refused.
std::vector<RefusedLot> Refused(const std::string& page) {
    std::vector<RefusedLot> refused;
    std::string failure;
    PriceGuideParser().Parse(page, true, refused, failure);
    return refused;
}

TEST(PriceGuideParserTest, ReadsBothConditionsOfAFullPage) {
    std::vector<RefusedLot> refused;
    std::string failure;
    const auto guides = IPriceGuideParser::GetInstance()->Parse(Fixture("price_guide_both.html"),
                                                                true, refused, failure);
    EXPECT_TRUE(refused.empty());
    ASSERT_TRUE(guides.first);
    ASSERT_TRUE(guides.second);
    // Field order: count, quantity, min, max, average, quantity average.
    ExpectStatistics(guides.first->soldStatistics, {12, 40, 0.05, 0.25, 0.12, 0.10});
    ExpectStatistics(guides.second->soldStatistics, {7, 19, 0.02, 0.11, 0.06, 0.05});
    // "1,515" and "1,234.00" are read whole.
    ExpectStatistics(guides.first->currentStatistics, {3, 1515, 0.0512, 1234.0, 411.40, 0.31});
    ExpectStatistics(guides.second->currentStatistics, {2, 9, 0.03, 0.05, 0.04, 0.04});

    // The lot marked "N" is left out; the lots keep the page's order.
    EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{1001, 1003}));
    EXPECT_EQ(guides.first->lots.front().lot.quantity, 5u);
    EXPECT_DOUBLE_EQ(guides.first->lots.front().lot.unitPrice, 0.0512);
    EXPECT_EQ(guides.first->lots.back().lot.quantity, 10u);
    EXPECT_DOUBLE_EQ(guides.first->lots.back().lot.unitPrice, 1234.0);  // "1,234" without commas
    EXPECT_EQ(StoreIds(*guides.second), (std::vector<std::uint32_t>{2002}));
}

TEST(PriceGuideParserTest, WithoutTheFilterMarkedLotsStay) {
    const auto guides = ParseAll(Fixture("price_guide_both.html"), false);
    ASSERT_TRUE(guides.first);
    EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{1001, 1002, 1003}));
    EXPECT_EQ(StoreIds(*guides.second), (std::vector<std::uint32_t>{2001, 2002}));
}

// A form feed is no line end: rows and columns with form feeds between their
// cells read as they do without them.
TEST(PriceGuideParserTest, FormFeedsDoNotEndARowOrAColumn) {
    const std::string page = Fixture("price_guide_both.html");
    const auto expected = ParseAll(page, false);
    const auto guides = ParseAll(Testing::ReplaceAll(page, "</TD>", "</TD>\f"), false);
    ASSERT_TRUE(expected.first);
    ASSERT_TRUE(guides.first);
    for (const auto& pair : {std::make_pair(guides.first.get(), expected.first.get()),
                             std::make_pair(guides.second.get(), expected.second.get())}) {
        ExpectStatistics(pair.first->soldStatistics, pair.second->soldStatistics);
        ExpectStatistics(pair.first->currentStatistics, pair.second->currentStatistics);
        EXPECT_EQ(StoreIds(*pair.first), StoreIds(*pair.second));
    }
    EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{1001, 1002, 1003}));
}

TEST(PriceGuideParserTest, AnUnavailableColumnShiftsTheSearchPastItsMarker) {
    const auto guides = ParseAll(Fixture("price_guide_unavailable_first.html"), true);
    ASSERT_TRUE(guides.first);
    ExpectStatistics(guides.first->soldStatistics, {});
    // The first "Times Sold" of the page belongs to the Used column.
    ExpectStatistics(guides.second->soldStatistics, {3, 3, 1.50, 2.00, 1.75, 1.75});
    ExpectStatistics(guides.first->currentStatistics, {});
    ExpectStatistics(guides.second->currentStatistics, {1, 2, 1.90, 1.90, 1.90, 1.90});
    // Only Used lots: read from the first "Currently Available".
    EXPECT_TRUE(guides.first->lots.empty());
    EXPECT_EQ(StoreIds(*guides.second), (std::vector<std::uint32_t>{3001}));
}

TEST(PriceGuideParserTest, ListRangesFollowTheTotals) {
    const std::string newLots = Lot("11", "Y", "1", "0.10") + Lot("12", "", "2", "0.20");
    const std::string usedLots = Lot("21", "Y", "3", "0.30");
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::uint32_t> newIds;
        std::vector<std::uint32_t> usedIds;
    };
    const Case cases[] = {
        {"both positive",
         Page(FourColumns("2", "1"), kAvailable + newLots + kAvailable + usedLots),
         {11, 12},
         {21}},
        {"only new",
         Page(FourColumns("3", "0"), kAvailable + newLots + kAvailable + usedLots),
         {11, 12, 21},
         {}},
        {"only used",
         Page(FourColumns("0", "3"), kAvailable + newLots + kAvailable + usedLots),
         {},
         {11, 12, 21}},
        {"both zero",
         Page(FourColumns("0", "0"), kAvailable + newLots + kAvailable + usedLots),
         {},
         {}},
        // Without any "Currently Available" the statistics block runs to the
        // end of the page; nothing is for sale, so no list is needed.
        {"both zero, no marker", Page(FourColumns("0", "0"), newLots), {}, {}},
        {"all unavailable",
         Page(kUnavailable + kUnavailable + kUnavailable + kUnavailable, ""),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto guides = ParseAll(c.page, true);
        ASSERT_TRUE(guides.first);
        ASSERT_TRUE(guides.second);
        EXPECT_EQ(StoreIds(*guides.first), c.newIds);
        EXPECT_EQ(StoreIds(*guides.second), c.usedIds);
    }
}

TEST(PriceGuideParserTest, PagesThatCannotBeTrustedGiveTwoEmptyPointers) {
    static const char kBinary[] =
        "\0\xff\x80"
        "C0C0C0\x01"
        "Times Sold:\0<B>\x9f";
    const std::string lots = Lot("11", "Y", "1", "0.10");
    const std::string noBlock = "no statistics block (no \"C0C0C0\")";
    struct Case {
        const char* name;
        std::string page;
        std::string failure;
    };
    const Case cases[] = {
        {"empty page", "", noBlock},
        {"no anchor", FourColumns("0", "0"), noBlock},
        {"column missing",
         Page(Column("Times Sold", "1") + Column("Times Sold", "2") + Column("Total Lots", "0"),
              ""),
         "no readable \"Total Lots\" column"},
        {"label after the block",
         Page(Column("Times Sold", "1") + Column("Times Sold", "2") + kAvailable +
                  Column("Total Lots", "1") + Column("Total Lots", "1"),
              lots),
         "no readable \"Total Lots\" column"},
        {"truncated column", Page(Column("Times Sold", "1").substr(0, 120), ""),
         "no readable \"Times Sold\" column"},
        {"new lots, no marker", Page(FourColumns("1", "0"), lots),
         "no \"Currently Available\" list for its New lots"},
        {"used lots, no marker", Page(FourColumns("0", "1"), lots),
         "no \"Currently Available\" list for its Used lots"},
        {"both lots, one marker", Page(FourColumns("1", "1"), kAvailable + lots),
         "no \"Currently Available\" list for its Used lots"},
        {"another site", "<html><body bgcolor=\"#C0C0C0\">Times Sold: many</body></html>",
         "no readable \"Times Sold\" column"},
        {"Latin-1 bytes", "<html>Pr\xe9\xe7o \xa3 C0C0C0 Vendu</html>",
         "no readable \"Times Sold\" column"},
        {"binary", std::string(kBinary, sizeof kBinary - 1), "no readable \"Times Sold\" column"},
        {"10 MB of one character", std::string(10 << 20, 'C'), noBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LogCapture log;
        std::string failure;
        const auto guides = ParseAll(c.page, true, failure);
        EXPECT_FALSE(guides.first);
        EXPECT_FALSE(guides.second);
        EXPECT_EQ(failure, c.failure);
        // Only the trace records of the columns read before the failure.
        for (const auto& record : log.Records()) {
            EXPECT_EQ(record.first, boost::log::trivial::trace) << record.second;
        }
    }
}

TEST(PriceGuideParserTest, EveryTruncationOfAPageGivesAResultOrTwoEmptyPointers) {
    const std::string page = Fixture("price_guide_both.html");
    boost::log::core::get()->set_filter(boost::log::trivial::severity >=
                                        boost::log::trivial::warning);
    int complete = 0;
    for (std::size_t length = 0; length <= page.size(); ++length) {
        SCOPED_TRACE(length);
        // A statistic cut short of its digits makes the page unparseable; a
        // list cut short refuses its missing rows.
        std::vector<RefusedLot> refused;
        std::string failure;
        const auto guides =
            PriceGuideParser().Parse(page.substr(0, length), true, refused, failure);
        ASSERT_EQ(static_cast<bool>(guides.first), static_cast<bool>(guides.second));
        complete += static_cast<bool>(guides.first);
    }
    boost::log::core::get()->reset_filter();
    // At least the cuts after the last lot give both guides.
    EXPECT_GT(complete, 0);
}

TEST(PriceGuideParserTest, ParseStatisticsNamesTheFailure) {
    try {
        ParseStatistics("no statistics here");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no statistics block (no \"C0C0C0\")");
    }
}

TEST(PriceGuideParserTest, LotsThatNoStoreCanOfferAreRefused) {
    struct Case {
        const char* store;
        const char* quantity;
        std::string price;
        std::string reason;
    };
    const std::string huge = "1" + std::string(400, '0') + ".5";
    const std::string beyondTheCache = "1" + std::string(308, '0') + ".00";
    const Case cases[] = {
        {"x1", "1", "0.10", "store id \"x1\" is not a number"},
        {"4294967296", "1", "0.10", "store id \"4294967296\" is out of range"},
        {"-3", "1", "0.10", "store id \"-3\" is negative"},
        {"7", "-5", "0.10", "quantity \"-5\" is negative"},
        {"7", " -4294967295", "0.10", "quantity \" -4294967295\" is negative"},
        {"7", "4294967296", "0.10", "quantity \"4294967296\" is out of range"},
        {"7", "many", "0.10", "quantity \"many\" is not a number"},
        {"7", "1", ",", "price \",\" is not a number"},
        {"7", "1", huge, "price \"" + huge + "\" is out of range"},
        {"7", "1", beyondTheCache, "price \"" + beyondTheCache + "\" is out of range"},
        {"7", "1", "10000000000.0001", "price \"10000000000.0001\" is out of range"},
        {"7", "1", "1000000000,000", "price \"1000000000,000\" is out of range"},
        {"7", "1", "0,05", "price \"0,05\" is not a number"},
        {"7", "1", "1,2345", "price \"1,2345\" is not a number"},
        {"7", "1", "1.234,56", "price \"1.234,56\" is not a number"},
        {"7", "2,00", "0.10", "quantity \"2,00\" is not a number"},
        {"7", "-2,000", "0.10", "quantity \"-2,000\" is negative"},
        {"7", "5,000,000,000", "0.10", "quantity \"5,000,000,000\" is out of range"},
        // Cells that begin with a number but hold more.
        {"1001abc", "1", "0.10", "store id \"1001abc\" is not a number"},
        {"0x10", "1", "0.10", "store id \"0x10\" is not a number"},
        {"1,001", "1", "0.10", "store id \"1,001\" is not a number"},
        {"7", "3 pcs", "0.10", "quantity \"3 pcs\" is not a number"},
        {"7", "2.5", "0.10", "quantity \"2.5\" is not a number"},
        {"7", "1", "1e308", "price \"1e308\" is out of range"},
        {"7", "1", "1e2", "price \"1e2\" is not a number"},
        {"7", "1", "0.10 each", "price \"0.10 each\" is not a number"},
        {"7", "1", "1.2.3", "price \"1.2.3\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string lots = Lot("11", "Y", "1", "0.10") +
                                 Lot(c.store, "Y", c.quantity, c.price) +
                                 Lot("12", "Y", "2", "0.20");
        std::vector<RefusedLot> refused;
        std::string failure;
        const auto guides = PriceGuideParser().Parse(Page(FourColumns("3", "0"), kAvailable + lots),
                                                     true, refused, failure);
        ASSERT_TRUE(guides.first);
        EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{11, 12}));
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].store, c.store);
        EXPECT_EQ(refused[0].reason, c.reason);
    }
}

// Numbers as the marketplace writes them: digits grouped in threes, and
// prices without a decimal point.
TEST(PriceGuideParserTest, ReadsGroupedNumbersWhole) {
    struct Case {
        const char* quantity;
        const char* price;
        std::uint32_t expectedQuantity;
        double expectedPrice;
    };
    const Case cases[] = {
        {"2,000", "1,234.56", 2000, 1234.56},
        {"1", "5", 1, 5.0},
        {"1,515", "12,345,678.5", 1515, 12345678.5},
        {"3", "0.0512", 3, 0.0512},
        {"4", ".50", 4, 0.5},
        {"5", "7.", 5, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const auto guides = ParseAll(
            Page(FourColumns("1", "0"), kAvailable + Lot("11", "Y", c.quantity, c.price)), true);
        ASSERT_TRUE(guides.first);
        ASSERT_EQ(guides.first->lots.size(), 1u);
        EXPECT_EQ(guides.first->lots.front().lot.quantity, c.expectedQuantity);
        EXPECT_DOUBLE_EQ(guides.first->lots.front().lot.unitPrice, c.expectedPrice);
    }
    const auto guides = ParseAll(
        Page(Column("Times Sold", "1,200", "12,000", "5", "1,234.5", "10", "2,000.25") +
                 Column("Times Sold", "2") + Column("Total Lots", "0") + Column("Total Lots", "0"),
             ""),
        true);
    ASSERT_TRUE(guides.first);
    ExpectStatistics(guides.first->soldStatistics, {1200, 12000, 5.0, 2000.25, 1234.5, 10.0});
}

// The texts of a refused lot are shown in a warning: no escape sequence of
// the page reaches the terminal.
TEST(PriceGuideParserTest, RefusedLotsCarryNoControlCharacters) {
    const std::vector<RefusedLot> refused =
        Refused(Page(FourColumns("2", "0"), kAvailable + Lot("\x1b[2J", "Y", "1", "0.10") +
                                                Lot("7", "Y", "\x07-5", "0.10")));
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].store, "[2J");
    EXPECT_EQ(refused[0].reason, "store id \"[2J\" is not a number");
    EXPECT_EQ(refused[1].store, "7");
    EXPECT_EQ(refused[1].reason, "quantity \"-5\" is not a number");
}

// On a page whose table is one line, a row without its "box16" marker is
// not read together with the next row: the rows after it keep their own
// lots, and the count of lots says that one is missing.
TEST(PriceGuideParserTest, ARowThatCannotBeReadIsNeverMergedOrDroppedSilently) {
    std::string broken = Lot("1001", "Y", "1000", "0.001");
    broken.replace(broken.find("box16"), 5, "boxes");
    const std::string first = Lot("1002", "Y", "10", "0.20");
    const std::string second = Lot("1003", "Y", "5", "0.30");
    struct Case {
        const char* name;
        std::string lots;
        bool oneLine;
    };
    const Case cases[] = {
        {"one row per line", first + broken + second, false},
        {"the table on one line", first + broken + second, true},
        {"the broken row first, on one line", broken + first + second, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string lots = c.lots;
        if (c.oneLine) std::replace(lots.begin(), lots.end(), '\n', ' ');
        std::vector<RefusedLot> refused;
        std::string failure;
        const auto guides = PriceGuideParser().Parse(Page(FourColumns("3", "0"), kAvailable + lots),
                                                     true, refused, failure);
        ASSERT_TRUE(guides.first);
        EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{1002, 1003}));
        const std::vector<StoreLot> kept(guides.first->lots.begin(), guides.first->lots.end());
        EXPECT_EQ(kept[0].lot.quantity, 10u);
        EXPECT_EQ(kept[0].lot.unitPrice, 0.20);
        EXPECT_EQ(kept[1].lot.quantity, 5u);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].store, "");
        EXPECT_EQ(refused[0].reason, "the page counts 3 New lots but lists 2");
    }
}

TEST(PriceGuideParserTest, LotsAtTheEdgesOfTheRangesAreKept) {
    const auto guides = ParseAll(
        Page(FourColumns("3", "0"), kAvailable + Lot("4294967295", "Y", "4294967295", "0.00") +
                                        Lot("0", "Y", "-0", "10000000000.0000") +
                                        Lot("+5", "Y", "+6", "10000000,000")),
        true);
    ASSERT_TRUE(guides.first);
    EXPECT_EQ(StoreIds(*guides.first), (std::vector<std::uint32_t>{4294967295u, 0, 5}));
    const std::vector<StoreLot> lots(guides.first->lots.begin(), guides.first->lots.end());
    EXPECT_EQ(lots[0].lot.quantity, 4294967295u);
    EXPECT_EQ(lots[0].lot.unitPrice, 0.0);
    EXPECT_EQ(lots[1].lot.quantity, 0u);
    EXPECT_EQ(lots[1].lot.unitPrice, kMaximumUnitPrice);
    EXPECT_EQ(lots[2].lot.quantity, 6u);
    EXPECT_EQ(lots[2].lot.unitPrice, kMaximumUnitPrice);
}

TEST(PriceGuideParserTest, AnUnreadableStatisticMakesThePageUnparseable) {
    const std::string tail = kAvailable + Lot("11", "Y", "1", "0.10");
    const std::string huge = "1" + std::string(400, '0') + ".5";
    struct Case {
        std::string columns;
        std::string failure;
    };
    const Case cases[] = {
        {Column("Times Sold", "many") + FourColumns("0", "0"),
         "Times Sold \"many\" is not a number"},
        {FourColumns("99999999999", "0"), "Total Lots \"99999999999\" is out of range"},
        {FourColumns("1", "-5"), "Total Lots \"-5\" is negative"},
        {Column("Times Sold", "1", "-1") + FourColumns("0", "0"), "Total Qty \"-1\" is negative"},
        {Column("Times Sold", "1", "1", huge) + FourColumns("0", "0"),
         "Min Price \"" + huge + "\" is out of range"},
        {Column("Times Sold", "1", "1", "0.1", ".") + FourColumns("0", "0"),
         "Avg Price \".\" is not a number"},
        {Column("Times Sold", "1", "1", "0.1", "0.1", ",") + FourColumns("0", "0"),
         "Qty Avg Price \",\" is not a number"},
        {Column("Times Sold", "1", "1", "0.1", "0.1", "0.1", huge) + FourColumns("0", "0"),
         "Max Price \"" + huge + "\" is out of range"},
        {Column("Times Sold", "1", "1", "0,05") + FourColumns("0", "0"),
         "Min Price \"0,05\" is not a number"},
        {Column("Times Sold", "1", "1,0") + FourColumns("0", "0"),
         "Total Qty \"1,0\" is not a number"},
        {Column("Times Sold", "\x1b[1m") + FourColumns("0", "0"),
         "Times Sold \"[1m\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        boost::log::core::get()->set_filter(boost::log::trivial::severity >=
                                            boost::log::trivial::debug);
        Testing::LogCapture log;
        std::string failure;
        const auto guides = ParseAll(Page(c.columns, tail), true, failure);
        boost::log::core::get()->reset_filter();
        EXPECT_FALSE(guides.first);
        EXPECT_FALSE(guides.second);
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(log.Records().empty()) << "the caller names the page";
    }
}

TEST(PriceGuideParserTest, TracesEveryMatch) {
    Testing::LogCapture log;
    ParseAll(Page(FourColumns("1", "0"), kAvailable + Lot("11", "Y", "1", "0.10")), true);
    using boost::log::trivial::trace;
    EXPECT_EQ(log.Count(trace, "Statistics matches:"), 4);
    EXPECT_EQ(log.Count(trace, "Price list matches:"), 1);
    EXPECT_EQ(log.Count(trace, "Match: 11"), 1);
    EXPECT_EQ(log.Count(trace, "Match: Y"), 1);
    EXPECT_EQ(log.Records().size(), 4u * 16 + 8);
}

TEST(PriceGuideParserTest, ReadsAOneMegabytePageOnOneLine) {
    std::string lots;
    std::size_t count = 0;
    while (lots.size() < (1u << 20)) {
        std::string lot = Lot(std::to_string(1000 + count), count % 2 ? "Y" : "N", "3", "1.25");
        lot.pop_back();  // no line feed: the whole page is one line
        lots += lot;
        ++count;
    }
    std::string page = Page(FourColumns(std::to_string(count), "0"), kAvailable + lots);
    for (char& c : page) {
        if (c == '\n') c = ' ';
    }
    PriceGuidePair guides;
    Testing::TimeParse("1 MB price-guide page", [&] { guides = ParseAll(page, true); });
    ASSERT_TRUE(guides.first);
    EXPECT_EQ(guides.first->lots.size(), count / 2);
}

// Lines crafted so that every marker lacks the rest of its row make the
// expressions backtrack over the whole line from every marker; the engine
// gives up after work proportional to the line instead of searching for
// minutes.
TEST(PriceGuideParserTest, GivesUpOnCraftedMegabyteLines) {
    const std::string statistics =
        Page("<TD>Times Sold" + Testing::Repeat(":<B>1</B>Total Qty:", 1u << 20), "");
    PriceGuidePair guides;
    Testing::TimeParse("crafted 1 MB statistics line",
                       [&] { guides = ParseAll(statistics, true); });
    EXPECT_FALSE(guides.first);
    EXPECT_FALSE(guides.second);

    // One row whose price cell never comes: the texts between its ";" and
    // "&" can be split in ever more ways.
    const std::string lots =
        Page(FourColumns("1", "0"),
             kAvailable + "/store.asp?sID=1&box16Y<TD>1</TD>" + Testing::Repeat(";&", 1u << 19));
    Testing::LogCapture log;
    std::string failure;
    Testing::TimeParse("crafted 1 MB lot line", [&] { guides = ParseAll(lots, true, failure); });
    EXPECT_FALSE(guides.first);
    EXPECT_FALSE(guides.second);
    EXPECT_EQ(failure, "lot list (" + std::string(Testing::kEngineGivesUp) + ")");

    // Store links without the rest of their rows are no rows: no search
    // goes past the next link, and the count of lots finds them missing.
    const std::string links = Page(
        FourColumns("1", "0"), kAvailable + Testing::Repeat("/store.asp?sID=1&box16", 1u << 20));
    std::vector<RefusedLot> refused;
    Testing::TimeParse("1 MB of store links", [&] { refused = Refused(links); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, "the page counts 1 New lots but lists 0");
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
