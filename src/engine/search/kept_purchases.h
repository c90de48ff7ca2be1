// The cheapest distinct purchases that one part of a search has seen.
#ifndef QUORVANTINE_ENGINE_SEARCH_KEPT_PURCHASES_H_
#define QUORVANTINE_ENGINE_SEARCH_KEPT_PURCHASES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/combination_cost.h"
#include "engine/search/combination_pricer.h"

namespace Quorvantine {
namespace BrickLink {

// Two valid combinations are the same purchase when the same stores supply
// their units: the stores that supply nothing buy no lot, and the others buy
// the same lots at the same cost, to the bit. A purchase is kept once, under
// its key, the ascending indices of its supplying stores, with the least (in
// lexicographic order) of its combinations seen so far.
//
// Purchases are ordered by cost, cheapest first (a NaN cost after every
// other), and purchases of equal cost by their keys, compared as ascending
// lists. The list keeps the first `limit` purchases in that order of those
// it was offered, whatever the order of the offers, so that a list offered
// only what changed other lists keeps what one list offered everything
// keeps.
class KeptPurchases {
public:
    // For combinations of k <= kLargestK stores.
    KeptPurchases(std::uint32_t k, std::size_t limit);

    // Offers the valid combination stores[0 .. k) of `cost`, whose stores
    // stores[j] for each bit j of `suppliers` supply its units. Returns
    // whether the list changed: a new purchase or a lesser combination of
    // one it keeps.
    bool Keep(double cost, const std::uint32_t* stores, std::uint32_t suppliers);

    bool Full() const { return entries.size() == limit; }
    // The most purchases the list has held at once.
    std::size_t LargestHeld() const { return largestHeld; }
    // The cost of the last purchase kept. REQUIRES: a purchase is kept.
    double Dearest() const { return entries.back().cost; }

    // The kept purchases in order, each as its least combination. Leaves
    // none kept.
    std::vector<CombinationCost> TakeInOrder();

private:
    struct Entry {
        double cost;
        std::uint32_t keyLength;
        std::array<std::uint32_t, kLargestK> key;
        std::array<std::uint32_t, kLargestK> stores;
    };
    // Whether `a` comes before `b`; neither when they are one purchase.
    static bool Before(const Entry& a, const Entry& b);
    bool Offer(const Entry& candidate);

    const std::uint32_t k;
    const std::size_t limit;
    std::vector<Entry> entries;  // in order
    std::size_t largestHeld = 0;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_KEPT_PURCHASES_H_
