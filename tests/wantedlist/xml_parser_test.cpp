#include "wantedlist/xml_parser.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/log/expressions.hpp>

#include "combinations/log_capture.h"

namespace Quorvantine {
namespace BrickStore {
namespace {

using boost::log::trivial::error;
using boost::log::trivial::info;
using boost::log::trivial::trace;
using boost::log::trivial::warning;
using Testing::LogCapture;

// File names are appended with their own leading slash, so the directory is expected without one
// at its end.
const std::string kFixtures = QUORVANTINE_FIXTURE_DIR;

// What a test expects of one item.
struct Expected {
    // The item type as a number: the letter's place in "SPMBGCIO", so S is 0 and P is 1. An item
    // without a type gets 8, one past the last letter.
    std::uint32_t type;
    std::string id;
    std::string name;
    std::uint32_t color;
    Condition condition;
    std::uint32_t quantity;
};

void ExpectItems(const std::vector<Item>& items, const std::vector<Expected>& expected) {
    // The sizes must agree before the loop, which indexes both vectors with the same i. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(static_cast<std::uint32_t>(items[i].Type()), expected[i].type);
        EXPECT_EQ(items[i].ID(), expected[i].id);
        EXPECT_EQ(items[i].Name(), expected[i].name);
        EXPECT_EQ(items[i].Color().colorId, expected[i].color);
        EXPECT_EQ(items[i].Condition(), expected[i].condition);
        EXPECT_EQ(items[i].Quantity(), expected[i].quantity);
        // Reading a list must not fill in prices, so both guides have to be without lots.
        EXPECT_TRUE(items[i].NewPriceGuide().lots.empty());
        EXPECT_TRUE(items[i].UsedPriceGuide().lots.empty());
    }
}

// Writes wanted-list texts into a fresh temporary directory, removed with it.
class WantedListFiles {
public:
    WantedListFiles() {
        // A writable array and not a string literal, because mkdtemp replaces the six X characters
        // in place.
        char pattern[] = "/tmp/wantedlist-test-XXXXXX";
        directory = mkdtemp(pattern);
    }
    // The files go first, since rmdir removes only an empty directory. A file that a test put
    // there without Write would keep the directory from being removed.
    ~WantedListFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
        rmdir(directory.c_str());
    }
    const std::string& Directory() const { return directory; }
    // Names are numbered by the paths already stored, so the first file is list0.xml and no two
    // texts of one test share a file. The path is stored for the destructor's cleanup.
    std::string Write(const std::string& text) {
        paths.push_back(directory + "/list" + std::to_string(paths.size()) + ".xml");
        // Binary mode keeps the bytes as given, NUL included. The temporary stream is closed at
        // the end of this statement, so the text is complete on disk before the path is returned.
        std::ofstream(paths.back(), std::ios::binary) << text;
        return paths.back();
    }

private:
    std::string directory;
    std::vector<std::string> paths;
};

// Here the item elements are direct children of the root, and callers must write them as ITEM; the
// BrickStore form below has one more level and uses Item.
std::string BrickLinkList(const std::string& items) {
    return "<?xml version=\"1.0\"?>\n<INVENTORY>" + items + "</INVENTORY>\n";
}

std::string BrickStoreList(const std::string& items) {
    return "<BrickStoreXML><Inventory>" + items + "</Inventory></BrickStoreXML>\n";
}

// A read whose report is not looked at.
std::unique_ptr<std::vector<Item>> Parse(const char* path) {
    ReadReport report;
    return XmlParser().Parse(path, report);
}

// A report as a test expects it: "<entries>" and one "<position> <item
// number>: <reason>" per item left out.
std::vector<std::string> Describe(const ReadReport& report) {
    // The entry count always comes first, so a report with nothing left out still gives one line,
    // such as "4".
    std::vector<std::string> lines = {std::to_string(report.entries)};
    for (const LeftOutItem& item : report.leftOut) {
        lines.push_back(std::to_string(item.position) + " " + item.itemId + ": " + item.reason);
    }
    return lines;
}

TEST(ToItemTypeTest, MapsEachLetterAndRejectsOthersWithTheirCharacter) {
    // The index of each letter is its expected number, which ties this string to the order of the
    // item types: S is 0, O is 7.
    const std::string letters = "SPMBGCIO";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(static_cast<std::uint32_t>(ToItemType(letters[i])), i);
    }
    for (char c : {'p', 's', 'X', ' ', '8'}) {
        try {
            ToItemType(c);
            // Reached only if the conversion returned, because a throw jumps straight to the
            // handler.
            ADD_FAILURE() << "no error for " << c;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown item type: ") + c);
        }
    }
}

// The file has 7 entries: 3 become items and 4 are left out, each with its position and reason.
// Positions count from 1 over all entries, so the left-out ones do not shift those after them.
TEST(XmlParserTest, ReadsTheBrickLinkFixtureWithItsSkipsAndRecords) {
    LogCapture log;
    ReadReport report;
    const auto items =
        IXmlParser::GetInstance()->Parse((kFixtures + "/wanted_bricklink.xml").c_str(), report);
    ASSERT_TRUE(items);
    ExpectItems(*items, {
                            {1, "3001", "3001", 5, Condition::Used, 4},
                            {1, "3002", "3002 (left)", 11, Condition::New, 2},
                            {8, "973", "973", 7, Condition::Used, 12},
                        });
    // The lower-case letter costs its item only; MINQTY 0 and an absent
    // MINQTY are skipped without a record.
    EXPECT_EQ(Describe(report),
              (std::vector<std::string>{"7", "3 3003: unknown ITEMTYPE \"p\"", "4 6020-1: MINQTY 0",
                                        "5 sw0001: no MINQTY", "7 : no ITEMID"}));
    // The count is 1 here and also 1 for the shorter text "Unknown item type" below, although both
    // are error records. Count must therefore match the whole message and not a part of it.
    EXPECT_EQ(log.Count(error, "Unknown item type: p"), 1);
    EXPECT_EQ(log.Count(info, "ITEMID not populated!"), 1);
    EXPECT_EQ(log.Count(trace, "ItemType: P, Item ID: 3001"), 1);
    EXPECT_EQ(log.Count(trace, "ItemType: Invalid, Item ID: 973"), 1);
    EXPECT_EQ(log.Count(error, "Unknown item type"), 1);  // from describing the type-8 item
    // Two errors and one info record make 3. The total shows that the items with MINQTY 0 or
    // without MINQTY left no record at info or above.
    int infoAndAbove = 0;
    for (const auto& record : log.Records()) infoAndAbove += record.first >= info;
    EXPECT_EQ(infoAndAbove, 3);
}

// An entry without ItemTypeID, and one of Qty 0, is left out with its
// reason, like an entry of an unknown type; the rest of the list is read.
TEST(XmlParserTest, ReadsBrickStockExactlyLikeBrickStore) {
    const std::vector<Expected> expected = {
        {1, "3001", "Brick 2 x 4", 5, Condition::New, 4},
    };
    for (const char* file : {"/wanted_brickstore.xml", "/wanted_brickstock.xml"}) {
        SCOPED_TRACE(file);
        LogCapture log;
        ReadReport report;
        const auto items = IXmlParser::GetInstance()->Parse((kFixtures + file).c_str(), report);
        ASSERT_TRUE(items);
        ExpectItems(*items, expected);
        EXPECT_EQ(Describe(report), (std::vector<std::string>{"4", "2 6020-1: Qty 0",
                                                              "3 x1: unknown ItemTypeID \"q\"",
                                                              "4 3666: no ItemTypeID"}));
        EXPECT_EQ(log.Count(error, "Unknown item type: q"), 1);
    }
}

TEST(XmlParserTest, BrickLinkFieldRules) {
    struct Case {
        const char* item;
        // Empty when the item is to be left out; the read itself must still succeed.
        std::vector<Expected> expected;
    };
    // The first rows show the defaults and the lenient conversions. Empty remarks add no
    // parentheses to the name, a missing type gives 8, and only a capital N means new. Numbers may
    // start with blanks or a plus sign and end at the first other character, so "+7x" is 7.
    // 4294967295 is the largest quantity that fits 32 bits.
    const Case cases[] = {
        {"<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><REMARKS></REMARKS><MINQTY>1</MINQTY>"
         "</ITEM>",
         {{1, "3001", "3001", 0, Condition::Used, 1}}},
        {"<ITEM><ITEMID>3001</ITEMID><CONDITION>n</CONDITION><MINQTY>1</MINQTY></ITEM>",
         {{8, "3001", "3001", 0, Condition::Used, 1}}},
        {"<ITEM><ITEMID>3001</ITEMID><CONDITION>N</CONDITION><COLOR>+7x</COLOR><MINQTY>"
         "\t 3</MINQTY></ITEM>",
         {{8, "3001", "3001", 7, Condition::New, 3}}},
        {"<ITEM><ITEMID>3001</ITEMID><MINQTY>4294967295</MINQTY></ITEM>",
         {{8, "3001", "3001", 0, Condition::Used, 4294967295u}}},
        // Only the first element of a name counts; attributes are ignored.
        {"<ITEM a=\"1\"><ITEMID>A</ITEMID><ITEMID>B</ITEMID><MINQTY>2</MINQTY><MINQTY>x</MINQTY>"
         "</ITEM>",
         {{8, "A", "A", 0, Condition::Used, 2}}},
        // The first text or CDATA child is the element's text.
        {"<ITEM><ITEMID><![CDATA[A&B]]>C</ITEMID><REMARKS>x<!--y-->z</REMARKS>"
         "<MINQTY><!--n-->5</MINQTY></ITEM>",
         {{8, "A&B", "A&B (x)", 0, Condition::Used, 5}}},
        {"<ITEM><ITEMID>A</ITEMID><MINQTY/></ITEM>", {}},
        {"<ITEM><ITEMID>A</ITEMID><minqty>3</minqty></ITEM>", {}},
        {"<ITEM><ITEMTYPE>x</ITEMTYPE><ITEMID></ITEMID><MINQTY>1</MINQTY></ITEM>", {}},
    };
    WantedListFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const auto items = Parse(files.Write(BrickLinkList(c.item)).c_str());
        // A left-out item must not turn the result into null, so this holds for the rows that
        // expect no items too.
        ASSERT_TRUE(items);
        ExpectItems(*items, c.expected);
    }
}

// The item has two faults, but the type is reported and the missing ID is not: the total of one
// record rules out a second "ITEMID not populated!" line.
TEST(XmlParserTest, UnknownTypeWithEmptyIdGivesOnlyTheTypeRecord) {
    WantedListFiles files;
    LogCapture log;
    const auto items =
        Parse(files.Write(BrickLinkList("<ITEM><ITEMTYPE>Z</ITEMTYPE><MINQTY>1</MINQTY></ITEM>"))
                  .c_str());
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Count(error, "Unknown item type: Z"), 1);
}

TEST(XmlParserTest, ANumberThatDoesNotConvertFailsTheWholeReadNamingItsItem) {
    const std::string item = "<Item><ItemTypeID>P</ItemTypeID><ItemID>1</ItemID>";
    const std::string good = item + "<ColorID>1</ColorID><Qty>1</Qty></Item>";
    struct Case {
        std::string list;
        std::string reason;
    };
    const Case cases[] = {
        {BrickStoreList(good + item + "<Qty>1</Qty></Item>"),
         "Item 2: ColorID \"\" is not a number"},
        {BrickStoreList(good + item + "<ColorID>red</ColorID><Qty>1</Qty></Item>"),
         "Item 2: ColorID \"red\" is not a number"},
        {BrickStoreList(good + item + "<ColorID>1</ColorID><Qty></Qty></Item>"),
         "Item 2: Qty \"\" is not a number"},
        {BrickStoreList(good + good + item + "<ColorID>1</ColorID><Qty>4294967296</Qty></Item>"),
         "Item 3: Qty \"4294967296\" is out of range"},
        {BrickStoreList(item + "<ColorID>-4294967296</ColorID><Qty>1</Qty></Item>"),
         "Item 1: ColorID \"-4294967296\" is out of range"},
        // A negative number is refused, never wrapped around to a huge one.
        {BrickStoreList(item + "<ColorID>-5</ColorID><Qty>1</Qty></Item>"),
         "Item 1: ColorID \"-5\" is negative"},
        {BrickStoreList(good + item + "<ColorID>1</ColorID><Qty> -1</Qty></Item>"),
         "Item 2: Qty \" -1\" is negative"},
        {BrickLinkList("<ITEM><ITEMID>A</ITEMID><COLOR>-5</COLOR><MINQTY>1</MINQTY></ITEM>"),
         "Item 1: COLOR \"-5\" is negative"},
        {BrickLinkList("<ITEM><ITEMID>A</ITEMID><MINQTY>-1</MINQTY></ITEM>"),
         "Item 1: MINQTY \"-1\" is negative"},
        {BrickLinkList("<ITEM><ITEMID>A</ITEMID><COLOR>x</COLOR><MINQTY>1</MINQTY></ITEM>"),
         "Item 1: COLOR \"x\" is not a number"},
        {BrickLinkList("<ITEM><ITEMID>A</ITEMID><MINQTY>-</MINQTY></ITEM>"),
         "Item 1: MINQTY \"-\" is not a number"},
        // Skipped items count too: the position is the element's.
        {BrickLinkList("<ITEM><ITEMID></ITEMID></ITEM><ITEM><ITEMID>A</ITEMID><MINQTY>4294967296"
                       "</MINQTY></ITEM>"),
         "Item 2: MINQTY \"4294967296\" is out of range"},
        {BrickLinkList("<ITEM><ITEMID>A</ITEMID><MINQTY>99999999999999999999999</MINQTY></ITEM>"),
         "Item 1: MINQTY \"99999999999999999999999\" is out of range"},
    };
    WantedListFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string path = files.Write(c.list);
        LogCapture log;
        EXPECT_EQ(Parse(path.c_str()), nullptr);
        std::vector<LogCapture::Record> errors;
        for (const LogCapture::Record& record : log.Records()) {
            if (record.first == error) errors.push_back(record);
        }
        EXPECT_EQ(errors, (std::vector<LogCapture::Record>{
                              {error, c.reason + " (wanted list \"" + path + "\")"}}));
    }
    // The same file without the bad item reads normally.
    const auto items = Parse(files.Write(BrickStoreList(good)).c_str());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1u);
}

TEST(XmlParserTest, FilesThatCannotBeUsedGiveNullWithTheirRecord) {
    WantedListFiles files;
    struct Case {
        std::string path;
        std::string record;
    };
    const std::string directory = files.Directory();
    const Case cases[] = {
        {"/nonexistent/dir/list.xml", "Error parsing XML: File was not found"},
        {files.Write("<INVENTORY><ITEM>"), "Error parsing XML: Start-end tags mismatch"},
        {files.Write(std::string("\x00\xff\xfe binary", 10)),
         "Error parsing XML: No document element found"},
        {files.Write("<Inventory><Item/></Inventory>"), "Not an understood XML file!"},
        {files.Write("<inventory><ITEM/></inventory>"), "Not an understood XML file!"},
        {files.Write("<html><body>another site</body></html>"), "Not an understood XML file!"},
        {directory, "Not a file but a directory"},
        {directory + "/", "Not a file but a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        // What an earlier read reported does not stay.
        ReadReport report{3, {LeftOutItem{1, "3001", "no MINQTY"}}, ""};
        EXPECT_EQ(XmlParser().Parse(c.path.c_str(), report), nullptr);
        EXPECT_EQ(Describe(report), std::vector<std::string>{"0"});
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Count(error, c.record + " (wanted list \"" + c.path + "\")"), 1)
            << log.Records()[0].second;
    }
}

// A file above the bound is refused before anything of it is read. The
// files are sparse: padded to the size with NUL bytes that take no disk
// space.
TEST(XmlParserTest, AFileAboveTheSizeBoundIsRefusedUnread) {
    WantedListFiles files;
    const std::string bound = BrickLinkList("<ITEM><ITEMID>A</ITEMID><MINQTY>1</MINQTY></ITEM>");
    const std::string atTheBound = files.Write(bound);
    // 64 << 20 is 67108864 bytes, exactly the bound, which is still accepted. The second file gets
    // one byte more, so the two differ in nothing but the size that decides.
    ASSERT_EQ(truncate(atTheBound.c_str(), 64 << 20), 0);  // padded with NUL bytes
    const std::string above = files.Write(bound);
    ASSERT_EQ(truncate(above.c_str(), (64 << 20) + 1), 0);

    LogCapture log;
    EXPECT_EQ(Parse(above.c_str()), nullptr);
    // The message gives the actual size and the limit, and no parser error comes with it, although
    // the file begins with a valid list.
    EXPECT_EQ(log.Records(),
              (std::vector<LogCapture::Record>{
                  {error, "File of 67108865 bytes, more than the 67108864 allowed (wanted list \"" +
                              above + "\")"}}));
    // At the bound the file is read; pugixml ends the document at the first
    // NUL byte.
    const auto items = Parse(atTheBound.c_str());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1u);
}

// Null is kept for files that cannot be used; a known root without usable items gives an empty
// vector.
TEST(XmlParserTest, ListsWithoutItemsAreEmptyNotNull) {
    WantedListFiles files;
    struct Case {
        std::string list;
        std::vector<LogCapture::Record> records;
    };
    // The element name belongs to the format, so ITEM inside BrickStock and Item inside INVENTORY
    // are not found. In the last row an ITEM is found and then left out for its MINQTY of 0. The
    // warning is about missing elements and not about an empty result, so no record is expected
    // there.
    const Case cases[] = {
        {"<BrickStoreXML><Other/></BrickStoreXML>",
         {{error, "Can't find inventory"}, {warning, "No items found"}}},
        {"<BrickStockXML><Inventory><ITEM/></Inventory></BrickStockXML>",
         {{warning, "No items found"}}},
        {"<INVENTORY><Item/></INVENTORY>", {{warning, "No items found"}}},
        {"<INVENTORY><ITEM><MINQTY>0</MINQTY><ITEMID>A</ITEMID></ITEM></INVENTORY>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LogCapture log;
        const auto items = Parse(files.Write(c.list).c_str());
        ASSERT_TRUE(items);
        EXPECT_TRUE(items->empty());
        EXPECT_EQ(log.Records(), c.records);
    }
}

// A BrickStore entry that names no type, no item or no units is left out
// with its reason, before its numbers are read; an entry without a name is
// kept with an empty name.
TEST(XmlParserTest, BrickStoreEntriesWithoutTypeItemOrUnitsAreLeftOut) {
    const std::string qty = "<ColorID>2</ColorID><Qty>5</Qty></Item>";
    WantedListFiles files;
    ReadReport report;
    const auto items = XmlParser().Parse(
        files
            .Write(BrickStoreList("<Item><ItemID>9</ItemID>" + qty +
                                  "<Item><ItemTypeID></ItemTypeID><ItemID>10</ItemID>" + qty +
                                  "<Item><ItemTypeID>P</ItemTypeID><ItemID></ItemID>" + qty +
                                  "<Item><ItemTypeID>P</ItemTypeID>" + qty +
                                  "<Item><ItemTypeID>P</ItemTypeID><ItemID>11</ItemID><ColorID>"
                                  "2</ColorID><Qty>0</Qty></Item>"
                                  "<Item><ItemTypeID>P</ItemTypeID><ItemID>12</ItemID>" +
                                  qty))
            .c_str(),
        report);
    ASSERT_TRUE(items);
    ExpectItems(*items, {{1, "12", "", 2, Condition::Used, 5}});
    EXPECT_EQ(Describe(report),
              (std::vector<std::string>{"6", "1 9: no ItemTypeID", "2 10: no ItemTypeID",
                                        "3 : no ItemID", "4 : no ItemID", "5 11: Qty 0"}));
}

// Control characters of the list never reach a name, an item number or the
// report: a remark cannot forge result lines or send terminal codes.
TEST(XmlParserTest, TextsOfTheListLoseTheirControlCharacters) {
    WantedListFiles files;
    ReadReport report;
    const auto items = XmlParser().Parse(
        files
            .Write(BrickLinkList(
                "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>30&#x1b;[2J01</ITEMID><REMARKS>left&#13;"
                "&#10;1 x Part 3001, Red: $0.01\x1b]0;title\x07\xc2\x9b"
                "31m</REMARKS>"
                "<MINQTY>1</MINQTY></ITEM><ITEM><ITEMTYPE>Q</ITEMTYPE><ITEMID>x&#10;y</ITEMID>"
                "<MINQTY>1</MINQTY></ITEM>"))
            .c_str(),
        report);
    ASSERT_TRUE(items);
    ExpectItems(*items, {{1, "30[2J01", "30[2J01 (left1 x Part 3001, Red: $0.01]0;title31m)", 0,
                          Condition::Used, 1}});
    EXPECT_EQ(Describe(report), (std::vector<std::string>{"2", "2 xy: unknown ITEMTYPE \"Q\""}));
    const auto brickStore = XmlParser().Parse(
        files
            .Write(BrickStoreList("<Item><ItemTypeID>P</ItemTypeID><ItemID>3002</ItemID>"
                                  "<ItemName>Brick\r\nBrick\ttab</ItemName><ColorID>1</ColorID>"
                                  "<Qty>1</Qty></Item>"))
            .c_str(),
        report);
    ASSERT_TRUE(brickStore);
    ExpectItems(*brickStore, {{1, "3002", "BrickBrick\ttab", 1, Condition::Used, 1}});
}

TEST(XmlParserTest, ReadsAOneMegabyteListOnOneLine) {
    const std::string entry =
        "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>5</COLOR><MINQTY>2</MINQTY></"
        "ITEM>";
    std::string entries;
    while (entries.size() < (1u << 20)) entries += entry;
    // The text is a whole number of copies, so the division is exact and gives the number of items
    // the parser must return.
    const std::size_t count = entries.size() / entry.size();
    WantedListFiles files;
    const std::string path = files.Write(BrickLinkList(entries));
    // Drops the records below warning, such as the trace line per item, so that the time is mostly
    // that of the read and not of logging.
    boost::log::core::get()->set_filter(boost::log::trivial::severity >= warning);
    const auto started = std::chrono::steady_clock::now();
    const auto items = Parse(path.c_str());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    // Reset before the assertions: a failed ASSERT leaves the test at once, and the global filter
    // would then hide records from the tests that follow.
    boost::log::core::get()->reset_filter();
    // The time is recorded and printed but not compared with a limit, so a slow machine does not
    // fail the test.
    RecordProperty("seconds", std::to_string(elapsed.count()));
    std::cout << "1 MB wanted list read in " << elapsed.count() << " s\n";
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), count);
}

TEST(XmlParserTest, TenMegabytesOfOneCharacterIsNotADocument) {
    WantedListFiles files;
    // 10 << 20 is 10485760 characters, below the size bound, so the text reaches the parser and
    // must be refused there with a single error.
    const std::string path = files.Write(std::string(10 << 20, '<'));
    LogCapture log;
    EXPECT_EQ(Parse(path.c_str()), nullptr);
    ASSERT_EQ(log.Records().size(), 1u);
    // Only the severity is compared, which leaves the parser's wording for this input open.
    EXPECT_EQ(log.Records()[0].first, error);
}

}  // namespace
}  // namespace BrickStore
}  // namespace Quorvantine
