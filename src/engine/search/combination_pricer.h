// Pricing the valid combinations of one search thread, with what the
// combinations before it leave to reuse.
#ifndef QUORVANTINE_ENGINE_SEARCH_COMBINATION_PRICER_H_
#define QUORVANTINE_ENGINE_SEARCH_COMBINATION_PRICER_H_

#include <array>
#include <cstdint>
#include <vector>

#include "combinations/combination_generator.h"
#include "engine/combination_cost.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {

// The search refuses more stores per combination than this.
using Combinations::kLargestK;

// A priced combination: its cost, as CalculateCombinationCost computes it
// to the bit, and the positions of the stores that supply some of its units
// (bit j for stores[j]).
struct PricedCombination {
    double cost;
    std::uint32_t suppliers;
};

// Valid combinations come in runs that share their leading stores, and for
// most items the last store changes nothing: it does not offer the item (a
// cell without units adds nothing), or the leading stores already give the
// wanted quantity at prices no higher than its own. The leading stores'
// cells are kept sorted per item, level by level, with their amounts per
// item; only the other items are priced again, by placing the last store's
// cell among the sorted ones. Both go through the pricing rule of
// InsertByPrice and TakeCheapest.
class CombinationPricer {
public:
    explicit CombinationPricer(const SearchTables& tables);

    // The combination of the tables' k stores in `stores`.
    PricedCombination Price(const std::uint32_t* stores);

private:
    void SortLevel(std::uint32_t level, std::uint32_t store);
    const PricedCell* Sorted(std::uint32_t level, std::uint32_t item) const {
        return sortedStore.data() + (static_cast<std::size_t>(level) * tables.itemCount + item) * k;
    }
    PricedCell* Sorted(std::uint32_t level, std::uint32_t item) {
        return sortedStore.data() + (static_cast<std::size_t>(level) * tables.itemCount + item) * k;
    }
    std::uint8_t& SortedCount(std::uint32_t level, std::uint32_t item) {
        return sortedCounts[static_cast<std::size_t>(level) * tables.itemCount + item];
    }

    const SearchTables& tables;
    const std::uint32_t k;
    const std::uint32_t leading;  // the stores before the last
    // Level l: the cells with units of the stores in pricedPrefix[0 .. l] for
    // each item, by price; then the amounts that the leading stores alone
    // give each item, and which of them supply it.
    std::array<std::uint32_t, kLargestK> pricedPrefix;
    std::vector<PricedCell> sortedStore;     // [level][item][up to k]
    std::vector<std::uint8_t> sortedCounts;  // [level][item]
    std::vector<double> prefixTerms;         // [item][up to k]
    std::vector<std::uint8_t> prefixTermCounts;
    std::vector<std::uint32_t> prefixSuppliers;
    std::vector<double> unchangedFrom;  // per item: see Price
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_COMBINATION_PRICER_H_
