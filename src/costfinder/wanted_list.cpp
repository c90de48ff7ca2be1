#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/log/trivial.hpp>

#include "costfinder/cost_finder.h"

namespace Quorvantine {

namespace {

// What the marketplace keeps stock of: lines that agree in all four draw on
// the same lots.
using StockKey = std::tuple<ItemType, std::string, std::uint32_t, Condition>;

StockKey StockKeyOf(const Item& item) {
    return StockKey(item.Type(), item.ID(), item.Color().colorId, item.Condition());
}

// Lines of one item, gathered.
struct RepeatedItem {
    std::size_t first;               // the position of its first line
    std::uint64_t quantity;          // the sum of the lines' quantities
    std::vector<std::string> names;  // the distinct names, in list order
};

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) joined += " + " + names[i];
    return joined;
}

// The lines of `lines` with the lines of each item combined into one at the
// place of its first line: it wants the sum of their quantities, and its name
// joins their distinct names with " + " (a BrickLink line's name carries its
// remarks, so none is lost). Lines of the same item would otherwise each be
// bought from the same lots, asking a store for more units than it holds.
// Null, after an error record whose reason also goes to `failure`, when an
// item's sum passes 4294967295.
std::unique_ptr<std::vector<Item>> CombineRepeatedItems(std::unique_ptr<std::vector<Item>> lines,
                                                        const char* path, std::string& failure) {
    std::map<StockKey, std::size_t> positions;  // into `items`
    std::vector<RepeatedItem> items;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const Item& line = (*lines)[i];
        const auto [at, first] = positions.emplace(StockKeyOf(line), items.size());
        if (first) {
            items.push_back(RepeatedItem{i, line.Quantity(), {line.Name()}});
            continue;
        }
        RepeatedItem& item = items[at->second];
        item.quantity += line.Quantity();
        if (std::find(item.names.begin(), item.names.end(), line.Name()) == item.names.end()) {
            item.names.push_back(line.Name());
        }
    }
    if (items.size() == lines->size()) return lines;

    auto combined = std::make_unique<std::vector<Item>>();
    combined->reserve(items.size());
    for (const RepeatedItem& item : items) {
        const Item& line = (*lines)[item.first];
        if (item.quantity > std::numeric_limits<std::uint32_t>::max()) {
            failure = "Item " + line.ID() + " is wanted " + std::to_string(item.quantity) +
                      " times in all, more than 4294967295";
            BOOST_LOG_TRIVIAL(error) << failure << " (wanted list \"" << path << "\")";
            return nullptr;
        }
        combined->emplace_back(line.Type(), line.ID(), JoinedNames(item.names), line.Color(),
                               line.Condition(), static_cast<std::uint32_t>(item.quantity));
    }
    return combined;
}

}  // namespace

std::unique_ptr<WantedList> WantedList::GetInstance(BrickStore::IXmlParser* reader,
                                                    BrickLink::IPriceGuideRetriever* retriever) {
    return std::make_unique<WantedList>(reader, retriever);
}

WantedList::WantedList(BrickStore::IXmlParser* reader, BrickLink::IPriceGuideRetriever* retriever)
    : reader(reader), priceGuideRetriever(retriever) {}

bool WantedList::ReadItems(const char* path) {
    try {
        // Whatever the reader returns replaces the list, even no list: a run
        // must never go on with the items of an earlier file.
        report.reset();
        readFailure.clear();
        auto read = std::make_unique<BrickStore::ReadReport>();
        std::unique_ptr<std::vector<Item>> lines = reader->Parse(path, *read);
        readFailure = read->failure;
        items = lines ? CombineRepeatedItems(std::move(lines), path, readFailure) : nullptr;
        if (items) report = std::move(read);
    } catch (const std::exception& error) {
        // The reader logs what it cannot read and gives null; whatever else
        // it throws (exhausted memory) ends the read the same way.
        readFailure = error.what();
        return false;
    } catch (...) {
        readFailure = "Unknown error";
        return false;
    }
    return items != nullptr;
}

bool WantedList::RetrievePriceGuides(const std::function<void(RetrieverStatus)>& report) {
    const auto total = static_cast<std::uint32_t>(items->size());
    std::uint32_t current = 0;
    for (Item& item : *items) {
        std::string colorName = item.Color().Name();
        if (colorName == "N/A") {
            colorName.clear();
        }
        report(RetrieverStatus{current, total, item.Name(), colorName});
        if (!priceGuideRetriever->Retrieve(item)) {
            BOOST_LOG_TRIVIAL(error) << "Failed to retrieve data for " << item.Name();
            priceGuideRetriever->StorePending();
            return false;
        }
        ++current;
    }
    priceGuideRetriever->StorePending();
    if (total > 0) {
        report(RetrieverStatus{total, total, "Done!", ""});
    }
    return true;
}

}  // namespace Quorvantine
