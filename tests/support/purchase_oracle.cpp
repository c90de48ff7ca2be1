#include "support/purchase_oracle.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace PurchaseOracle {
namespace {

// Units of one part in one condition at one price.
struct Step {
    double price;
    std::uint64_t units;
};

// What the lines of one part want together.
struct Demand {
    std::uint64_t newOnly = 0;  // units that must be New
    std::uint64_t either = 0;   // units that may be New or Used
};

std::vector<Demand> DemandPerPart(const Catalogue& catalogue,
                                  const std::vector<WantedLine>& wanted) {
    std::vector<Demand> demand(catalogue.parts.size());
    for (const WantedLine& line : wanted) {
        (line.condition == Condition::New ? demand[line.part].newOnly : demand[line.part].either) +=
            line.quantity;
    }
    return demand;
}

// The units of `part` in `condition` at the chosen stores, cheapest first.
std::vector<Step> StepsOf(const Catalogue& catalogue, std::size_t part, Condition condition,
                          const std::vector<bool>& chosen) {
    std::vector<Step> steps;
    for (const Lot& lot : catalogue.lots) {
        if (lot.part == part && lot.condition == condition && chosen[lot.store]) {
            steps.push_back({lot.unitPrice, lot.quantity});
        }
    }
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return a.price < b.price; });
    return steps;
}

std::uint64_t UnitCount(const std::vector<Step>& steps) {
    std::uint64_t units = 0;
    for (const Step& step : steps) units += step.units;
    return units;
}

// What the cheapest `count` units of `steps` cost.
// REQUIRES: count <= UnitCount(steps).
double CostOfCheapest(const std::vector<Step>& steps, std::uint64_t count) {
    double cost = 0.0;
    for (const Step& step : steps) {
        const std::uint64_t taken = std::min(step.units, count);
        cost += static_cast<double>(taken) * step.price;
        count -= taken;
    }
    return cost;
}

// The cheapest purchase of one part's demand from these units: every split
// into New and Used units that the units allow, the least of their costs.
std::optional<double> CheapestOfPart(const std::vector<Step>& newSteps,
                                     const std::vector<Step>& usedSteps, const Demand& demand) {
    const std::uint64_t total = demand.newOnly + demand.either;
    const std::uint64_t newUnits = UnitCount(newSteps);
    const std::uint64_t usedUnits = UnitCount(usedSteps);
    std::optional<double> best;
    for (std::uint64_t fromNew = demand.newOnly; fromNew <= total; ++fromNew) {
        const std::uint64_t fromUsed = total - fromNew;
        if (fromNew > newUnits || fromUsed > usedUnits) continue;
        const double cost = CostOfCheapest(newSteps, fromNew) + CostOfCheapest(usedSteps, fromUsed);
        if (!best || cost < *best) best = cost;
    }
    return best;
}

// Whether `cost` is cheaper than `best` by more than the rounding of sums
// taken in another order.
bool Cheaper(double cost, double best) { return cost < best - 1e-9 * std::max(1.0, best); }

// Turns `stores` (ascending indices below storeCount) into the next set of as
// many stores in lexicographic order; false when it was the last.
bool NextSet(std::vector<std::size_t>& stores, std::size_t storeCount) {
    const std::size_t size = stores.size();
    std::size_t i = size;
    while (i > 0 && stores[i - 1] == storeCount - size + i - 1) --i;
    if (i == 0) return false;
    ++stores[i - 1];
    for (std::size_t j = i; j < size; ++j) stores[j] = stores[j - 1] + 1;
    return true;
}

}  // namespace

const char* NameOf(Condition condition) { return condition == Condition::New ? "New" : "Used"; }

std::optional<double> CheapestFrom(const Catalogue& catalogue,
                                   const std::vector<WantedLine>& wanted,
                                   const std::vector<std::size_t>& stores) {
    std::vector<bool> chosen(catalogue.storeIds.size(), false);
    for (std::size_t store : stores) chosen[store] = true;
    const std::vector<Demand> demand = DemandPerPart(catalogue, wanted);
    double cost = 0.0;
    for (std::size_t part = 0; part < demand.size(); ++part) {
        const std::optional<double> partCost =
            CheapestOfPart(StepsOf(catalogue, part, Condition::New, chosen),
                           StepsOf(catalogue, part, Condition::Used, chosen), demand[part]);
        if (!partCost) return std::nullopt;
        cost += *partCost;
    }
    return cost;
}

std::optional<Purchase> Cheapest(const Catalogue& catalogue, const std::vector<WantedLine>& wanted,
                                 std::uint32_t storesAtMost) {
    const std::size_t storeCount = catalogue.storeIds.size();
    const std::size_t largest = std::min<std::size_t>(storesAtMost, storeCount);
    std::optional<Purchase> best;
    for (std::size_t size = 0; size <= largest; ++size) {
        std::vector<std::size_t> stores(size);
        for (std::size_t i = 0; i < size; ++i) stores[i] = i;
        do {
            const std::optional<double> cost = CheapestFrom(catalogue, wanted, stores);
            if (cost && (!best || Cheaper(*cost, best->cost))) best = Purchase{*cost, stores};
        } while (NextSet(stores, storeCount));
    }
    return best;
}

std::optional<std::size_t> StoreIndex(const Catalogue& catalogue, std::uint32_t id) {
    const auto at = std::find(catalogue.storeIds.begin(), catalogue.storeIds.end(), id);
    if (at == catalogue.storeIds.end()) return std::nullopt;
    return static_cast<std::size_t>(at - catalogue.storeIds.begin());
}

std::optional<std::size_t> PartIndex(const Catalogue& catalogue, const std::string& number) {
    for (std::size_t part = 0; part < catalogue.parts.size(); ++part) {
        if (catalogue.parts[part].number == number) return part;
    }
    return std::nullopt;
}

std::uint32_t UnitsAt(const Catalogue& catalogue, std::size_t store, std::size_t part,
                      Condition condition, double unitPrice) {
    std::uint32_t units = 0;
    for (const Lot& lot : catalogue.lots) {
        if (lot.store == store && lot.part == part && lot.condition == condition &&
            lot.unitPrice == unitPrice) {
            units += lot.quantity;
        }
    }
    return units;
}

Case RandomCase(std::uint32_t seed) {
    static const double kPrices[] = {0.05, 0.10, 0.25, 0.50};
    std::mt19937 random(seed);
    // A number from 0 to n - 1.
    const auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    Case c;
    const std::uint32_t storeCount = 2 + below(7);
    for (std::uint32_t s = 0; s < storeCount; ++s) c.catalogue.storeIds.push_back(1001 + s);
    const std::uint32_t partCount = 1 + below(4);
    for (std::uint32_t p = 0; p < partCount; ++p) {
        c.catalogue.parts.push_back({'P', "r" + std::to_string(seed) + "-" + std::to_string(p), 0});
    }
    for (std::size_t s = 0; s < storeCount; ++s) {
        for (std::size_t p = 0; p < partCount; ++p) {
            if (below(5) == 0) continue;
            for (std::uint32_t lots = 1 + below(3); lots > 0; --lots) {
                const Condition condition = below(2) == 0 ? Condition::New : Condition::Used;
                const std::uint32_t quantity = below(7);
                c.catalogue.lots.push_back({s, p, condition, quantity, kPrices[below(4)]});
            }
        }
    }
    for (std::size_t p = 0; p < partCount; ++p) {
        const std::uint32_t kind = below(10);  // 0-3 New, 4-6 Used, 7-9 both
        if (kind <= 3 || kind >= 7) c.wanted.push_back({p, Condition::New, 1 + below(4)});
        if (kind >= 4) c.wanted.push_back({p, Condition::Used, 1 + below(4)});
    }
    std::shuffle(c.wanted.begin(), c.wanted.end(), random);
    c.storesAtMost = 1 + below(4);
    return c;
}

bool WantsOnePartInBothConditions(const std::vector<WantedLine>& wanted) {
    std::set<std::pair<std::size_t, Condition>> lines;
    for (const WantedLine& line : wanted) lines.emplace(line.part, line.condition);
    return std::any_of(wanted.begin(), wanted.end(), [&lines](const WantedLine& line) {
        return lines.count({line.part, Condition::New}) &&
               lines.count({line.part, Condition::Used});
    });
}

}  // namespace PurchaseOracle
