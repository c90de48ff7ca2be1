// The item model: construction, price guides, and the text functions.
#include "model/item.h"

#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Quorvantine {
namespace {

using BrickLink::ColorInformation;

static_assert(!std::is_copy_constructible<Item>::value, "items are not copied");
// This trait alone would also hold for a class that can be copied but has no move constructor.
// With copying ruled out by the line above, it shows that an item can really be moved, which
// std::vector needs when it grows.
static_assert(std::is_move_constructible<Item>::value, "items move into the wanted list");

// Number of error records "Unknown item type" in a captured output.
int UnknownTypeRecords(const std::string& output) {
    int records = 0;
    // The newline is part of the pattern, so a longer message that merely begins with these words
    // is not counted. Whatever stands before the pattern on its line is ignored.
    const std::string line = "[error]   Unknown item type\n";
    // The search resumes one byte past the start of the last match. The pattern has its single
    // newline at its end, so two matches cannot overlap and each record counts once; empty output
    // gives 0.
    for (std::size_t at = output.find(line); at != std::string::npos;
         at = output.find(line, at + 1)) {
        ++records;
    }
    return records;
}

void ExpectEmpty(const PriceGuide& guide) {
    EXPECT_TRUE(guide.lots.empty());
    // Going through pointers checks both statistics of the guide itself with one set of
    // expectations and copies neither.
    for (const PriceGuideStatistics* statistics :
         {&guide.currentStatistics, &guide.soldStatistics}) {
        EXPECT_EQ(statistics->count, 0u);
        EXPECT_EQ(statistics->totalQuantity, 0u);
        EXPECT_EQ(statistics->minPrice, 0.0);
        EXPECT_EQ(statistics->maxPrice, 0.0);
        EXPECT_EQ(statistics->averagePrice, 0.0);
        EXPECT_EQ(statistics->quantityAveragePrice, 0.0);
    }
}

Item Brick() {
    return Item(ItemType::Part, "3001", "Brick 2 x 4", ColorInformation(11), Condition::Used, 12);
}

// The lot is the same for every caller apart from the store id, so that id tells a test which
// guide it is looking at.
std::unique_ptr<PriceGuide> GuideWithOneLot(std::uint32_t storeId) {
    std::list<StoreLot> lots = {StoreLot{storeId, LotData{4, 0.25}}};
    return std::unique_ptr<PriceGuide>(new PriceGuide(std::move(lots), {}, {}));
}

TEST(ItemTest, KeepsItsArgumentsAndStartsWithTwoEmptyGuides) {
    const Item item = Brick();
    EXPECT_EQ(item.Type(), ItemType::Part);
    EXPECT_EQ(item.ID(), "3001");
    EXPECT_EQ(item.Name(), "Brick 2 x 4");
    EXPECT_EQ(item.Color().colorId, 11u);
    EXPECT_EQ(item.Condition(), Condition::Used);
    EXPECT_EQ(item.Quantity(), 12u);
    // Two distinct addresses mean that the new and the used guide are separate objects, not one
    // shared empty guide.
    EXPECT_NE(&item.NewPriceGuide(), &item.UsedPriceGuide());
    ExpectEmpty(item.NewPriceGuide());
    ExpectEmpty(item.UsedPriceGuide());
}

TEST(ItemTest, IdIsAnyByteString) {
    // The explicit length keeps all four bytes: '9', '7', NUL and 0xFF. Without it the string
    // would end at the NUL and hold just "97".
    const std::string id("97\0\xff", 4);
    const Item item(ItemType::Set, id, "", ColorInformation(0), Condition::New, 0);
    EXPECT_EQ(item.ID(), id);
}

TEST(ItemTest, SettingOneGuideReplacesItAndLeavesTheOther) {
    Item item = Brick();
    const PriceGuide* used = &item.UsedPriceGuide();
    item.SetNewPriceGuide(GuideWithOneLot(7));
    ASSERT_EQ(item.NewPriceGuide().lots.size(), 1u);
    EXPECT_EQ(item.NewPriceGuide().lots.front().storeId, 7u);
    // The address was taken before the other guide was set, so equality shows the used guide was
    // left in place and not rebuilt with equal contents.
    EXPECT_EQ(&item.UsedPriceGuide(), used);
    ExpectEmpty(item.UsedPriceGuide());

    const PriceGuide* fresh = &item.NewPriceGuide();
    item.SetUsedPriceGuide(GuideWithOneLot(8));
    EXPECT_EQ(item.UsedPriceGuide().lots.front().storeId, 8u);
    EXPECT_EQ(&item.NewPriceGuide(), fresh);
}

TEST(ItemTest, MovingKeepsTheGuides) {
    Item item = Brick();
    item.SetNewPriceGuide(GuideWithOneLot(7));
    const PriceGuide* guide = &item.NewPriceGuide();
    std::vector<Item> items;
    // The guide has to keep its address while its item moves, so a reference obtained before the
    // move still refers to the same guide afterwards.
    items.push_back(std::move(item));
    // Adding a second element may make the vector reallocate, which moves the first item once
    // more; the address check below covers that move too.
    items.emplace_back(ItemType::Minifig, "sw0001", "Figure", ColorInformation(0), Condition::New,
                       1);
    EXPECT_EQ(&items[0].NewPriceGuide(), guide);
    EXPECT_EQ(items[0].ID(), "3001");
    ExpectEmpty(items[1].NewPriceGuide());
}

TEST(PriceGuideTest, TakesTheListOverInOrderAndCopiesStatistics) {
    std::list<StoreLot> lots = {{3, {1, 0.5}}, {1, {2, 0.75}}, {2, {3, 1.0}}};
    // Brace order is field order: count, total, minimum, maximum, averages.
    const PriceGuideStatistics current{3, 6, 0.5, 1.0, 0.75, 0.83};
    const PriceGuideStatistics sold{10, 40, 0.1, 2.0, 0.9, 0.8};
    const PriceGuide guide(std::move(lots), current, sold);
    // An emptied source is what tells taking the list over from copying it.
    EXPECT_TRUE(lots.empty());
    std::vector<std::uint32_t> stores;
    for (const StoreLot& lot : guide.lots) {
        stores.push_back(lot.storeId);
    }
    // The ids 3, 1, 2 are in neither ascending nor descending order, so sorting the lots in either
    // direction would show here.
    EXPECT_EQ(stores, (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(guide.lots.back().lot.quantity, 3u);
    EXPECT_EQ(guide.lots.back().lot.unitPrice, 1.0);
    EXPECT_EQ(guide.currentStatistics.maxPrice, 1.0);
    EXPECT_EQ(guide.currentStatistics.averagePrice, 0.75);
    EXPECT_EQ(guide.currentStatistics.quantityAveragePrice, 0.83);
    EXPECT_EQ(guide.soldStatistics.count, 10u);
    EXPECT_EQ(guide.soldStatistics.totalQuantity, 40u);
    EXPECT_EQ(guide.soldStatistics.minPrice, 0.1);
}

TEST(ConditionTest, ToStringGivesNewOnlyForNew) {
    EXPECT_EQ(ToString(Condition::New), "New");
    EXPECT_EQ(ToString(Condition::Used), "Used");
    // The value 2 belongs to neither tested enumerator. It and the largest 32-bit value must fall
    // to "Used", so an unexpected number is not reported as new.
    EXPECT_EQ(ToString(static_cast<Condition>(2)), "Used");
    EXPECT_EQ(ToString(static_cast<Condition>(std::numeric_limits<std::uint32_t>::max())), "Used");
}

TEST(ItemTypeTest, LettersOfTheKnownTypes) {
    // The index is the enumerator's numeric value, so reordering the enumeration breaks this test
    // even if each name keeps its letter.
    const char* const letters[] = {"S", "P", "M", "B", "G", "C", "I", "O"};
    testing::internal::CaptureStdout();
    for (std::uint32_t value = 0; value < 8; ++value) {
        EXPECT_EQ(Utilities::ItemTypeToString(static_cast<ItemType>(value)), letters[value]);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ItemTypeTest, InvalidTypesAnswerInvalidWithOneErrorRecordEach) {
    // The letters above cover 0 to 7, so 8 is the first value past them, and the maximum tests the
    // far end of the range.
    for (const std::uint32_t value : {8u, std::numeric_limits<std::uint32_t>::max()}) {
        SCOPED_TRACE(value);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Utilities::ItemTypeToString(static_cast<ItemType>(value)), "Invalid");
        // Fetching the output also ends the capture, which must happen before the next round
        // starts a new one.
        EXPECT_EQ(UnknownTypeRecords(testing::internal::GetCapturedStdout()), 1);
    }
}

TEST(DescribeItemTest, TypeLetterAndItemNumber) {
    const Item item(ItemType::Part, "973", "Torso", ColorInformation(1), Condition::New, 1);
    EXPECT_EQ(Utilities::DescribeItem(item), "ItemType: P, Item ID: 973");
}

TEST(DescribeItemTest, InvalidTypeAndEmptyId) {
    const Item item(static_cast<ItemType>(8), "", "", ColorInformation(0), Condition::New, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Utilities::DescribeItem(item), "ItemType: Invalid, Item ID: ");
    // Exactly one record means that describing the item reports the bad type once, though the
    // description is still returned in full.
    EXPECT_EQ(UnknownTypeRecords(testing::internal::GetCapturedStdout()), 1);
}

}  // namespace
}  // namespace Quorvantine
