#include "engine/store_combination_validator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

#include <boost/log/trivial.hpp>

#include "combinations/combination_generator.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A thread adds its visits to the shared count this many at a time. It
// divides kProgressInterval, so that on one thread the count lands exactly on
// every multiple of the interval.
constexpr std::uint64_t kProgressBatch = 10000;
static_assert(kProgressInterval % kProgressBatch == 0, "batches must add up to the interval");

// The generator refuses more stores per combination than this.
constexpr std::uint32_t kLargestK = 11;

// The cells laid out for the search threads, built once per search.
//
// For the coverage test only the items wanted at least once take part (an
// item wanted 0 times never fails); they are numbered in item order and held
// as bit sets of 64-bit words. Per store: the items it offers at all, the
// items it offers in the full wanted quantity, and its quantities, so that a
// combination fails on one AND of words in the usual case: an item that its
// other stores leave missing and that its last store does not offer.
//
// For pricing: a store's cells are contiguous, in item order, beside the
// wanted quantities, so that pricing a combination reads k short runs.
struct SearchTables {
    SearchTables(const std::vector<Item>& items, const ConsolidatedLotData& data)
        : storeCount(static_cast<std::uint32_t>(data.lots.shape()[1])),
          itemCount(static_cast<std::uint32_t>(items.size())) {
        std::vector<std::uint32_t> checked;  // item of each checked position
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            wantedQuantities.push_back(items[i].Quantity());
            if (items[i].Quantity() > 0) checked.push_back(i);
        }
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

        cells.resize(static_cast<std::size_t>(storeCount) * itemCount);
        for (std::uint32_t s = 0; s < storeCount; ++s) {
            for (std::uint32_t i = 0; i < itemCount; ++i) {
                cells[static_cast<std::size_t>(s) * itemCount + i] = data.Cell(i, s);
            }
        }
    }

    const std::uint64_t* Offered(std::uint32_t store) const {
        return offered.data() + static_cast<std::size_t>(store) * words;
    }
    const std::uint64_t* Covered(std::uint32_t store) const {
        return covered.data() + static_cast<std::size_t>(store) * words;
    }
    const std::uint32_t* Quantities(std::uint32_t store) const {
        return quantities.data() + static_cast<std::size_t>(store) * checkedCount;
    }
    // The cells of one store, in item order.
    const LotData* Cells(std::uint32_t store) const {
        return cells.data() + static_cast<std::size_t>(store) * itemCount;
    }

    const std::uint32_t storeCount;
    const std::uint32_t itemCount;
    std::uint32_t checkedCount = 0;
    std::uint32_t words = 0;
    std::vector<std::uint64_t> allWanted;         // every checked item
    std::vector<std::uint32_t> wanted;            // per checked item
    std::vector<std::uint64_t> offered;           // [store][word]: quantity above 0
    std::vector<std::uint64_t> covered;           // [store][word]: at least the wanted quantity
    std::vector<std::uint32_t> quantities;        // [store][checked item]
    std::vector<LotData> cells;                   // [store][item]
    std::vector<std::uint32_t> wantedQuantities;  // per item, in item order
};

// The collector of one range, used by one search thread. Aligned to a cache
// line so that no other thread's data shares a line with its counters.
class alignas(64) ValidCombinationCollector final
    : public Combinations::IValidCombinationCollector {
public:
    ValidCombinationCollector(ICombinationAggregator* aggregator, IProgressUpdater* progressUpdater,
                              const SearchTables* tables, std::uint32_t k)
        : aggregator(aggregator),
          progressUpdater(progressUpdater),
          tables(tables),
          k(k),
          leading(k > 0 ? k - 1 : 0),
          // Padding on both sides keeps the levels, rewritten all through the
          // search, off the cache lines of neighbouring allocations.
          missingStore(leading * tables->words + 2 * kPadding),
          remainingStore(static_cast<std::size_t>(leading) * tables->checkedCount + 2 * kPadding),
          prefixTerms(static_cast<std::size_t>(tables->itemCount) * k),
          prefixTermCounts(tables->itemCount),
          // Until the leading stores are priced (never, with no leading
          // store), every item the last store offers is priced in full.
          unchangedFrom(tables->itemCount, std::numeric_limits<double>::quiet_NaN()),
          kept(k) {
        prefix.fill(kNoStore);
        pricedPrefix.fill(kNoStore);
    }

    void Collect(const Iterator& first, const Iterator& last) override {
        if (++uncounted == kProgressBatch) {
            progressUpdater->Update(uncounted);
            uncounted = 0;
        }
        if (!Covers(first)) return;
        candidate.storeIndices.assign(first, last);
        candidate.cost = Price(first);
        kept.Keep(candidate);
    }

    void Finish() override {
        if (uncounted > 0) {
            progressUpdater->Update(uncounted);
            uncounted = 0;
        }
        std::vector<CombinationCost> ascending;
        ascending.reserve(kept.Size());
        kept.ForEachAscending(
            [&ascending](const CombinationCost& combination) { ascending.push_back(combination); });
        aggregator->Aggregate(std::move(ascending));
    }

private:
    static constexpr std::uint32_t kNoStore = ~std::uint32_t{0};
    static constexpr std::size_t kPadding = 16;  // entries: at least a cache line

    // Whether the stores first[0 .. k) together offer every wanted item in the
    // wanted quantity. The combinations come mostly in lexicographic order,
    // so consecutive ones share their first stores: for each leading store the
    // collector keeps which items are still missing after it and the stores
    // before it, and how many units of each, and recomputes only the levels
    // from the first store that changed. The last store then fails at once
    // when it does not offer a missing item; otherwise only the items it
    // offers but not in the full wanted quantity need their units compared.
    bool Covers(const Iterator& first) {
        if (k == 0) return tables->checkedCount == 0;
        const std::uint32_t words = tables->words;
        std::uint32_t level = 0;
        while (level < leading && first[level] == prefix[level]) ++level;
        for (; level < leading; ++level) {
            const std::uint32_t store = first[level];
            prefix[level] = store;
            const std::uint64_t* fromMissing =
                level == 0 ? tables->allWanted.data() : Missing(level - 1);
            const std::uint32_t* fromRemaining =
                level == 0 ? tables->wanted.data() : Remaining(level - 1);
            std::uint64_t* toMissing = Missing(level);
            std::uint32_t* toRemaining = Remaining(level);
            std::copy(fromRemaining, fromRemaining + tables->checkedCount, toRemaining);
            const std::uint64_t* offered = tables->Offered(store);
            const std::uint32_t* quantities = tables->Quantities(store);
            for (std::uint32_t w = 0; w < words; ++w) {
                std::uint64_t missing = fromMissing[w];
                for (std::uint64_t bits = missing & offered[w]; bits != 0; bits &= bits - 1) {
                    const std::uint32_t j =
                        w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                    if (quantities[j] >= toRemaining[j]) {
                        missing &= ~(std::uint64_t{1} << (j % 64));
                    } else {
                        toRemaining[j] -= quantities[j];
                    }
                }
                toMissing[w] = missing;
            }
        }

        const std::uint64_t* missing =
            leading == 0 ? tables->allWanted.data() : Missing(leading - 1);
        const std::uint32_t* remaining =
            leading == 0 ? tables->wanted.data() : Remaining(leading - 1);
        const std::uint32_t store = first[leading];
        const std::uint64_t* offered = tables->Offered(store);
        for (std::uint32_t w = 0; w < words; ++w) {
            if ((missing[w] & ~offered[w]) != 0) return false;
        }
        const std::uint64_t* covered = tables->Covered(store);
        const std::uint32_t* quantities = tables->Quantities(store);
        for (std::uint32_t w = 0; w < words; ++w) {
            for (std::uint64_t bits = missing[w] & ~covered[w]; bits != 0; bits &= bits - 1) {
                const std::uint32_t j = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
                if (quantities[j] < remaining[j]) return false;
            }
        }
        return true;
    }

    // The cost of a valid combination, as CalculateCombinationCost computes
    // it. Valid combinations come in runs that share their leading stores, and
    // for most items the last store changes nothing: it does not offer the
    // item (a cell without units adds nothing), or the leading stores already
    // give the wanted quantity at prices no higher than its own. The amounts
    // of the leading stores are kept per item, and only the other items are
    // priced over all k cells.
    double Price(const Iterator& first) {
        if (k == 0) return 0.0;
        const std::size_t itemCount = tables->itemCount;
        const std::uint32_t* const wanted = tables->wantedQuantities.data();
        std::array<LotData, kLargestK> cells;
        if (!std::equal(first, first + leading, pricedPrefix.begin())) {
            std::copy(first, first + leading, pricedPrefix.begin());
            for (std::uint32_t j = 0; j < leading; ++j) columns[j] = tables->Cells(first[j]);
            for (std::size_t i = 0; i < itemCount; ++i) {
                for (std::uint32_t j = 0; j < leading; ++j) cells[j] = columns[j][i];
                const ItemCostTerms terms =
                    CalculateItemCostTerms(cells.data(), leading, wanted[i], &prefixTerms[i * k]);
                prefixTermCounts[i] = static_cast<std::uint8_t>(terms.count);
                // A price the last store's cell must stay below to matter; NaN
                // (never exceeded) when the leading stores fall short.
                unchangedFrom[i] =
                    terms.complete ? terms.dearestTaken : std::numeric_limits<double>::quiet_NaN();
            }
        }
        columns[leading] = tables->Cells(first[leading]);

        double cost = 0.0;
        std::array<double, kLargestK> amounts;
        for (std::size_t i = 0; i < itemCount; ++i) {
            const double* terms = &prefixTerms[i * k];
            std::size_t count = prefixTermCounts[i];
            const LotData last = columns[leading][i];
            if (last.quantity > 0 && !(last.unitPrice >= unchangedFrom[i])) {
                for (std::uint32_t j = 0; j < k; ++j) cells[j] = columns[j][i];
                count = CalculateItemCostTerms(cells.data(), k, wanted[i], amounts.data()).count;
                terms = amounts.data();
            }
            for (std::size_t t = 0; t < count; ++t) cost += terms[t];
        }
        return cost;
    }

    std::uint64_t* Missing(std::uint32_t level) {
        return missingStore.data() + kPadding + static_cast<std::size_t>(level) * tables->words;
    }
    std::uint32_t* Remaining(std::uint32_t level) {
        return remainingStore.data() + kPadding +
               static_cast<std::size_t>(level) * tables->checkedCount;
    }

    ICombinationAggregator* const aggregator;
    IProgressUpdater* const progressUpdater;
    const SearchTables* const tables;
    const std::uint32_t k;
    const std::uint32_t leading;  // the stores before the last

    std::uint64_t uncounted = 0;                  // visits not yet added to the shared count
    std::array<std::uint32_t, kLargestK> prefix;  // the leading stores of the levels
    // Level l: the items that stores prefix[0 .. l] leave missing, and the
    // units still missing of each.
    std::vector<std::uint64_t> missingStore;
    std::vector<std::uint32_t> remainingStore;
    CombinationCost candidate;  // reused, so that pricing allocates nothing
    // The leading stores whose amounts prefixTerms holds, their cells and the
    // last store's.
    std::array<std::uint32_t, kLargestK> pricedPrefix;
    std::array<const LotData*, kLargestK> columns{};
    std::vector<double> prefixTerms;  // [item][up to k]
    std::vector<std::uint8_t> prefixTermCounts;
    std::vector<double> unchangedFrom;  // per item: see Price
    CheapestCombinations kept;
};

class StoreCombinationValidator final : public IStoreCombinationValidator,
                                        public Combinations::ICombinationCollectorFactory,
                                        public ICombinationAggregator,
                                        public IProgressUpdater {
public:
    explicit StoreCombinationValidator(const std::vector<Item>& items) : items(&items) {}

    std::unique_ptr<std::vector<CombinationCost>> Validate(
        const ConsolidatedLotData& data, std::uint32_t storesPerCombination,
        const std::function<void(double, std::uint64_t)>& progressCallback,
        std::uint32_t threadCountLimit) override {
        progress = progressCallback;
        const auto storeCount = static_cast<std::uint32_t>(data.lots.shape()[1]);
        total = Combinations::NChooseK(storeCount, storesPerCombination);
        k = storesPerCombination;
        tables = std::make_unique<SearchTables>(*items, data);
        results = std::make_unique<std::vector<CombinationCost>>();
        visited.count.store(0, std::memory_order_relaxed);
        startTime = std::chrono::steady_clock::now();

        // With no store per combination the only combination is the empty
        // one, whatever the store count; the generator enumerates it only as
        // the one combination of no store, and refuses k = 0 of more stores.
        const std::uint32_t enumerated = k == 0 ? 0 : storeCount;
        auto generator = Combinations::ICombinationGenerator::GetInstance();
        generator->Generate(enumerated, k, *this, threadCountLimit);
        BOOST_LOG_TRIVIAL(debug) << "Combination count: " << results->size();
        return std::move(results);
    }

    std::unique_ptr<Combinations::IValidCombinationCollector> CreateCollector() override {
        return std::make_unique<ValidCombinationCollector>(this, this, tables.get(), k);
    }

    void Aggregate(std::vector<CombinationCost>&& combinations) override {
        std::lock_guard<std::mutex> lock(resultsMutex);
        results->insert(results->end(), std::make_move_iterator(combinations.begin()),
                        std::make_move_iterator(combinations.end()));
    }

    void Update(std::uint64_t visitedCombinations) override {
        const std::uint64_t before =
            visited.count.fetch_add(visitedCombinations, std::memory_order_relaxed);
        const std::uint64_t after = before + visitedCombinations;
        for (std::uint64_t passed = after / kProgressInterval - before / kProgressInterval;
             passed > 0; --passed) {
            Report();
        }
    }

private:
    void Report() {
        std::lock_guard<std::mutex> lock(progressMutex);
        const auto elapsed =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - startTime)
                                           .count());
        const double fraction = static_cast<double>(visited.count.load(std::memory_order_relaxed)) /
                                static_cast<double>(total);
        progress(fraction, EstimateSecondsLeft(elapsed, fraction));
    }

    // The shared visit count, alone on its cache line.
    struct alignas(64) SharedCount {
        std::atomic<std::uint64_t> count{0};
    };

    const std::vector<Item>* const items;
    std::mutex resultsMutex;
    std::mutex progressMutex;
    std::function<void(double, std::uint64_t)> progress;
    std::uint64_t total = 0;
    std::uint32_t k = 0;
    std::unique_ptr<SearchTables> tables;
    SharedCount visited;
    std::chrono::steady_clock::time_point startTime;
    std::unique_ptr<std::vector<CombinationCost>> results;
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
