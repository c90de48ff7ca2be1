#include "engine/combination_cost.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <vector>

namespace Quorvantine {
namespace BrickLink {

namespace {

// The search never combines more than 11 stores; combinations of up to this
// many are priced with a compile-time number of cells, held in registers.
constexpr std::size_t kUnrolledCells = 11;

// The working cells of one item, as separate prices and quantities so that
// the compiler can keep them in registers once the loops are unrolled.
template <class Count>
struct WorkingCells;

template <std::size_t K>
struct WorkingCells<std::integral_constant<std::size_t, K>> {
    explicit WorkingCells(std::size_t) {}
    std::array<double, K + 1> prices;
    std::array<std::uint32_t, K + 1> quantities;
};

template <>
struct WorkingCells<std::size_t> {
    explicit WorkingCells(std::size_t k) : prices(k), quantities(k) {}
    std::vector<double> prices;
    std::vector<std::uint32_t> quantities;
};

// Sorts the cells by unit price, cells of equal price keeping their order: an
// odd-even transposition network, which exchanges only neighbours and only
// when the later cell is strictly cheaper, so it is stable. Unrolled for a
// known count, its exchanges become conditional moves: prices fall in no
// predictable order, and a mispredicted branch costs more than an exchange.
template <class Count, class Cells>
void SortByPrice(Cells& cells, Count k) {
    const std::size_t count = k;
#pragma GCC unroll 16
    for (std::size_t round = 0; round < count; ++round) {
#pragma GCC unroll 16
        for (std::size_t j = round % 2; j + 1 < count; j += 2) {
            const bool exchange = cells.prices[j + 1] < cells.prices[j];
            const double firstPrice = exchange ? cells.prices[j + 1] : cells.prices[j];
            const double secondPrice = exchange ? cells.prices[j] : cells.prices[j + 1];
            const std::uint32_t firstQuantity =
                exchange ? cells.quantities[j + 1] : cells.quantities[j];
            const std::uint32_t secondQuantity =
                exchange ? cells.quantities[j] : cells.quantities[j + 1];
            cells.prices[j] = firstPrice;
            cells.prices[j + 1] = secondPrice;
            cells.quantities[j] = firstQuantity;
            cells.quantities[j + 1] = secondQuantity;
        }
    }
}

// The pricing rule for one item. `count` is a compile-time constant for the
// usual small combinations, so that the loops over the cells unroll; the
// amounts are the same either way.
template <class Count>
ItemCostTerms CostTerms(const LotData* given, Count count, std::uint32_t wanted, double* amounts) {
    const std::size_t k = count;
    WorkingCells<Count> cells(k);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < k; ++j) {
        cells.prices[j] = given[j].unitPrice;
        cells.quantities[j] = given[j].quantity;
    }
    SortByPrice(cells, count);
    std::uint32_t taken = 0;
    std::size_t written = 0;
    double dearest = -std::numeric_limits<double>::infinity();
#pragma GCC unroll 16
    for (std::size_t j = 0; j < k; ++j) {
        const std::uint32_t units = std::min(cells.quantities[j], wanted - taken);
        taken += units;
        amounts[written] = static_cast<double>(units) * cells.prices[j];
        written += units > 0 ? 1 : 0;
        dearest = units > 0 ? cells.prices[j] : dearest;
        if (taken == wanted) break;
    }
    return ItemCostTerms{written, taken == wanted, dearest};
}

// Picks the CostTerms whose compile-time count is `k`; combinations of more
// than kUnrolledCells stores (which the search never makes) use a runtime k.
template <std::size_t K = 0>
ItemCostTerms DispatchCostTerms(const LotData* cells, std::size_t k, std::uint32_t wanted,
                                double* amounts) {
    if constexpr (K <= kUnrolledCells) {
        if (k == K) {
            return CostTerms(cells, std::integral_constant<std::size_t, K>(), wanted, amounts);
        }
        return DispatchCostTerms<K + 1>(cells, k, wanted, amounts);
    } else {
        return CostTerms(cells, k, wanted, amounts);
    }
}

}  // namespace

ItemCostTerms CalculateItemCostTerms(const LotData* cells, std::size_t k, std::uint32_t wanted,
                                     double* amounts) {
    // Cells without units give nothing wherever they stand, so with at most
    // one cell that has units there is nothing to sort; in a search most
    // items are offered by one store of a combination or by none.
    std::size_t offering = 0;
    std::size_t at = 0;
    for (std::size_t j = 0; j < k; ++j) {
        if (cells[j].quantity > 0) {
            ++offering;
            at = j;
        }
    }
    if (offering > 1) return DispatchCostTerms(cells, k, wanted, amounts);
    if (offering == 0 || wanted == 0) {
        return ItemCostTerms{0, wanted == 0, -std::numeric_limits<double>::infinity()};
    }
    const std::uint32_t units = std::min(cells[at].quantity, wanted);
    amounts[0] = static_cast<double>(units) * cells[at].unitPrice;
    return ItemCostTerms{1, units == wanted, cells[at].unitPrice};
}

void CalculateCombinationCost(CombinationCost& combination, const std::vector<Item>& items,
                              const ConsolidatedLotData& data) {
    const std::vector<std::uint32_t>& stores = combination.storeIndices;
    const std::size_t k = stores.size();
    std::array<LotData, kUnrolledCells> inlineCells;
    std::array<double, kUnrolledCells> inlineAmounts;
    std::vector<LotData> manyCells(k > kUnrolledCells ? k : 0);
    std::vector<double> manyAmounts(manyCells.size());
    LotData* const cells = k > kUnrolledCells ? manyCells.data() : inlineCells.data();
    double* const amounts = k > kUnrolledCells ? manyAmounts.data() : inlineAmounts.data();

    double cost = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            cells[j] = data.Cell(static_cast<std::uint32_t>(i), stores[j]);
        }
        const std::size_t terms =
            CalculateItemCostTerms(cells, k, items[i].Quantity(), amounts).count;
        for (std::size_t t = 0; t < terms; ++t) cost += amounts[t];
    }
    combination.cost = cost;
}

}  // namespace BrickLink
}  // namespace Quorvantine
