#include "engine/store_combination_validator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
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

// What is still missing of one wanted item: the item's position in the
// coverage table and the units still needed.
struct Deficit {
    std::uint32_t item;
    std::uint32_t remaining;
};

// The cells' quantities laid out for the coverage test. Only items wanted at
// least once take part (an item wanted 0 times never fails), and those that
// the fewest stores offer come first, so that most combinations fail at the
// first item looked at. Whether a combination is valid does not depend on
// that order. A store's quantities are contiguous, in that item order.
struct CoverageTable {
    CoverageTable(const std::vector<Item>& items, const ConsolidatedLotData& data) {
        const std::uint32_t storeCount = static_cast<std::uint32_t>(data.lots.shape()[1]);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // offering stores, item
        for (std::uint32_t i = 0; i < items.size(); ++i) {
            if (items[i].Quantity() == 0) continue;
            std::uint32_t offering = 0;
            for (std::uint32_t s = 0; s < storeCount; ++s) {
                if (data.Cell(i, s).quantity > 0) ++offering;
            }
            order.emplace_back(offering, i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        itemCount = static_cast<std::uint32_t>(order.size());
        quantities.resize(static_cast<std::size_t>(storeCount) * itemCount);
        for (std::uint32_t j = 0; j < itemCount; ++j) {
            const std::uint32_t item = order[j].second;
            wanted.push_back(Deficit{j, items[item].Quantity()});
            for (std::uint32_t s = 0; s < storeCount; ++s) {
                quantities[static_cast<std::size_t>(s) * itemCount + j] =
                    data.Cell(item, s).quantity;
            }
        }
    }

    const std::uint32_t* Column(std::uint32_t store) const {
        return quantities.data() + static_cast<std::size_t>(store) * itemCount;
    }

    std::uint32_t itemCount = 0;
    std::vector<std::uint32_t> quantities;  // [store][item], items in check order
    std::vector<Deficit> wanted;            // every checked item, in check order
};

// The collector of one range, used by one search thread. Aligned to a cache
// line so that no other thread's data shares a line with its counters.
class alignas(64) ValidCombinationCollector final
    : public Combinations::IValidCombinationCollector {
public:
    ValidCombinationCollector(ICombinationAggregator* aggregator, IProgressUpdater* progressUpdater,
                              const std::vector<Item>* items, const ConsolidatedLotData* lots,
                              const CoverageTable* coverage, std::uint32_t k)
        : aggregator(aggregator),
          progressUpdater(progressUpdater),
          items(items),
          lots(lots),
          coverage(coverage),
          k(k),
          // Padding on both sides keeps the lists, rewritten all through the
          // search, off the cache lines of neighbouring allocations.
          deficitStore(static_cast<std::size_t>(k > 1 ? k - 1 : 0) * coverage->itemCount +
                       2 * kPadding) {
        prefix.fill(kNoStore);
    }

    void Collect(const Iterator& first, const Iterator& last) override {
        if (++uncounted == kProgressBatch) {
            progressUpdater->Update(uncounted);
            uncounted = 0;
        }
        if (!Covers(first)) return;
        candidate.storeIndices.assign(first, last);
        CalculateCombinationCost(candidate, *items, *lots);
        KeepCheapest(kept, candidate);
    }

    void Finish() override {
        if (uncounted > 0) {
            progressUpdater->Update(uncounted);
            uncounted = 0;
        }
        for (const auto& entry : kept) aggregator->Aggregate(entry.second);
    }

private:
    static constexpr std::uint32_t kNoStore = ~std::uint32_t{0};
    static constexpr std::size_t kPadding = 64 / sizeof(Deficit);

    // Whether the stores first[0 .. k) together offer every wanted item in the
    // wanted quantity. The combinations come mostly in lexicographic order,
    // so consecutive ones share their first stores: for each leading store the
    // collector keeps what is still missing after it and the stores before it,
    // and recomputes only the levels from the first store that changed. The
    // last store is then checked against what its predecessors left, stopping
    // at the first item it does not cover.
    bool Covers(const Iterator& first) {
        if (k == 0) return coverage->wanted.empty();
        const std::uint32_t leading = k - 1;
        std::uint32_t level = 0;
        while (level < leading && first[level] == prefix[level]) ++level;
        for (; level < leading; ++level) {
            const std::uint32_t store = first[level];
            prefix[level] = store;
            const Deficit* from = level == 0 ? coverage->wanted.data() : Level(level - 1);
            const std::uint32_t fromSize = level == 0 ? coverage->itemCount : levelSizes[level - 1];
            const std::uint32_t* column = coverage->Column(store);
            Deficit* to = Level(level);
            std::uint32_t size = 0;
            for (std::uint32_t i = 0; i < fromSize; ++i) {
                const std::uint32_t offered = column[from[i].item];
                if (offered < from[i].remaining) {
                    to[size++] = Deficit{from[i].item, from[i].remaining - offered};
                }
            }
            levelSizes[level] = size;
        }

        const Deficit* missing = leading == 0 ? coverage->wanted.data() : Level(leading - 1);
        const std::uint32_t missingSize =
            leading == 0 ? coverage->itemCount : levelSizes[leading - 1];
        const std::uint32_t* column = coverage->Column(first[leading]);
        for (std::uint32_t i = 0; i < missingSize; ++i) {
            if (column[missing[i].item] < missing[i].remaining) return false;
        }
        return true;
    }

    Deficit* Level(std::uint32_t level) {
        return deficitStore.data() + kPadding +
               static_cast<std::size_t>(level) * coverage->itemCount;
    }

    ICombinationAggregator* const aggregator;
    IProgressUpdater* const progressUpdater;
    const std::vector<Item>* const items;
    const ConsolidatedLotData* const lots;
    const CoverageTable* const coverage;
    const std::uint32_t k;

    std::uint64_t uncounted = 0;                  // visits not yet added to the shared count
    std::array<std::uint32_t, kLargestK> prefix;  // the leading stores of the levels
    std::array<std::uint32_t, kLargestK> levelSizes{};
    std::vector<Deficit> deficitStore;  // level l: what stores prefix[0 .. l] leave missing
    CombinationCost candidate;          // reused, so that pricing allocates nothing
    std::multimap<double, CombinationCost> kept;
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
        lots = &data;
        const auto storeCount = static_cast<std::uint32_t>(data.lots.shape()[1]);
        total = Combinations::NChooseK(storeCount, storesPerCombination);
        k = storesPerCombination;
        coverage = std::make_unique<CoverageTable>(*items, data);
        results = std::make_unique<std::vector<CombinationCost>>();
        visited.count.store(0, std::memory_order_relaxed);
        startTime = std::chrono::steady_clock::now();

        auto generator = Combinations::ICombinationGenerator::GetInstance();
        generator->Generate(storeCount, k, *this, threadCountLimit);
        BOOST_LOG_TRIVIAL(debug) << "Combination count: " << results->size();
        return std::move(results);
    }

    std::unique_ptr<Combinations::IValidCombinationCollector> CreateCollector() override {
        return std::make_unique<ValidCombinationCollector>(this, this, items, lots, coverage.get(),
                                                           k);
    }

    void Aggregate(const CombinationCost& combination) override {
        std::lock_guard<std::mutex> lock(resultsMutex);
        results->push_back(combination);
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
    const ConsolidatedLotData* lots = nullptr;
    std::mutex resultsMutex;
    std::mutex progressMutex;
    std::function<void(double, std::uint64_t)> progress;
    std::uint64_t total = 0;
    std::uint32_t k = 0;
    std::unique_ptr<CoverageTable> coverage;
    SharedCount visited;
    std::chrono::steady_clock::time_point startTime;
    std::unique_ptr<std::vector<CombinationCost>> results;
};

}  // namespace

void KeepCheapest(std::multimap<double, CombinationCost>& kept,
                  const CombinationCost& combination) {
    if (kept.size() < kMaximumKeptPerThread) {
        kept.emplace(combination.cost, combination);
        return;
    }
    const double dearest = kept.rbegin()->first;
    if (combination.cost == dearest) {
        kept.emplace(combination.cost, combination);
    } else if (dearest > combination.cost) {
        kept.emplace(combination.cost, combination);
        kept.erase(std::prev(kept.end()));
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
