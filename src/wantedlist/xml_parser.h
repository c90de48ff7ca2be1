// The wanted-list reader.
//
// Turns the user's wanted-list file into the Items the search starts from. Two
// XML formats are understood:
//   - the BrickLink wanted-list format: root "INVENTORY", "ITEM" elements with
//     the children ITEMTYPE, ITEMID, REMARKS, COLOR, CONDITION, MINQTY;
//   - the BrickStore/BrickStock inventory format: root "BrickStoreXML" or
//     "BrickStockXML", then "Inventory", then "Item" elements with the
//     children ItemTypeID, ItemID, ItemName, ColorID, Condition, Qty.
// Element names match exactly; other elements and all attributes are ignored.
// Only the wanted-list fields of each item are filled; its price guides stay
// empty. Every text read loses its control characters
// (Utilities::PrintableText): item numbers, remarks and names are printed.
//
// The reader holds no state: one instance reads any number of files, from one
// thread at a time per call. Its records go to the global logger.
#ifndef QUORVANTINE_WANTEDLIST_XML_PARSER_H_
#define QUORVANTINE_WANTEDLIST_XML_PARSER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "model/item.h"

namespace Quorvantine {
namespace BrickStore {

// An item element of a list that a read left out.
struct LeftOutItem {
    std::size_t position;  // among the list's item elements, from 1
    std::string itemId;    // its ITEMID or ItemID text, empty when it has none
    std::string reason;    // "no MINQTY", "MINQTY 0", "no ITEMID", or
                           // "unknown ITEMTYPE \"<text>\""; for a BrickStore
                           // list "no ItemTypeID", "no ItemID", "Qty 0" or
                           // "unknown ItemTypeID \"<text>\""
};

// What a read made of a list: how many item elements it has, and those that
// were left out, in list order. The others became items. When no list could
// be read, `failure` says why, as the error record does without the file's
// name (for example "Not a file but a directory"); empty otherwise.
struct ReadReport {
    std::size_t entries = 0;
    std::vector<LeftOutItem> leftOut;
    std::string failure;
};

class IXmlParser {
public:
    virtual ~IXmlParser() = default;

    // Returns a new XmlParser.
    static std::unique_ptr<IXmlParser> GetInstance();

    // Reads the file at `path` and returns its items in document order
    // (duplicates stay separate items). An empty list means the file was
    // understood but yielded no item; null means it cannot be used at all,
    // after one error record that ends in ` (wanted list "<path>")`:
    //   - "Not a file but a directory": the path names a directory;
    //   - "File of <size> bytes, more than the <bound> allowed": a file above
    //     Utilities::Settings::MaxWantedListBytes, refused unread;
    //   - "Error parsing XML: " and pugixml's description: it cannot be
    //     opened or is not well-formed;
    //   - "Not an understood XML file!": none of the understood roots;
    //   - "Item <n>: <element> \"<text>\" is not a number" (or "is out of
    //     range", "is negative"): the n-th item element (from 1) holds a
    //     number that does not convert: a BrickStore ColorID or Qty that is
    //     absent, empty, not a number, negative or above 4294967295, or a
    //     present BrickLink COLOR or MINQTY that is not a number, negative or
    //     too large. The items read so far are discarded.
    // Entries with an unknown item-type letter (error record), a BrickLink
    // entry without ITEMID (info record "ITEMID not populated!") or without a
    // positive MINQTY, and a BrickStore entry without ItemTypeID, without
    // ItemID or with a Qty of 0 are skipped; `report` counts the list's entries and
    // names each skipped one with its reason. It is emptied first; its counts
    // are filled only when a list is returned, its `failure` only when none is.
    // REQUIRES: path is a NUL-terminated narrow path.
    virtual std::unique_ptr<std::vector<Item>> Parse(const char* path, ReadReport& report) = 0;
};

class XmlParser : public IXmlParser {
public:
    std::unique_ptr<std::vector<Item>> Parse(const char* path, ReadReport& report) override;
};

// The type of an item-type letter: S, P, M, B, G, C, I, O give 0 to 7
// (case-sensitive). Throws std::invalid_argument("Unknown item type: " + c)
// for any other character.
ItemType ToItemType(char c);

// Append at most one item, read from a BrickStore "Item" element, to `items`.
// An unknown item-type letter skips the item with an error record; no
// ItemTypeID, no ItemID or a Qty of 0 skips it without one; a ColorID
// or Qty that does not convert throws std::invalid_argument or
// std::out_of_range with a message such as "Qty \"x\" is not a number".
// Returns why the item was skipped (as LeftOutItem::reason), empty when it
// was appended.
std::string ParseBrickStoreItem(std::vector<Item>& items, const pugi::xml_node& node);

// Append at most one item, read from a BrickLink "ITEM" element, to `items`.
// Skips the item on an unknown item-type letter (error record), an empty
// ITEMID (info record) and an absent, empty or zero MINQTY (no record); a
// present COLOR or MINQTY that does not convert throws as
// ParseBrickStoreItem does. Returns as ParseBrickStoreItem does.
std::string ParseBrickLinkItem(std::vector<Item>& items, const pugi::xml_node& node);

}  // namespace BrickStore
}  // namespace Quorvantine

#endif  // QUORVANTINE_WANTEDLIST_XML_PARSER_H_
