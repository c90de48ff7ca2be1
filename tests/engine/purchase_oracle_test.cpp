// The reference purchase on lists whose cheapest purchase is worked out by
// hand, and the random cases it is compared on.
#include "support/purchase_oracle.h"

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace PurchaseOracle {
namespace {

constexpr Condition New = Condition::New;
constexpr Condition Used = Condition::Used;

// A catalogue of one part, "3001", and `stores` stores with ids 1 on.
Catalogue OnePart(std::size_t stores, std::vector<Lot> lots) {
    Catalogue catalogue;
    for (std::uint32_t s = 1; s <= stores; ++s) catalogue.storeIds.push_back(s);
    catalogue.parts.push_back({'P', "3001", 0});
    catalogue.lots = std::move(lots);
    return catalogue;
}

struct OracleCase {
    const char* name;
    Catalogue catalogue;
    std::vector<WantedLine> wanted;
    std::uint32_t storesAtMost;
    std::optional<double> cost;       // nothing: no purchase
    std::vector<std::size_t> stores;  // where the cheapest is found
};

void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

class OracleCaseTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OracleCaseTest, FindsTheCheapestPurchase) {
    const OracleCase& c = GetParam();
    const std::optional<Purchase> purchase = Cheapest(c.catalogue, c.wanted, c.storesAtMost);
    ASSERT_EQ(purchase.has_value(), c.cost.has_value());
    if (!c.cost) return;
    EXPECT_NEAR(purchase->cost, *c.cost, 1e-9);
    EXPECT_EQ(purchase->stores, c.stores);
    const std::optional<double> fromThoseStores =
        CheapestFrom(c.catalogue, c.wanted, purchase->stores);
    ASSERT_TRUE(fromThoseStores.has_value());
    EXPECT_EQ(*fromThoseStores, purchase->cost);
}

// Store indices: Alpha 0, Bravo 1; X 0, Y 1, Z 2; Alpha 0, Beta 1, Gamma 2.
// The last two cases have three stores of 10 New units each, at 0.05, 0.10
// and 0.20: 9 New and 3 Used units come from the first two stores,
// 10 x 0.05 + 2 x 0.10 = 0.70, and no one store has twelve units.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, OracleCaseTest,
    ::testing::Values(
        // 5 x 0.01 at Alpha and 5 x 0.30 at Bravo, not a mean of Alpha's lots.
        OracleCase{"PartOfAStoresCheapLotAndAnotherStore",
                   OnePart(2, {{0, 0, New, 5, 0.01}, {0, 0, New, 100, 1.00}, {1, 0, New, 7, 0.30}}),
                   {{0, New, 10}},
                   2,
                   1.55,
                   {0, 1}},
        // X's one unit at 1 and Z's nine at 5; Y's ten at 9 cost 54 with Z.
        OracleCase{"CheapUnitOfAStoreWhoseOtherUnitsAreDear",
                   OnePart(3, {{0, 0, New, 1, 1.0},
                               {0, 0, New, 9, 10.0},
                               {1, 0, New, 10, 9.0},
                               {2, 0, New, 9, 5.0}}),
                   {{0, New, 10}},
                   2,
                   46.00,
                   {0, 2}},
        // Alpha's New unit for the New line, Beta's New unit for the Used one.
        OracleCase{"UsedLineTakesANewUnitThatTheNewLineLeaves",
                   OnePart(3, {{0, 0, New, 1, 1.0}, {1, 0, New, 1, 2.0}, {2, 0, Used, 1, 5.0}}),
                   {{0, New, 1}, {0, Used, 1}},
                   2,
                   3.00,
                   {0, 1}},
        OracleCase{"NewAndUsedLinesFromNewUnitsAlone",
                   OnePart(2, {{0, 0, New, 1, 1.0}, {1, 0, New, 1, 2.0}}),
                   {{0, New, 1}, {0, Used, 1}},
                   2,
                   3.00,
                   {0, 1}},
        OracleCase{"NewAndUsedLinesNeedTwoUnitsThatNoOneStoreHas",
                   OnePart(3, {{0, 0, New, 1, 1.0}, {1, 0, New, 1, 2.0}, {2, 0, Used, 1, 5.0}}),
                   {{0, New, 1}, {0, Used, 1}},
                   1,
                   std::nullopt,
                   {}},
        OracleCase{
            "NineNewAndThreeUsedFromTwoStoresOfNewUnits",
            OnePart(3, {{0, 0, New, 10, 0.05}, {1, 0, New, 10, 0.10}, {2, 0, New, 10, 0.20}}),
            {{0, New, 9}, {0, Used, 3}},
            2,
            0.70,
            {0, 1}},
        OracleCase{
            "NineNewAndThreeUsedFromOneStoreOfTenUnits",
            OnePart(3, {{0, 0, New, 10, 0.05}, {1, 0, New, 10, 0.10}, {2, 0, New, 10, 0.20}}),
            {{0, New, 9}, {0, Used, 3}},
            1,
            std::nullopt,
            {}},
        // The second store's 0.50 units beat the first store's dearer unit.
        OracleCase{"EachStoresCheapestUnits",
                   OnePart(2, {{0, 0, New, 1, 0.10}, {0, 0, New, 1, 0.90}, {1, 0, New, 2, 0.50}}),
                   {{0, New, 2}},
                   2,
                   0.60,
                   {0, 1}},
        // The Used line takes the cheaper Used unit, the New line a New one.
        OracleCase{"UsedLineTakesACheaperUsedUnit",
                   OnePart(1, {{0, 0, New, 2, 0.50}, {0, 0, Used, 1, 0.10}}),
                   {{0, Used, 1}, {0, New, 1}},
                   1,
                   0.60,
                   {0}},
        OracleCase{"NewLineTakesNoUsedUnit",
                   OnePart(1, {{0, 0, New, 1, 0.50}, {0, 0, Used, 5, 0.10}}),
                   {{0, New, 2}},
                   1,
                   std::nullopt,
                   {}},
        // Of {0} and {0, 1}, equally cheap, the one of fewer stores.
        OracleCase{"FewestStoresOfEqualCost",
                   OnePart(2, {{0, 0, New, 3, 0.25}, {1, 0, New, 3, 0.25}}),
                   {{0, New, 3}},
                   2,
                   0.75,
                   {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitsAtTest, CountsTheStoresUnitsOfThePartInTheConditionAtThatPrice) {
    Catalogue catalogue = OnePart(2, {{0, 0, New, 3, 0.25},
                                      {0, 0, New, 4, 0.25},
                                      {0, 0, New, 5, 0.50},
                                      {0, 0, Used, 6, 0.25},
                                      {1, 0, New, 7, 0.25}});
    EXPECT_EQ(UnitsAt(catalogue, 0, 0, New, 0.25), 7u);
    EXPECT_EQ(UnitsAt(catalogue, 0, 0, Used, 0.25), 6u);
    EXPECT_EQ(UnitsAt(catalogue, 1, 0, New, 0.25), 7u);
    EXPECT_EQ(UnitsAt(catalogue, 1, 0, New, 0.50), 0u);
}

TEST(IndexTest, FindsTheStoreAndThePartOfTheCatalogue) {
    Catalogue catalogue = OnePart(3, {});
    catalogue.parts.push_back({'P', "3002", 0});
    EXPECT_EQ(StoreIndex(catalogue, 3), std::optional<std::size_t>(2));
    EXPECT_EQ(StoreIndex(catalogue, 4), std::nullopt);
    EXPECT_EQ(PartIndex(catalogue, "3002"), std::optional<std::size_t>(1));
    EXPECT_EQ(PartIndex(catalogue, "300"), std::nullopt);
}

bool SameCase(const Case& a, const Case& b) {
    const auto lot = [](const Lot& l) {
        return std::make_tuple(l.store, l.part, l.condition, l.quantity, l.unitPrice);
    };
    const auto line = [](const WantedLine& l) {
        return std::make_tuple(l.part, l.condition, l.quantity);
    };
    if (a.catalogue.storeIds != b.catalogue.storeIds || a.storesAtMost != b.storesAtMost ||
        a.catalogue.lots.size() != b.catalogue.lots.size() || a.wanted.size() != b.wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.catalogue.lots.size(); ++i) {
        if (lot(a.catalogue.lots[i]) != lot(b.catalogue.lots[i])) return false;
    }
    for (std::size_t i = 0; i < a.wanted.size(); ++i) {
        if (line(a.wanted[i]) != line(b.wanted[i])) return false;
    }
    return true;
}

// Whether some store holds one part at two different prices.
bool HasAStoreWithSeveralPrices(const Catalogue& catalogue) {
    std::map<std::pair<std::size_t, std::size_t>, std::set<double>> prices;
    for (const Lot& lot : catalogue.lots) prices[{lot.store, lot.part}].insert(lot.unitPrice);
    for (const auto& entry : prices) {
        if (entry.second.size() > 1) return true;
    }
    return false;
}

// The random comparisons rest on these: the same seed gives the same case,
// and among a hundred seeds are the situations that the pricing has to get
// right.
TEST(RandomCaseTest, IsTheSameForASeedAndCoversTheHardSituations) {
    int bothConditions = 0;
    int severalPrices = 0;
    int noPurchase = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        const Case c = RandomCase(seed);
        EXPECT_TRUE(SameCase(c, RandomCase(seed))) << seed;
        bothConditions += WantsOnePartInBothConditions(c.wanted);
        severalPrices += HasAStoreWithSeveralPrices(c.catalogue);
        noPurchase += !Cheapest(c.catalogue, c.wanted, c.storesAtMost).has_value();
    }
    EXPECT_GE(bothConditions, 10);
    EXPECT_GE(severalPrices, 10);
    EXPECT_GE(noPurchase, 5);
    EXPECT_LE(noPurchase, 50);
}

TEST(NameOfTest, NamesTheCondition) {
    EXPECT_STREQ(NameOf(New), "New");
    EXPECT_STREQ(NameOf(Used), "Used");
}

TEST(WantsOnePartInBothConditionsTest, NeedsANewAndAUsedLineOfOnePart) {
    EXPECT_TRUE(WantsOnePartInBothConditions({{0, New, 1}, {1, New, 1}, {0, Used, 2}}));
    EXPECT_FALSE(WantsOnePartInBothConditions({{0, New, 1}, {1, Used, 1}, {0, New, 2}}));
}

}  // namespace
}  // namespace PurchaseOracle
