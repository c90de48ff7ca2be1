#include "engine/search/kept_purchases.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace Quorvantine {
namespace BrickLink {
namespace {

// One offer: a combination of 3 stores, its cost and its supplying stores.
struct Offer {
    std::vector<std::uint32_t> stores;
    double cost;
    std::uint32_t suppliers;
};

// Random combinations of 3 of 8 stores whose cost depends on their
// supplying stores alone, so that many are one purchase and many purchases
// cost the same.
std::vector<Offer> RandomOffers(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Offer> offers;
    for (int o = 0; o < 300; ++o) {
        std::vector<std::uint32_t> stores;
        while (stores.size() < 3) {
            const auto store = static_cast<std::uint32_t>(random() % 8);
            if (std::find(stores.begin(), stores.end(), store) == stores.end()) {
                stores.push_back(store);
            }
        }
        std::sort(stores.begin(), stores.end());
        const auto suppliers = static_cast<std::uint32_t>(1 + random() % 7);
        double cost = 0.0;
        for (std::uint32_t j = 0; j < 3; ++j) {
            if ((suppliers >> j & 1) != 0) cost += 1.0 + stores[j] % 3;
        }
        offers.push_back(Offer{stores, cost, suppliers});
    }
    return offers;
}

std::vector<CombinationCost> KeptInOrder(const std::vector<Offer>& offers, std::size_t limit) {
    KeptPurchases kept(3, limit);
    for (const Offer& offer : offers) kept.Keep(offer.cost, offer.stores.data(), offer.suppliers);
    return kept.TakeInOrder();
}

void ExpectSame(const std::vector<CombinationCost>& a, const std::vector<CombinationCost>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].storeIndices, b[i].storeIndices) << i;
        EXPECT_EQ(a[i].cost, b[i].cost) << i;
    }
}

// The list keeps the same purchases, as the same combinations, whatever the
// order of the offers, and when offered only what changed other lists among
// which the offers were shared out.
TEST(KeptPurchasesTest, KeepsTheSameWhateverTheOrderAndTheSharing) {
    for (unsigned seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<Offer> offers = RandomOffers(seed);
        const auto expected = KeptInOrder(offers, 6);
        ASSERT_EQ(expected.size(), 6u);
        std::reverse(offers.begin(), offers.end());
        ExpectSame(KeptInOrder(offers, 6), expected);

        std::vector<KeptPurchases> parts(3, KeptPurchases(3, 6));
        KeptPurchases joined(3, 6);
        for (std::size_t o = 0; o < offers.size(); ++o) {
            const Offer& offer = offers[o];
            if (parts[o % 3].Keep(offer.cost, offer.stores.data(), offer.suppliers)) {
                joined.Keep(offer.cost, offer.stores.data(), offer.suppliers);
            }
        }
        ExpectSame(joined.TakeInOrder(), expected);
    }
}

// Combinations with the same supplying stores are one purchase, kept as the
// least combination; equal costs go by the supplying stores.
TEST(KeptPurchasesTest, OnePurchasePerSupplyingStoresInOrder) {
    KeptPurchases kept(3, 25);
    const std::vector<std::uint32_t> later = {2, 5, 7};
    const std::vector<std::uint32_t> earlier = {2, 3, 5};
    const std::vector<std::uint32_t> other = {1, 4, 6};
    kept.Keep(2.0, later.data(), 0b011);    // stores 2 and 5
    kept.Keep(2.0, earlier.data(), 0b101);  // stores 2 and 5 again
    kept.Keep(2.0, other.data(), 0b001);    // store 1
    kept.Keep(1.5, other.data(), 0b110);    // stores 4 and 6
    EXPECT_EQ(kept.LargestHeld(), 3u);
    const auto taken = kept.TakeInOrder();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].storeIndices, other);
    EXPECT_EQ(taken[0].cost, 1.5);
    EXPECT_EQ(taken[1].storeIndices, other);  // store 1 before stores 2 and 5
    EXPECT_EQ(taken[2].storeIndices, earlier);
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
