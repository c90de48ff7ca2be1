// Combination costing: what a wanted list costs when bought from one
// combination of stores.
//
// Each line buys the cheapest units among the combination's stores, taking
// each store's price steps as they are: the cheapest units first, moving on
// to dearer ones only for the units still missing. Among units of equal
// price the store of the lower index supplies first. A Used line that shares New units with the New
// line of its part takes the cheapest units left once that line has taken its own. Only the lots'
// unit prices count: no shipping, minimum order or fee.
#ifndef QUORVANTINE_ENGINE_COMBINATION_COST_H_
#define QUORVANTINE_ENGINE_COMBINATION_COST_H_

#include <algorithm>
#include <cstdint>
#include <limits>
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

// Sets combination.cost: for each line in vector order, the amounts of the
// units it takes (units times unit price per step taken, cheapest first)
// added to the running cost in that order. Lines the stores fall short of
// take what there is. The additions always come in the same order, so the
// same combination always gets the same cost, bit for bit: the rule of
// MergeByPrice with TakeCheapest or TakeLeftAfterNewLine, which the search
// prices with too. Safe to call from several threads at once on records of
// their own.
// REQUIRES: `data` was built from `items`; every index < the store count;
// storeIndices ascending, fewer than 32.
void CalculateCombinationCost(CombinationCost& combination,
                              const std::vector<Quorvantine::Item>& items,
                              const ConsolidatedLotData& data);

// A price step of one line, as the pricing rule walks the steps by price.
// `position` (below 32) is the step's store's place in the combination,
// `store` the store's index, which orders steps of equal price.
struct PricedCell {
    double price;
    std::uint32_t quantity;
    std::uint32_t store;
    std::uint16_t position;
    bool isNew;

    static PricedCell Of(const PriceStep& step, std::uint32_t position, std::uint32_t store) {
        return PricedCell{step.unitPrice, step.quantity, store,
                          static_cast<std::uint16_t>(position), step.condition == Condition::New};
    }
};

// Whether a step of `store` at `price` comes before `cell` by price: it is
// cheaper, or as cheap and of a lower store index. A NaN price comes before
// nothing, and nothing before it.
inline bool ComesBefore(double price, std::uint32_t store, const PricedCell& cell) {
    return price < cell.price || (price == cell.price && store < cell.store);
}

// Writes to `to` the by-price list from[0 .. count) with the steps of
// `store`, at `position`, merged in, each before the first cell that it
// comes before by price: where a stable sort by price puts them, had the
// stores been merged in the order of their indices. Returns the new count.
// `to` may not overlap `from` and has room for count + steps.count cells.
// REQUIRES: no cell of from[0 .. count) is of `store`.
inline std::size_t MergeByPrice(const PricedCell* from, std::size_t count, CellSteps steps,
                                std::uint32_t position, std::uint32_t store, PricedCell* to);

// The steps of line `item` at the given stores, by price as MergeByPrice
// lays them out, store j of the list at position j.
std::vector<PricedCell> StepsByPrice(const ConsolidatedLotData& data, std::uint32_t item,
                                     const std::vector<std::uint32_t>& stores);

// The steps of `store`, at `position`, merged into a by-price list.
struct LastSteps {
    CellSteps steps;
    std::uint32_t position;
    std::uint32_t store = 0;
};

// What one line adds to a combination's running cost.
struct ItemCostTerms {
    std::size_t count;  // amounts written
    // Whether the steps gave the whole wanted quantity, and the highest price
    // they gave units at (-infinity when they gave none). Steps of a further
    // store whose cheapest price is not below it would come after every step
    // that gave units, so they would change nothing.
    bool complete;
    double dearestTaken;
    // The positions of the stores that gave units, one bit each.
    std::uint32_t suppliers;
};

// The pricing rule for one line: the amounts it adds to a combination's
// running cost, in the order they are added, taking the steps of `sorted`
// (as MergeByPrice lays them out), merged with `last` (the steps of a store
// not among them), cheapest first until `wanted` units are taken: the
// same as taking from the list with `last` merged in. Writes at most
// count + last.steps.count amounts.
inline ItemCostTerms TakeCheapest(const PricedCell* sorted, std::size_t count, LastSteps last,
                                  std::uint32_t wanted, double* amounts);

// One line's by-price steps, with the steps of a store not among them.
struct LineSteps {
    const PricedCell* sorted;
    std::size_t count;
    LastSteps last;
};

// The pricing rule for a Used line that shares New units with a New line:
// the New line takes its `newWanted` cheapest units of `newLine` as
// TakeCheapest does; this line then takes its `wanted` cheapest units of
// `line` that the New line has not taken (at each store, the New line takes
// the store's cheapest New units). `line` holds the New units of `newLine`
// and more. Writes at most line.count + line.last.steps.count amounts.
ItemCostTerms TakeLeftAfterNewLine(const LineSteps& newLine, std::uint32_t newWanted,
                                   const LineSteps& line, std::uint32_t wanted, double* amounts);

// A step that a line takes units of, with the units taken.
struct TakenStep {
    PricedCell cell;
    std::uint32_t units;
};

// The steps that the line of `line` takes units of, in the order the pricing
// rule takes them; `newLine`, unless null, is the New line whose units it
// leaves (TakeLeftAfterNewLine), wanting `newWanted`.
std::vector<TakenStep> TakenSteps(const LineSteps* newLine, std::uint32_t newWanted,
                                  const LineSteps& line, std::uint32_t wanted);

// MergeByPrice and TakeCheapest are the search's innermost steps: inline.

inline std::size_t MergeByPrice(const PricedCell* from, std::size_t count, CellSteps steps,
                                std::uint32_t position, std::uint32_t store, PricedCell* to) {
    // Element by element: the lists are a few cells long, and most stores
    // have a single step.
    if (steps.count == 1) {
        const PricedCell cell = PricedCell::Of(*steps.begin, position, store);
        std::size_t j = 0;
        for (; j < count && !ComesBefore(cell.price, store, from[j]); ++j) to[j] = from[j];
        to[j] = cell;
        for (; j < count; ++j) to[j + 1] = from[j];
        return count + 1;
    }
    const PriceStep* step = steps.begin;
    const PriceStep* const stepsEnd = steps.end();
    const PricedCell* const end = from + count;
    std::size_t written = 0;
    while (from != end || step != stepsEnd) {
        if (step != stepsEnd && (from == end || ComesBefore(step->unitPrice, store, *from))) {
            to[written++] = PricedCell::Of(*step++, position, store);
        } else {
            to[written++] = *from++;
        }
    }
    return written;
}

inline ItemCostTerms TakeCheapest(const PricedCell* sorted, std::size_t count, LastSteps last,
                                  std::uint32_t wanted, double* amounts) {
    // TakeUnits with whole cells, written out: the search's innermost step.
    ItemCostTerms terms{0, true, -std::numeric_limits<double>::infinity(), 0};
    const PriceStep* step = last.steps.begin;
    const PriceStep* const stepsEnd = last.steps.end();
    const std::uint32_t lastBit = std::uint32_t{1} << last.position;
    const PricedCell* next = sorted;
    const PricedCell* const end = sorted + count;
    std::uint32_t taken = 0;
    while (taken < wanted) {
        double price;
        std::uint32_t quantity;
        std::uint32_t bit;
        if (step != stepsEnd && (next == end || ComesBefore(step->unitPrice, last.store, *next))) {
            price = step->unitPrice;
            quantity = step->quantity;
            bit = lastBit;
            ++step;
        } else if (next != end) {
            price = next->price;
            quantity = next->quantity;
            bit = std::uint32_t{1} << next->position;
            ++next;
        } else {
            break;
        }
        const std::uint32_t units = std::min(quantity, wanted - taken);
        amounts[terms.count++] = static_cast<double>(units) * price;
        taken += units;
        terms.dearestTaken = price;
        terms.suppliers |= bit;
    }
    terms.complete = taken == wanted;
    return terms;
}

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_COMBINATION_COST_H_
