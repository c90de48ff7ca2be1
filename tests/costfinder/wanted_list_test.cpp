// The wanted list with the real wanted-list reader and the real price-guide
// retriever, against the fake marketplace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/log/trivial.hpp>

#include "costfinder/cost_finder.h"
#include "costfinder/pipeline_fixture.h"
#include "model/registries.h"

namespace Quorvantine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Testing::WantedEntry;

// Follows a wanted list from a file on disk to prices for its items. The fixture builds the reader
// and the downloader, cache, parser and retriever behind the list, which gets the reader and
// retriever as raw pointers. Cases write a small file, call ReadItems, and then look at the items,
// the reader's report or the log. Those about prices go on to Retrieve, which turns progress
// reports into strings, while the catalogue text here decides what the marketplace answers.
// Reading comes before retrieval, and a new read replaces what the last one left.
const char kCatalogue[] =
    "store 1001 US Alpha Bricks\n"
    "item P 3001 11\n"
    "new 1001 4 0.10\n"
    "item P 3003 5\n"
    "new 1001 2 0.20\n"
    "item S 6020-1\n"
    "used 1001 1 5.00\n";

const std::vector<WantedEntry> kWanted = {
    {'P', "3001", "Brick 2 x 4", 11, 4},
    {'P', "3003", "Brick 2 x 2", 5, 2},
    {'S', "6020-1", "Magic Shop", 0, 1},
};

// A report as text: "current/total itemName|colorName".
std::string Describe(const RetrieverStatus& status) {
    // The first number counts items already done, not the one in hand: the first of three items
    // gives "0/3", and the end gives "3/3 Done!|" with an empty colour name.
    return std::to_string(status.current) + "/" + std::to_string(status.total) + " " +
           status.itemName + "|" + status.colorName;
}

class WantedListTest : public Testing::PipelineTest {
protected:
    // The order matters: the retriever takes raw pointers to the downloader, cache and parser, and
    // the list takes the reader and retriever, so a pointer taken before its object is made would
    // be null.
    void SetUp() override {
        PipelineTest::SetUp();
        BrickLink::RegisterColor(BrickLink::ColorInformation(11), "Black", 0x05131D);
        reader = BrickStore::IXmlParser::GetInstance();
        downloader = FileDownloader::IFileDownloader::GetInstance();
        cache = BrickLink::IPriceGuideCache::GetInstance();
        parser = BrickLink::IPriceGuideParser::GetInstance();
        retriever = BrickLink::IPriceGuideRetriever::GetInstance(downloader.get(), cache.get(),
                                                                 parser.get(), "US", 1);
        list = WantedList::GetInstance(reader.get(), retriever.get());
    }

    // Reports are appended and not cleared here, so a second call in one test would add to the
    // strings of the first.
    bool Retrieve() {
        return list->RetrievePriceGuides(
            [this](RetrieverStatus status) { reports.push_back(Describe(status)); });
    }

    // Members are destroyed in reverse order, so the list goes before the retriever, and the
    // retriever before the three objects it was given. Keep a user below what it points to.
    std::unique_ptr<BrickStore::IXmlParser> reader;
    std::unique_ptr<FileDownloader::IFileDownloader> downloader;
    std::unique_ptr<BrickLink::IPriceGuideCache> cache;
    std::unique_ptr<BrickLink::IPriceGuideParser> parser;
    std::unique_ptr<BrickLink::IPriceGuideRetriever> retriever;
    std::unique_ptr<WantedList> list;
    std::vector<std::string> reports;
};

TEST_F(WantedListTest, ReportsEveryItemThenTheEnd) {
    ServeCatalogue(kCatalogue);
    ASSERT_TRUE(list->ReadItems(WriteWantedList(kWanted).c_str()));
    EXPECT_TRUE(Retrieve());

    // Colour 5 is not registered; colour 0 has no name to show.
    EXPECT_THAT(reports, ElementsAre("0/3 Brick 2 x 4|Black",
                                     "1/3 Brick 2 x 2|[Error retrieving color name]",
                                     "2/3 Magic Shop|", "3/3 Done!|"));
    EXPECT_EQ(list->Items()[0].NewPriceGuide().lots.size(), 1u);
    EXPECT_EQ(list->Items()[2].UsedPriceGuide().lots.size(), 1u);
}

TEST_F(WantedListTest, StopsAtTheFirstItemThatCannotBeRetrieved) {
    ServeCatalogue(kCatalogue);
    // The path names item 3003 in colour 5, so the failure hits the second entry alone and the
    // first still gets its prices.
    ScriptFailure(
        "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3003&colorID=5",
        Testing::Failure::NotFound);
    Testing::LogCapture log;
    ASSERT_TRUE(list->ReadItems(WriteWantedList(kWanted).c_str()));
    EXPECT_FALSE(Retrieve());

    // An item is reported before its outcome is known, so the failing one appears here, but
    // neither "2/3" nor "Done!" follows.
    EXPECT_THAT(reports, ElementsAre("0/3 Brick 2 x 4|Black",
                                     "1/3 Brick 2 x 2|[Error retrieving color name]"));
    EXPECT_EQ(log.Count(boost::log::trivial::error, "Failed to retrieve data for Brick 2 x 2"), 1);
    // One request each for 3001 and 3003: the failed page is not asked for again, and 6020-1 is
    // not asked for at all.
    EXPECT_EQ(RequestedPaths().size(), 2u);
    EXPECT_EQ(list->Items()[0].NewPriceGuide().lots.size(), 1u);
}

TEST_F(WantedListTest, EmptyListIsReadAndNeedsNoRetrieval) {
    ServeCatalogue(kCatalogue);
    ASSERT_TRUE(list->ReadItems(WriteWantedList({}).c_str()));
    EXPECT_THAT(list->Items(), IsEmpty());
    // With no items the run succeeds without even a closing "Done!" report.
    EXPECT_TRUE(Retrieve());
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_THAT(RequestedPaths(), IsEmpty());
}

// A colour id that is no number makes the reader give no list, after its
// error record; the list read before is gone too, so that no run goes on with
// the items of an earlier file.
TEST_F(WantedListTest, ANumberThatDoesNotConvertIsNoList) {
    ASSERT_TRUE(list->ReadItems(WriteWantedList(kWanted).c_str()));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ReadItems opens it.
    std::ofstream("bad.bsx") << "<BrickStoreXML><Inventory><Item><ItemTypeID>P</ItemTypeID>"
                                "<ItemID>3001</ItemID><ColorID>black</ColorID><Qty>1</Qty>"
                                "</Item></Inventory></BrickStoreXML>";
    Testing::LogCapture log;
    EXPECT_FALSE(list->ReadItems("bad.bsx"));
    EXPECT_EQ(log.Count(boost::log::trivial::error,
                        "Item 1: ColorID \"black\" is not a number (wanted list \"bad.bsx\")"),
              1);
}

// An item as a test expects it: "type number colour condition quantity name".
std::string Describe(const Item& item) {
    return Utilities::ItemTypeToString(item.Type()) + " " + item.ID() + " " +
           std::to_string(item.Color().colorId) + " " + ToString(item.Condition()) + " " +
           std::to_string(item.Quantity()) + " " + item.Name();
}

TEST_F(WantedListTest, LinesOfOneItemBecomeOneItemInThePlaceOfTheFirst) {
    struct Case {
        const char* name;
        std::vector<WantedEntry> lines;
        std::vector<std::string> items;
    };
    // In the first case lines one and three share type, number, colour and condition, so 4 + 3
    // gives 7 in the first place, ahead of 3003. Names do not separate items: A, B, A becomes "A +
    // B", with the repeated A left out. The last case reaches 4294967295, the largest 32-bit
    // unsigned value.
    const Case cases[] = {
        {"repeated item",
         {{'P', "3001", "Brick", 11, 4},
          {'P', "3003", "Plate", 5, 2},
          {'P', "3001", "Brick", 11, 3}},
         {"P 3001 11 New 7 Brick", "P 3003 5 New 2 Plate"}},
        {"distinct names are joined in list order",
         {{'P', "3001", "A", 11, 1}, {'P', "3001", "B", 11, 1}, {'P', "3001", "A", 11, 1}},
         {"P 3001 11 New 3 A + B"}},
        {"type, colour and condition tell items apart",
         {{'P', "3001", "A", 11, 1},
          {'P', "3001", "A", 5, 1},
          {'P', "3001", "A", 11, 1, true},
          {'S', "3001", "A", 11, 1}},
         {"P 3001 11 New 1 A", "P 3001 5 New 1 A", "P 3001 11 Used 1 A", "S 3001 11 New 1 A"}},
        {"the largest sum",
         {{'P', "3001", "A", 11, 4294967294u}, {'P', "3001", "A", 11, 1}},
         {"P 3001 11 New 4294967295 A"}},
    };
    // All cases read into the same list, so items left over from the case before would make the
    // comparison fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list->ReadItems(WriteWantedList(c.lines).c_str()));
        std::vector<std::string> items;
        for (const Item& item : list->Items()) items.push_back(Describe(item));
        EXPECT_EQ(items, c.items);
    }
}

// 4294967295 + 1 does not fit 32 bits. The record must show the true sum, 4294967296, and not a
// value wrapped round to 0.
TEST_F(WantedListTest, AnItemWantedMoreThanItsQuantityCanHoldIsNoList) {
    const std::string path =
        WriteWantedList({{'P', "3001", "A", 11, 4294967295u}, {'P', "3001", "A", 11, 1}});
    Testing::LogCapture log;
    EXPECT_FALSE(list->ReadItems(path.c_str()));
    EXPECT_EQ(log.Count(boost::log::trivial::error,
                        "Item 3001 is wanted 4294967296 times in all, more than 4294967295 "
                        "(wanted list \"wanted.bsx\")"),
              1);
}

// The report counts the file's lines as they stand, before lines of one
// item are combined, and goes with a read that gives no list.
TEST_F(WantedListTest, KeepsTheReadersReportOfTheLastListRead) {
    EXPECT_EQ(list->Report(), nullptr);
    // Three entries, one item: the two lines for 3001 combine, and 3003 is left out for want of a
    // MINQTY without failing the read. Positions count from 1, so 3003 is at 3.
    std::ofstream("partial.xml")
        << "<INVENTORY><ITEM><ITEMID>3001</ITEMID><MINQTY>1</MINQTY></ITEM>"
           "<ITEM><ITEMID>3001</ITEMID><MINQTY>2</MINQTY></ITEM>"
           "<ITEM><ITEMID>3003</ITEMID></ITEM></INVENTORY>";
    ASSERT_TRUE(list->ReadItems("partial.xml"));
    EXPECT_EQ(list->Items().size(), 1u);
    ASSERT_NE(list->Report(), nullptr);
    EXPECT_EQ(list->Report()->entries, 3u);
    ASSERT_EQ(list->Report()->leftOut.size(), 1u);
    EXPECT_EQ(list->Report()->leftOut[0].position, 3u);
    EXPECT_EQ(list->Report()->leftOut[0].itemId, "3003");
    EXPECT_EQ(list->Report()->leftOut[0].reason, "no MINQTY");

    EXPECT_FALSE(list->ReadItems("missing.xml"));
    // A file that cannot be read leaves no report, not the one from partial.xml.
    EXPECT_EQ(list->Report(), nullptr);
}

TEST_F(WantedListTest, UnreadableFileIsNoList) {
    EXPECT_FALSE(list->ReadItems("missing.xml"));
    // Unlike the missing file, this one is well-formed XML, but its root element is no wanted
    // list.
    std::ofstream("other.xml") << "<Other/>";
    EXPECT_FALSE(list->ReadItems("other.xml"));
}

}  // namespace
}  // namespace Quorvantine
