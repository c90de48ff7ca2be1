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
// bit. The cells are put in order and taken by InsertByPrice and
// TakeCheapest, the rule that the search prices with too. Safe to call from
// several threads at once on records of their own.
// REQUIRES: `data` was built from `items`; every index < the store count.
void CalculateCombinationCost(CombinationCost& combination,
                              const std::vector<Quorvantine::Item>& items,
                              const ConsolidatedLotData& data);

// A cell with units of one item, as the pricing rule walks the cells by
// price. `position` (below 32) is the cell's place among the combination's
// stores.
struct PricedCell {
    double price;
    std::uint32_t quantity;
    std::uint32_t position;
};

// Writes to `to` the by-price list from[0 .. count) with `cell` placed after
// every cell whose price is not above its own, that is where a stable sort
// by price puts a cell that comes after the others in store order. Returns
// the new count. `to` may not overlap `from`.
std::size_t InsertByPrice(const PricedCell* from, std::size_t count, const PricedCell& cell,
                          PricedCell* to);

// What one item adds to a combination's running cost.
struct ItemCostTerms {
    std::size_t count;  // amounts written
    // Whether the cells gave the whole wanted quantity, and the highest price
    // they gave units at (-infinity when they gave none). A further cell whose
    // price is not below it would come after every cell that gave units, so
    // it would change nothing.
    bool complete;
    double dearestTaken;
    // The positions of the cells that gave units, one bit each.
    std::uint32_t suppliers;
};

// The pricing rule for one item: the amounts it adds to a combination's
// running cost, in the order they are added, taking the cells of `sorted`
// (as InsertByPrice lays them out) cheapest first until `wanted` units are
// taken. `extra`, unless null, is one more cell, coming after the sorted
// ones in store order: the same as taking from the list with it inserted.
// Writes at most count + 1 amounts.
ItemCostTerms TakeCheapest(const PricedCell* sorted, std::size_t count, const PricedCell* extra,
                           std::uint32_t wanted, double* amounts);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_COMBINATION_COST_H_
