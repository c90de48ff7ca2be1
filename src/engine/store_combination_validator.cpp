#include "engine/store_combination_validator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/log/trivial.hpp>

#include "combinations/combination_generator.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A thread adds its counted combinations to the shared count once it holds
// at least this many.
constexpr std::uint64_t kProgressBatch = 10000;

// The search refuses more stores per combination than this.
constexpr std::uint32_t kLargestK = 11;

// The search is shared out in pieces of about B(n, K) / (threads *
// kPiecesPerThread) combinations, but no fewer than kSmallestPiece, so that a
// thread that ends its pieces early finds more while the pieces stay large
// enough that taking and handing them over costs nothing that shows.
constexpr std::uint64_t kPiecesPerThread = 256;
constexpr std::uint64_t kSmallestPiece = 65536;

constexpr double kNoBound = std::numeric_limits<double>::infinity();

// The cells laid out for the search threads, built once per search.
//
// For the coverage test only the items wanted at least once take part (an
// item wanted 0 times never fails). They are numbered from the item that the
// fewest stores offer to the one that most offer, and held as bit sets of
// 64-bit words, so that the lowest missing bit is the missing item with the
// fewest stores to supply it. Per store: the items it offers at all, the
// items it offers in the full wanted quantity, and its quantities; per store
// index s, the items that the stores from s on offer at all; per item, the
// stores that offer it, as a bit set of store indices.
//
// For pricing: a store's cells are contiguous, in item order, beside the
// wanted quantities, so that pricing a combination reads k short runs.
struct SearchTables {
    SearchTables(const std::vector<Item>& items, const ConsolidatedLotData& data, std::uint32_t k)
        : storeCount(static_cast<std::uint32_t>(data.lots.shape()[1])),
          itemCount(static_cast<std::uint32_t>(items.size())),
          k(k) {
        std::vector<std::uint32_t> checked;  // item of each checked position
        std::vector<std::uint32_t> offeringStores(itemCount, 0);
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            wantedQuantities.push_back(items[i].Quantity());
            if (items[i].Quantity() > 0) checked.push_back(i);
            for (std::uint32_t s = 0; s < storeCount; ++s) {
                if (data.Cell(i, s).quantity > 0) ++offeringStores[i];
            }
        }
        std::stable_sort(checked.begin(), checked.end(), [&](std::uint32_t a, std::uint32_t b) {
            return offeringStores[a] < offeringStores[b];
        });
        checkedCount = static_cast<std::uint32_t>(checked.size());
        words = (checkedCount + 63) / 64;

        allWanted.assign(words, 0);
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            allWanted[j / 64] |= std::uint64_t{1} << (j % 64);
            wanted.push_back(items[checked[j]].Quantity());
        }
        offered.assign(static_cast<std::size_t>(storeCount) * words, 0);
        covered.assign(static_cast<std::size_t>(storeCount) * words, 0);
        quantities.resize(static_cast<std::size_t>(storeCount) * checkedCount);
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            for (std::uint32_t j = 0; j < checkedCount; ++j) {
                const std::uint32_t quantity = data.Cell(checked[j], s).quantity;
                quantities[static_cast<std::size_t>(s) * checkedCount + j] = quantity;
                const std::uint64_t bit = std::uint64_t{1} << (j % 64);
                const std::size_t word = static_cast<std::size_t>(s) * words + j / 64;
                if (quantity > 0) offered[word] |= bit;
                if (quantity >= wanted[j]) covered[word] |= bit;
            }
        }
        offeredFrom.assign(static_cast<std::size_t>(storeCount + 1) * words, 0);
        for (std::uint32_t s = storeCount; s-- > 0;) {
            for (std::uint32_t w = 0; w < words; ++w) {
                offeredFrom[static_cast<std::size_t>(s) * words + w] =
                    offeredFrom[static_cast<std::size_t>(s + 1) * words + w] | Offered(s)[w];
            }
        }
        storeWords = (storeCount + 63) / 64;
        offeredBy.assign(static_cast<std::size_t>(checkedCount) * storeWords, 0);
        for (std::uint32_t j = 0; j < checkedCount; ++j) {
            for (std::uint32_t s = 0; s < storeCount; ++s) {
                if (Quantities(s)[j] > 0) {
                    offeredBy[static_cast<std::size_t>(j) * storeWords + s / 64] |= std::uint64_t{1}
                                                                                    << (s % 64);
                }
            }
        }

        cells.resize(static_cast<std::size_t>(storeCount) * itemCount);
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            for (std::uint32_t i = 0; i < itemCount; ++i) {
                const LotData cell = data.Cell(i, s);
                cells[static_cast<std::size_t>(s) * itemCount + i] = cell;
                finitePrices = finitePrices && std::isfinite(cell.unitPrice);
            }
        }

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

    const std::uint64_t* Offered(std::uint32_t store) const {
        return offered.data() + static_cast<std::size_t>(store) * words;
    }
    const std::uint64_t* Covered(std::uint32_t store) const {
        return covered.data() + static_cast<std::size_t>(store) * words;
    }
    // The items that stores from .. storeCount - 1 offer at all.
    const std::uint64_t* OfferedFrom(std::uint32_t from) const {
        return offeredFrom.data() + static_cast<std::size_t>(from) * words;
    }
    const std::uint32_t* Quantities(std::uint32_t store) const {
        return quantities.data() + static_cast<std::size_t>(store) * checkedCount;
    }
    // The cells of one store, in item order.
    const LotData* Cells(std::uint32_t store) const {
        return cells.data() + static_cast<std::size_t>(store) * itemCount;
    }
    // The stores that offer a checked item, storeWords words.
    const std::uint64_t* OfferedBy(std::uint32_t checkedItem) const {
        return offeredBy.data() + static_cast<std::size_t>(checkedItem) * storeWords;
    }
    // B(m, r). REQUIRES: m <= storeCount, r <= k.
    std::uint64_t Choose(std::uint32_t m, std::uint32_t r) const {
        return choose[static_cast<std::size_t>(m) * (k + 1) + r];
    }

    const std::uint32_t storeCount;
    const std::uint32_t itemCount;
    const std::uint32_t k;
    std::uint32_t checkedCount = 0;
    std::uint32_t words = 0;                      // of an item bit set
    std::uint32_t storeWords = 0;                 // of a store bit set
    std::vector<std::uint64_t> allWanted;         // every checked item
    std::vector<std::uint32_t> wanted;            // per checked item
    std::vector<std::uint64_t> offered;           // [store][word]: quantity above 0
    std::vector<std::uint64_t> covered;           // [store][word]: at least the wanted quantity
    std::vector<std::uint64_t> offeredFrom;       // [store + 1][word]: see OfferedFrom
    std::vector<std::uint32_t> quantities;        // [store][checked item]
    std::vector<std::uint64_t> offeredBy;         // [checked item][store word]
    std::vector<LotData> cells;                   // [store][item]
    std::vector<std::uint32_t> wantedQuantities;  // per item, in item order
    std::vector<std::uint64_t> choose;            // [m][r]
    bool finitePrices = true;                     // no cell holds an infinite or NaN price
};

// A run of consecutive combinations in visit order, searched by one thread
// at a time: either every combination whose smallest index lies in
// [first, last], or, when `split`, those whose smallest index is `first` and
// whose second lies in [secondFrom, secondTo].
struct Piece {
    std::uint32_t range;   // the generator's range it belongs to
    std::uint32_t number;  // its place among the range's pieces
    std::uint32_t first;
    std::uint32_t last;
    bool split;
    std::uint32_t secondFrom;
    std::uint32_t secondTo;
};

// The valid combinations of one piece that its range may still keep, in
// visit order.
struct PieceResult {
    std::vector<std::uint32_t> indices;  // k per combination
    std::vector<double> costs;
};

// One range's keep rule, applied to its pieces' combinations in visit order
// as the pieces come in. Once the rule holds kMaximumKeptPerThread entries,
// its dearest cost never rises again and a later combination dearer than it
// is dropped on arrival; `bound` publishes that cost (infinity until then),
// so that the pieces still being searched need not hand over what is
// dearer. Dropping only what the rule would drop on arrival leaves every
// decision of the rule as it is.
struct alignas(64) RangeKeeper {
    RangeKeeper(std::uint32_t k, std::uint32_t pieces)
        : finished(pieces), arrived(pieces, 0), kept(k) {}

    std::mutex mutex;                   // guards finished, arrived, applied and applying
    std::vector<PieceResult> finished;  // by piece number, until applied
    std::vector<char> arrived;          // by piece number
    std::uint32_t applied = 0;          // the pieces before this one are applied
    bool applying = false;              // a thread is applying pieces to `kept`
    CheapestCombinations kept;          // used by the applying thread only
    std::atomic<double> bound{kNoBound};
};

class Search;

// A cell with units, as pricing walks an item's cells by price.
struct SortedCell {
    double price;
    std::uint32_t quantity;
};

// The amounts that one item adds to a combination's cost, as
// CalculateItemCostTerms gives them for the combination's cells: `sorted`
// holds the cells with units of its leading stores by price, equal prices in
// store order, and `last`, unless null, the last store's cell (with units),
// which comes after the leading cells of its price. Cells without units give
// nothing wherever they stand, so they need no place in the order.
// REQUIRES: no price is NaN.
ItemCostTerms TakeCheapest(const SortedCell* sorted, std::size_t count, const SortedCell* last,
                           std::uint32_t wanted, double* amounts) {
    std::uint32_t taken = 0;
    std::size_t written = 0;
    double dearest = -std::numeric_limits<double>::infinity();
    auto take = [&](const SortedCell& cell) {
        const std::uint32_t units = std::min(cell.quantity, wanted - taken);
        amounts[written++] = static_cast<double>(units) * cell.price;
        taken += units;
        dearest = cell.price;
    };
    std::size_t next = 0;
    while (taken < wanted) {
        if (last != nullptr && (next == count || last->price < sorted[next].price)) {
            take(*last);
            last = nullptr;
        } else if (next < count) {
            take(sorted[next++]);
        } else {
            break;
        }
    }
    return ItemCostTerms{written, taken == wanted, dearest};
}

// The search state of one thread: the items still missing after each
// leading store, what pricing reuses from one combination to the next, and
// the combinations counted but not yet added to the shared count. Aligned to
// a cache line so that no other thread's data shares a line with it.
class alignas(64) Searcher {
public:
    Searcher(Search& search, const SearchTables& tables);

    // Counts every combination of the piece and records those valid ones
    // that the range may keep. Returns early once the search is stopped.
    void SearchPiece(const Piece& piece, const RangeKeeper& keeper, PieceResult& result);

    // Adds the combinations counted so far to the shared count.
    void Publish();

    bool Stopped() const { return stopped; }

private:
    static constexpr std::size_t kPadding = 16;  // entries: at least a cache line

    void Walk(std::uint32_t level, std::uint32_t from, std::uint32_t last);
    void WalkLastTwoLevels(std::uint32_t from, std::uint32_t last);
    void WalkLastLevel(std::uint32_t from, std::uint32_t last);
    bool FindCandidates(const std::uint64_t* missing, std::uint32_t from, std::uint32_t last);
    void RecordCandidates();
    void Advance(std::uint32_t level, std::uint32_t store);
    bool Completes(std::uint32_t store) const;
    bool Reachable(const std::uint64_t* missing, std::uint32_t from) const;
    void Record(std::uint32_t store);
    void Count(std::uint64_t combinations);
    double Price();
    double PriceCellByCell() const;
    void SortLevel(std::uint32_t level);
    const SortedCell* Sorted(std::uint32_t level, std::uint32_t item) const {
        return sortedStore.data() + (static_cast<std::size_t>(level) * tables.itemCount + item) * k;
    }
    SortedCell* Sorted(std::uint32_t level, std::uint32_t item) {
        return sortedStore.data() + (static_cast<std::size_t>(level) * tables.itemCount + item) * k;
    }
    std::uint8_t& SortedCount(std::uint32_t level, std::uint32_t item) {
        return sortedCounts[static_cast<std::size_t>(level) * tables.itemCount + item];
    }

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

    Search& search;
    const SearchTables& tables;
    const std::uint32_t n;
    const std::uint32_t k;
    const std::uint32_t leading;  // the stores before the last

    std::uint64_t uncounted = 0;  // counted, not yet added to the shared count
    bool stopped = false;
    std::array<std::uint32_t, kLargestK> stores{};  // the combination being built
    // Level l: the items that stores[0 .. l] leave missing, and the units
    // still missing of each. Padding on both sides keeps the levels, rewritten
    // all through the search, off the cache lines of neighbouring allocations.
    std::vector<std::uint64_t> missingStore;
    std::vector<std::uint32_t> remainingStore;
    std::vector<std::uint64_t> unoffered;  // the items a store of the last but one level lacks
    // The stores that offer every item missing before the last, as
    // FindCandidates leaves them: words [candidateFrom, candidateTo) hold them.
    std::vector<std::uint64_t> candidates;
    std::uint32_t candidateFrom = 0;
    std::uint32_t candidateTo = 0;
    const std::atomic<double>* bound = nullptr;  // of the current piece's range
    PieceResult* result = nullptr;               // of the current piece
    // Pricing. Level l: the cells with units of stores[0 .. l] for each item,
    // by price, equal prices in store order, as built for the stores in
    // pricedPrefix[0 .. l]; then the amounts that the leading stores alone
    // give each item.
    std::array<std::uint32_t, kLargestK> pricedPrefix;
    std::vector<SortedCell> sortedStore;     // [level][item][up to k]
    std::vector<std::uint8_t> sortedCounts;  // [level][item]
    std::vector<double> prefixTerms;         // [item][up to k]
    std::vector<std::uint8_t> prefixTermCounts;
    std::vector<double> unchangedFrom;  // per item: see Price
};

// One call's search, shared by its threads: the pieces, the ranges' keep
// rules, the shared count with its progress reports, the result list and
// the first failure.
class Search final : public IProgressUpdater, public ICombinationAggregator {
public:
    Search(const SearchTables& tables, std::uint32_t threads,
           const std::function<void(double, std::uint64_t)>& progress,
           std::vector<CombinationCost>& results)
        : tables(tables),
          k(tables.k),
          total(tables.Choose(tables.storeCount, tables.k)),
          threads(threads),
          progress(progress),
          results(results),
          startTime(std::chrono::steady_clock::now()) {
        PlanPieces();
    }

    // Runs the search on `threads` threads (on the calling thread for one)
    // and returns when every thread has ended, with the ranges' lists in the
    // result list one after another, in the order in which the ranges were
    // completed. The first failure of any thread stops the others and is
    // thrown again.
    void Run() {
        if (threads == 1) {
            Work();
            GatherLists();
            return;
        }
        std::vector<std::thread> workers;
        try {
            for (std::uint32_t t = 0; t < threads; ++t) {
                workers.emplace_back([this] {
                    try {
                        Work();
                    } catch (...) {
                        Fail(std::current_exception());
                    }
                });
            }
        } catch (...) {
            Fail(std::current_exception());
        }
        for (std::thread& worker : workers) worker.join();
        if (failure) std::rethrow_exception(failure);
        GatherLists();
    }

    bool Stopped() const { return stopped.load(std::memory_order_relaxed); }

    // Adds `visitedCombinations` to the shared count, stepping to each
    // multiple of kProgressInterval on its way so that the count is exactly
    // at the multiple when its report reads it, unless another thread has
    // added to it meanwhile.
    void Update(std::uint64_t visitedCombinations) override {
        while (visitedCombinations > 0) {
            std::uint64_t before = visited.count.load(std::memory_order_relaxed);
            std::uint64_t step;
            do {
                step =
                    std::min(visitedCombinations, kProgressInterval - before % kProgressInterval);
            } while (!visited.count.compare_exchange_weak(before, before + step,
                                                          std::memory_order_relaxed));
            visitedCombinations -= step;
            if ((before + step) % kProgressInterval == 0) Report();
        }
    }

    // Takes a completed range's list over; the lists are appended to the
    // result list once every thread has ended, so that the threads meet at
    // the lock only to hand a list over.
    void Aggregate(std::vector<CombinationCost>&& combinations) override {
        std::lock_guard<std::mutex> lock(resultsMutex);
        rangeLists.push_back(std::move(combinations));
    }

private:
    // Splits each range into pieces in visit order: runs of whole blocks of
    // one smallest index each, or a large block's second indices in runs.
    // The threads take them in the order of their place in their range, so
    // that the ranges advance together and end together, each range's last
    // steps (its final list) on a thread of its own.
    void PlanPieces() {
        const std::uint32_t n = tables.storeCount;
        const std::uint64_t target = std::max(total / (threads * kPiecesPerThread), kSmallestPiece);
        const auto ranges = Combinations::SplitRanges(n, k, threads);
        // Each piece with the share of its range's combinations before it.
        std::vector<std::pair<double, Piece>> planned;
        for (std::uint32_t r = 0; r < ranges.size(); ++r) {
            const std::uint32_t start = ranges[r].start;
            const std::uint32_t end = ranges[r].end;
            const double rangeSize =
                static_cast<double>(tables.Choose(n - start, k) - tables.Choose(n - end - 1, k));
            std::uint32_t number = 0;
            std::uint64_t before = 0;
            auto add = [&](std::uint64_t size, std::uint32_t first, std::uint32_t last, bool split,
                           std::uint32_t secondFrom, std::uint32_t secondTo) {
                planned.emplace_back(static_cast<double>(before) / rangeSize,
                                     Piece{r, number++, first, last, split, secondFrom, secondTo});
                before += size;
            };
            std::uint32_t groupFirst = start;
            std::uint64_t groupSize = 0;
            for (std::uint32_t a = start; a <= end; ++a) {
                const std::uint64_t block = tables.Choose(n - a - 1, k - 1);
                if (k >= 2 && block > target) {
                    if (groupSize > 0) add(groupSize, groupFirst, a - 1, false, 0, 0);
                    std::uint32_t secondFrom = a + 1;
                    std::uint64_t size = 0;
                    for (std::uint32_t b = a + 1; b <= n - k + 1; ++b) {
                        if (k == 2) {
                            // Each second index is one combination: no need
                            // to walk them one by one.
                            const auto step = static_cast<std::uint32_t>(
                                std::min<std::uint64_t>(target, n - b) - 1);
                            b += step;
                            size += step;
                        }
                        size += tables.Choose(n - b - 1, k - 2);
                        if (size >= target || b == n - k + 1) {
                            add(size, a, a, true, secondFrom, b);
                            secondFrom = b + 1;
                            size = 0;
                        }
                    }
                    groupFirst = a + 1;
                    groupSize = 0;
                    continue;
                }
                groupSize += block;
                if (groupSize >= target) {
                    add(groupSize, groupFirst, a, false, 0, 0);
                    groupFirst = a + 1;
                    groupSize = 0;
                }
            }
            if (groupSize > 0) add(groupSize, groupFirst, end, false, 0, 0);
            keepers.push_back(std::make_unique<RangeKeeper>(k, number));
        }
        std::stable_sort(planned.begin(), planned.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : planned) pieces.push_back(entry.second);
    }

    // One thread: takes the next piece until none is left or the search
    // stops.
    void Work() {
        Searcher searcher(*this, tables);
        while (!Stopped()) {
            const std::size_t next = nextPiece.fetch_add(1, std::memory_order_relaxed);
            if (next >= pieces.size()) {
                searcher.Publish();
                return;
            }
            const Piece& piece = pieces[next];
            RangeKeeper& keeper = *keepers[piece.range];
            PieceResult result;
            searcher.SearchPiece(piece, keeper, result);
            if (searcher.Stopped()) return;
            HandOver(piece, keeper, std::move(result));
        }
    }

    // Applies the range's keep rule to every piece that is now next in visit
    // order, unless another thread is doing so (it then applies this piece
    // too), and hands the range's list over when its last piece is applied.
    // The rule is applied outside the lock, so that handing a piece over
    // never waits for more than the bookkeeping of another.
    void HandOver(const Piece& piece, RangeKeeper& keeper, PieceResult&& result) {
        std::unique_lock<std::mutex> lock(keeper.mutex);
        keeper.finished[piece.number] = std::move(result);
        keeper.arrived[piece.number] = 1;
        if (keeper.applying) return;
        keeper.applying = true;
        while (!Stopped() && keeper.applied < keeper.arrived.size() &&
               keeper.arrived[keeper.applied]) {
            const PieceResult applying = std::move(keeper.finished[keeper.applied]);
            lock.unlock();
            Apply(applying, keeper);
            lock.lock();
            ++keeper.applied;
        }
        keeper.applying = false;
        const bool complete = keeper.applied == keeper.arrived.size();
        lock.unlock();
        if (complete && !Stopped()) {
            Aggregate(keeper.kept.TakeAscending());
        }
    }

    // Appends the ranges' lists to the result list, in the order completed.
    void GatherLists() {
        std::size_t size = results.size();
        for (const auto& list : rangeLists) size += list.size();
        results.reserve(size);
        for (auto& list : rangeLists) {
            results.insert(results.end(), std::make_move_iterator(list.begin()),
                           std::make_move_iterator(list.end()));
        }
    }

    // Keeps a piece's combinations under its range's rule, in visit order.
    void Apply(const PieceResult& piece, RangeKeeper& keeper) const {
        CombinationCost candidate;
        for (std::size_t c = 0; c < piece.costs.size() && !Stopped(); ++c) {
            const auto first = piece.indices.begin() + static_cast<std::ptrdiff_t>(c * k);
            candidate.storeIndices.assign(first, first + k);
            candidate.cost = piece.costs[c];
            keeper.kept.Keep(candidate);
        }
        // Infinite or NaN costs leave the keep rule without an order in which
        // its dearest cost only falls.
        if (tables.finitePrices && keeper.kept.Size() >= kMaximumKeptPerThread) {
            keeper.bound.store(keeper.kept.Dearest(), std::memory_order_relaxed);
        }
    }

    // Reports progress, unless the search has stopped. A failing callback
    // stops the search before the lock is released, so that no later report
    // is made and its failure is the one the search ends with.
    void Report() {
        std::lock_guard<std::mutex> lock(progressMutex);
        if (Stopped()) return;
        const auto elapsed =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - startTime)
                                           .count());
        const double fraction = static_cast<double>(visited.count.load(std::memory_order_relaxed)) /
                                static_cast<double>(total);
        try {
            progress(fraction, EstimateSecondsLeft(elapsed, fraction));
        } catch (...) {
            Fail(std::current_exception());
            throw;
        }
    }

    // Keeps the first failure and stops every thread.
    void Fail(std::exception_ptr thrown) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::move(thrown);
        stopped.store(true, std::memory_order_relaxed);
    }

    // The shared visit count, alone on its cache line.
    struct alignas(64) SharedCount {
        std::atomic<std::uint64_t> count{0};
    };

    const SearchTables& tables;
    const std::uint32_t k;
    const std::uint64_t total;
    const std::uint32_t threads;
    const std::function<void(double, std::uint64_t)>& progress;
    std::vector<CombinationCost>& results;
    const std::chrono::steady_clock::time_point startTime;

    std::vector<Piece> pieces;  // each range's in visit order, the ranges interleaved
    std::vector<std::unique_ptr<RangeKeeper>> keepers;  // per range
    alignas(64) std::atomic<std::size_t> nextPiece{0};
    alignas(64) std::atomic<bool> stopped{false};
    SharedCount visited;
    std::mutex resultsMutex;                               // guards rangeLists
    std::vector<std::vector<CombinationCost>> rangeLists;  // in the order completed
    std::mutex progressMutex;
    std::mutex failureMutex;
    std::exception_ptr failure;
};

Searcher::Searcher(Search& search, const SearchTables& tables)
    : search(search),
      tables(tables),
      n(tables.storeCount),
      k(tables.k),
      leading(tables.k - 1),
      missingStore(static_cast<std::size_t>(leading) * tables.words + 2 * kPadding),
      remainingStore(static_cast<std::size_t>(leading) * tables.checkedCount + 2 * kPadding),
      unoffered(tables.words),
      candidates(tables.storeWords),
      sortedStore(static_cast<std::size_t>(leading) * tables.itemCount * k),
      sortedCounts(static_cast<std::size_t>(leading) * tables.itemCount),
      prefixTerms(static_cast<std::size_t>(tables.itemCount) * k),
      prefixTermCounts(tables.itemCount),
      // Until the leading stores are priced (never, with no leading store),
      // every item the last store offers is priced in full.
      unchangedFrom(tables.itemCount, std::numeric_limits<double>::quiet_NaN()) {
    pricedPrefix.fill(~std::uint32_t{0});
}

void Searcher::SearchPiece(const Piece& piece, const RangeKeeper& keeper,
                           PieceResult& pieceResult) {
    bound = &keeper.bound;
    result = &pieceResult;
    if (!piece.split) {
        Walk(0, piece.first, piece.last);
        return;
    }
    const std::uint32_t first = piece.first;
    bool completable = Reachable(tables.allWanted.data(), first);
    if (completable) {
        Advance(0, first);
        completable = Reachable(Missing(0), first + 1);
    }
    if (!completable) {
        Count(tables.Choose(n - piece.secondFrom, k - 1) -
              tables.Choose(n - piece.secondTo - 1, k - 1));
        return;
    }
    Walk(1, piece.secondFrom, piece.secondTo);
}

// Visits the combinations that complete stores[0 .. level) with a store of
// from .. last at `level` and any later stores after it, in lexicographic
// order, counting every one of them. A store that leaves an item missing
// which no store after it offers ends the whole subtree under it; a level
// whose missing items the stores from s on cannot offer ends at s.
void Searcher::Walk(std::uint32_t level, std::uint32_t from, std::uint32_t last) {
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
        if (!Reachable(before, store)) {
            Count(tables.Choose(n - store, places) - tables.Choose(n - last - 1, places));
            return;
        }
        Advance(level, store);
        if (!Reachable(Missing(level), store + 1)) {
            Count(tables.Choose(n - store - 1, places - 1));
            continue;
        }
        Walk(level + 1, store + 1, n - (places - 1));
    }
}

// The last two stores: a store of from .. last, then any later one. The last
// store must offer every item that the one before it does not offer at all,
// so the stores that do are found at once from the items' store sets, and
// only for a store that leaves some are the units worked out and those
// stores looked at.
void Searcher::WalkLastTwoLevels(std::uint32_t from, std::uint32_t last) {
    const std::uint32_t level = k - 2;
    const std::uint64_t* before = MissingBefore(level);
    for (std::uint32_t store = from; store <= last && !stopped; ++store) {
        if (!Reachable(before, store)) {
            Count(tables.Choose(n - store, 2) - tables.Choose(n - last - 1, 2));
            return;
        }
        Count(n - store - 1);
        const std::uint64_t* offered = tables.Offered(store);
        for (std::uint32_t w = 0; w < tables.words; ++w) unoffered[w] = before[w] & ~offered[w];
        if (!FindCandidates(unoffered.data(), store + 1, n - 1)) continue;
        Advance(level, store);
        RecordCandidates();
    }
}

// The last store: one of from .. last that offers every missing item in the
// units still missing.
void Searcher::WalkLastLevel(std::uint32_t from, std::uint32_t last) {
    Count(last - from + 1);
    if (FindCandidates(MissingBefore(leading), from, last)) RecordCandidates();
}

// Leaves in `candidates` the stores of from .. last that offer every item of
// `missing` at all, intersecting the items' store sets from the item with the
// fewest offering stores on; false when there is none.
bool Searcher::FindCandidates(const std::uint64_t* missing, std::uint32_t from,
                              std::uint32_t last) {
    candidateFrom = from / 64;
    candidateTo = last / 64 + 1;
    const std::uint64_t firstMask = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t lastMask = ~std::uint64_t{0} >> (63 - last % 64);
    for (std::uint32_t w = candidateFrom; w < candidateTo; ++w) candidates[w] = ~std::uint64_t{0};
    candidates[candidateFrom] &= firstMask;
    candidates[candidateTo - 1] &= lastMask;
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        for (std::uint64_t bits = missing[w]; bits != 0; bits &= bits - 1) {
            const std::uint32_t j = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            const std::uint64_t* offeredBy = tables.OfferedBy(j);
            std::uint64_t any = 0;
            for (std::uint32_t v = candidateFrom; v < candidateTo; ++v) {
                candidates[v] &= offeredBy[v];
                any |= candidates[v];
            }
            if (any == 0) return false;
        }
    }
    return true;
}

// Records, in ascending order, each store of `candidates` that completes the
// combination as its last store.
void Searcher::RecordCandidates() {
    for (std::uint32_t w = candidateFrom; w < candidateTo && !stopped; ++w) {
        for (std::uint64_t bits = candidates[w]; bits != 0 && !stopped; bits &= bits - 1) {
            const std::uint32_t store = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            if (Completes(store)) Record(store);
        }
    }
}

// Places `store` at `level` and works out what is still missing after it.
void Searcher::Advance(std::uint32_t level, std::uint32_t store) {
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
        for (std::uint64_t bits = missing & offered[w]; bits != 0; bits &= bits - 1) {
            const std::uint32_t j = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            if (quantities[j] >= toRemaining[j]) {
                missing &= ~(std::uint64_t{1} << (j % 64));
            } else {
                toRemaining[j] -= quantities[j];
            }
        }
        toMissing[w] = missing;
    }
}

// Whether `store` as the last store supplies every unit still missing: it
// fails at once when it does not offer a missing item; otherwise only the
// items it offers but not in the full wanted quantity need their units
// compared.
bool Searcher::Completes(std::uint32_t store) const {
    const std::uint64_t* missing = MissingBefore(leading);
    const std::uint32_t* remaining = RemainingBefore(leading);
    const std::uint64_t* offered = tables.Offered(store);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        if ((missing[w] & ~offered[w]) != 0) return false;
    }
    const std::uint64_t* covered = tables.Covered(store);
    const std::uint32_t* quantities = tables.Quantities(store);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        for (std::uint64_t bits = missing[w] & ~covered[w]; bits != 0; bits &= bits - 1) {
            const std::uint32_t j = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
            if (quantities[j] < remaining[j]) return false;
        }
    }
    return true;
}

// Whether the stores from `from` on offer every item of `missing` at all.
bool Searcher::Reachable(const std::uint64_t* missing, std::uint32_t from) const {
    const std::uint64_t* offered = tables.OfferedFrom(from);
    for (std::uint32_t w = 0; w < tables.words; ++w) {
        if ((missing[w] & ~offered[w]) != 0) return false;
    }
    return true;
}

// A valid combination ending in `store`: priced, and recorded unless its
// range's keep rule would drop it on arrival.
void Searcher::Record(std::uint32_t store) {
    if (search.Stopped()) {
        stopped = true;
        return;
    }
    stores[leading] = store;
    const double cost = Price();
    if (cost > bound->load(std::memory_order_relaxed)) return;
    result->indices.insert(result->indices.end(), stores.begin(), stores.begin() + k);
    result->costs.push_back(cost);
}

void Searcher::Count(std::uint64_t combinations) {
    uncounted += combinations;
    if (uncounted >= kProgressBatch) Publish();
}

void Searcher::Publish() {
    if (uncounted > 0) {
        const std::uint64_t counted = uncounted;
        uncounted = 0;
        search.Update(counted);
    }
    if (search.Stopped()) stopped = true;
}

// The cost of the valid combination in stores[0 .. k), as
// CalculateCombinationCost computes it. Valid combinations come in runs that
// share their leading stores, and for most items the last store changes
// nothing: it does not offer the item (a cell without units adds nothing),
// or the leading stores already give the wanted quantity at prices no higher
// than its own. The leading stores' cells are kept sorted per item, level by
// level, and their amounts per item; only the other items are priced again,
// by placing the last store's cell among the sorted ones.
double Searcher::Price() {
    if (!tables.finitePrices) return PriceCellByCell();
    const std::size_t itemCount = tables.itemCount;
    const std::uint32_t* const wanted = tables.wantedQuantities.data();
    std::uint32_t level = 0;
    while (level < leading && pricedPrefix[level] == stores[level]) ++level;
    if (level < leading) {
        for (; level < leading; ++level) SortLevel(level);
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            const ItemCostTerms terms =
                TakeCheapest(Sorted(leading - 1, i), SortedCount(leading - 1, i), nullptr,
                             wanted[i], &prefixTerms[i * k]);
            prefixTermCounts[i] = static_cast<std::uint8_t>(terms.count);
            // A price the last store's cell must stay below to matter; NaN
            // (never exceeded) when the leading stores fall short.
            unchangedFrom[i] =
                terms.complete ? terms.dearestTaken : std::numeric_limits<double>::quiet_NaN();
        }
    }
    const LotData* lastCells = tables.Cells(stores[leading]);

    double cost = 0.0;
    std::array<double, kLargestK> amounts;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        const double* terms = &prefixTerms[i * k];
        std::size_t count = prefixTermCounts[i];
        const LotData last = lastCells[i];
        if (last.quantity > 0 && !(last.unitPrice >= unchangedFrom[i])) {
            const SortedCell lastCell{last.unitPrice, last.quantity};
            const bool none = leading == 0;
            count = TakeCheapest(none ? nullptr : Sorted(leading - 1, i),
                                 none ? 0 : SortedCount(leading - 1, i), &lastCell, wanted[i],
                                 amounts.data())
                        .count;
            terms = amounts.data();
        }
        for (std::size_t t = 0; t < count; ++t) cost += terms[t];
    }
    return cost;
}

// Sorts in the cell of stores[level] for each item, after the cells of the
// levels before it.
void Searcher::SortLevel(std::uint32_t level) {
    pricedPrefix[level] = stores[level];
    const LotData* cells = tables.Cells(stores[level]);
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        const SortedCell* from = level == 0 ? nullptr : Sorted(level - 1, i);
        const std::size_t count = level == 0 ? 0 : SortedCount(level - 1, i);
        SortedCell* to = Sorted(level, i);
        const LotData cell = cells[i];
        // Element by element: the lists are a few cells long.
        bool placed = cell.quantity == 0;
        std::size_t written = 0;
        for (std::size_t j = 0; j < count; ++j) {
            if (!placed && cell.unitPrice < from[j].price) {
                to[written++] = SortedCell{cell.unitPrice, cell.quantity};
                placed = true;
            }
            to[written++] = from[j];
        }
        if (!placed) to[written++] = SortedCell{cell.unitPrice, cell.quantity};
        SortedCount(level, i) = static_cast<std::uint8_t>(written);
    }
}

// The cost as CalculateCombinationCost adds it up, cell by cell, for data
// whose prices are not all finite (a NaN price has no place in an order).
double Searcher::PriceCellByCell() const {
    double cost = 0.0;
    std::array<LotData, kLargestK> cells;
    std::array<double, kLargestK> amounts;
    for (std::uint32_t i = 0; i < tables.itemCount; ++i) {
        for (std::uint32_t j = 0; j < k; ++j) cells[j] = tables.Cells(stores[j])[i];
        const std::size_t count =
            CalculateItemCostTerms(cells.data(), k, tables.wantedQuantities[i], amounts.data())
                .count;
        for (std::size_t t = 0; t < count; ++t) cost += amounts[t];
    }
    return cost;
}

class StoreCombinationValidator final : public IStoreCombinationValidator {
public:
    explicit StoreCombinationValidator(const std::vector<Item>& items) : items(&items) {}

    std::unique_ptr<std::vector<CombinationCost>> Validate(
        const ConsolidatedLotData& data, std::uint32_t storesPerCombination,
        const std::function<void(double, std::uint64_t)>& progress,
        std::uint32_t threadCountLimit) override {
        const auto storeCount = static_cast<std::uint32_t>(data.lots.shape()[1]);
        const std::uint32_t k = storesPerCombination;
        // Refuses K above the store count and a count beyond 64 bits before
        // anything else happens.
        Combinations::NChooseK(storeCount, k);
        auto results = std::make_unique<std::vector<CombinationCost>>();
        if (k > kLargestK) {
            BOOST_LOG_TRIVIAL(warning) << "K only goes to 11!";
        } else if (k == 0) {
            // The one combination is the empty one, whatever the store count.
            if (std::none_of(items->begin(), items->end(),
                             [](const Item& item) { return item.Quantity() > 0; })) {
                results->push_back(CombinationCost{});
            }
        } else {
            const SearchTables tables(*items, data, k);
            Search search(tables, Combinations::CountThreads(storeCount, k, threadCountLimit),
                          progress, *results);
            search.Run();
        }
        BOOST_LOG_TRIVIAL(debug) << "Combination count: " << results->size();
        return results;
    }

private:
    const std::vector<Item>* const items;
};

}  // namespace

void CheapestCombinations::Push(const CombinationCost& combination) {
    std::size_t slot;
    if (freeSlots.empty()) {
        slot = heap.size();
        slots.resize((slot + 1) * k);
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    std::copy(combination.storeIndices.begin(), combination.storeIndices.end(),
              slots.begin() + static_cast<std::ptrdiff_t>(slot * k));
    heap.push_back(Entry{combination.cost, kept++, slot});
    std::push_heap(heap.begin(), heap.end(), Cheaper());
}

std::vector<CombinationCost> CheapestCombinations::TakeAscending() {
    std::sort(heap.begin(), heap.end(), Cheaper());
    std::vector<CombinationCost> ascending;
    ascending.reserve(heap.size());
    for (const Entry& entry : heap) {
        const auto first = slots.begin() + static_cast<std::ptrdiff_t>(entry.slot * k);
        ascending.push_back(CombinationCost{
            std::vector<std::uint32_t>(first, first + static_cast<std::ptrdiff_t>(k)), entry.cost});
    }
    heap.clear();
    slots.clear();
    freeSlots.clear();
    return ascending;
}

void CheapestCombinations::Keep(const CombinationCost& combination) {
    if (heap.size() < kMaximumKeptPerThread) {
        Push(combination);
        return;
    }
    const double dearest = heap.front().cost;
    if (combination.cost == dearest) {
        Push(combination);
    } else if (dearest > combination.cost) {
        Push(combination);
        std::pop_heap(heap.begin(), heap.end(), Cheaper());
        freeSlots.push_back(heap.back().slot);
        heap.pop_back();
    }
}

std::uint64_t EstimateSecondsLeft(std::uint64_t elapsedSeconds, double fraction) {
    if (fraction < 0.0001 || elapsedSeconds < 2) return 0;
    const double elapsed = static_cast<double>(elapsedSeconds);
    return static_cast<std::uint64_t>(elapsed / fraction - elapsed);
}

std::unique_ptr<IStoreCombinationValidator> IStoreCombinationValidator::GetInstance(
    const std::vector<Item>& items) {
    return std::make_unique<StoreCombinationValidator>(items);
}

}  // namespace BrickLink
}  // namespace Quorvantine
