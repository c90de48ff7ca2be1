// Combination costing: what a wanted list costs when bought from one
// combination of stores.
//
// Every item is bought from the cheapest of the combination's stores first,
// moving on to the next cheapest only for the units still missing. Only the
// consolidated unit prices count: no shipping, minimum order or fee.
#ifndef QUORVANTINE_ENGINE_COMBINATION_COST_H_
#define QUORVANTINE_ENGINE_COMBINATION_COST_H_

#include <cstdint>
#include <vector>

#include "engine/lot_data_consolidator.h"
#include "model/item.h"

namespace Quorvantine {
namespace BrickLink {

// One combination as it travels through the search. Meaningful only together
// with the ConsolidatedLotData whose columns its indices name.
struct CombinationCost {
    // The columns of the combination, in the order the generator gave them.
    std::vector<std::uint32_t> storeIndices;
    // As computed by CalculateCombinationCost.
    double cost = 0.0;
};

// Sets combination.cost: for each item in vector order, the combination's
// cells sorted by unit price (equal prices in the order of storeIndices) are
// taken greedily until the wanted quantity is reached, each taken amount
// times the cell's price added to the running cost in that order. A cell's
// price is used for any number of units taken from it. Cells holding fewer
// units than wanted in total are simply used up. The additions always come in
// the same order, so the same combination always gets the same cost, bit for
// bit. Safe to call from several threads at once on records of their own.
// REQUIRES: `data` was built from `items`; every index < the store count.
void CalculateCombinationCost(CombinationCost& combination,
                              const std::vector<Quorvantine::Item>& items,
                              const ConsolidatedLotData& data);

// The same cost, bit for bit, read from a store-major copy of the cells, as
// the search threads price: columns[j][i] is the cell of item i at the
// combination's j-th store and wanted[i] the wanted quantity of item i.
// REQUIRES: columns holds k pointers to itemCount cells each.
double CombinationCostFromColumns(const LotData* const* columns, std::size_t k,
                                  const std::uint32_t* wanted, std::size_t itemCount);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_COMBINATION_COST_H_
