/*
 * Keeps a bounded list of purchases sorted by cost and key. Keep turns a combination into an
 * entry, and Offer places it by the order that Before defines: it is turned away, inserted, or
 * merged into the entry of the same purchase. TakeInOrder empties the list into plain
 * combinations.
 */
#include "engine/search/kept_purchases.h"

#include <algorithm>
#include <cmath>

#include "engine/search/bit_scan.h"

namespace Quorvantine {
namespace BrickLink {

KeptPurchases::KeptPurchases(std::uint32_t k, std::size_t limit) : k(k), limit(limit) {
    // Offer inserts before it drops the last entry, so the list can briefly hold limit + 1;
    // reserving that many avoids a reallocation.
    entries.reserve(limit + 1);
}

bool KeptPurchases::Keep(double cost, const std::uint32_t* stores, std::uint32_t suppliers) {
    Entry candidate;
    candidate.cost = cost;
    candidate.keyLength = 0;
    ForEachSetBit(suppliers, 0, [&](std::uint32_t j) {
        candidate.key[candidate.keyLength++] = stores[j];
        return true;
    });
    std::copy(stores, stores + k, candidate.stores.begin());
    return Offer(candidate);
}

bool KeptPurchases::Before(const Entry& a, const Entry& b) {
    const bool aNaN = std::isnan(a.cost);
    const bool bNaN = std::isnan(b.cost);
    // Just one cost is NaN here, and the other entry goes first. Two NaN costs fall through to the
    // keys, which keeps the order strict.
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.cost != b.cost) return a.cost < b.cost;
    return std::lexicographical_compare(a.key.begin(), a.key.begin() + a.keyLength, b.key.begin(),
                                        b.key.begin() + b.keyLength);
}

bool KeptPurchases::Offer(const Entry& candidate) {
    if (limit == 0) return false;
    // A candidate that equals the last entry passes this test, since its combination may still be
    // the lesser one.
    if (Full() && Before(entries.back(), candidate)) return false;
    // From the dearest end: most offers come after most of the list.
    auto at = entries.end();
    while (at != entries.begin() && Before(candidate, *(at - 1))) --at;
    // Neither entry comes before the other, so they are one purchase, and replacing its stores
    // leaves the order of the list intact.
    if (at != entries.begin() && !Before(*(at - 1), candidate)) {
        Entry& same = *(at - 1);
        if (!std::lexicographical_compare(candidate.stores.begin(), candidate.stores.begin() + k,
                                          same.stores.begin(), same.stores.begin() + k)) {
            return false;
        }
        same.stores = candidate.stores;
        return true;
    }
    entries.insert(at, candidate);
    if (entries.size() > limit) entries.pop_back();
    largestHeld = std::max(largestHeld, entries.size());
    return true;
}

std::vector<CombinationCost> KeptPurchases::TakeInOrder() {
    std::vector<CombinationCost> taken;
    taken.reserve(entries.size());
    for (const Entry& entry : entries) {
        taken.push_back(CombinationCost{
            std::vector<std::uint32_t>(entry.stores.begin(), entry.stores.begin() + k),
            entry.cost});
    }
    entries.clear();
    return taken;
}

}  // namespace BrickLink
}  // namespace Quorvantine
