#include "engine/search/combination_walk.h"

#include <algorithm>
#include <limits>

#include "engine/search/bit_scan.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// The walk hands its counted combinations to the sink once it holds at
// least this many.
constexpr std::uint64_t kCountBatch = 10000;

// How far above the bound a least cost must lie for a skip, relative to the
// sizes of the sums compared: far more than their rounding can differ by, so
// that nothing of use is skipped.
constexpr double kBoundMargin = 1e-9;

}  // namespace

CombinationWalk::CombinationWalk(const SearchTables& tables, WalkSink& sink,
                                 const std::atomic<double>& bound)
    : tables(tables),
      sink(sink),
      bound(bound),
      n(tables.storeCount),
      k(tables.k),
      leading(tables.k - 1),
      missingStore(static_cast<std::size_t>(leading) * tables.words + 2 * kPadding),
      remainingStore(static_cast<std::size_t>(leading) * tables.checkedCount + 2 * kPadding),
      cheapestStore(static_cast<std::size_t>(leading + 1) * tables.checkedCount,
                    std::numeric_limits<double>::infinity()),
      unoffered(tables.words),
      candidates(tables.storeWords),
      savings(tables.storeCount, 0.0),
      mostSavingFrom(tables.storeCount + 1, 0.0) {}

void CombinationWalk::Walk(const Piece& piece) {
    if (!piece.split) {
        WalkLevel(0, piece.first, piece.last);
        return;
    }
    const std::uint32_t first = piece.first;
    bool completable = Reachable(tables.allWanted.data(), first);
    if (completable) {
        Advance(0, first);
        NoteCheapest(0, first);
        completable = Reachable(Missing(0), first + 1);
    }
    if (!completable) {
        Count(tables.Choose(n - piece.secondFrom, k - 1) -
              tables.Choose(n - piece.secondTo - 1, k - 1));
        return;
    }
    WalkLevel(1, piece.secondFrom, piece.secondTo);
}

// Visits the combinations that complete stores[0 .. level) with a store of
// from .. last at `level` and any later stores after it, in lexicographic
// order, counting every one of them. A store that leaves an item missing
// which no store after it offers ends the whole subtree under it; a level
// whose missing items the stores from s on cannot offer, or whose least cost
// from s on lies above the bound, ends at s: both only grow with s.
void CombinationWalk::WalkLevel(std::uint32_t level, std::uint32_t from, std::uint32_t last) {
    if (level == leading) {
        WalkLastLevel(from, last);
        return;
    }
    if (level + 2 == k) {
        WalkLastTwoLevels(from, last);
        return;
    }
    const std::uint64_t* before = MissingBefore(level);
    const std::uint32_t places = k - level;  // this level's and the later ones
    for (std::uint32_t store = from; store <= last && !stopped; ++store) {
        if (!Reachable(before, store) || AboveBound(level, store)) {
            Count(tables.Choose(n - store, places) - tables.Choose(n - last - 1, places));
            return;
        }
        Advance(level, store);
        if (!Reachable(Missing(level), store + 1)) {
            Count(tables.Choose(n - store - 1, places - 1));
            continue;
        }
        NoteCheapest(level, store);
        WalkLevel(level + 1, store + 1, n - (places - 1));
    }
}

// The last two stores: a store of from .. last, then any later one. The last
// store must offer every item that the one before it does not offer at all,
// so the stores that do are found at once from the items' store sets, and
// only for a store that leaves some are the units worked out and those
// stores looked at.
void CombinationWalk::WalkLastTwoLevels(std::uint32_t from, std::uint32_t last) {
    const std::uint32_t level = k - 2;
    const std::uint64_t* before = MissingBefore(level);
    const bool bounded =
        bound.load(std::memory_order_relaxed) < std::numeric_limits<double>::infinity();
    if (bounded) WorkOutSavings(from);
    for (std::uint32_t store = from; store <= last && !stopped; ++store) {
        if (!Reachable(before, store) || AboveBound(level, store)) {
            Count(tables.Choose(n - store, 2) - tables.Choose(n - last - 1, 2));
            return;
        }
        Count(n - store - 1);
        const double saving = bounded ? savings[store] : 0.0;
        if (bounded && leadingCost - saving - mostSavingFrom[store + 1] > Limit(leadingCost)) {
            continue;
        }
        const std::uint64_t* offered = tables.Offered(store);
        for (std::uint32_t w = 0; w < tables.words; ++w) unoffered[w] = before[w] & ~offered[w];
        if (!FindCandidates(unoffered.data(), store + 1, n - 1)) continue;
        Advance(level, store);
        RecordCandidates(bounded ? saving : -1.0);
    }
}

// Works out leadingCost, and savings and mostSavingFrom from `from` on, for
// the leading stores stores[0 .. k - 2). What a set of stores saves on the
// leading stores' cost is at most the sum of what each saves alone.
void CombinationWalk::WorkOutSavings(std::uint32_t from) {
    const double* cheapest = CheapestBefore(k - 2);
    const std::uint32_t items = tables.checkedCount;
    leadingCost = 0.0;
    for (std::uint32_t j = 0; j < items; ++j) {
        leadingCost += std::min(cheapest[j], tables.weightedDearest[j]);
    }
    for (std::uint32_t s = from; s < n; ++s) {
        const double* prices = tables.WeightedPrices(s);
        double saving = 0.0;
        for (std::uint32_t j = 0; j < items; ++j) {
            saving += std::max(0.0, std::min(cheapest[j], tables.weightedDearest[j]) - prices[j]);
        }
        savings[s] = saving;
    }
    mostSavingFrom[n] = 0.0;
    for (std::uint32_t s = n; s-- > from;) {
        mostSavingFrom[s] = std::max(mostSavingFrom[s + 1], savings[s]);
    }
}

// The last store: one of from .. last that offers every missing item in the
// units still missing.
void CombinationWalk::WalkLastLevel(std::uint32_t from, std::uint32_t last) {
    Count(last - from + 1);
    if (FindCandidates(MissingBefore(leading), from, last)) RecordCandidates(-1.0);
}

// Leaves in `candidates` the stores of from .. last that offer every item of
// `missing` at all, intersecting the items' store sets from the item with the
// fewest offering stores on; false when there is none.
bool CombinationWalk::FindCandidates(const std::uint64_t* missing, std::uint32_t from,
                                     std::uint32_t last) {
    candidateFrom = from / 64;
    candidateTo = last / 64 + 1;
    const std::uint64_t firstMask = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t lastMask = ~std::uint64_t{0} >> (63 - last % 64);
    for (std::uint32_t w = candidateFrom; w < candidateTo; ++w) candidates[w] = ~std::uint64_t{0};
    candidates[candidateFrom] &= firstMask;
    candidates[candidateTo - 1] &= lastMask;
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        const bool any = ForEachSetBit(missing[w], w * 64, [&](std::uint32_t j) {
            const std::uint64_t* offeredBy = tables.OfferedBy(j);
            std::uint64_t left = 0;
            for (std::uint32_t v = candidateFrom; v < candidateTo; ++v) {
                candidates[v] &= offeredBy[v];
                left |= candidates[v];
            }
            return left != 0;
        });
        if (!any) return false;
    }
    return true;
}

// Records, in ascending order, each store of `candidates` that completes the
// combination as its last store, unless, with the savings worked out and the
// last but one store saving at most `saving` (negative when not worked out),
// the combination cannot cost less than the bound.
void CombinationWalk::RecordCandidates(double saving) {
    for (std::uint32_t w = candidateFrom; w < candidateTo && !stopped; ++w) {
        ForEachSetBit(candidates[w], w * 64, [&](std::uint32_t store) {
            if (saving >= 0.0 && leadingCost - saving - savings[store] > Limit(leadingCost)) {
                return true;
            }
            if (Completes(store)) Record(store);
            return !stopped;
        });
    }
}

// Places `store` at `level` and works out what is still missing after it.
void CombinationWalk::Advance(std::uint32_t level, std::uint32_t store) {
    stores[level] = store;
    const std::uint64_t* fromMissing = MissingBefore(level);
    const std::uint32_t* fromRemaining = RemainingBefore(level);
    std::uint64_t* toMissing = Missing(level);
    std::uint32_t* toRemaining = Remaining(level);
    std::copy(fromRemaining, fromRemaining + tables.checkedCount, toRemaining);
    const std::uint64_t* offered = tables.Offered(store);
    const std::uint32_t* quantities = tables.Quantities(store);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        std::uint64_t missing = fromMissing[w];
        ForEachSetBit(missing & offered[w], w * 64, [&](std::uint32_t j) {
            if (quantities[j] >= toRemaining[j]) {
                missing &= ~(std::uint64_t{1} << (j % 64));
            } else {
                toRemaining[j] -= quantities[j];
            }
            return true;
        });
        toMissing[w] = missing;
    }
}

// Works out the least weighted prices after `store` at `level`.
void CombinationWalk::NoteCheapest(std::uint32_t level, std::uint32_t store) {
    const double* before = CheapestBefore(level);
    const double* prices = tables.WeightedPrices(store);
    double* after = cheapestStore.data() + static_cast<std::size_t>(level + 1) * tables.checkedCount;
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) {
        after[j] = std::min(before[j], prices[j]);
    }
}

// Whether `store` as the last store supplies every unit still missing: it
// fails at once when it does not offer a missing item; otherwise only the
// items it offers but not in the full wanted quantity need their units
// compared.
bool CombinationWalk::Completes(std::uint32_t store) const {
    const std::uint64_t* missing = MissingBefore(leading);
    const std::uint32_t* remaining = RemainingBefore(leading);
    const std::uint64_t* offered = tables.Offered(store);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        if ((missing[w] & ~offered[w]) != 0) return false;
    }
    const std::uint64_t* covered = tables.Covered(store);
    const std::uint32_t* quantities = tables.Quantities(store);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        const bool enough = ForEachSetBit(missing[w] & ~covered[w], w * 64, [&](std::uint32_t j) {
            return quantities[j] >= remaining[j];
        });
        if (!enough) return false;
    }
    return true;
}

// Whether the stores from `from` on offer every item of `missing` at all.
bool CombinationWalk::Reachable(const std::uint64_t* missing, std::uint32_t from) const {
    const std::uint64_t* offered = tables.OfferedFrom(from);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        if ((missing[w] & ~offered[w]) != 0) return false;
    }
    return true;
}

// Whether every combination that completes stores[0 .. level) with stores
// from `from` on costs more than the bound.
bool CombinationWalk::AboveBound(std::uint32_t level, std::uint32_t from) const {
    if (!(bound.load(std::memory_order_relaxed) < std::numeric_limits<double>::infinity())) {
        return false;
    }
    const double* chosen = CheapestBefore(level);
    const double* rest = tables.WeightedCheapestFrom(from);
    double least = 0.0;
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) least += std::min(chosen[j], rest[j]);
    return least > Limit(least);
}

// The least cost above which a combination is of no use, for a least cost
// worked out from sums of about `size`: the bound, raised by far more than
// their rounding can come to.
double CombinationWalk::Limit(double size) const {
    const double dearest = bound.load(std::memory_order_relaxed);
    return dearest + (dearest + size) * kBoundMargin;
}

void CombinationWalk::Record(std::uint32_t store) {
    stores[leading] = store;
    if (!sink.Valid(stores.data())) stopped = true;
}

void CombinationWalk::Count(std::uint64_t combinations) {
    uncounted += combinations;
    if (uncounted >= kCountBatch) Flush();
}

void CombinationWalk::Flush() {
    if (uncounted == 0) return;
    const std::uint64_t counted = uncounted;
    uncounted = 0;
    if (!sink.Counted(counted)) stopped = true;
}

}  // namespace BrickLink
}  // namespace Quorvantine
