#include "engine/combination_cost.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace Quorvantine {
namespace BrickLink {

namespace {

// Calls visit(cell) for the cells of `line` by price, until it returns
// false.
template <class Visit>
void ForEachByPrice(const LineSteps& line, Visit visit) {
    const PriceStep* last = line.last.steps.begin;
    const PriceStep* const lastEnd = line.last.steps.end();
    const PricedCell* next = line.sorted;
    const PricedCell* const end = line.sorted + line.count;
    while (true) {
        if (last != lastEnd &&
            (next == end || ComesBefore(last->unitPrice, line.last.store, *next))) {
            if (!visit(PricedCell::Of(*last++, line.last.position, line.last.store))) return;
        } else if (next != end) {
            if (!visit(*next++)) return;
        } else {
            return;
        }
    }
}

// Takes `wanted` units of `line` cheapest first, each cell giving at most
// what available(cell) leaves of it, and calls take(cell, units) for every
// cell that gives units.
template <class Available, class Take>
ItemCostTerms TakeUnits(const LineSteps& line, std::uint32_t wanted, Available available,
                        Take take) {
    ItemCostTerms terms{0, true, -std::numeric_limits<double>::infinity(), 0};
    if (wanted == 0) return terms;
    std::uint32_t taken = 0;
    ForEachByPrice(line, [&](const PricedCell& cell) {
        const std::uint32_t units = std::min(available(cell), wanted - taken);
        if (units == 0) return true;
        take(cell, units);
        ++terms.count;
        taken += units;
        terms.dearestTaken = cell.price;
        terms.suppliers |= std::uint32_t{1} << cell.position;
        return taken < wanted;
    });
    terms.complete = taken == wanted;
    return terms;
}

auto WholeCell() {
    return [](const PricedCell& cell) { return cell.quantity; };
}

// The New units that a New line takes at each position.
using UnitsByPosition = std::array<std::uint32_t, 32>;

UnitsByPosition NewUnitsTaken(const LineSteps& newLine, std::uint32_t newWanted) {
    UnitsByPosition taken{};
    TakeUnits(newLine, newWanted, WholeCell(),
              [&](const PricedCell& cell, std::uint32_t units) { taken[cell.position] += units; });
    return taken;
}

// What a cell of the line sharing New units leaves after the New line: its
// position's New units that the New line took come off its cheapest New
// cells.
auto LeftAfter(UnitsByPosition& newTaken) {
    return [&newTaken](const PricedCell& cell) {
        if (!cell.isNew) return cell.quantity;
        const std::uint32_t gone = std::min(cell.quantity, newTaken[cell.position]);
        newTaken[cell.position] -= gone;
        return cell.quantity - gone;
    };
}

auto WriteAmounts(double* amounts) {
    return
        [amounts, written = std::size_t{0}](const PricedCell& cell, std::uint32_t units) mutable {
            amounts[written++] = static_cast<double>(units) * cell.price;
        };
}

}  // namespace

ItemCostTerms TakeLeftAfterNewLine(const LineSteps& newLine, std::uint32_t newWanted,
                                   const LineSteps& line, std::uint32_t wanted, double* amounts) {
    UnitsByPosition newTaken = NewUnitsTaken(newLine, newWanted);
    return TakeUnits(line, wanted, LeftAfter(newTaken), WriteAmounts(amounts));
}

std::vector<PricedCell> StepsByPrice(const ConsolidatedLotData& data, std::uint32_t item,
                                     const std::vector<std::uint32_t>& stores) {
    std::vector<PricedCell> sorted;
    std::vector<PricedCell> building;
    for (std::uint32_t j = 0; j < stores.size(); ++j) {
        const CellSteps steps = data.Steps(item, stores[j]);
        building.resize(sorted.size() + steps.count);
        building.resize(
            MergeByPrice(sorted.data(), sorted.size(), steps, j, stores[j], building.data()));
        sorted.swap(building);
    }
    return sorted;
}

std::vector<TakenStep> TakenSteps(const LineSteps* newLine, std::uint32_t newWanted,
                                  const LineSteps& line, std::uint32_t wanted) {
    std::vector<TakenStep> taken;
    auto record = [&](const PricedCell& cell, std::uint32_t units) {
        taken.push_back(TakenStep{cell, units});
    };
    if (newLine == nullptr) {
        TakeUnits(line, wanted, WholeCell(), record);
    } else {
        UnitsByPosition newTaken = NewUnitsTaken(*newLine, newWanted);
        TakeUnits(line, wanted, LeftAfter(newTaken), record);
    }
    return taken;
}

void CalculateCombinationCost(CombinationCost& combination, const std::vector<Item>& items,
                              const ConsolidatedLotData& data) {
    const LastSteps none{CellSteps{nullptr, 0}, 0};
    std::vector<double> amounts;
    double cost = 0.0;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const std::vector<PricedCell> sorted = StepsByPrice(data, i, combination.storeIndices);
        const LineSteps line{sorted.data(), sorted.size(), none};
        amounts.resize(sorted.size());
        const std::uint32_t newRow = data.NewLineOf(i);
        ItemCostTerms terms;
        if (newRow == ConsolidatedLotData::kNoLine) {
            terms =
                TakeCheapest(line.sorted, line.count, none, items[i].Quantity(), amounts.data());
        } else {
            const std::vector<PricedCell> newSorted =
                StepsByPrice(data, newRow, combination.storeIndices);
            terms = TakeLeftAfterNewLine(LineSteps{newSorted.data(), newSorted.size(), none},
                                         items[newRow].Quantity(), line, items[i].Quantity(),
                                         amounts.data());
        }
        for (std::size_t t = 0; t < terms.count; ++t) cost += amounts[t];
    }
    combination.cost = cost;
}

}  // namespace BrickLink
}  // namespace Quorvantine
