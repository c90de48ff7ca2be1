#include "engine/combination_data.h"

#include <iterator>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "engine/engine_fixtures.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using Testing::AddItem;

// A flat copy of a lot that can be compared and printed, with the item and store reduced to their
// ids.
struct Lot {
    std::string item;
    std::uint32_t store;
    std::uint32_t quantity;
    double unitPrice;
    // Prices are compared exactly, as a lot must carry its cell's price unchanged.
    bool operator==(const Lot& o) const {
        return item == o.item && store == o.store && quantity == o.quantity &&
               unitPrice == o.unitPrice;
    }
};

// Lets GoogleTest show readable lots when two lists differ.
std::ostream& operator<<(std::ostream& out, const Lot& lot) {
    return out << "{" << lot.item << " @" << lot.store << " " << lot.quantity << " x "
               << lot.unitPrice << "}";
}

std::vector<Lot> Lots(ICombinationData::LotIterator begin, ICombinationData::LotIterator end) {
    std::vector<Lot> lots;
    for (auto it = begin; it != end; ++it) {
        // The lot refers to its item through a pointer, so the items must outlive the lots; the id
        // is copied here.
        lots.push_back(Lot{it->item->ID(), it->store.ID(), it->quantity, it->unitPrice});
    }
    return lots;
}

std::vector<std::uint32_t> Ids(const std::vector<StoreInformation>& stores) {
    std::vector<std::uint32_t> ids;
    for (const StoreInformation& store : stores) ids.push_back(store.ID());
    return ids;
}

TEST(BuildCombinationLotsTest, CheapestStoreFirstThenTheRest) {
    const std::vector<Item> items = Testing::ItemsWanting({5});
    const auto data = Testing::MakeData({{{3, 1.00}, {10, 2.00}}}, 2, {7, 8});
    // The indices name the dearer store first, yet store 7 comes first in the lots: 3 units at
    // 1.00 from it, then the 2 still wanted from store 8.
    const auto lots = BuildCombinationLots(items, *data, CombinationCost{{1, 0}, 7.0});
    EXPECT_EQ(Lots(lots->begin(), lots->end()),
              (std::vector<Lot>{{"item0", 7, 3, 1.00}, {"item0", 8, 2, 2.00}}));
}

TEST(BuildCombinationLotsTest, EqualPricesSellFromTheFirstIndexFirst) {
    const std::vector<Item> items = Testing::ItemsWanting({5});
    const auto data = Testing::MakeData({{{2, 0.40}, {9, 0.40}}}, 2, {7, 8});
    const auto forward = BuildCombinationLots(items, *data, CombinationCost{{0, 1}, 2.0});
    EXPECT_EQ(Lots(forward->begin(), forward->end()),
              (std::vector<Lot>{{"item0", 7, 2, 0.40}, {"item0", 8, 3, 0.40}}));
    // Whatever order the combination lists its stores in.
    const auto backward = BuildCombinationLots(items, *data, CombinationCost{{1, 0}, 2.0});
    EXPECT_EQ(Lots(backward->begin(), backward->end()),
              (std::vector<Lot>{{"item0", 7, 2, 0.40}, {"item0", 8, 3, 0.40}}));
}

TEST(BuildCombinationLotsTest, WantedZeroAndEmptyCellsSellNothing) {
    const std::vector<Item> items = Testing::ItemsWanting({0, 2});
    // The second item's cheapest cell, at 0.1, is empty, so both units come from store 8 at 3.0.
    // The first item wants nothing and yields no lot, although both stores have it.
    const auto data = Testing::MakeData({{{4, 1.0}, {4, 1.0}}, {{0, 0.1}, {5, 3.0}}}, 2, {7, 8});
    const auto lots = BuildCombinationLots(items, *data, CombinationCost{{0, 1}, 6.0});
    EXPECT_EQ(Lots(lots->begin(), lots->end()), (std::vector<Lot>{{"item1", 8, 2, 3.0}}));
}

// A lot per price step bought, with the condition of its units: what the
// buyer orders, each at the store's own price.
TEST(BuildCombinationLotsTest, ALotPerPriceWithTheConditionOfItsUnits) {
    std::vector<Item> items;
    AddItem(items, "a", 5, {{7, {3, 0.0259}}}, {{7, {2, 0.0564}}, {8, {5, 0.01}}}, Condition::Used);
    const auto data = ILotDataConsolidator::GetInstance()->Consolidate(items);
    const auto lots = BuildCombinationLots(items, *data, CombinationCost{{0, 1}, 0.05});
    EXPECT_EQ(Lots(lots->begin(), lots->end()), (std::vector<Lot>{{"a", 8, 5, 0.01}}));
    EXPECT_EQ((*lots)[0].condition, Condition::Used);

    const auto onlySeven = BuildCombinationLots(items, *data, CombinationCost{{0}, 0.1905});
    EXPECT_EQ(Lots(onlySeven->begin(), onlySeven->end()),
              (std::vector<Lot>{{"a", 7, 3, 0.0259}, {"a", 7, 2, 0.0564}}));
    EXPECT_EQ((*onlySeven)[0].condition, Condition::New);
    EXPECT_EQ((*onlySeven)[1].condition, Condition::Used);
}

TEST(CombinationDataTest, StoreNeverNeededIsLeftOut) {
    const std::vector<Item> items = Testing::ItemsWanting({1, 1});
    // Store 20 asks 2.0 for either item, and stores 30 and 10 each sell one of them at 1.0, so
    // nothing is left for store 20 to sell.
    const auto data = Testing::MakeData(
        {{{1, 1.0}, {1, 2.0}, {0, 0.0}}, {{0, 0.0}, {1, 2.0}, {1, 1.0}}}, 3, {30, 20, 10});
    const auto result =
        BuildCombinationData(CombinationCost{{0, 1, 2}, 2.0}, items, *data, Testing::Dollar());
    // The remaining stores keep the order of the combination; they are not sorted by id.
    EXPECT_EQ(Ids(result->StoreIds()), (std::vector<std::uint32_t>{30, 10}));
    EXPECT_EQ(result->TotalCost(), 2.0);
    // A store that sells nothing has an empty range and an empty list, and so does an id that is
    // not known at all, whose range lies at the end.
    EXPECT_EQ(result->LotsBegin(20), result->LotsEnd(20));
    EXPECT_EQ(result->CreateWantedListXml(20, 1), "<INVENTORY>\n</INVENTORY>");
    EXPECT_EQ(result->LotsBegin(99), result->LotsEnd());
    EXPECT_EQ(result->LotsEnd(99), result->LotsEnd());
}

TEST(CombinationDataTest, LotsByStoreIdThenItemNumber) {
    std::vector<Item> items;
    // The ids are added out of order, so the sorted result cannot come from the order of the
    // items. No guides are needed, since the cells are given directly.
    for (const char* id : {"3001", "30", "3001b", "4"}) AddItem(items, id, 1, {});
    const auto data = Testing::MakeData(
        {{{1, 1.0}, {0, 0.0}}, {{1, 1.0}, {0, 0.0}}, {{1, 1.0}, {0, 0.0}}, {{0, 0.0}, {1, 1.0}}}, 2,
        {12, 9});
    const auto result =
        BuildCombinationData(CombinationCost{{0, 1}, 4.0}, items, *data, Testing::Dollar());
    // Store 9 sorts before store 12 although it is the second column, and "30" comes before "3001"
    // and that before "3001b", as a shorter text precedes one that continues it.
    EXPECT_EQ(
        Lots(result->LotsBegin(), result->LotsEnd()),
        (std::vector<Lot>{
            {"4", 9, 1, 1.0}, {"30", 12, 1, 1.0}, {"3001", 12, 1, 1.0}, {"3001b", 12, 1, 1.0}}));
    // Unlike the lots, the stores stay in combination order, 12 before 9.
    EXPECT_EQ(Ids(result->StoreIds()), (std::vector<std::uint32_t>{12, 9}));
    EXPECT_EQ(Lots(result->LotsBegin(12), result->LotsEnd(12)).size(), 3u);
    EXPECT_EQ(result->LotCount(), 4u);
}

// As an unsigned byte 0xe9 is 233 and sorts after 'z', which is 122. Compared as signed char it
// would be negative and sort first, so the order would depend on the platform.
TEST(CombinationDataTest, ItemNumbersCompareAsUnsignedBytes) {
    std::vector<Item> items;
    AddItem(items, "\xe9t", 1, {});
    AddItem(items, "z", 1, {});
    const auto data = Testing::MakeData({{{1, 1.0}}, {{1, 1.0}}}, 1, {5});
    const auto result =
        BuildCombinationData(CombinationCost{{0}, 2.0}, items, *data, Testing::Dollar());
    EXPECT_EQ(Lots(result->LotsBegin(), result->LotsEnd()),
              (std::vector<Lot>{{"z", 5, 1, 1.0}, {"\xe9t", 5, 1, 1.0}}));
}

TEST(CombinationDataTest, WantedListXmlOfOneStore) {
    std::vector<Item> items;
    AddItem(items, "3001&<b>", 4, {}, {}, Condition::New, ItemType::Part, 11);
    AddItem(items, "sw0001", 1, {}, {}, Condition::Used, static_cast<ItemType>(8), 0);
    AddItem(items, "6020", 2, {}, {}, Condition::New, ItemType::Gear, 5);
    const auto data = Testing::MakeData(
        {{{2, 0.5}, {9, 0.6}}, {{1, 3.0}, {0, 0.0}}, {{0, 0.0}, {3, 1.0}}}, 2, {100, 200});
    const auto result =
        BuildCombinationData(CombinationCost{{0, 1}, 7.2}, items, *data, Testing::Dollar());

    EXPECT_EQ(result->CreateWantedListXml(100, 1234567),
              "<INVENTORY>\n"
              " <ITEM>\n"
              "  <ITEMID>3001&amp;&lt;b&gt;</ITEMID>\n"
              "  <ITEMTYPE>P</ITEMTYPE>\n"
              "  <COLOR>11</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n"
              "  <CONDITION>N</CONDITION>\n"
              "  <WANTEDLISTID>1234567</WANTEDLISTID>\n"
              " </ITEM>\n"
              " <ITEM>\n"
              "  <ITEMID>sw0001</ITEMID>\n"
              "  <ITEMTYPE>?</ITEMTYPE>\n"
              "  <COLOR>0</COLOR>\n"
              "  <MINQTY>1</MINQTY>\n"
              "  <WANTEDLISTID>1234567</WANTEDLISTID>\n"
              " </ITEM>\n"
              "</INVENTORY>");
    EXPECT_EQ(result->CreateWantedListXml(200, 0),
              "<INVENTORY>\n"
              " <ITEM>\n"
              "  <ITEMID>3001&amp;&lt;b&gt;</ITEMID>\n"
              "  <ITEMTYPE>P</ITEMTYPE>\n"
              "  <COLOR>11</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n"
              "  <CONDITION>N</CONDITION>\n"
              "  <WANTEDLISTID>0</WANTEDLISTID>\n"
              " </ITEM>\n"
              " <ITEM>\n"
              "  <ITEMID>6020</ITEMID>\n"
              "  <ITEMTYPE>G</ITEMTYPE>\n"
              "  <COLOR>5</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n"
              "  <CONDITION>N</CONDITION>\n"
              "  <WANTEDLISTID>0</WANTEDLISTID>\n"
              " </ITEM>\n"
              "</INVENTORY>");

    double sum = 0.0;
    for (auto lot = result->LotsBegin(); lot != result->LotsEnd(); ++lot) {
        sum += lot->quantity * lot->unitPrice;
    }
    EXPECT_NEAR(sum, 2 * 0.5 + 2 * 0.6 + 3.0 + 2 * 1.0, 1e-9);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(result->LotsBegin(), result->LotsEnd())),
              result->LotCount());
}

// A store that serves the New and the Used line of one part gets an entry
// for each, told apart by the condition; a line bought there at two prices
// is one entry of all its units.
TEST(CombinationDataTest, WantedListXmlKeepsTheConditionOfEachLine) {
    std::vector<Item> items;
    AddItem(items, "3001", 2, {{7, {1, 0.10}}, {7, {3, 0.20}}}, {}, Condition::New);
    AddItem(items, "3001", 2, {{7, {1, 0.10}}, {7, {3, 0.20}}}, {{7, {2, 0.05}}}, Condition::Used);
    const auto data = ILotDataConsolidator::GetInstance()->Consolidate(items);
    CombinationCost combination{{0}, 0.0};
    CalculateCombinationCost(combination, items, *data);
    EXPECT_DOUBLE_EQ(combination.cost, 0.10 + 0.20 + 2 * 0.05);
    const auto result = BuildCombinationData(combination, items, *data, Testing::Dollar());
    EXPECT_EQ(result->CreateWantedListXml(7, 3),
              "<INVENTORY>\n"
              " <ITEM>\n"
              "  <ITEMID>3001</ITEMID>\n"
              "  <ITEMTYPE>P</ITEMTYPE>\n"
              "  <COLOR>0</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n"
              "  <CONDITION>N</CONDITION>\n"
              "  <WANTEDLISTID>3</WANTEDLISTID>\n"
              " </ITEM>\n"
              " <ITEM>\n"
              "  <ITEMID>3001</ITEMID>\n"
              "  <ITEMTYPE>P</ITEMTYPE>\n"
              "  <COLOR>0</COLOR>\n"
              "  <MINQTY>2</MINQTY>\n"
              "  <WANTEDLISTID>3</WANTEDLISTID>\n"
              " </ITEM>\n"
              "</INVENTORY>");
}

// Whatever an item number holds, the text is well-formed XML 1.0 and a reader
// finds in it the item number less what XML cannot carry.
TEST(CombinationDataTest, WantedListXmlIsWellFormedForAnyItemNumber) {
    struct Case {
        const char* name;
        std::string id;
        std::string written;  // between <ITEMID> and </ITEMID>
        std::string read;     // the ITEMID's text as a reader gives it
    };
    // Some literals are split because a hex escape takes in all the hex digits after it: "\x80b"
    // would be read as one escape. The NUL case gives its length, 5, since a plain literal would
    // end at the NUL. Tabs and line ends are written as numeric references because a reader turns
    // a bare "\r" into "\n". The bytes f4 8f bf bf encode the last code point, U+10FFFF, and are
    // kept, while f4 90 80 80 lies one above it and is dropped whole.
    const Case cases[] = {
        {"control characters",
         "30\x01"
         "01\x1f\x7f",
         "3001\x7f", "3001\x7f"},
        {"NUL",
         std::string("30\0"
                     "01",
                     5),
         "3001", "3001"},
        {"tab and line ends", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d", "a\tb\nc\rd"},
        {"markup", "A&<>\"'", "A&amp;&lt;&gt;\"'", "A&<>\"'"},
        {"non-characters",
         "a\xef\xbf\xbe"
         "b\xef\xbf\xbf",
         "ab", "ab"},
        {"characters up to U+10FFFF", "\xc3\xa9\xef\xbf\xbd\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf",
         "\xc3\xa9\xef\xbf\xbd\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf",
         "\xc3\xa9\xef\xbf\xbd\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf"},
        {"a Latin-1 byte", "caf\xe9", "caf", "caf"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "ab", "ab"},
        {"overlong forms",
         "a\xc0\xaf\xe0\x80\xaf"
         "b",
         "ab", "ab"},
        {"a surrogate",
         "a\xed\xa0\x80"
         "b",
         "ab", "ab"},
        {"above U+10FFFF",
         "a\xf4\x90\x80\x80"
         "b",
         "ab", "ab"},
        {"a cut sequence", "a\xe2\x82", "a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items;
        AddItem(items, c.id, 1, {}, {}, Condition::New, ItemType::Part, 11);
        const auto data = Testing::MakeData({{{1, 0.5}}}, 1, {100});
        const auto result =
            BuildCombinationData(CombinationCost{{0}, 0.5}, items, *data, Testing::Dollar());
        const std::string xml = result->CreateWantedListXml(100, 0);

        // Cuts out the raw text between the tags, 8 being the length of "<ITEMID>". The search
        // cannot stop inside the item number, as its "<" is written as "&lt;".
        EXPECT_EQ(
            xml.substr(xml.find("<ITEMID>") + 8, xml.find("</ITEMID>") - xml.find("<ITEMID>") - 8),
            c.written);
        pugi::xml_document document;
        // Parsing is the test of well-formedness, and the text read back shows that the escapes
        // are undone. The assertion ends the whole test, so later cases do not run after a
        // document that fails to load.
        ASSERT_TRUE(document.load_string(xml.c_str()));
        EXPECT_EQ(std::string(document.child("INVENTORY").child("ITEM").child_value("ITEMID")),
                  c.read);
    }
}

TEST(CombinationDataTest, DeletingThroughTheInterfaceFreesTheResult) {
    const std::vector<Item> items = Testing::ItemsWanting({1});
    const auto data = Testing::MakeData({{{1, 1.0}}}, 1, {5});
    // The static type is the interface, so the deletion needs its virtual destructor to reach the
    // members of the concrete result.
    std::unique_ptr<ICombinationData> result =
        BuildCombinationData(CombinationCost{{0}, 1.0}, items, *data, Testing::Dollar());
    EXPECT_EQ(result->LotCount(), 1u);
    result.reset();  // leak-checked under AddressSanitizer
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
