// The engine against the reference purchase: random small catalogues, with
// several lots per store and part at different prices and parts wanted both
// New and Used, searched from the price guides to the results as the cost
// finder does it (without the region filter), once with the dominated stores
// pruned and once with every store. The engine's cheapest purchase must be
// the reference's in both, the stores that pruning keeps must offer a purchase
// as cheap as all stores do, and every result must buy lots the stores hold,
// at their prices, for the cost the reference gives for the result's stores.
// The counts of cases run and of cases that differed go to standard output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_fixtures.h"
#include "engine/lot_data_consolidator.h"
#include "engine/minimum_cost_finder.h"
#include "engine/store_combination_validator.h"
#include "engine/store_pruner.h"
#include "support/purchase_oracle.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using PurchaseOracle::Case;
using PurchaseOracle::WantedLine;
using Results = std::vector<std::unique_ptr<ICombinationData>>;

constexpr std::uint32_t kSeeds = 500;

PurchaseOracle::Condition ConditionOf(Condition condition) {
    return condition == Condition::New ? PurchaseOracle::Condition::New
                                       : PurchaseOracle::Condition::Used;
}

Condition EngineCondition(PurchaseOracle::Condition condition) {
    return condition == PurchaseOracle::Condition::New ? Condition::New : Condition::Used;
}

// The lots of `part` in `condition` as a price guide lists them.
std::list<StoreLot> GuideLots(const PurchaseOracle::Catalogue& catalogue, std::size_t part,
                              PurchaseOracle::Condition condition) {
    std::list<StoreLot> lots;
    for (const PurchaseOracle::Lot& lot : catalogue.lots) {
        if (lot.part == part && lot.condition == condition) {
            lots.push_back({catalogue.storeIds[lot.store], {lot.quantity, lot.unitPrice}});
        }
    }
    return lots;
}

// One item per wanted line, in the lines' order, with both guides of its part.
std::vector<Item> ItemsOf(const Case& c) {
    std::vector<Item> items;
    for (const WantedLine& line : c.wanted) {
        const PurchaseOracle::Part& part = c.catalogue.parts[line.part];
        Testing::AddItem(items, part.number, line.quantity,
                         GuideLots(c.catalogue, line.part, PurchaseOracle::Condition::New),
                         GuideLots(c.catalogue, line.part, PurchaseOracle::Condition::Used),
                         EngineCondition(line.condition), ItemType::Part, part.color);
    }
    return items;
}

// The results of a search of `data` for combinations of up to storesAtMost
// stores, cheapest first, as the cost finder gets them.
Results Search(const std::shared_ptr<const ConsolidatedLotData>& data,
               const std::vector<Item>& items, std::uint32_t storesAtMost) {
    std::uint64_t units = 0;
    for (const Item& item : items) units += item.Quantity();
    const auto k = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({storesAtMost, data->stores.size(), units}));
    const auto validator = IStoreCombinationValidator::GetInstance(items);
    const auto finder = IMinimumCostFinder::GetInstance(data, validator.get(), items, k);
    Results results;
    if (finder->FindMinimumStoresRequired() == 0) return results;
    finder->FindValidCombinations([](double, std::uint64_t) {}, 4);
    finder->CalculateCosts();
    for (std::uint32_t n = 1;; ++n) {
        std::unique_ptr<ICombinationData> result =
            finder->CreateCombinationData(n, Testing::Dollar());
        if (!result) return results;
        results.push_back(std::move(result));
    }
}

bool Near(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// What is wrong with one result: lots that the stores do not hold (per store,
// part, condition and price, summed over the result's lots), a line that gets
// other than its wanted quantity or Used units where it wants New ones, lot
// amounts that do not add up to the total, and a total that is not the
// reference's cheapest for the result's stores.
void CheckResult(const Case& c, const std::vector<Item>& items, const ICombinationData& result,
                 std::vector<std::string>& faults) {
    const PurchaseOracle::Catalogue& catalogue = c.catalogue;
    using Key = std::tuple<std::size_t, std::size_t, PurchaseOracle::Condition, double>;
    std::map<Key, std::uint64_t> sold;
    std::vector<std::uint64_t> bought(items.size(), 0);
    double amounts = 0.0;
    for (auto lot = result.LotsBegin(); lot != result.LotsEnd(); ++lot) {
        const std::size_t line = static_cast<std::size_t>(lot->item - items.data());
        const std::optional<std::size_t> store =
            PurchaseOracle::StoreIndex(catalogue, lot->store.ID());
        if (line >= items.size() || !store) {
            faults.push_back("a lot of an unknown item or store " +
                             std::to_string(lot->store.ID()));
            continue;
        }
        const PurchaseOracle::Condition condition = ConditionOf(lot->condition);
        if (c.wanted[line].condition == PurchaseOracle::Condition::New &&
            condition != PurchaseOracle::Condition::New) {
            faults.push_back("line " + std::to_string(line) + " wanted New buys Used units");
        }
        sold[{*store, c.wanted[line].part, condition, lot->unitPrice}] += lot->quantity;
        bought[line] += lot->quantity;
        amounts += lot->quantity * lot->unitPrice;
    }
    for (const auto& [key, units] : sold) {
        const auto& [store, part, condition, price] = key;
        const std::uint32_t held =
            PurchaseOracle::UnitsAt(catalogue, store, part, condition, price);
        if (units > held) {
            std::ostringstream fault;
            fault << "store " << catalogue.storeIds[store] << " sells " << units << " "
                  << PurchaseOracle::NameOf(condition) << " units of "
                  << catalogue.parts[part].number << " at " << std::setprecision(16) << price
                  << ", holds " << held;
            faults.push_back(fault.str());
        }
    }
    for (std::size_t line = 0; line < items.size(); ++line) {
        if (bought[line] != items[line].Quantity()) {
            faults.push_back("line " + std::to_string(line) + " gets " +
                             std::to_string(bought[line]) + " units");
        }
    }
    if (!Near(amounts, result.TotalCost())) {
        faults.push_back("lots add up to " + std::to_string(amounts) + ", total " +
                         std::to_string(result.TotalCost()));
    }
    std::vector<std::size_t> stores;
    for (const StoreInformation& store : result.StoreIds()) {
        if (const std::optional<std::size_t> index =
                PurchaseOracle::StoreIndex(catalogue, store.ID())) {
            stores.push_back(*index);
        }
    }
    const std::optional<double> cheapest =
        PurchaseOracle::CheapestFrom(catalogue, c.wanted, stores);
    if (!cheapest || !Near(*cheapest, result.TotalCost())) {
        faults.push_back("total " + std::to_string(result.TotalCost()) + ", its stores' cheapest " +
                         (cheapest ? std::to_string(*cheapest) : std::string("none")));
    }
}

// What is wrong with the results of one search: a first result that is not
// the reference's cheapest purchase, results out of order, and faulty results.
void CheckResults(const Case& c, const std::vector<Item>& items, const Results& results,
                  const std::optional<PurchaseOracle::Purchase>& cheapest, const char* search,
                  std::vector<std::string>& faults) {
    std::vector<std::string> found;
    if (!cheapest && !results.empty()) {
        found.push_back("a purchase where there is none");
    } else if (cheapest && results.empty()) {
        found.push_back("no purchase, the cheapest costs " + std::to_string(cheapest->cost));
    } else if (cheapest && !Near(results.front()->TotalCost(), cheapest->cost)) {
        found.push_back("#1 costs " + std::to_string(results.front()->TotalCost()) +
                        ", the cheapest " + std::to_string(cheapest->cost));
    }
    for (std::size_t n = 0; n < results.size(); ++n) {
        if (n > 0 && results[n]->TotalCost() < results[n - 1]->TotalCost()) {
            found.push_back("#" + std::to_string(n + 1) + " is cheaper than #" + std::to_string(n));
        }
        std::vector<std::string> ofResult;
        CheckResult(c, items, *results[n], ofResult);
        for (const std::string& fault : ofResult) {
            found.push_back("#" + std::to_string(n + 1) + ": " + fault);
        }
    }
    for (const std::string& fault : found) faults.push_back(std::string(search) + ": " + fault);
}

// The reference's cheapest purchase from the stores of `data` alone.
std::optional<PurchaseOracle::Purchase> CheapestAmong(const Case& c,
                                                      const ConsolidatedLotData& data) {
    PurchaseOracle::Catalogue kept = c.catalogue;
    kept.lots.clear();
    for (const PurchaseOracle::Lot& lot : c.catalogue.lots) {
        const std::uint32_t id = c.catalogue.storeIds[lot.store];
        if (std::any_of(data.stores.begin(), data.stores.end(),
                        [id](const StoreInformation& store) { return store.ID() == id; })) {
            kept.lots.push_back(lot);
        }
    }
    return PurchaseOracle::Cheapest(kept, c.wanted, c.storesAtMost);
}

std::string CostText(const std::optional<PurchaseOracle::Purchase>& purchase) {
    return purchase ? std::to_string(purchase->cost) : std::string("nothing");
}

bool SameCost(const std::optional<PurchaseOracle::Purchase>& a,
              const std::optional<PurchaseOracle::Purchase>& b) {
    return a.has_value() == b.has_value() && (!a || Near(a->cost, b->cost));
}

// The first few faults, one a line.
std::string Listed(const std::vector<std::string>& faults) {
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < faults.size() && i < kShown; ++i) text += "\n  " + faults[i];
    if (faults.size() > kShown) {
        text += "\n  and " + std::to_string(faults.size() - kShown) + " more";
    }
    return text;
}

TEST(CheapestPurchaseTest, IsTheReferencesOnRandomCataloguesWithAndWithoutPruning) {
    int differed = 0;
    int pruningDiffered = 0;
    int purchases = 0;
    int bothConditions = 0;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        const Case c = PurchaseOracle::RandomCase(seed);
        const std::vector<Item> items = ItemsOf(c);
        const std::optional<PurchaseOracle::Purchase> cheapest =
            PurchaseOracle::Cheapest(c.catalogue, c.wanted, c.storesAtMost);
        purchases += cheapest.has_value();
        bothConditions += PurchaseOracle::WantsOnePartInBothConditions(c.wanted);

        const auto all = ILotDataConsolidator::GetInstance()->Consolidate(items);
        const auto pruned = IStorePruner::GetInstance()->PruneSubsets(*all, items);
        const Results withAll = Search(all, items, c.storesAtMost);
        const Results withPruning = Search(pruned, items, c.storesAtMost);

        std::vector<std::string> faults;
        const bool engineDiffers = withAll.empty() != withPruning.empty() ||
                                   (!withAll.empty() && !Near(withAll.front()->TotalCost(),
                                                              withPruning.front()->TotalCost()));
        const std::optional<PurchaseOracle::Purchase> cheapestKept = CheapestAmong(c, *pruned);
        if (engineDiffers || !SameCost(cheapest, cheapestKept)) {
            ++pruningDiffered;
            faults.push_back(engineDiffers
                                 ? "pruning changes the engine's cheapest purchase"
                                 : "the cheapest purchase from the stores kept costs " +
                                       CostText(cheapestKept) + ", from all " + CostText(cheapest));
        }
        CheckResults(c, items, withAll, cheapest, "all stores", faults);
        CheckResults(c, items, withPruning, cheapest, "pruned", faults);
        if (!faults.empty()) {
            ++differed;
            ADD_FAILURE() << "seed " << seed << Listed(faults);
        }
    }
    std::cout << "Random catalogues: " << kSeeds << " run (" << purchases << " with a purchase, "
              << bothConditions << " with a part wanted New and Used), " << differed
              << " differed from the reference, " << pruningDiffered
              << " of them where pruning changed the cheapest purchase\n";
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
