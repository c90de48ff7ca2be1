#include "engine/combination_cost.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Quorvantine {
namespace BrickLink {

namespace {

// The search never combines more than 11 stores; combinations of up to this
// many are priced with cells on the stack, without allocating.
constexpr std::size_t kInlineCells = 11;

// Exchanges two cells when the second is strictly cheaper, with masks
// instead of a branch: prices fall in no predictable order, and a
// mispredicted branch costs more than the whole exchange.
inline void CompareExchange(LotData& a, LotData& b) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(b.unitPrice < a.unitPrice);
    std::uint64_t priceA;
    std::uint64_t priceB;
    std::memcpy(&priceA, &a.unitPrice, sizeof priceA);
    std::memcpy(&priceB, &b.unitPrice, sizeof priceB);
    const std::uint64_t priceFlip = (priceA ^ priceB) & mask;
    priceA ^= priceFlip;
    priceB ^= priceFlip;
    std::memcpy(&a.unitPrice, &priceA, sizeof priceA);
    std::memcpy(&b.unitPrice, &priceB, sizeof priceB);
    const std::uint32_t quantityFlip = (a.quantity ^ b.quantity) & static_cast<std::uint32_t>(mask);
    a.quantity ^= quantityFlip;
    b.quantity ^= quantityFlip;
}

// Sorts by unit price, cells of equal price keeping their order: an odd-even
// transposition network, which exchanges only neighbours and only when the
// later cell is strictly cheaper, so it is stable. For the few cells of a
// combination its k * k steps cost less than the branches of a sort.
template <class Count>
void SortByPrice(LotData* cells, Count count) {
    for (std::size_t round = 0; round < count; ++round) {
        for (std::size_t i = round % 2; i + 1 < count; i += 2)
            CompareExchange(cells[i], cells[i + 1]);
    }
}

// The one pricing rule, whatever layout the cells are read from:
// cellAt(i, j) is the cell of item i at the combination's j-th store and
// wantedOf(i) the wanted quantity of item i. `k` is a compile-time constant
// for the usual small combinations, so that the loops over the cells unroll;
// the additions are the same either way.
template <class Count, class CellAt, class WantedOf>
double GreedyCost(std::size_t itemCount, Count k, LotData* cells, CellAt cellAt,
                  WantedOf wantedOf) {
    double cost = 0.0;
    for (std::size_t i = 0; i < itemCount; ++i) {
        for (std::size_t j = 0; j < k; ++j) cells[j] = cellAt(i, j);
        SortByPrice(cells, k);
        const std::uint32_t wanted = wantedOf(i);
        std::uint32_t taken = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint32_t units = std::min(cells[j].quantity, wanted - taken);
            taken += units;
            cost += static_cast<double>(units) * cells[j].unitPrice;
            if (taken == wanted) break;
        }
    }
    return cost;
}

// Picks the GreedyCost whose compile-time k is `k`; combinations of more
// than kInlineCells stores (which the search never makes) use a runtime k.
template <std::size_t K = 0, class CellAt, class WantedOf>
double PriceCombination(std::size_t itemCount, std::size_t k, CellAt cellAt, WantedOf wantedOf) {
    if constexpr (K <= kInlineCells) {
        if (k == K) {
            std::array<LotData, K + 1> cells;
            return GreedyCost(itemCount, std::integral_constant<std::size_t, K>(), cells.data(),
                              cellAt, wantedOf);
        }
        return PriceCombination<K + 1>(itemCount, k, cellAt, wantedOf);
    } else {
        std::vector<LotData> cells(k);
        return GreedyCost(itemCount, k, cells.data(), cellAt, wantedOf);
    }
}

}  // namespace

void CalculateCombinationCost(CombinationCost& combination, const std::vector<Item>& items,
                              const ConsolidatedLotData& data) {
    const std::vector<std::uint32_t>& stores = combination.storeIndices;
    combination.cost = PriceCombination(
        items.size(), stores.size(),
        [&](std::size_t i, std::size_t j) {
            return data.Cell(static_cast<std::uint32_t>(i), stores[j]);
        },
        [&](std::size_t i) { return items[i].Quantity(); });
}

double CombinationCostFromColumns(const LotData* const* columns, std::size_t k,
                                  const std::uint32_t* wanted, std::size_t itemCount) {
    return PriceCombination(
        itemCount, k, [columns](std::size_t i, std::size_t j) { return columns[j][i]; },
        [wanted](std::size_t i) { return wanted[i]; });
}

}  // namespace BrickLink
}  // namespace Quorvantine
