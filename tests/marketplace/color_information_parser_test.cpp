/*
 * Checks that the colour parser turns an HTML colour table into entries of id, RGB value and name,
 * in page order. Pages come from the colors.html fixture, from single rows built by a helper, or
 * from repeated text for the large inputs. Parsed lists go through a shared comparison, while the
 * other tests cover cut-off pages, conversion errors, trace records and running time on megabyte
 * lines. A page without a usable row gives an empty list, whereas a number that does not convert
 * throws.
 */
#include "marketplace/color_information_parser.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "marketplace/page_reading.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

struct Expected {
    std::uint32_t id;
    std::uint32_t rgb;
    std::string name;
};

// Compares in order, so a reordered list fails too. The size assertion returns from this helper
// before the loop could index past the shorter list, but the calling test carries on.
void ExpectColors(const std::vector<ColorEntry>& colors, const std::vector<Expected>& expected) {
    ASSERT_EQ(colors.size(), expected.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(colors[i].color.colorId, expected[i].id);
        EXPECT_EQ(colors[i].data.rgbValue, expected[i].rgb);
        EXPECT_EQ(colors[i].data.name, expected[i].name);
    }
}

// Builds one table row ending in a newline. The arguments are inserted as they stand, so a caller
// chooses whether the RGB value has a "#", and embedded NUL bytes survive.
std::string Row(const std::string& id, const std::string& rgb, const std::string& name) {
    return "<TR><TD ALIGN=\"RIGHT\">" + id + "&nbsp;</TD><TD BGCOLOR=\"" + rgb +
           "\">&nbsp;</TD><TD><FONT FACE=\"Tahoma\" SIZE=\"2\">" + name +
           "&nbsp;</FONT></TD></TR>\n";
}

TEST(ColorInformationParserTest, ReadsTheColourTableWithAndWithoutHash) {
    const auto colors =
        IColorInformationParser::GetInstance()->Parse(Testing::Fixture("colors.html"));
    // The name is taken unchanged up to the first "&", entities and all.
    ExpectColors(colors, {{1, 0xFFFFFF, "White"}, {5, 0xC91A09, "Red"}, {11, 0x05131D, "Black "}});
}

// A form feed is no line end: a row with form feeds between its cells reads
// as it does without them.
TEST(ColorInformationParserTest, FormFeedsDoNotEndARow) {
    const std::string page =
        Testing::ReplaceAll(Testing::Fixture("colors.html"), "</TD>", "</TD>\f");
    ExpectColors(ColorInformationParser().Parse(page),
                 {{1, 0xFFFFFF, "White"}, {5, 0xC91A09, "Red"}, {11, 0x05131D, "Black "}});
}

TEST(ColorInformationParserTest, RowRules) {
    struct Case {
        std::string page;
        std::vector<Expected> expected;
    };
    // RGB text is read as hexadecimal with or without "#" or "0x", and reading stops at the first
    // other character, so "#ffffffg" gives 0xFFFFFF. Repeated ids are both kept. The Dark Red name
    // needs its explicit length of 15 because the literal contains a NUL; dropping the three
    // control bytes leaves the 12 characters of "Dark[31m Red".
    const Case cases[] = {
        {Row("5", "#FFFFFF", "White"), {{5, 16777215, "White"}}},
        {Row("5", "FFFFFF", "White"), {{5, 16777215, "White"}}},
        {Row("5", "0x1f", "Blue"), {{5, 0x1F, "Blue"}}},
        {Row("7", "#ffffffg", "Odd"), {{7, 0xFFFFFF, "Odd"}}},
        {Row("7", "FF", "A") + Row("7", "EE", "B"), {{7, 0xFF, "A"}, {7, 0xEE, "B"}}},
        {Row("9", "FF", std::string("Dark\x1b[31m \0Red\x7f", 15)), {{9, 0xFF, "Dark[31m Red"}}},
        {"<HTML><BODY>no colours</BODY></HTML>", {}},
        {"", {}},
        {Row("x", "FFFFFF", "White"), {}},
        {"<TD>5&nbsp;</TD><TD BGCOLOR=\"#FFFFFF\">\n<FONT SIZE=\"2\">White&nbsp;", {}},
        {std::string(10 << 20, '>'), {}},
    };
    for (const Case& c : cases) {
        // Only the first 80 characters go into the trace, which keeps the 10 MB page out of
        // failure messages.
        SCOPED_TRACE(c.page.substr(0, 80));
        ExpectColors(ColorInformationParser().Parse(c.page), c.expected);
    }
}

TEST(ColorInformationParserTest, EveryTruncationOfThePageGivesAPrefixOfItsColours) {
    const std::string page = Testing::Fixture("colors.html");
    const std::vector<ColorEntry> all = ColorInformationParser().Parse(page);
    // The bound is inclusive, so the last pass parses the whole page.
    for (std::size_t length = 0; length <= page.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<ColorEntry> colors;
        try {
            colors = ColorInformationParser().Parse(page.substr(0, length));
        } catch (const std::invalid_argument&) {
            continue;  // cut inside an RGB value's "#"
        }
        ASSERT_LE(colors.size(), all.size());
        for (std::size_t i = 0; i < colors.size(); ++i) {
            // Only ids are compared, so a cut that shortens the last row's RGB value or name does
            // not fail here.
            EXPECT_EQ(colors[i].color.colorId, all[i].color.colorId);
        }
    }
}

// The messages quote the value without its "#", and each must match in full. Both range cases are
// 2^32, one more than 32 bits hold: 100000000 in hexadecimal for the RGB value, 4294967296 in
// decimal for the id.
TEST(ColorInformationParserTest, NumbersThatDoNotConvertLeaveParseNamingTheValue) {
    using ::testing::ThrowsMessage;
    EXPECT_THAT([] { ColorInformationParser().Parse(Row("1", "#", "White")); },
                ThrowsMessage<std::invalid_argument>("RGB value \"\" is not a number"));
    EXPECT_THAT([] { ColorInformationParser().Parse(Row("1", "#ZZ", "White")); },
                ThrowsMessage<std::invalid_argument>("RGB value \"ZZ\" is not a number"));
    EXPECT_THAT([] { ColorInformationParser().Parse(Row("1", "#100000000", "White")); },
                ThrowsMessage<std::out_of_range>("RGB value \"100000000\" is out of range"));
    EXPECT_THAT([] { ColorInformationParser().Parse(Row("4294967296", "#FF", "White")); },
                ThrowsMessage<std::out_of_range>("color id \"4294967296\" is out of range"));
}

TEST(ColorInformationParserTest, TracesEveryMatch) {
    Testing::LogCapture log;
    ColorInformationParser().Parse(Row("5", "#FFFFFF", "White"));
    using boost::log::trivial::trace;
    // One row yields five records: the heading, one left unchecked at index 1, then id, RGB value
    // without "#", and name. Asserting the count first keeps the indexing below in range.
    ASSERT_EQ(log.Records().size(), 5u);
    EXPECT_EQ(log.Records()[0], Testing::LogCapture::Record(trace, "Color matches:"));
    EXPECT_EQ(log.Records()[2], Testing::LogCapture::Record(trace, "Match: 5"));
    EXPECT_EQ(log.Records()[3], Testing::LogCapture::Record(trace, "Match: FFFFFF"));
    EXPECT_EQ(log.Records()[4], Testing::LogCapture::Record(trace, "Match: White"));
}

TEST(ColorInformationParserTest, ReadsAOneMegabytePageOnOneLine) {
    std::string page;
    std::size_t count = 0;
    while (page.size() < (1u << 20)) {
        std::string row = Row(std::to_string(count), "#A0A5A9", "Light Bluish Gray");
        // Removes the newline that Row appends, so the whole page stays a single line.
        row.pop_back();
        page += row;
        ++count;
    }
    std::vector<ColorEntry> colors;
    Testing::TimeParse("1 MB colour page", [&] { colors = ColorInformationParser().Parse(page); });
    ASSERT_EQ(colors.size(), count);
    // Ids were numbered from 0, so the last row carries count - 1.
    EXPECT_EQ(colors.back().color.colorId, count - 1);
}

// Every row start lacks the rest of its row: the engine gives up after work
// proportional to the line instead of searching for minutes.
TEST(ColorInformationParserTest, GivesUpOnACraftedMegabyteLine) {
    const std::string page = Testing::Repeat(">1&nbsp;</TD>=\"", 1u << 20);
    Testing::TimeParse("crafted 1 MB colour line", [&] {
        // Conversion errors cannot satisfy this check, since std::invalid_argument and
        // std::out_of_range derive from std::logic_error.
        EXPECT_THROW(ColorInformationParser().Parse(page), std::runtime_error);
    });
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
