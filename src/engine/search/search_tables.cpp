#include "engine/search/search_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace Quorvantine {
namespace BrickLink {

namespace {

bool PricesOrdered(const ConsolidatedLotData& data, std::uint32_t itemCount,
                   std::uint32_t storeCount) {
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            const CellSteps steps = data.Steps(i, s);
            for (const PriceStep* step = steps.begin; step != steps.end(); ++step) {
                if (!std::isfinite(step->unitPrice) || step->unitPrice < 0.0) return false;
            }
        }
    }
    return true;
}

// A cell's cheapest units, up to a wanted quantity: how many, what they cost
// together, and the dearest unit price among them.
struct CheapestUnits {
    std::uint32_t units = 0;
    double cost = 0.0;
    double dearest = 0.0;
};

CheapestUnits CheapestUnitsOf(CellSteps steps, std::uint32_t wanted) {
    CheapestUnits cheapest;
    for (const PriceStep* step = steps.begin; step != steps.end() && cheapest.units < wanted;
         ++step) {
        const std::uint32_t units = std::min(step->quantity, wanted - cheapest.units);
        cheapest.units += units;
        cheapest.cost += static_cast<double>(units) * step->unitPrice;
        cheapest.dearest = step->unitPrice;
    }
    return cheapest;
}

// The stores by what each alone saves on the whole list, most first, stores
// saving as much by index: per item, the units it can supply of the wanted
// quantity priced at the dearest unit price that any store's cheapest such
// units reach, less what they cost at the store.
std::vector<std::uint32_t> StoresBySaving(const std::vector<Item>& items,
                                          const ConsolidatedLotData& data,
                                          std::uint32_t storeCount) {
    std::vector<double> saved(storeCount, 0.0);
    std::vector<CheapestUnits> cheapest(storeCount);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        double dearest = 0.0;
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            cheapest[s] = CheapestUnitsOf(data.Steps(i, s), items[i].Quantity());
            dearest = std::max(dearest, cheapest[s].dearest);
        }
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            saved[s] += static_cast<double>(cheapest[s].units) * dearest - cheapest[s].cost;
        }
    }
    std::vector<std::uint32_t> order(storeCount);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return saved[a] > saved[b]; });
    return order;
}

}  // namespace

SearchTables::SearchTables(const std::vector<Item>& items, const ConsolidatedLotData& data,
                           std::uint32_t k)
    : storeCount(static_cast<std::uint32_t>(data.lots.shape()[1])),
      itemCount(static_cast<std::uint32_t>(items.size())),
      k(k),
      boundable(PricesOrdered(data, itemCount, storeCount)),
      storeOrder(storeCount) {
    if (boundable) {
        storeOrder = StoresBySaving(items, data, storeCount);
    } else {
        std::iota(storeOrder.begin(), storeOrder.end(), 0);
    }
    // The cells, store by store in walk order.
    cells.resize(static_cast<std::size_t>(storeCount) * itemCount);
    std::vector<std::uint32_t> checked;  // item of each checked position
    std::vector<std::uint32_t> offeringStores(itemCount, 0);
    std::vector<std::uint32_t> required(itemCount);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        wantedQuantities.push_back(items[i].Quantity());
        newLineOf.push_back(data.NewLineOf(i));
        required[i] = RequiredUnits(data, items, i);
        if (items[i].Quantity() > 0) checked.push_back(i);
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            const LotData cell = data.Cell(i, storeOrder[s]);
            cells[static_cast<std::size_t>(s) * itemCount + i] = cell;
            offeringStores[i] += cell.quantity > 0 ? 1 : 0;
        }
    }
    LayOutSteps(data);
    std::stable_sort(checked.begin(), checked.end(), [&](std::uint32_t a, std::uint32_t b) {
        return offeringStores[a] < offeringStores[b];
    });
    checkedCount = static_cast<std::uint32_t>(checked.size());
    words = (checkedCount + 63) / 64;
    storeWords = (storeCount + 63) / 64;

    allWanted.assign(words, 0);
    for (std::uint32_t j = 0; j < checkedCount; ++j) {
        allWanted[j / 64] |= std::uint64_t{1} << (j % 64);
        wanted.push_back(required[checked[j]]);
        lineWanted.push_back(wantedQuantities[checked[j]]);
    }
    constexpr double kNone = std::numeric_limits<double>::infinity();
    offered.assign(static_cast<std::size_t>(storeCount) * words, 0);
    covered.assign(static_cast<std::size_t>(storeCount) * words, 0);
    quantities.resize(static_cast<std::size_t>(storeCount) * checkedCount);
    prices.resize(static_cast<std::size_t>(storeCount) * checkedCount);
    dearestPrices.assign(checkedCount, 0.0);
    offeredBy.assign(static_cast<std::size_t>(checkedCount) * storeWords, 0);
    offerStarts.reserve(storeCount + 1);
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        const LotData* storeCells = Cells(s);
        const std::uint64_t storeBit = std::uint64_t{1} << (s % 64);
        offerStarts.push_back(static_cast<std::uint32_t>(offers.size()));
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            const LotData cell = storeCells[checked[j]];
            const std::size_t at = static_cast<std::size_t>(s) * checkedCount + j;
            const bool offering = cell.quantity > 0;
            const std::uint64_t bit = std::uint64_t{1} << (j % 64);
            const std::size_t word = static_cast<std::size_t>(s) * words + j / 64;
            quantities[at] = cell.quantity;
            offered[word] |= offering ? bit : 0;
            covered[word] |= cell.quantity >= wanted[j] ? bit : 0;
            offeredBy[static_cast<std::size_t>(j) * storeWords + s / 64] |= offering ? storeBit : 0;
            prices[at] = offering ? cell.unitPrice : kNone;
            if (offering) offers.push_back(Offer{j, cell.quantity, cell.unitPrice});
            // 0 never raises the greatest, which starts at 0.
            dearestPrices[j] = std::max(dearestPrices[j], offering ? cell.unitPrice : 0.0);
        }
    }
    offerStarts.push_back(static_cast<std::uint32_t>(offers.size()));
    offeredFrom.assign(static_cast<std::size_t>(storeCount + 1) * words, 0);
    for (std::uint32_t s = storeCount; s-- > 0;) {
        for (std::uint32_t w = 0; w < words; ++w) {
            offeredFrom[static_cast<std::size_t>(s) * words + w] =
                offeredFrom[static_cast<std::size_t>(s + 1) * words + w] | Offered(s)[w];
        }
    }

    GatherSuffixUnits();

    // Pascal's triangle up to B(store count, k); every entry fits in 64
    // bits when B(store count, k) does.
    choose.assign(static_cast<std::size_t>(storeCount + 1) * (k + 1), 0);
    for (std::uint32_t m = 0; m <= storeCount; ++m) {
        choose[static_cast<std::size_t>(m) * (k + 1)] = 1;
        for (std::uint32_t r = 1; r <= k && m > 0; ++r) {
            choose[static_cast<std::size_t>(m) * (k + 1) + r] =
                Choose(m - 1, r - 1) + Choose(m - 1, r);
        }
    }
}

// The steps store by store, and per item the room that the steps of k stores
// need at most: the k largest step counts among the stores.
void SearchTables::LayOutSteps(const ConsolidatedLotData& data) {
    stepStarts.reserve(static_cast<std::size_t>(storeCount) * itemCount + 1);
    std::vector<std::vector<std::uint32_t>> counts(itemCount);
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            const CellSteps cell = data.Steps(i, storeOrder[s]);
            stepStarts.push_back(static_cast<std::uint32_t>(steps.size()));
            steps.insert(steps.end(), cell.begin, cell.end());
            if (cell.count > 0) counts[i].push_back(cell.count);
        }
    }
    stepStarts.push_back(static_cast<std::uint32_t>(steps.size()));
    stepRoomStart.push_back(0);
    for (std::vector<std::uint32_t>& itemCounts : counts) {
        const std::size_t largest = std::min<std::size_t>(k, itemCounts.size());
        std::partial_sort(itemCounts.begin(), itemCounts.begin() + largest, itemCounts.end(),
                          std::greater<std::uint32_t>());
        std::size_t room = 0;
        for (std::size_t c = 0; c < largest; ++c) room += itemCounts[c];
        largestStepRoom = std::max(largestStepRoom, room);
        stepRoomStart.push_back(stepRoomStart.back() + room);
    }
}

// From the last store to the first: the units of the stores after merged
// with the store's own, cut at the line's wanted units; a merge longer than
// kSuffixSteps keeps its first steps and the units of the rest at the price
// of the cheapest of them.
void SearchTables::GatherSuffixUnits() {
    suffixUnits.assign(static_cast<std::size_t>(storeCount + 1) * checkedCount * kSuffixSteps,
                       Units{0.0, 0});
    suffixCounts.assign(static_cast<std::size_t>(storeCount + 1) * checkedCount, 0);
    std::array<Units, kSuffixSteps + 1> merged;
    for (std::uint32_t s = storeCount; s-- > 0;) {
        const double* storePrices = Prices(s);
        const std::uint32_t* storeQuantities = Quantities(s);
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            const Units* after = Suffix(s + 1, j);
            const std::uint32_t afterCount = SuffixCount(s + 1, j);
            Units* to = suffixUnits.data() +
                        (static_cast<std::size_t>(s) * checkedCount + j) * kSuffixSteps;
            std::uint8_t& count = suffixCounts[static_cast<std::size_t>(s) * checkedCount + j];
            if (storeQuantities[j] == 0) {
                std::copy(after, after + afterCount, to);
                count = static_cast<std::uint8_t>(afterCount);
                continue;
            }
            const Units own{storePrices[j], storeQuantities[j]};
            std::uint32_t left = lineWanted[j];
            std::uint32_t written = 0;
            bool ownTaken = false;
            for (std::uint32_t e = 0; left > 0 && (e < afterCount || !ownTaken);) {
                Units next;
                if (!ownTaken && (e == afterCount || own.price < after[e].price)) {
                    next = own;
                    ownTaken = true;
                } else {
                    next = after[e++];
                }
                next.units = std::min(next.units, left);
                left -= next.units;
                merged[written++] = next;
            }
            if (written > kSuffixSteps) {
                merged[kSuffixSteps - 1].units += merged[kSuffixSteps].units;
                written = kSuffixSteps;
            }
            std::copy(merged.begin(), merged.begin() + written, to);
            count = static_cast<std::uint8_t>(written);
        }
    }
}

std::uint32_t SearchTables::ToStoreIndices(const std::uint32_t* positions, std::uint32_t suppliers,
                                           std::uint32_t* indices) const {
    // Insertion sort of k < 32 stores, each carrying its supplier bit.
    std::array<bool, 32> supplies{};
    for (std::uint32_t j = 0; j < k; ++j) {
        const std::uint32_t index = storeOrder[positions[j]];
        const bool bit = ((suppliers >> j) & 1u) != 0;
        std::uint32_t at = j;
        for (; at > 0 && indices[at - 1] > index; --at) {
            indices[at] = indices[at - 1];
            supplies[at] = supplies[at - 1];
        }
        indices[at] = index;
        supplies[at] = bit;
    }
    std::uint32_t moved = 0;
    for (std::uint32_t j = 0; j < k; ++j) moved |= supplies[j] ? std::uint32_t{1} << j : 0;
    return moved;
}

}  // namespace BrickLink
}  // namespace Quorvantine
