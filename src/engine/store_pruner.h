// The store pruner: smaller lot data for a smaller search.
//
// Each operation returns a new ConsolidatedLotData with fewer store columns,
// in ascending index order, and leaves its input unchanged: only the stores of
// the chosen regions (FilterByRegions), only the stores of one country
// (FilterByCountry), or every store that no other store dominates
// (PruneSubsets). Every operation runs on the calling thread.
#ifndef QUORVANTINE_ENGINE_STORE_PRUNER_H_
#define QUORVANTINE_ENGINE_STORE_PRUNER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/lot_data_consolidator.h"
#include "model/item.h"
#include "model/reference_tables.h"

namespace Quorvantine {
namespace BrickLink {

class IStorePruner {
public:
    virtual ~IStorePruner() = default;

    // The data without its dominated stores. Pairs of stores are compared in
    // lexicographic order of their indices; a store found dominated is never
    // compared again. Of two stores that dominate each other the lower index
    // goes, so of several equal stores the highest index (the largest store
    // id) stays. Fewer than two stores are kept as they are.
    // REQUIRES: `data` was built from `items`.
    virtual std::shared_ptr<const ConsolidatedLotData> PruneSubsets(
        const ConsolidatedLotData& data, const std::vector<Quorvantine::Item>& items) = 0;

    // The data restricted to the stores of `country`.
    // Throws what StoreInformation::Country throws for a store that the store
    // registry lacks ("Unknown country!") or whose country id the table lacks
    // ("Unknown country ID").
    virtual std::shared_ptr<const ConsolidatedLotData> FilterByCountry(
        const ConsolidatedLotData& data, const Country& country) = 0;

    // The data restricted to the stores whose country's region or secondary
    // region is one of the named regions; each store at most once. A name
    // that RegionIds does not hold selects no store and writes the warning
    // record "Unknown region name: <name>". A store whose registered country
    // id is empty or not in the country table lies in no region: it is left
    // out with the warning record "Store <store id> left out: unknown country
    // ID \"<country id>\"". Throws std::runtime_error("Unknown country!") for
    // a store that the store registry lacks.
    virtual std::shared_ptr<const ConsolidatedLotData> FilterByRegions(
        const ConsolidatedLotData& data, const std::vector<std::string>& regionNames) = 0;

    static std::unique_ptr<IStorePruner> GetInstance();
};

// Whether store index y dominates store index x, that is supplies any unit
// that x could supply in a purchase, with y in it or not, at no higher
// price, so that the cheapest purchase never needs x: for every line that x
// offers, y holds the line's wanted quantity w and the dearest of y's w
// cheapest units costs no more than x's cheapest unit. For a part wanted New
// and Used, whose two lines share New units, the pair is one: where x offers
// any unit of it, y holds the New units of both lines, the dearest of which
// costs no more than x's cheapest unit of the part, so that y alone could
// serve both lines in x's place. A store that offers nothing is dominated by
// any store.
// REQUIRES: `data` was built from `items`; x and y < the store count.
bool IsDominatedBy(const ConsolidatedLotData& data, const std::vector<Quorvantine::Item>& items,
                   std::uint32_t x, std::uint32_t y);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_STORE_PRUNER_H_
