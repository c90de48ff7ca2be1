#include "wantedlist/xml_parser.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <boost/log/trivial.hpp>

#include "marketplace/number_conversion.h"

namespace Quorvantine {
namespace BrickStore {

namespace {

// The text of the first child element called `name`: the value of its first
// text or CDATA child, empty when the element is absent or has none.
std::string ChildText(const pugi::xml_node& node, const char* name) {
    return node.child(name).child_value();
}

// The type named by `text`, 8 when the text is empty. Only the first
// character counts. An unknown letter logs the error record and gives false:
// the caller skips the item without reading the rest of it.
bool ReadItemType(const std::string& text, ItemType& type) {
    type = static_cast<ItemType>(8);
    if (text.empty()) return true;
    try {
        type = ToItemType(text[0]);
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(error) << e.what();
        return false;
    }
    return true;
}

bool TraceEnabled() {
    return static_cast<bool>(boost::log::trivial::logger::get().open_record(
        boost::log::keywords::severity = boost::log::trivial::trace));
}

Condition ReadCondition(const std::string& text) {
    return !text.empty() && text[0] == 'N' ? Condition::New : Condition::Used;
}

void AppendItem(std::vector<Item>& items, ItemType type, const std::string& id,
                const std::string& name, std::uint32_t color, Condition condition,
                std::uint32_t quantity) {
    items.emplace_back(type, id, name, BrickLink::ColorInformation(color), condition, quantity);
    // The description is built only when trace records pass the filter, and
    // before the trace record is opened: describing an item of an invalid
    // type writes an error record of its own, and a record opened inside the
    // streaming of another takes over that one's severity.
    if (TraceEnabled()) {
        const std::string description = Utilities::DescribeItem(items.back());
        BOOST_LOG_TRIVIAL(trace) << description;
    }
}

}  // namespace

std::unique_ptr<IXmlParser> IXmlParser::GetInstance() { return std::make_unique<XmlParser>(); }

ItemType ToItemType(char c) {
    switch (c) {
        case 'S':
            return ItemType::Set;
        case 'P':
            return ItemType::Part;
        case 'M':
            return ItemType::Minifig;
        case 'B':
            return ItemType::Book;
        case 'G':
            return ItemType::Gear;
        case 'C':
            return ItemType::Catalog;
        case 'I':
            return ItemType::Instruction;
        case 'O':
            return ItemType::OriginalBox;
        default:
            throw std::invalid_argument(std::string("Unknown item type: ") + c);
    }
}

void ParseBrickStoreItem(std::vector<Item>& items, const pugi::xml_node& node) {
    ItemType type;
    if (!ReadItemType(ChildText(node, "ItemTypeID"), type)) return;
    const std::string id = ChildText(node, "ItemID");
    const std::string name = ChildText(node, "ItemName");
    const std::uint32_t color = StringToUnsigned32(ChildText(node, "ColorID"));
    const Condition condition = ReadCondition(ChildText(node, "Condition"));
    const std::uint32_t quantity = StringToUnsigned32(ChildText(node, "Qty"));
    AppendItem(items, type, id, name, color, condition, quantity);
}

void ParseBrickLinkItem(std::vector<Item>& items, const pugi::xml_node& node) {
    ItemType type;
    if (!ReadItemType(ChildText(node, "ITEMTYPE"), type)) return;
    const std::string id = ChildText(node, "ITEMID");
    if (id.empty()) {
        BOOST_LOG_TRIVIAL(info) << "ITEMID not populated!";
        return;
    }
    std::string name = id;
    const std::string remarks = ChildText(node, "REMARKS");
    if (!remarks.empty()) name += " (" + remarks + ")";
    std::uint32_t color = 0;
    const std::string colorText = ChildText(node, "COLOR");
    if (!colorText.empty()) color = StringToUnsigned32(colorText);
    const Condition condition = ReadCondition(ChildText(node, "CONDITION"));
    const std::string quantityText = ChildText(node, "MINQTY");
    if (quantityText.empty()) return;
    const std::uint32_t quantity = StringToUnsigned32(quantityText);
    if (quantity == 0) return;
    AppendItem(items, type, id, name, color, condition, quantity);
}

std::unique_ptr<std::vector<Item>> XmlParser::Parse(const char* path) {
    pugi::xml_document document;
    const pugi::xml_parse_result loaded = document.load_file(path);
    if (!loaded) {
        BOOST_LOG_TRIVIAL(error) << "Error parsing XML: " << loaded.description();
        return nullptr;
    }

    pugi::xml_node root = document.child("BrickStoreXML");
    if (!root) root = document.child("BrickStockXML");
    if (root) {
        const pugi::xml_node inventory = root.child("Inventory");
        if (!inventory) BOOST_LOG_TRIVIAL(error) << "Can't find inventory";
        const auto entries = inventory.children("Item");
        if (entries.begin() == entries.end()) BOOST_LOG_TRIVIAL(warning) << "No items found";
        auto items = std::make_unique<std::vector<Item>>();
        for (const pugi::xml_node& entry : entries) ParseBrickStoreItem(*items, entry);
        return items;
    }

    root = document.child("INVENTORY");
    if (!root) {
        BOOST_LOG_TRIVIAL(error) << "Not an understood XML file!";
        return nullptr;
    }
    const auto entries = root.children("ITEM");
    if (entries.begin() == entries.end()) BOOST_LOG_TRIVIAL(warning) << "No items found";
    auto items = std::make_unique<std::vector<Item>>();
    for (const pugi::xml_node& entry : entries) ParseBrickLinkItem(*items, entry);
    return items;
}

}  // namespace BrickStore
}  // namespace Quorvantine
