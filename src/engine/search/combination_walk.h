// The pruned walk over the combinations of one piece of a search.
#ifndef QUORVANTINE_ENGINE_SEARCH_COMBINATION_WALK_H_
#define QUORVANTINE_ENGINE_SEARCH_COMBINATION_WALK_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/search/combination_pricer.h"
#include "engine/search/piece_schedule.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {

// What the walk finds: counts of visited combinations, and the valid ones.
class WalkSink {
public:
    // Takes `combinations` more visited ones, in batches; false stops the
    // walk.
    virtual bool Counted(std::uint64_t combinations) = 0;
    // A valid combination of the tables' k stores, ascending; false stops
    // the walk.
    virtual bool Valid(const std::uint32_t* stores) = 0;

protected:
    ~WalkSink() = default;
};

// Builds each combination store by store in lexicographic order, keeping
// which items are still missing after each leading store; a leading store
// after which some missing item is offered by no later store ends every
// combination that starts so, and the last store is looked for only among
// the stores that offer every missing item. What it skips cannot be valid.
//
// While `bound` is finite, a run of combinations whose every one costs more
// than it is skipped too, and so is a combination that cannot cost less,
// unpriced. No combination costs less than the sum over the wanted items of
// the cheapest wanted units among its stores, each store's units of an item
// all at its cheapest price. For a run, whose combinations are its leading
// stores and stores from some index on, that sum is bounded below in two
// ways: each item's cheapest wanted units among the leading stores' fill and
// the units of every later store; and the leading stores' fill (each item's
// cheapest wanted units among them, the units they lack at the item's
// dearest price) less what each of the stores still to come could save on it
// at most, by replacing the fill's dearest units with its cheaper ones. What
// stores save together on a fill is at most the sum of what each saves
// alone, and no more than what each saves on the fill of fewer leading
// stores. The bound only falls during a walk, and is looked at for every
// store.
//
// When another thread waits for work, the walk gives it the stores left
// after the current one at the first level of its piece that has any, with
// every combination under them, and ends that level at the current store.
//
// Every combination skipped counts as visited. A visited combination costs
// no allocation and no write to memory that another thread writes.
class CombinationWalk {
public:
    // Units of a fill at one price.
    struct FillStep {
        double price;
        std::uint32_t units;
    };

    // `bound` is the dearest cost a combination may have to be of use;
    // `schedule` takes what the walk gives to waiting threads.
    CombinationWalk(const SearchTables& tables, WalkSink& sink, const std::atomic<double>& bound,
                    PieceSchedule& schedule);

    // Visits every combination of the piece but what it gives away; returns
    // early once the sink stops the walk.
    void Walk(const Piece& piece);

    // Hands the combinations counted so far to the sink.
    void Flush();

    bool Stopped() const { return stopped; }

private:
    static constexpr std::size_t kPadding = 16;  // entries: at least a cache line

    bool Lead(std::uint32_t level, std::uint32_t store);
    void GiveAway(std::uint32_t walked);
    void WalkLevel(std::uint32_t level, std::uint32_t from, std::uint32_t last);
    void WalkLastTwoLevels(std::uint32_t from, std::uint32_t last);
    void WalkLastLevel(std::uint32_t from, std::uint32_t last);
    bool FindCandidates(const std::uint64_t* missing, std::uint32_t from, std::uint32_t last);
    void RecordCandidates(std::uint32_t before);
    void ForgetSavings(std::uint32_t level);
    double Saving(std::uint32_t level, std::uint32_t store);
    double SavingOf(std::uint32_t level, std::uint32_t store) const;
    bool LastTwoSaveTooLittle(std::uint32_t store, std::uint32_t last);
    bool LastTwoSaveTooLittleOnFewer(std::uint32_t store, std::uint32_t last);
    void WorkOutSavings(std::uint32_t level, std::uint32_t from);
    bool SavingsPay(std::uint32_t level, std::uint32_t store, std::uint32_t last) const;
    bool SavingsKnown(std::uint32_t level, std::uint32_t from) const;
    bool SavesTooLittle(std::uint32_t level, std::uint32_t store) const;
    bool Bounded() const;
    double Limit(double least) const;
    void Advance(std::uint32_t level, std::uint32_t store);
    void NoteCheapest(std::uint32_t level, std::uint32_t store);
    bool Completes(std::uint32_t store) const;
    bool Reachable(const std::uint64_t* missing, std::uint32_t from) const;
    bool AboveUnitsBound(std::uint32_t level, std::uint32_t from) const;
    std::uint32_t FirstAboveUnitsBound(std::uint32_t level, std::uint32_t from,
                                       std::uint32_t last) const;
    // Where a level's stores lie above the bound by units, and for which
    // bound that was worked out.
    struct UnitsEnd {
        std::uint32_t store;
        double bound;
    };
    void FollowBound(std::uint32_t level, std::uint32_t store, std::uint32_t last,
                     UnitsEnd& end) const;
    void Record(std::uint32_t store);
    void Count(std::uint64_t combinations);

    const std::uint64_t* MissingBefore(std::uint32_t level) const {
        return level == 0 ? tables.allWanted.data() : Missing(level - 1);
    }
    const std::uint32_t* RemainingBefore(std::uint32_t level) const {
        return level == 0 ? tables.wanted.data() : Remaining(level - 1);
    }
    const std::uint64_t* Missing(std::uint32_t level) const {
        return missingStore.data() + kPadding + static_cast<std::size_t>(level) * tables.words;
    }
    std::uint64_t* Missing(std::uint32_t level) {
        return missingStore.data() + kPadding + static_cast<std::size_t>(level) * tables.words;
    }
    const std::uint32_t* Remaining(std::uint32_t level) const {
        return remainingStore.data() + kPadding +
               static_cast<std::size_t>(level) * tables.checkedCount;
    }
    std::uint32_t* Remaining(std::uint32_t level) {
        return remainingStore.data() + kPadding +
               static_cast<std::size_t>(level) * tables.checkedCount;
    }
    // The fill of a checked item by stores[0 .. level): its units by price,
    // dearest first, FillCount(level, j) steps.
    const FillStep* Fill(std::uint32_t level, std::uint32_t j) const {
        return fillStore.data() + (static_cast<std::size_t>(level) * tables.checkedCount + j) * k;
    }
    FillStep* Fill(std::uint32_t level, std::uint32_t j) {
        return fillStore.data() + (static_cast<std::size_t>(level) * tables.checkedCount + j) * k;
    }
    // Per checked item, the dearest unit price of its fill by stores[0 ..
    // level).
    double* Dearest(std::uint32_t level) {
        return dearestStore.data() + static_cast<std::size_t>(level) * tables.checkedCount;
    }
    const double* Dearest(std::uint32_t level) const {
        return dearestStore.data() + static_cast<std::size_t>(level) * tables.checkedCount;
    }
    std::uint8_t& FillCount(std::uint32_t level, std::uint32_t j) {
        return fillCounts[static_cast<std::size_t>(level) * tables.checkedCount + j];
    }
    std::uint8_t FillCount(std::uint32_t level, std::uint32_t j) const {
        return fillCounts[static_cast<std::size_t>(level) * tables.checkedCount + j];
    }

    const SearchTables& tables;
    WalkSink& sink;
    const std::atomic<double>& bound;
    PieceSchedule& schedule;
    const std::uint32_t n;
    const std::uint32_t k;
    const std::uint32_t leading;  // the stores before the last

    std::uint64_t uncounted = 0;      // counted, not yet handed to the sink
    std::uint32_t countsGathered = 0;  // the counts that gathered them
    bool stopped = false;
    std::array<std::uint32_t, kLargestK> stores{};  // the combination being built
    // The levels of the piece walked, from `pieceLevel` on, each walking its
    // store up to lastAt[level]: what GiveAway leaves it.
    std::uint32_t pieceLevel = 0;
    std::array<std::uint32_t, kLargestK> lastAt{};
    // Level l: the items that stores[0 .. l] leave missing, and the units
    // still missing of each. Padding on both sides keeps the levels, rewritten
    // all through the search, off the cache lines of neighbouring allocations.
    std::vector<std::uint64_t> missingStore;
    std::vector<std::uint32_t> remainingStore;
    std::vector<FillStep> fillStore;       // [level + 1][checked item][k]
    std::vector<std::uint8_t> fillCounts;  // [level + 1][checked item]
    std::vector<double> dearestStore;      // [level + 1][checked item]
    std::vector<std::uint64_t> unoffered;  // the items a store of the last but one level lacks
    // The stores that offer every item missing before the last, as
    // FindCandidates leaves them: words [candidateFrom, candidateTo) hold them.
    std::vector<std::uint64_t> candidates;
    std::uint32_t candidateFrom = 0;
    std::uint32_t candidateTo = 0;
    // Level l, for the stores after stores[0 .. l): their cost as above; per
    // store from some index on the most it could save on it; and, below the
    // last two levels, the most that the k - 1 - l stores after a store at
    // level l could save together, being stores from s on.
    std::array<double, kLargestK> leadingCost{};
    std::vector<double> savings;         // [level][store]
    std::vector<double> mostSavingFrom;  // [level][store + 1]
    // Below the last two levels: the most that one store from s on could
    // save, and whether the level's savings are known in the current piece.
    std::vector<double> mostOneSavesFrom;  // [level][store + 1]
    std::array<bool, kLargestK> savingsWorkedOutFor{};
    // Per level below the last two: the leading stores and the first store
    // of what WorkOutSavings last worked out (~0 for none). They stay right
    // for any later store after the same leading stores, so the pieces of
    // one block that a thread takes work them out once.
    std::array<std::array<std::uint32_t, kLargestK>, kLargestK> savingsLeading{};
    std::array<std::uint32_t, kLargestK> savingsFrom;
    std::vector<double> largestSavings;  // the k - 1 - l largest, descending
    // In the last two levels: the savings on the leading stores but the
    // last, when they are known; null otherwise.
    const double* savedOnFewer = nullptr;
    // Per store, the round of ForgetSavings for which Saving worked out its
    // saving.
    std::vector<std::uint64_t> savingsWorkedOut;
    std::uint64_t savingsRound = 0;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_COMBINATION_WALK_H_
