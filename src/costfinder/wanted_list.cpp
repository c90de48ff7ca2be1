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
// Null, after an error record, when an item's sum passes 4294967295.
std::unique_ptr<std::vector<Item>> CombineRepeatedItems(std::unique_ptr<std::vector<Item>> lines,
                                                        const char* path) {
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
            BOOST_LOG_TRIVIAL(error)
                << "Item " << line.ID() << " is wanted " << item.quantity
                << " times in all, more than 4294967295 (wanted list \"" << path << "\")";
            return nullptr;
        }
        combined->emplace_back(line.Type(), line.ID(), JoinedNames(item.names), line.Color(),
                               line.Condition(), static_cast<std::uint32_t>(item.quantity));
    }
    return combined;
}

// The marketplace's item, whatever its condition.
using ItemKey = std::tuple<ItemType, std::string, std::uint32_t>;

ItemKey ItemKeyOf(const Item& item) {
    return ItemKey(item.Type(), item.ID(), item.Color().colorId);
}

// Per store, the New units that a line wanted New takes there when it buys
// the most it can: the store's cheapest New units, up to the line's quantity.
std::map<std::uint32_t, std::uint32_t> UnitsTakenByNewLine(const Item& newLine) {
    std::map<std::uint32_t, std::uint64_t> held;
    for (const StoreLot& lot : newLine.NewPriceGuide().lots) held[lot.storeId] += lot.lot.quantity;
    std::map<std::uint32_t, std::uint32_t> taken;
    for (const auto& [store, units] : held) {
        taken[store] =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(units, newLine.Quantity()));
    }
    return taken;
}

// `guide` without `taken` units of each store, the cheapest of its lots first
// (equal prices in the guide's order), as the consolidator takes them; lots
// left without units are dropped.
std::unique_ptr<PriceGuide> WithoutUnits(const PriceGuide& guide,
                                         std::map<std::uint32_t, std::uint32_t> taken) {
    std::vector<StoreLot> lots(guide.lots.begin(), guide.lots.end());
    std::vector<std::size_t> byPrice(lots.size());
    for (std::size_t i = 0; i < lots.size(); ++i) byPrice[i] = i;
    std::stable_sort(byPrice.begin(), byPrice.end(), [&lots](std::size_t a, std::size_t b) {
        return lots[a].lot.unitPrice < lots[b].lot.unitPrice;
    });
    for (std::size_t i : byPrice) {
        std::uint32_t& left = taken[lots[i].storeId];
        const std::uint32_t units = std::min(left, lots[i].lot.quantity);
        lots[i].lot.quantity -= units;
        left -= units;
    }
    std::list<StoreLot> kept;
    for (const StoreLot& lot : lots) {
        if (lot.lot.quantity > 0) kept.push_back(lot);
    }
    return std::make_unique<PriceGuide>(std::move(kept), guide.currentStatistics,
                                        guide.soldStatistics);
}

// A line wanted Used may take New units too, so it draws on the New lots of
// the line of the same item wanted New. Whichever of the two the search buys
// at a store, the store must not be asked for more New units than it holds:
// the Used line's New guide keeps only the units that the New line cannot
// take there.
void ShareNewStock(std::vector<Item>& items) {
    std::map<ItemKey, const Item*> newLines;
    for (const Item& item : items) {
        if (item.Condition() == Condition::New) newLines.emplace(ItemKeyOf(item), &item);
    }
    for (Item& item : items) {
        if (item.Condition() != Condition::Used) continue;
        const auto newLine = newLines.find(ItemKeyOf(item));
        if (newLine == newLines.end()) continue;
        item.SetNewPriceGuide(
            WithoutUnits(item.NewPriceGuide(), UnitsTakenByNewLine(*newLine->second)));
    }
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
        auto read = std::make_unique<BrickStore::ReadReport>();
        std::unique_ptr<std::vector<Item>> lines = reader->Parse(path, *read);
        items = lines ? CombineRepeatedItems(std::move(lines), path) : nullptr;
        if (items) report = std::move(read);
    } catch (...) {
        // The reader logs what it cannot read and gives null; whatever else
        // it throws (exhausted memory) ends the read the same way.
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
    ShareNewStock(*items);
    if (total > 0) {
        report(RetrieverStatus{total, total, "Done!", ""});
    }
    return true;
}

}  // namespace Quorvantine
