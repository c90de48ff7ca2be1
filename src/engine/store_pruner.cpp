#include "engine/store_pruner.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/log/trivial.hpp>

#include "combinations/combination_generator.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// Sees every pair of stores once, in lexicographic order, and marks the
// dominated ones.
class SubsetFinder : public Combinations::IValidCombinationCollector {
public:
    SubsetFinder(std::vector<std::uint32_t>* kept, const ConsolidatedLotData* lots,
                 const std::vector<Item>* items)
        : kept(kept), lots(lots), items(items), marked(lots->lots.shape()[1], false) {}

    // A marked store takes no further part, and the else-if marks at most one store of a pair, so
    // two equal stores never remove each other. With three equal stores, (0,1) marks 0, (0,2) is
    // skipped and (1,2) marks 1, which leaves 2.
    void Collect(const Iterator& first, const Iterator&) override {
        const std::uint32_t a = first[0];
        const std::uint32_t b = first[1];
        if (marked[a] || marked[b]) return;
        if (IsDominatedBy(*lots, *items, a, b)) {
            marked[a] = true;
        } else if (IsDominatedBy(*lots, *items, b, a)) {
            marked[b] = true;
        }
    }

    // Turns the marks into the survivor list. Clearing first drops what an earlier call on the
    // same pruner left, and the rising index keeps the list in ascending order.
    void Finish() override {
        kept->clear();
        for (std::uint32_t s = 0; s < marked.size(); ++s) {
            if (!marked[s]) kept->push_back(s);
        }
    }

private:
    std::vector<std::uint32_t>* const kept;  // the owner's list of survivors
    const ConsolidatedLotData* const lots;
    const std::vector<Item>* const items;
    // A flag per store rather than a list of the marked ones: the same
    // answers, without a linear search per pair.
    std::vector<bool> marked;
};

// The store's country, or null (with a warning record) when its registered
// country id is empty or not one of the country table: a store page that was
// not understood must cost that store only, not the run.
const Country* KnownCountry(const StoreInformation& store) {
    // Only std::invalid_argument becomes a null result; any other exception from Country() goes on
    // to the caller.
    try {
        return &store.Country();
    } catch (const std::invalid_argument&) {
        BOOST_LOG_TRIVIAL(warning) << "Store " << store.ID() << " left out: unknown country ID \""
                                   << StoreRegistry.at(store.ID()).countryId << "\"";
        return nullptr;
    }
}

// The price of the dearest of the `units` cheapest units of `steps` (New
// units only, when `newOnly`): -infinity for no unit, infinity when the
// steps hold fewer.
double DearestOfCheapest(CellSteps steps, std::uint32_t units, bool newOnly) {
    if (units == 0) return -std::numeric_limits<double>::infinity();
    std::uint64_t held = 0;
    for (const PriceStep* step = steps.begin; step != steps.end(); ++step) {
        if (newOnly && step->condition != Condition::New) continue;
        held += step->quantity;
        if (held >= units) return step->unitPrice;
    }
    return std::numeric_limits<double>::infinity();
}

class StorePruner : public IStorePruner, public Combinations::ICombinationCollectorFactory {
public:
    std::shared_ptr<const ConsolidatedLotData> PruneSubsets(
        const ConsolidatedLotData& data, const std::vector<Item>& itemList) override {
        const auto storeCount = static_cast<std::uint32_t>(data.lots.shape()[1]);
        // With no or one store there is no pair to compare, so the generator is bypassed and the
        // full index list, empty or {0}, is copied.
        if (storeCount < 2) {
            std::vector<std::uint32_t> all(storeCount);
            for (std::uint32_t s = 0; s < storeCount; ++s) all[s] = s;
            return CreateReducedLotData(all, data);
        }
        // Both pointers must be set before Generate, because CreateCollector passes them to the
        // collector. They point at the caller's arguments and mean nothing once this call has
        // returned.
        lots = &data;
        items = &itemList;
        Combinations::ICombinationGenerator::GetInstance()->Generate(storeCount, 2, *this);
        return CreateReducedLotData(kept, data);
    }

    std::shared_ptr<const ConsolidatedLotData> FilterByCountry(const ConsolidatedLotData& data,
                                                               const Country& country) override {
        std::vector<std::uint32_t> selected;
        for (std::uint32_t s = 0; s < data.stores.size(); ++s) {
            // Compares the id text, not the pointers. Country() is called directly here, so unlike
            // in FilterByRegions a store with an unknown country ends the call with an exception.
            if (std::strcmp(data.stores[s].Country().id, country.id) == 0) selected.push_back(s);
        }
        return CreateReducedLotData(selected, data);
    }

    std::shared_ptr<const ConsolidatedLotData> FilterByRegions(
        const ConsolidatedLotData& data, const std::vector<std::string>& regionNames) override {
        // Names are resolved to ids once, before the stores are visited. If none resolves, the
        // list stays empty and the result has no stores.
        std::vector<std::uint32_t> regions;
        for (const std::string& name : regionNames) {
            const auto region = RegionIds.find(name);
            if (region == RegionIds.end()) {
                // Looking such a name up as id 0 would select every store
                // without a secondary region.
                BOOST_LOG_TRIVIAL(warning) << "Unknown region name: " << name;
                continue;
            }
            regions.push_back(static_cast<std::uint32_t>(region->second));
        }
        auto selectedRegion = [&regions](std::uint32_t region) {
            return std::find(regions.begin(), regions.end(), region) != regions.end();
        };
        std::vector<std::uint32_t> selected;
        for (std::uint32_t s = 0; s < data.stores.size(); ++s) {
            const Country* country = KnownCountry(data.stores[s]);
            // The null test must come first, as both region tests read through the pointer. One
            // condition covers both regions, so a store that matches twice is still added once.
            if (country != nullptr &&
                (selectedRegion(country->region) || selectedRegion(country->secondaryRegion))) {
                selected.push_back(s);
            }
        }
        return CreateReducedLotData(selected, data);
    }

    std::unique_ptr<Combinations::IValidCombinationCollector> CreateCollector() override {
        return std::make_unique<SubsetFinder>(&kept, lots, items);
    }

private:
    const ConsolidatedLotData* lots = nullptr;  // of the current PruneSubsets call
    const std::vector<Item>* items = nullptr;   // likewise
    std::vector<std::uint32_t> kept;            // the last pair search's survivors
};

}  // namespace

bool IsDominatedBy(const ConsolidatedLotData& data, const std::vector<Item>& items, std::uint32_t x,
                   std::uint32_t y) {
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        // A New line that lends its New units is looked at with its Used
        // line, whose cells hold those units too.
        if (data.UsedLineOf(i) != ConsolidatedLotData::kNoLine) continue;
        const LotData weaker = data.Cell(i, x);
        if (weaker.quantity == 0) continue;
        const bool shared = data.NewLineOf(i) != ConsolidatedLotData::kNoLine;
        const double dearest =
            shared ? DearestOfCheapest(data.Steps(i, y), RequiredUnits(data, items, i), true)
                   : DearestOfCheapest(data.Steps(i, y), items[i].Quantity(), false);
        if (!(dearest <= weaker.unitPrice)) return false;
    }
    return true;
}

std::unique_ptr<IStorePruner> IStorePruner::GetInstance() {
    return std::make_unique<StorePruner>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
