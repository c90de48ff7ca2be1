// The item model: a wanted item and what the marketplace offers for it.
//
// The wanted-list reader creates one Item per wanted entry; the price-guide
// parser or cache then gives each item its New and Used price guide; the
// engine reads the guides' lots. These are plain value types without locks:
// a wanted list is built on the pipeline's thread and read-only afterwards.
//
// LotData, StoreLot, PriceGuideStatistics and PriceGuide live in namespace
// Quorvantine, beside Item, so code in Quorvantine::BrickLink names them
// unqualified.
#ifndef QUORVANTINE_MODEL_ITEM_H_
#define QUORVANTINE_MODEL_ITEM_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "model/registries.h"

namespace Quorvantine {

// The marketplace's item kinds, each written as one letter (the letter of the
// wanted-list files and the price-guide requests). Any other value is an
// invalid type; the wanted-list reader gives 8 to an entry that names no type.
enum class ItemType : std::uint32_t {
    Set = 0,          // S
    Part = 1,         // P
    Minifig = 2,      // M
    Book = 3,         // B
    Gear = 4,         // G
    Catalog = 5,      // C
    Instruction = 6,  // I
    OriginalBox = 7,  // O
};

// The marketplace's letter of each item type, at the type's value: "S" for
// Set (0) to "O" for OriginalBox (7).
constexpr std::string_view kItemTypeLetters = "SPMBGCIO";

enum class Condition : std::uint32_t {
    New = 0,
    Used = 1,
};

// One offer's quantity and unit price (in the currency the price guide was
// requested in). Also the cell of the consolidated item-by-store matrix, where
// it holds a store's usable quantity of an item (0: no lot) and their mean
// unit price.
struct LotData {
    std::uint32_t quantity = 0;
    double unitPrice = 0.0;
};

// The highest unit price the system takes from the marketplace. Every price
// from 0 up to it keeps its four decimals exactly through the price-guide
// cache, whose ten-thousandths are computed in double arithmetic and lose
// them long before the 64-bit limit; and no total of a run's lots overflows.
// Real prices stay below a few thousand.
constexpr double kMaximumUnitPrice = 1e10;

// One lot of a price guide: the store offering it and the offer.
struct StoreLot {
    std::uint32_t storeId = 0;
    LotData lot;
};

// One statistics column of a price-guide page. Note the field order: the
// maximum comes right after the minimum, before both averages.
struct PriceGuideStatistics {
    std::uint32_t count = 0;  // lots for sale (current offers) or times sold (past sales)
    std::uint32_t totalQuantity = 0;
    double minPrice = 0.0;
    double maxPrice = 0.0;
    double averagePrice = 0.0;
    double quantityAveragePrice = 0.0;
};

// What the marketplace offers for one item in one condition. Always created
// on the heap and handed over in a std::unique_ptr<PriceGuide>. A guide
// rebuilt from the cache has zero statistics (the cache keeps only the lots).
struct PriceGuide {
    // Takes `lots` over (the caller's list is left empty) and copies both
    // statistics.
    PriceGuide(std::list<StoreLot>&& lots, const PriceGuideStatistics& current,
               const PriceGuideStatistics& sold);

    std::list<StoreLot> lots;  // in the order in which they were read
    PriceGuideStatistics currentStatistics;
    PriceGuideStatistics soldStatistics;
};

// One wanted-list entry. It owns its two price guides, both non-null from
// construction on. Movable, not copyable: a wanted list keeps its items in a
// std::vector<Item> built by emplacing, and other code refers to them by
// const reference or pointer into that vector.
class Item {
public:
    // Copies the arguments and gives the item a new empty guide for each
    // condition.
    Item(ItemType type, const std::string& id, const std::string& name,
         BrickLink::ColorInformation color, Quorvantine::Condition condition,
         std::uint32_t quantity);

    Item(Item&&) = default;
    Item& operator=(Item&&) = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    ItemType Type() const { return type; }
    const std::string& ID() const { return id; }                 // the item number; any bytes
    const std::string& Name() const { return name; }             // as the wanted list gives it
    BrickLink::ColorInformation Color() const { return color; }  // 0: no colour
    Quorvantine::Condition Condition() const { return condition; }
    std::uint32_t Quantity() const { return quantity; }  // the wanted quantity
    const PriceGuide& NewPriceGuide() const { return *newPriceGuide; }
    const PriceGuide& UsedPriceGuide() const { return *usedPriceGuide; }

    // Take ownership of `guide` and destroy the guide held before.
    // REQUIRES: guide is not null.
    void SetNewPriceGuide(std::unique_ptr<PriceGuide> guide);
    void SetUsedPriceGuide(std::unique_ptr<PriceGuide> guide);

private:
    // Destroyed in reverse order: the Used guide, the New guide, the strings.
    ItemType type;
    std::string id;
    std::string name;
    BrickLink::ColorInformation color;
    Quorvantine::Condition condition;
    std::uint32_t quantity;
    std::unique_ptr<PriceGuide> newPriceGuide;
    std::unique_ptr<PriceGuide> usedPriceGuide;
};

// "New" for Condition::New, "Used" for any other value.
std::string ToString(Condition condition);

}  // namespace Quorvantine

namespace Utilities {

// The type's letter ("S", "P", "M", "B", "G", "C", "I", "O"). For any other
// value it writes the error record "Unknown item type" and answers "Invalid".
std::string ItemTypeToString(Quorvantine::ItemType type);

// "ItemType: <letter>, Item ID: <id>", for log lines.
std::string DescribeItem(const Quorvantine::Item& item);

}  // namespace Utilities

#endif  // QUORVANTINE_MODEL_ITEM_H_
