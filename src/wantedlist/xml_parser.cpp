#include "wantedlist/xml_parser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <boost/log/trivial.hpp>

#include "utilities/number_conversion.h"
#include "utilities/printable_text.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickStore {

namespace {

// The text of the first child element called `name`: the value of its first
// text or CDATA child, empty when the element is absent or has none, without
// control characters: the list's texts become names that are printed.
std::string ChildText(const pugi::xml_node& node, const char* name) {
    return Utilities::PrintableText(node.child(name).child_value());
}

// The type named by the text of the child element `name`, 8 when the text
// is empty. Only the first character counts. An unknown letter logs the
// error record and gives the reason to leave the item out; the caller then
// skips it without reading the rest of it. Empty when the type was read.
std::string ReadItemType(const pugi::xml_node& node, const char* name, ItemType& type) {
    type = static_cast<ItemType>(8);
    const std::string text = ChildText(node, name);
    if (text.empty()) return std::string();
    try {
        type = ToItemType(text[0]);
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(error) << e.what();
        return "unknown " + std::string(name) + " \"" + text + "\"";
    }
    return std::string();
}

bool TraceEnabled() {
    return static_cast<bool>(boost::log::trivial::logger::get().open_record(
        boost::log::keywords::severity = boost::log::trivial::trace));
}

// The number in the text of the child element `name`. A text that does not
// convert throws the conversion's error with the element's name before its
// message: MINQTY "4294967296" is out of range. No number of a wanted list
// can be negative: MINQTY "-1" is negative, where a wrapped value would ask
// for 4294967295 units.
std::uint32_t ChildNumber(const pugi::xml_node& node, const char* name) {
    try {
        return StringToNonNegative32(ChildText(node, name));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(name) + " " + e.what());
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(std::string(name) + " " + e.what());
    }
}

// Why the file at `path` is refused before it is read: a directory, or a file
// above the size bound. Empty when it may be read.
std::string Refusal(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return "Not a file but a directory";
    if (!std::filesystem::is_regular_file(status)) return std::string();
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const unsigned long long limit = Utilities::Settings::MaxWantedListBytes();
    if (error || size <= limit) return std::string();
    return "File of " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
           " allowed";
}

// Every error record of a read that fails ends by naming the file.
std::string InWantedList(const char* path) {
    return std::string(" (wanted list \"") + path + "\")";
}

// No list: the error record, and the same reason in `report`.
std::unique_ptr<std::vector<Item>> Fail(const std::string& reason, const char* path,
                                        ReadReport& report) {
    BOOST_LOG_TRIVIAL(error) << reason << InWantedList(path);
    report.failure = reason;
    return nullptr;
}

// Reads every item element of `entries` with `parseItem` into a new list,
// and into `report` the count of the elements and each one left out, with
// its item number in the element `idElement`. Null, after an error record
// naming the item by its position (from 1), when a number of one of them
// does not convert.
template <typename Entries>
std::unique_ptr<std::vector<Item>> ParseItems(
    const Entries& entries, std::string (*parseItem)(std::vector<Item>&, const pugi::xml_node&),
    const char* idElement, const char* path, ReadReport& report) {
    auto items = std::make_unique<std::vector<Item>>();
    ReadReport read;
    for (const pugi::xml_node& entry : entries) {
        ++read.entries;
        try {
            std::string reason = parseItem(*items, entry);
            if (!reason.empty()) {
                read.leftOut.push_back(
                    LeftOutItem{read.entries, ChildText(entry, idElement), std::move(reason)});
            }
        } catch (const std::logic_error& e) {
            return Fail("Item " + std::to_string(read.entries) + ": " + e.what(), path, report);
        }
    }
    report = std::move(read);
    return items;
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
    const std::size_t value = kItemTypeLetters.find(c);
    if (value == std::string_view::npos) {
        throw std::invalid_argument(std::string("Unknown item type: ") + c);
    }
    return static_cast<ItemType>(value);
}

std::string ParseBrickStoreItem(std::vector<Item>& items, const pugi::xml_node& node) {
    if (ChildText(node, "ItemTypeID").empty()) return "no ItemTypeID";
    ItemType type;
    std::string unknownType = ReadItemType(node, "ItemTypeID", type);
    if (!unknownType.empty()) return unknownType;
    const std::string id = ChildText(node, "ItemID");
    if (id.empty()) return "no ItemID";
    const std::string name = ChildText(node, "ItemName");
    const std::uint32_t color = ChildNumber(node, "ColorID");
    const Condition condition = ReadCondition(ChildText(node, "Condition"));
    const std::uint32_t quantity = ChildNumber(node, "Qty");
    if (quantity == 0) return "Qty 0";
    AppendItem(items, type, id, name, color, condition, quantity);
    return std::string();
}

std::string ParseBrickLinkItem(std::vector<Item>& items, const pugi::xml_node& node) {
    ItemType type;
    std::string unknownType = ReadItemType(node, "ITEMTYPE", type);
    if (!unknownType.empty()) return unknownType;
    const std::string id = ChildText(node, "ITEMID");
    if (id.empty()) {
        BOOST_LOG_TRIVIAL(info) << "ITEMID not populated!";
        return "no ITEMID";
    }
    std::string name = id;
    const std::string remarks = ChildText(node, "REMARKS");
    if (!remarks.empty()) name += " (" + remarks + ")";
    std::uint32_t color = 0;
    if (!ChildText(node, "COLOR").empty()) color = ChildNumber(node, "COLOR");
    const Condition condition = ReadCondition(ChildText(node, "CONDITION"));
    if (ChildText(node, "MINQTY").empty()) return "no MINQTY";
    const std::uint32_t quantity = ChildNumber(node, "MINQTY");
    if (quantity == 0) return "MINQTY 0";
    AppendItem(items, type, id, name, color, condition, quantity);
    return std::string();
}

std::unique_ptr<std::vector<Item>> XmlParser::Parse(const char* path, ReadReport& report) {
    report = ReadReport();
    const std::string refusal = Refusal(path);
    if (!refusal.empty()) return Fail(refusal, path, report);
    pugi::xml_document document;
    // Each element's first text is kept in the element itself rather than in
    // a node of its own: the document of a long list then takes much less
    // memory, and child_value() reads the same texts.
    const pugi::xml_parse_result loaded =
        document.load_file(path, pugi::parse_default | pugi::parse_embed_pcdata);
    if (!loaded) {
        return Fail(std::string("Error parsing XML: ") + loaded.description(), path, report);
    }

    pugi::xml_node root = document.child("BrickStoreXML");
    if (!root) root = document.child("BrickStockXML");
    if (root) {
        const pugi::xml_node inventory = root.child("Inventory");
        if (!inventory) BOOST_LOG_TRIVIAL(error) << "Can't find inventory";
        const auto entries = inventory.children("Item");
        if (entries.begin() == entries.end()) BOOST_LOG_TRIVIAL(warning) << "No items found";
        return ParseItems(entries, ParseBrickStoreItem, "ItemID", path, report);
    }

    root = document.child("INVENTORY");
    if (!root) return Fail("Not an understood XML file!", path, report);
    const auto entries = root.children("ITEM");
    if (entries.begin() == entries.end()) BOOST_LOG_TRIVIAL(warning) << "No items found";
    return ParseItems(entries, ParseBrickLinkItem, "ITEMID", path, report);
}

}  // namespace BrickStore
}  // namespace Quorvantine
