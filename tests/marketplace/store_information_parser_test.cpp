/*
 * Feeds store pages to the parser and checks the record it gives: the name comes from the title in
 * front of the marketplace domain, the country id from the `c` value of the contact link after it.
 * Name and country are found together or not at all, so a page that lacks either gives an empty
 * record, while a search that costs too much ends in an exception. Small cases fix the rules for
 * line ends, markup and control characters, and megabyte pages bound the work. Tests of the log or
 * the domain setting hold a capture or an environment override alive while the parser runs.
 */
#include "marketplace/store_information_parser.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "marketplace/page_reading.h"
#include "support/scoped_environment.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using boost::log::trivial::trace;
using Testing::LogCapture;

// Most pages below end in this link, so DE is the country id they expect; the country's name in
// `cn` shows up in the trace only.
const std::string kLink = "<A HREF=\"contact.asp?uID=77&sn=x&c=DE&st=1&cn=Germany&\">";

TEST(StoreInformationParserTest, ReadsNameAndCountryOverSeveralLines) {
    LogCapture log;
    const StoreMetadata store =
        IStoreInformationParser::GetInstance()->Parse(Testing::Fixture("store.html"));
    EXPECT_EQ(store.name, "Brick Corner");
    EXPECT_EQ(store.countryId, "DE");
    // One record for the count and one for each of the five matches. The assertion must stop the
    // test here, since the lines below index up to record 5.
    ASSERT_EQ(log.Records().size(), 6u);
    EXPECT_EQ(log.Records()[0], LogCapture::Record(trace, "Match count: 5"));
    EXPECT_EQ(log.Records()[2], LogCapture::Record(trace, "Match: \"Brick Corner\""));
    EXPECT_EQ(log.Records()[3], LogCapture::Record(trace, "Match: \"55501\""));
    EXPECT_EQ(log.Records()[4], LogCapture::Record(trace, "Match: \"DE\""));
    EXPECT_EQ(log.Records()[5], LogCapture::Record(trace, "Match: \"Germany\""));
}

TEST(StoreInformationParserTest, PageRules) {
    // Holds NUL bytes, so the case below builds its string with `sizeof kBinary - 1`: a plain
    // conversion from the array would end at the first NUL, and the full size would add the
    // terminator. The page has neither a closing title tag nor an anchor, and its `cn` is empty,
    // yet it matches.
    static const char kBinary[] = "<TITLE>\0\xff - BrickLink.com\0uID=\0&&c=\x80&&cn=&";
    // References are decoded and control characters dropped, whether they stand in the page as
    // bytes or as references such as `&#x1;`. Only the control character itself goes: ESC followed
    // by `[31m` leaves `[31m` in the name. In the link, D, ESC, NUL, E becomes DE.
    static const char kControls[] =
        "<TITLE>Bob&#39;s &amp; Co \0Be\x1b]0;x\x07\x1b[31mta&#x1;&#0; - BrickLink.com</TITLE>\n"
        "<A HREF=\"contact.asp?uID=77&sn=x&c=D\x1b\0E&st=1&cn=G&\">";
    // An empty `storeName` with an empty `countryId` stands for a page that does not match.
    struct Case {
        const char* name;
        std::string page;
        std::string storeName;
        std::string countryId;
    };
    // Line ends may stand between title and link but not inside either: a newline before `&c=`
    // empties the whole record, the name included, although the title alone is well formed. The
    // last case has no title to start from and must give an empty record, not an exception.
    const Case cases[] = {
        {"one line", "<TITLE>Bricks &amp; More - BrickLink.com</TITLE>" + kLink, "Bricks & More",
         "DE"},
        {"carriage returns", "<TITLE>A - BrickLink.com</TITLE>\r\n\r\n<P>\r\n" + kLink, "A", "DE"},
        {"the domain's dot is a dot", "<TITLE>A - BrickLinkXcom</TITLE>\n" + kLink, "", ""},
        // A form feed is no line end, neither in the title nor in the link;
        // as a control character it is no part of the name either.
        {"form feeds", "<TITLE>A\fB - BrickLink.com</TITLE>\f<P>\f" + kLink, "AB", "DE"},
        {"form feed in the link",
         "<TITLE>A - BrickLink.com</TITLE>\n<A "
         "HREF=\"contact.asp?uID=77\f&sn=x\f&c=DE&st=1\f&cn=G&\">",
         "A", "DE"},
        {"a line end in the domain", "<TITLE>A - BrickLink\ncom</TITLE>\n" + kLink, "", ""},
        {"lower-case title tag", "<title>A - BrickLink.com</title>\n" + kLink, "", ""},
        {"link split over lines",
         "<TITLE>A - BrickLink.com</TITLE>\n<A HREF=\"contact.asp?uID=77&sn=x\n&c=DE&cn=G&\">", "",
         ""},
        {"title without the domain", "<TITLE>A - Other.org</TITLE>\n" + kLink, "", ""},
        {"no link", "<TITLE>A - BrickLink.com</TITLE>\n", "", ""},
        {"empty page", "", "", ""},
        {"binary", std::string(kBinary, sizeof kBinary - 1), "\xff", "\x80"},
        {"references and control characters", std::string(kControls, sizeof kControls - 1),
         "Bob's & Co Be]0;x[31mta", "DE"},
        {"10 MB of one character", std::string(10 << 20, '<'), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreMetadata store = StoreInformationParser().Parse(c.page);
        EXPECT_EQ(store.name, c.storeName);
        EXPECT_EQ(store.countryId, c.countryId);
    }
}

TEST(StoreInformationParserTest, FormFeedsForLineEndsReadAsLineEnds) {
    // Without a newline the whole page is one line, and the record must be the same as for the
    // unchanged fixture.
    const StoreMetadata store = StoreInformationParser().Parse(
        Testing::ReplaceAll(Testing::Fixture("store.html"), "\n", "\f"));
    EXPECT_EQ(store.name, "Brick Corner");
    EXPECT_EQ(store.countryId, "DE");
}

TEST(StoreInformationParserTest, EveryTruncationOfThePageGivesTheRecordOrAnEmptyOne) {
    const std::string page = Testing::Fixture("store.html");
    // The bounds take in both the empty page and the whole one. A cut inside the country or the
    // name must not yield a shortened value such as D: the record is complete or empty.
    for (std::size_t length = 0; length <= page.size(); ++length) {
        SCOPED_TRACE(length);
        const StoreMetadata store = StoreInformationParser().Parse(page.substr(0, length));
        if (store.name.empty()) {
            EXPECT_EQ(store.countryId, "");
        } else {
            EXPECT_EQ(store.name, "Brick Corner");
            EXPECT_EQ(store.countryId, "DE");
        }
    }
}

TEST(StoreInformationParserTest, ANonMatchingPageTracesACountOfZero) {
    LogCapture log;
    StoreInformationParser().Parse("<html>another site</html>");
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0], LogCapture::Record(trace, "Match count: 0"));
}

TEST(StoreInformationParserTest, TheDomainComesFromTheSetting) {
    // Both parsers are created and used while the override is alive, so it does not matter here
    // whether the setting is read on construction or in `Parse`.
    const Testing::ScopedEnvironment domain("QUORVANTINE_MARKETPLACE_DOMAIN", "Example.org");
    EXPECT_EQ(StoreInformationParser().Parse("<TITLE>A - Example.org</TITLE>" + kLink).countryId,
              "DE");
    EXPECT_EQ(StoreInformationParser().Parse("<TITLE>A - BrickLink.com</TITLE>" + kLink).countryId,
              "");
}

// Every character of the domain stands for itself, also those that the
// expression grammar gives a meaning.
TEST(StoreInformationParserTest, TheDomainIsMatchedAsLiteralText) {
    const std::string domain = "a.b(c)[d]{1}*+?|^$\\/";
    const Testing::ScopedEnvironment setting("QUORVANTINE_MARKETPLACE_DOMAIN", domain.c_str());
    EXPECT_EQ(StoreInformationParser().Parse("<TITLE>A - " + domain + "</TITLE>" + kLink).countryId,
              "DE");
    // This page differs from the domain in one character, X for the dot. A dot left as a wildcard
    // would accept it and give DE.
    EXPECT_EQ(StoreInformationParser()
                  .Parse("<TITLE>A - aXb(c)[d]{1}*+?|^$\\/</TITLE>" + kLink)
                  .countryId,
              "");
}

TEST(StoreInformationParserTest, ReadsAOneMegabytePageOnOneLine) {
    // The many item links stand between the title and the contact link, so the search has to pass
    // over all of them before it can succeed.
    const std::string page =
        "<HTML><HEAD><TITLE>Big Store - BrickLink.com</TITLE></HEAD><BODY>" +
        Testing::Repeat("<TD><A HREF=\"item.asp?id=1\">Brick</A></TD>", 1u << 20) + kLink +
        "</BODY></HTML>";
    // Declared outside the lambda, because the record is checked after the timed call has
    // returned.
    StoreMetadata store;
    Testing::TimeParse("1 MB store page", [&] { store = StoreInformationParser().Parse(page); });
    EXPECT_EQ(store.name, "Big Store");
    EXPECT_EQ(store.countryId, "DE");
}

TEST(StoreInformationParserTest, ReadsAPageWhoseLinkComesAMegabyteOfLineEndsAfterItsTitle) {
    const std::string page =
        "<TITLE>Big Store - BrickLink.com</TITLE>" + Testing::Repeat("\r\n", 1u << 20) + kLink;
    StoreMetadata store;
    Testing::TimeParse("1 MB of line ends", [&] { store = StoreInformationParser().Parse(page); });
    EXPECT_EQ(store.countryId, "DE");
}

// Every title lacks a link after it: the engine gives up after work
// proportional to the page instead of searching for minutes.
TEST(StoreInformationParserTest, GivesUpOnACraftedMegabyteLine) {
    // Each repetition is a possible start of a match, and from each the search for a link could
    // run to the end of the page, which makes the work grow with the square of its length.
    const std::string page = Testing::Repeat("<TITLE>x - BrickLink.com", 1u << 20);
    Testing::TimeParse("crafted 1 MB store line", [&] {
        // Giving up is reported as an exception, so that it cannot be taken for a page without a
        // store, which gives an empty record.
        EXPECT_THROW(StoreInformationParser().Parse(page), std::runtime_error);
    });
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
