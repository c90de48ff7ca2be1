#include "engine/search/combination_walk.h"

#include <algorithm>
#include <limits>

#include "engine/search/bit_scan.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// The walk hands its counted combinations to the sink once it holds at
// least this many, gathered over at least kCountsPerBatch counts: skipped
// runs of millions would otherwise reach the shared count at every count.
constexpr std::uint64_t kCountBatch = 10000;
constexpr std::uint32_t kCountsPerBatch = 256;

// A level's savings are worked out for runs of at least this many
// combinations per cell read.
constexpr std::uint64_t kCombinationsPerSavingRead = 8;

// How far above the bound a least cost must lie for a skip, relative to the
// sizes of the sums compared: far more than their rounding can differ by, so
// that nothing of use is skipped.
constexpr double kBoundMargin = 1e-9;

// Writes to `to` the fill from[0 .. count) with `units` at `price` replacing
// its dearer units, dearest first; returns the new count, at most count + 1.
std::size_t AddToFill(const CombinationWalk::FillStep* from, std::size_t count, double price,
                      std::uint32_t units, CombinationWalk::FillStep* to) {
    std::size_t e = 0;
    std::size_t written = 0;
    std::uint32_t left = units;
    for (; e < count && from[e].price > price; ++e) {
        const std::uint32_t replaced = std::min(left, from[e].units);
        left -= replaced;
        if (replaced < from[e].units) {
            to[written++] = CombinationWalk::FillStep{from[e].price, from[e].units - replaced};
        }
    }
    if (left < units) to[written++] = CombinationWalk::FillStep{price, units - left};
    for (; e < count; ++e) to[written++] = from[e];
    return written;
}

}  // namespace

CombinationWalk::CombinationWalk(const SearchTables& tables, WalkSink& sink,
                                 const std::atomic<double>& bound, PieceSchedule& schedule)
    : tables(tables),
      sink(sink),
      bound(bound),
      schedule(schedule),
      n(tables.storeCount),
      k(tables.k),
      leading(tables.k - 1),
      missingStore(static_cast<std::size_t>(leading) * tables.words + 2 * kPadding),
      remainingStore(static_cast<std::size_t>(leading) * tables.checkedCount + 2 * kPadding),
      fillStore(static_cast<std::size_t>(leading + 1) * tables.checkedCount * k),
      fillCounts(static_cast<std::size_t>(leading + 1) * tables.checkedCount, 1),
      dearestStore(static_cast<std::size_t>(leading + 1) * tables.checkedCount),
      unoffered(tables.words),
      candidates(tables.storeWords),
      savings(static_cast<std::size_t>(leading) * tables.storeCount, 0.0),
      mostSavingFrom(static_cast<std::size_t>(leading) * (tables.storeCount + 1), 0.0),
      mostOneSavesFrom(static_cast<std::size_t>(leading) * (tables.storeCount + 1), 0.0),
      largestSavings(leading, 0.0),
      savingsWorkedOut(tables.storeCount, 0) {
    savingsFrom.fill(~std::uint32_t{0});
    // No leading store: every wanted unit at the dearest price.
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) {
        Fill(0, j)[0] = FillStep{tables.dearestPrices[j], tables.lineWanted[j]};
        Dearest(0)[j] = tables.dearestPrices[j];
    }
}

void CombinationWalk::Walk(const Piece& piece) {
    savingsWorkedOutFor.fill(false);
    for (std::uint32_t level = 0; level < piece.level; ++level) {
        if (!Lead(level, piece.prefix[level])) {
            const std::uint32_t places = k - piece.level;
            Count(tables.Choose(n - piece.from, places) -
                  tables.Choose(n - piece.last - 1, places));
            return;
        }
    }
    pieceLevel = piece.level;
    WalkLevel(piece.level, piece.from, piece.last);
}

// Gives a waiting thread the stores after the current one at the first level
// of the piece, up to `walked`, that has any left, with every combination
// under them.
void CombinationWalk::GiveAway(std::uint32_t walked) {
    for (std::uint32_t level = pieceLevel; level <= walked; ++level) {
        if (stores[level] < lastAt[level]) {
            Piece rest;
            std::copy(stores.begin(), stores.begin() + level, rest.prefix.begin());
            rest.level = level;
            rest.from = stores[level] + 1;
            rest.last = lastAt[level];
            lastAt[level] = stores[level];
            schedule.Give(rest);
            return;
        }
    }
}

// Places `store` at `level` of a piece's prefix, after the tests that
// WalkLevel makes of a store there; false when no combination that starts so
// can be of use. The savings of a prefix level are always worked out once
// bounded: a piece holds far more combinations than they cost.
bool CombinationWalk::Lead(std::uint32_t level, std::uint32_t store) {
    if (!Reachable(MissingBefore(level), store)) return false;
    if (Bounded()) {
        if (AboveUnitsBound(level, store)) return false;
        const std::uint32_t savingFrom = level > 0 ? store : 0;
        if (!SavingsKnown(level, savingFrom)) WorkOutSavings(level, savingFrom);
        savingsWorkedOutFor[level] = true;
        if (SavesTooLittle(level, store)) return false;
    }
    Advance(level, store);
    if (!Reachable(Missing(level), store + 1)) return false;
    NoteCheapest(level, store);
    return true;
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
    // The bound can fall from infinity at any store, and a waiting thread
    // can take the stores after it: both are looked at for each.
    lastAt[level] = last;
    bool saving = false;
    savingsWorkedOutFor[level] = false;
    UnitsEnd end{last + 1, std::numeric_limits<double>::infinity()};
    for (std::uint32_t store = from; store <= lastAt[level] && !stopped; ++store) {
        const bool bounded = Bounded();
        FollowBound(level, store, lastAt[level], end);
        if (!Reachable(before, store) || store >= end.store) {
            Count(tables.Choose(n - store, places) - tables.Choose(n - lastAt[level] - 1, places));
            return;
        }
        if (bounded && !saving && SavingsPay(level, store, lastAt[level])) {
            // The first level's savings are the same for every piece:
            // worked out once, for every store; a later level's hold for
            // every piece after the same leading stores.
            const std::uint32_t savingFrom = level > 0 ? store : 0;
            if (!SavingsKnown(level, savingFrom)) WorkOutSavings(level, savingFrom);
            saving = true;
            savingsWorkedOutFor[level] = true;
        }
        if (saving && SavesTooLittle(level, store)) {
            Count(tables.Choose(n - store - 1, places - 1));
            continue;
        }
        Advance(level, store);
        if (!Reachable(Missing(level), store + 1)) {
            Count(tables.Choose(n - store - 1, places - 1));
            continue;
        }
        if (schedule.Wanted()) GiveAway(level);
        NoteCheapest(level, store);
        WalkLevel(level + 1, store + 1, n - (places - 1));
    }
}

// Whether working out the savings of `level` pays for the combinations with
// a store of store .. last there: it reads every later store's cells, which
// pays only for runs of many more combinations than that. The first level's
// always pay, being worked out once.
bool CombinationWalk::SavingsPay(std::uint32_t level, std::uint32_t store,
                                 std::uint32_t last) const {
    if (level == 0) return true;
    const std::uint32_t places = k - level;
    const std::uint64_t combinations =
        tables.Choose(n - store, places) - tables.Choose(n - last - 1, places);
    return combinations / kCombinationsPerSavingRead >=
           static_cast<std::uint64_t>(n - store) * tables.checkedCount;
}

// The last two stores: a store of from .. last, then any later one. The last
// store must offer every item that the one before it does not offer at all,
// so the stores that do are found at once from the items' store sets, and
// only for a store that leaves some are the units worked out and those
// stores looked at.
void CombinationWalk::WalkLastTwoLevels(std::uint32_t from, std::uint32_t last) {
    const std::uint32_t level = k - 2;
    const std::uint64_t* before = MissingBefore(level);
    const std::uint64_t afterLast = tables.Choose(n - last - 1, 2);
    // What the stores saved on the cost of one store fewer is no less than
    // what they save on that of stores[0 .. level).
    const bool fewerKnown = level > 0 && savingsWorkedOutFor[level - 1];
    savedOnFewer = fewerKnown ? savings.data() + static_cast<std::size_t>(level - 1) * n : nullptr;
    const double* mostOneSavesOnFewer =
        fewerKnown ? mostOneSavesFrom.data() + static_cast<std::size_t>(level - 1) * (n + 1)
                   : nullptr;
    bool bounded = false;
    UnitsEnd end{last + 1, std::numeric_limits<double>::infinity()};
    for (std::uint32_t store = from; store <= last && !stopped; ++store) {
        if (!bounded && Bounded()) {
            bounded = true;
            ForgetSavings(level);
        }
        FollowBound(level, store, last, end);
        if (!Reachable(before, store) || store >= end.store) {
            Count(tables.Choose(n - store, 2) - afterLast);
            return;
        }
        Count(n - store - 1);
        // Either saving may be the one on one leading store fewer, which is
        // no less: the store's own is worked out only when that does not
        // pass it over.
        if (bounded && fewerKnown &&
            (leadingCost[level] - savedOnFewer[store] - mostOneSavesOnFewer[store + 1] >
                 Limit(leadingCost[level]) ||
             leadingCost[level] - Saving(level, store) - mostOneSavesOnFewer[store + 1] >
                 Limit(leadingCost[level]))) {
            continue;
        }
        const std::uint64_t* offered = tables.Offered(store);
        for (std::uint32_t w = 0; w < tables.words; ++w) unoffered[w] = before[w] & ~offered[w];
        if (!FindCandidates(unoffered.data(), store + 1, n - 1)) continue;
        Advance(level, store);
        RecordCandidates(bounded ? store : n);
    }
}

// Starts the savings of the stores after stores[0 .. level) afresh, each to
// be worked out when first asked for.
void CombinationWalk::ForgetSavings(std::uint32_t level) {
    double cost = 0.0;
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) {
        const FillStep* fill = Fill(level, j);
        for (std::uint32_t e = 0; e < FillCount(level, j); ++e) {
            cost += static_cast<double>(fill[e].units) * fill[e].price;
        }
    }
    leadingCost[level] = cost;
    savingsFrom[level] = ~std::uint32_t{0};
    ++savingsRound;
}

// What `store` could save at most on the cost of stores[0 .. level), worked
// out once after each ForgetSavings.
double CombinationWalk::Saving(std::uint32_t level, std::uint32_t store) {
    double& saving = savings[static_cast<std::size_t>(level) * n + store];
    if (savingsWorkedOut[store] != savingsRound) {
        saving = SavingOf(level, store);
        savingsWorkedOut[store] = savingsRound;
    }
    return saving;
}

// What `store` saves on the fill of stores[0 .. level): its units of each
// item, at its cheapest price, replacing the fill's dearer units, dearest
// first.
double CombinationWalk::SavingOf(std::uint32_t level, std::uint32_t store) const {
    double saving = 0.0;
    const SearchTables::Offer* const offersEnd = tables.OffersEnd(store);
    for (const SearchTables::Offer* offer = tables.OffersBegin(store); offer != offersEnd;
         ++offer) {
        const double price = offer->price;
        // Most offers save nothing: their price is not below the fill's
        // dearest, read from a short row of its own.
        if (!(Dearest(level)[offer->item] > price)) continue;
        const FillStep* fill = Fill(level, offer->item);
        const FillStep* const end = fill + FillCount(level, offer->item);
        for (std::uint32_t units = offer->units; fill != end && units > 0 && fill->price > price;
             ++fill) {
            const std::uint32_t replaced = std::min(units, fill->units);
            saving += static_cast<double>(replaced) * (fill->price - price);
            units -= replaced;
        }
    }
    return saving;
}

// Whether a combination ending in `store` and `last` after stores[0 .. k - 2)
// costs more than the bound by what the two could save.
bool CombinationWalk::LastTwoSaveTooLittle(std::uint32_t store, std::uint32_t last) {
    const std::uint32_t level = k - 2;
    const double cost = leadingCost[level];
    return cost - Saving(level, store) - Saving(level, last) > Limit(cost);
}

// The same with what `last` saved on one leading store fewer, which is no
// less than what it saves now: false when that is not known. Cheap, so that
// most pairs are passed over before the last store's own saving, or even
// its units, are looked at.
bool CombinationWalk::LastTwoSaveTooLittleOnFewer(std::uint32_t store, std::uint32_t last) {
    if (savedOnFewer == nullptr) return false;
    const std::uint32_t level = k - 2;
    const double cost = leadingCost[level];
    return cost - Saving(level, store) - savedOnFewer[last] > Limit(cost);
}

// Works out, for the stores after stores[0 .. level), leadingCost[level], and
// from `from` on their savings and the most that the stores after one at
// `level` could save together. What a set of stores saves on the leading
// stores' cost is at most the sum of what each saves alone.
void CombinationWalk::WorkOutSavings(std::uint32_t level, std::uint32_t from) {
    ForgetSavings(level);
    savingsFrom[level] = from;
    std::copy(stores.begin(), stores.begin() + level, savingsLeading[level].begin());
    double* const saved = savings.data() + static_cast<std::size_t>(level) * n;
    for (std::uint32_t s = from; s < n; ++s) saved[s] = SavingOf(level, s);
    // The sum of the `later` largest savings of the stores from s on.
    const std::uint32_t later = k - 1 - level;
    double* const most = mostSavingFrom.data() + static_cast<std::size_t>(level) * (n + 1);
    double* const mostOne = mostOneSavesFrom.data() + static_cast<std::size_t>(level) * (n + 1);
    std::fill(largestSavings.begin(), largestSavings.begin() + later, 0.0);
    double sum = 0.0;
    most[n] = 0.0;
    mostOne[n] = 0.0;
    for (std::uint32_t s = n; s-- > from;) {
        const double saving = saved[s];
        mostOne[s] = std::max(mostOne[s + 1], saving);
        if (saving > largestSavings[later - 1]) {
            sum += saving - largestSavings[later - 1];
            std::uint32_t at = later - 1;
            for (; at > 0 && largestSavings[at - 1] < saving; --at) {
                largestSavings[at] = largestSavings[at - 1];
            }
            largestSavings[at] = saving;
        }
        most[s] = sum;
    }
}

// Whether WorkOutSavings has worked out the savings of `level` after
// stores[0 .. level) from `from` on or earlier.
bool CombinationWalk::SavingsKnown(std::uint32_t level, std::uint32_t from) const {
    return from >= savingsFrom[level] &&
           std::equal(stores.begin(), stores.begin() + level, savingsLeading[level].begin());
}

// Whether every combination with `store` at `level` after stores[0 .. level)
// costs more than the bound, by what the stores from `store` on could save.
bool CombinationWalk::SavesTooLittle(std::uint32_t level, std::uint32_t store) const {
    const double cost = leadingCost[level];
    return cost - savings[static_cast<std::size_t>(level) * n + store] -
               mostSavingFrom[static_cast<std::size_t>(level) * (n + 1) + store + 1] >
           Limit(cost);
}

// The last store: one of from .. last that offers every missing item in the
// units still missing.
void CombinationWalk::WalkLastLevel(std::uint32_t from, std::uint32_t last) {
    Count(last - from + 1);
    if (FindCandidates(MissingBefore(leading), from, last)) RecordCandidates(n);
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
// combination as its last store, unless, with `before` the last but one
// store (n when the savings are not worked out), the two could not save
// enough.
void CombinationWalk::RecordCandidates(std::uint32_t before) {
    for (std::uint32_t w = candidateFrom; w < candidateTo && !stopped; ++w) {
        ForEachSetBit(candidates[w], w * 64, [&](std::uint32_t store) {
            if (before == n) {
                if (Completes(store)) Record(store);
            } else if (!LastTwoSaveTooLittleOnFewer(before, store) && Completes(store) &&
                       !LastTwoSaveTooLittle(before, store)) {
                Record(store);
            }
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

// Works out the fills after `store` at `level`.
void CombinationWalk::NoteCheapest(std::uint32_t level, std::uint32_t store) {
    const double* prices = tables.Prices(store);
    const std::uint32_t* quantities = tables.Quantities(store);
    double* dearest = Dearest(level + 1);
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) {
        FillCount(level + 1, j) = static_cast<std::uint8_t>(AddToFill(
            Fill(level, j), FillCount(level, j), prices[j], quantities[j], Fill(level + 1, j)));
        dearest[j] = Fill(level + 1, j)->price;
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

// Whether the bound is finite, so that skipping by cost can begin.
bool CombinationWalk::Bounded() const {
    return bound.load(std::memory_order_relaxed) < std::numeric_limits<double>::infinity();
}

// Whether every combination that completes stores[0 .. level) with stores
// from `from` on costs more than the bound, by units: per item, the cheapest
// wanted units among the leading stores' fill and the units of the stores
// from `from` on (SearchTables::Suffix). It holds from some store on, if at
// all: the later the stores, the fewer their units.
bool CombinationWalk::AboveUnitsBound(std::uint32_t level, std::uint32_t from) const {
    double least = 0.0;
    for (std::uint32_t j = 0; j < tables.checkedCount; ++j) {
        // The fill, dearest first, holds the wanted units: they run out last.
        const FillStep* const fill = Fill(level, j);
        std::uint32_t f = FillCount(level, j);
        const SearchTables::Units* const suffix = tables.Suffix(from, j);
        const std::uint32_t suffixCount = tables.SuffixCount(from, j);
        std::uint32_t e = 0;
        for (std::uint32_t left = tables.lineWanted[j]; left > 0 && f > 0;) {
            double price;
            std::uint32_t units;
            if (e < suffixCount && suffix[e].price < fill[f - 1].price) {
                price = suffix[e].price;
                units = suffix[e++].units;
            } else {
                price = fill[f - 1].price;
                units = fill[--f].units;
            }
            const std::uint32_t taken = std::min(units, left);
            least += static_cast<double>(taken) * price;
            left -= taken;
        }
    }
    return least > Limit(least);
}

// The first store of from .. last from which on AboveUnitsBound holds at
// `level`, last + 1 when there is none.
std::uint32_t CombinationWalk::FirstAboveUnitsBound(std::uint32_t level, std::uint32_t from,
                                                    std::uint32_t last) const {
    std::uint32_t low = from;
    std::uint32_t high = last + 1;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (AboveUnitsBound(level, middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Keeps `end` the first store of store .. last from which on AboveUnitsBound
// holds at `level`: worked out again whenever the bound has fallen below the
// one it was worked out for (none while the bound is infinite).
void CombinationWalk::FollowBound(std::uint32_t level, std::uint32_t store, std::uint32_t last,
                                  UnitsEnd& end) const {
    const double now = bound.load(std::memory_order_relaxed);
    if (!(now < end.bound)) return;
    end.store = FirstAboveUnitsBound(level, store, last);
    end.bound = now;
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
    if (++countsGathered >= kCountsPerBatch && uncounted >= kCountBatch) Flush();
}

void CombinationWalk::Flush() {
    if (uncounted == 0) return;
    const std::uint64_t counted = uncounted;
    uncounted = 0;
    countsGathered = 0;
    if (!sink.Counted(counted)) stopped = true;
}

}  // namespace BrickLink
}  // namespace Quorvantine
