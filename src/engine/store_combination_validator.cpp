#include "engine/store_combination_validator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>

#include <boost/log/trivial.hpp>

#include "combinations/combination_generator.h"
#include "engine/search/combination_pricer.h"
#include "engine/search/combination_walk.h"
#include "engine/search/kept_purchases.h"
#include "engine/search/piece_schedule.h"
#include "engine/search/progress_count.h"
#include "engine/search/search_stop.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// How long the threads after the first wait to join a search whose bound is
// not known yet: a search that ends sooner stays on one thread.
constexpr std::chrono::microseconds kPatience{1000};

// What one search's threads share: the tables, the schedule, the count, the
// stop, the list of purchases, and the dearest cost of use: once the list
// is full, no combination dearer than its dearest purchase can be among the
// cheapest.
//
// Each thread keeps a list of its own and offers the shared list only what
// changes its own: what its own list refuses, its own list holds enough
// cheaper purchases for, and so does the shared one. So the shared list is
// what one list offered every valid combination keeps.
struct SharedSearch {
    SharedSearch(const SearchTables& tables, PieceSchedule& schedule, ProgressCount& count,
                 SearchStop& stop)
        : tables(tables),
          schedule(schedule),
          count(count),
          stop(stop),
          kept(tables.k, kKeptPurchases) {}

    // Offers one thread's change of its own list.
    void Keep(double cost, const std::uint32_t* stores, std::uint32_t suppliers) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(keptMutex);
            if (kept.Keep(cost, stores, suppliers) && tables.boundable && kept.Full()) {
                first = bound.load(std::memory_order_relaxed) ==
                        std::numeric_limits<double>::infinity();
                bound.store(kept.Dearest(), std::memory_order_relaxed);
            }
        }
        if (first) schedule.BoundKnown();
    }

    const SearchTables& tables;
    PieceSchedule& schedule;
    ProgressCount& count;
    SearchStop& stop;
    alignas(64) std::atomic<double> bound{std::numeric_limits<double>::infinity()};
    alignas(64) std::mutex keptMutex;  // guards kept
    KeptPurchases kept;
};

// One thread of a search: walks the pieces it takes, prices what is valid
// and of use, and keeps the cheapest distinct purchases, handing on to the
// shared list what changes its own. Aligned to a cache
// line so that no other thread's data shares a line with it.
class alignas(64) SearchThread final : public WalkSink {
public:
    explicit SearchThread(SharedSearch& shared)
        : shared(shared),
          walk(shared.tables, *this, shared.bound, shared.schedule),
          pricer(shared.tables),
          kept(shared.tables.k, kKeptPurchases) {}

    // Leaves the schedule however the walk ends, so that no thread waits
    // for one that has stopped.
    void Run() {
        Piece piece;
        bool scheduled = true;
        try {
            while (!shared.stop.Stopped() && !walk.Stopped()) {
                scheduled = shared.schedule.Take(piece);
                if (!scheduled) break;
                walk.Walk(piece);
            }
            walk.Flush();
        } catch (...) {
            if (scheduled) shared.schedule.Leave();
            throw;
        }
        if (scheduled) shared.schedule.Leave();
    }

    bool Counted(std::uint64_t combinations) override {
        shared.count.Add(combinations);
        return !shared.stop.Stopped();
    }

    bool Valid(const std::uint32_t* stores) override {
        if (shared.stop.Stopped()) return false;
        const PricedCombination priced = pricer.Price(stores);
        ++pricedCount;
        if (priced.cost > shared.bound.load(std::memory_order_relaxed)) return true;
        std::array<std::uint32_t, kLargestK> indices;
        const std::uint32_t suppliers =
            shared.tables.ToStoreIndices(stores, priced.suppliers, indices.data());
        if (kept.Keep(priced.cost, indices.data(), suppliers)) {
            shared.Keep(priced.cost, indices.data(), suppliers);
        }
        return true;
    }

    const KeptPurchases& Kept() const { return kept; }
    std::uint64_t Priced() const { return pricedCount; }

private:
    SharedSearch& shared;
    CombinationWalk walk;
    CombinationPricer pricer;
    KeptPurchases kept;
    std::uint64_t pricedCount = 0;
};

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
        largestListHeld = 0;
        lastCounts = SearchCounts{};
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
            *results = Search(data, k, progress,
                              Combinations::CountThreads(storeCount, k, threadCountLimit));
        }
        BOOST_LOG_TRIVIAL(debug) << "Distinct purchases kept: " << results->size();
        return results;
    }

    std::size_t LargestListHeld() const override { return largestListHeld; }

    SearchCounts LastSearchCounts() const override { return lastCounts; }

private:
    // Runs the search on `threads` threads and joins their lists.
    std::vector<CombinationCost> Search(const ConsolidatedLotData& data, std::uint32_t k,
                                        const std::function<void(double, std::uint64_t)>& progress,
                                        std::uint32_t threads) {
        const SearchTables tables(*items, data, k);
        PieceSchedule schedule(tables, threads);
        SearchStop stop;
        ProgressCount count(tables.Choose(tables.storeCount, k), progress, stop);
        SharedSearch shared(tables, schedule, count, stop);
        // Each thread builds its own state, so that its buffers, written all
        // through the search, are allocated by that thread, from the
        // allocator's arena for it, and share no cache line with another
        // thread's.
        std::vector<std::size_t> largestHeld(threads, 0);
        std::vector<std::uint64_t> priced(threads, 0);
        RunOnThreads(threads, stop, [&shared, &largestHeld, &priced](std::uint32_t t) {
            if (t > 0 && !shared.schedule.Join(shared.bound, kPatience)) return;
            SearchThread searcher(shared);
            searcher.Run();
            largestHeld[t] = searcher.Kept().LargestHeld();
            priced[t] = searcher.Priced();
        });
        lastCounts.visited = count.Visited();
        for (const std::uint64_t count : priced) lastCounts.priced += count;
        lastCounts.skipped = lastCounts.visited - lastCounts.priced;
        stop.RethrowFailure();

        for (const std::size_t held : largestHeld)
            largestListHeld = std::max(largestListHeld, held);
        largestListHeld = std::max(largestListHeld, shared.kept.LargestHeld());
        return shared.kept.TakeInOrder();
    }

    const std::vector<Item>* const items;
    std::size_t largestListHeld = 0;
    SearchCounts lastCounts;
};

}  // namespace

std::unique_ptr<IStoreCombinationValidator> IStoreCombinationValidator::GetInstance(
    const std::vector<Item>& items) {
    return std::make_unique<StoreCombinationValidator>(items);
}

}  // namespace BrickLink
}  // namespace Quorvantine
