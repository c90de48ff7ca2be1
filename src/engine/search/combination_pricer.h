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

// A priced combination of walk positions (SearchTables): its cost, as
// CalculateCombinationCost computes it for the stores' indices, to the bit,
// and the positions of the stores that supply some of its units
// (bit j for stores[j]).
struct PricedCombination {
    double cost;
    std::uint32_t suppliers;
};

// Valid combinations come in runs that share their leading stores, and for
// most items the last store changes nothing: it does not offer the item (a
// cell without units adds nothing), or the leading stores already give the
// wanted quantity from steps that its cheapest comes after by price. The leading stores'
// steps are kept sorted per item, level by level, with their amounts per
// item; only the other items are priced again, by merging the last store's
// steps in. A Used line that shares New units with a New line is priced
// again whenever the last store offers its part, since the New line's take
// at the last store decides what is left for it. All goes through the
// pricing rule of
// MergeByPrice, TakeCheapest and TakeLeftAfterNewLine.
class CombinationPricer {
public:
    explicit CombinationPricer(const SearchTables& tables);

    // The combination of the tables' k stores in `stores`.
    PricedCombination Price(const std::uint32_t* stores);

private:
    void SortLevel(std::uint32_t level, std::uint32_t store);
    struct PrefixPrice;
    static bool ComesAfterTaken(double price, std::uint32_t store, const PrefixPrice& taken);
    void PriceLeadingStores();
    // The leading stores' sorted steps of `item` with the last store's after
    // them.
    LineSteps Line(std::uint32_t item, std::uint32_t lastStore) const {
        const LastSteps last{tables.Steps(lastStore, item), leading, tables.storeOrder[lastStore]};
        if (leading == 0) return LineSteps{nullptr, 0, last};
        return LineSteps{Sorted(leading - 1, item), SortedCount(leading - 1, item), last};
    }
    const PricedCell* Sorted(std::uint32_t level, std::uint32_t item) const {
        return sortedStore.data() + level * levelRoom + tables.stepRoomStart[item];
    }
    PricedCell* Sorted(std::uint32_t level, std::uint32_t item) {
        return sortedStore.data() + level * levelRoom + tables.stepRoomStart[item];
    }
    std::uint32_t& SortedCount(std::uint32_t level, std::uint32_t item) {
        return sortedCounts[static_cast<std::size_t>(level) * tables.itemCount + item];
    }
    std::uint32_t SortedCount(std::uint32_t level, std::uint32_t item) const {
        return sortedCounts[static_cast<std::size_t>(level) * tables.itemCount + item];
    }

    const SearchTables& tables;
    const std::uint32_t leading;  // the stores before the last
    const std::size_t levelRoom;  // steps of one level, all items
    // Level l: the steps of the stores in pricedPrefix[0 .. l] for each item,
    // by price; then the amounts that the leading stores alone give each
    // item, and which of them supply it.
    std::array<std::uint32_t, kLargestK> pricedPrefix;
    std::vector<PricedCell> sortedStore;      // [level][item][its room]
    std::vector<std::uint32_t> sortedCounts;  // [level][item]
    std::vector<double> prefixTerms;          // [item][its room]
    // Per item, what the leading stores give it, read together.
    struct PrefixPrice {
        // See PriceLeadingStores: the price and store of the last step taken.
        double unchangedFrom;
        std::uint32_t unchangedAfter;
        double* terms;  // into prefixTerms
        std::uint32_t count;
        std::uint32_t suppliers;
    };
    std::vector<PrefixPrice> prefix;
    std::vector<double> amounts;  // of the item being priced again
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_COMBINATION_PRICER_H_
