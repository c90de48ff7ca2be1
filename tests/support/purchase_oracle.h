// A reference for what a buyer pays: the cheapest way to buy a wanted list
// from a small catalogue, worked out unit by unit and by brute force, with
// types of its own so that it shares no code with the system it checks.
//
// Every lot is a run of units at its own unit price. A line wanted New takes
// New units only, a line wanted Used takes New or Used units, and no unit is
// bought twice, also when one part is wanted both New and Used. For one set of
// stores the cheapest purchase of a part is found by trying every number t of
// New units bought for the part's lines together (from what the New lines want
// up to what all its lines want): the cheapest t New units and the cheapest
// rest among the Used units, the least of these sums. Over several sets every
// set of at most K stores is tried. Meant for catalogues of a few stores and
// parts; the generator below makes such catalogues at random.
#ifndef QUORVANTINE_TESTS_SUPPORT_PURCHASE_ORACLE_H_
#define QUORVANTINE_TESTS_SUPPORT_PURCHASE_ORACLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PurchaseOracle {

enum class Condition { New, Used };

// "New" or "Used".
const char* NameOf(Condition condition);

// A part as the marketplace names it.
struct Part {
    char type = 'P';  // S P M B G C I O
    std::string number;
    std::uint32_t color = 0;
};

// One lot of a store: its units of one part in one condition, at one price.
struct Lot {
    std::size_t store = 0;  // index into Catalogue::storeIds
    std::size_t part = 0;   // index into Catalogue::parts
    Condition condition = Condition::New;
    std::uint32_t quantity = 0;
    double unitPrice = 0.0;
};

struct Catalogue {
    std::vector<std::uint32_t> storeIds;
    std::vector<Part> parts;
    std::vector<Lot> lots;
};

struct WantedLine {
    std::size_t part = 0;
    Condition condition = Condition::New;
    std::uint32_t quantity = 0;
};

// A cheapest purchase: its cost and the stores it was found in.
struct Purchase {
    double cost = 0.0;
    std::vector<std::size_t> stores;  // ascending store indices
};

// The cost of the cheapest purchase of `wanted` from the stores at `stores`
// (indices, any order), or nothing when those stores cannot supply it.
std::optional<double> CheapestFrom(const Catalogue& catalogue,
                                   const std::vector<WantedLine>& wanted,
                                   const std::vector<std::size_t>& stores);

// The cheapest purchase of `wanted` from at most `storesAtMost` stores, found
// in the set of fewest stores and, of those, the least in lexicographic order;
// nothing when no such set can supply it.
std::optional<Purchase> Cheapest(const Catalogue& catalogue, const std::vector<WantedLine>& wanted,
                                 std::uint32_t storesAtMost);

// The index of the store with `id`, of the part numbered `number`; nothing
// for one that the catalogue does not hold.
std::optional<std::size_t> StoreIndex(const Catalogue& catalogue, std::uint32_t id);
std::optional<std::size_t> PartIndex(const Catalogue& catalogue, const std::string& number);

// How many units of `part` in `condition` the store at index `store` offers at
// exactly `unitPrice`, over all its lots.
std::uint32_t UnitsAt(const Catalogue& catalogue, std::size_t store, std::size_t part,
                      Condition condition, double unitPrice);

// A wanted list with its catalogue and its number of stores per purchase.
struct Case {
    Catalogue catalogue;
    std::vector<WantedLine> wanted;
    std::uint32_t storesAtMost = 1;
};

// A random case, the same for the same seed: 2 to 8 stores (ids 1001 on) and
// 1 to 4 parts (numbers "r<seed>-<part>", so that no two seeds name the same
// part); a store mostly holds a part, with 1 to 3 lots, each New or Used, of 0
// to 6 units, at one of a few prices, so that equal prices are common. Each
// part is wanted New, Used or both (two lines), 1 to 4 units a line, the lines
// in random order; 1 to 4 stores per purchase.
Case RandomCase(std::uint32_t seed);

// Whether some part of `wanted` is wanted both New and Used.
bool WantsOnePartInBothConditions(const std::vector<WantedLine>& wanted);

}  // namespace PurchaseOracle

#endif  // QUORVANTINE_TESTS_SUPPORT_PURCHASE_ORACLE_H_
