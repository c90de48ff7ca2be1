// The combination search's speed: the wall time of one search and the
// combinations per second it amounts to (every one of the B(n, K)
// combinations counts, looked at or skipped).
//
// Three workloads, each of 40 wanted items:
// - dense: 150 stores, each offering a fifth of the items, and a few large
//   stores offering most of them in the full wanted quantity, so that many
//   combinations come close to covering the list;
// - sparse: 250 stores, each offering an item with probability 0.2 (every
//   37th store 0.8), wanted quantities 1-10 and lot quantities 1-25, so that
//   most prefixes of stores can no longer be completed;
// - long: the sparse workload over 300 stores with 5 stores per combination
//   (about 1.96 x 10^10 combinations), run once.
// Every run checks that the search returns exactly the list that the search
// gave before it learned to skip (the same combinations and costs to the
// bit), recorded as a fingerprint per workload, K and thread count.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/log/core.hpp>

#include "combinations/combination_generator.h"
#include "engine/lot_data_consolidator.h"
#include "engine/store_combination_validator.h"
#include "model/item.h"

namespace {

using Quorvantine::Item;
using Quorvantine::LotData;
using Quorvantine::BrickLink::CombinationCost;
using Quorvantine::BrickLink::ConsolidatedLotData;
using Quorvantine::BrickLink::StoreInformation;

constexpr std::uint32_t kItems = 40;

struct Shop {
    std::vector<Item> items;
    std::shared_ptr<const ConsolidatedLotData> data;
};

std::vector<Item> WantedItems(std::mt19937& random, std::uint32_t largestQuantity) {
    std::vector<Item> items;
    for (std::uint32_t i = 0; i < kItems; ++i) {
        items.emplace_back(Quorvantine::ItemType::Part, "part" + std::to_string(i),
                           "Part " + std::to_string(i),
                           Quorvantine::BrickLink::ColorInformation(1 + i % 11),
                           Quorvantine::Condition::New, 1 + random() % largestQuantity);
    }
    return items;
}

std::shared_ptr<const ConsolidatedLotData> MakeData(const ConsolidatedLotData::Matrix& lots,
                                                    std::uint32_t storeCount) {
    std::vector<StoreInformation> stores;
    for (std::uint32_t s = 0; s < storeCount; ++s) stores.emplace_back(1000 + 7 * s);
    return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
}

double RandomPrice(std::mt19937& random) { return 0.02 + (random() % 500) / 100.0; }

const Shop& DenseShop() {
    static const Shop shop = [] {
        constexpr std::uint32_t kStores = 150;
        constexpr std::uint32_t kLargeStores = 6;
        std::mt19937 random(20240601);
        Shop made;
        made.items = WantedItems(random, 6);
        ConsolidatedLotData::Matrix lots(boost::extents[kItems][kStores]);
        std::vector<std::uint32_t> order(kItems);
        for (std::uint32_t i = 0; i < kItems; ++i) order[i] = i;
        for (std::uint32_t s = 0; s < kStores; ++s) {
            // The large stores are spread over the index range, so that every
            // search thread meets some.
            const bool large = s % (kStores / kLargeStores) == 7;
            const std::uint32_t offered = large ? kItems * 9 / 10 : kItems / 5;
            std::shuffle(order.begin(), order.end(), random);
            for (std::uint32_t j = 0; j < offered; ++j) {
                const std::uint32_t i = order[j];
                const std::uint32_t wanted = made.items[i].Quantity();
                const auto quantity =
                    static_cast<std::uint32_t>(large ? wanted + random() % 20 : 1 + random() % 8);
                lots[i][s] = LotData{quantity, RandomPrice(random)};
            }
        }
        made.data = MakeData(lots, kStores);
        return made;
    }();
    return shop;
}

Shop MakeSparseShop(std::uint32_t storeCount) {
    std::mt19937 random(20261227);
    Shop made;
    made.items = WantedItems(random, 10);
    ConsolidatedLotData::Matrix lots(boost::extents[kItems][storeCount]);
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        const std::uint32_t percent = s % 37 == 0 ? 80 : 20;
        for (std::uint32_t i = 0; i < kItems; ++i) {
            if (random() % 100 >= percent) continue;
            const auto quantity = static_cast<std::uint32_t>(1 + random() % 25);
            lots[i][s] = LotData{quantity, RandomPrice(random)};
        }
    }
    made.data = MakeData(lots, storeCount);
    return made;
}

const Shop& SparseShop() {
    static const Shop shop = MakeSparseShop(250);
    return shop;
}

const Shop& LongShop() {
    static const Shop shop = MakeSparseShop(300);
    return shop;
}

// A digest of a result list that does not depend on the order in which the
// search threads handed their lists over: FNV-1a over the entries sorted by
// store indices, each entry's indices and the bits of its cost.
std::uint64_t Fingerprint(std::vector<CombinationCost> list) {
    std::sort(list.begin(), list.end(), [](const CombinationCost& a, const CombinationCost& b) {
        return std::tie(a.storeIndices, a.cost) < std::tie(b.storeIndices, b.cost);
    });
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](std::uint64_t value) {
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xff)) * 1099511628211ull;
        }
    };
    for (const CombinationCost& c : list) {
        for (std::uint32_t index : c.storeIndices) add(index);
        std::uint64_t bits;
        std::memcpy(&bits, &c.cost, sizeof bits);
        add(bits);
    }
    return hash;
}

// The fingerprints of the lists that the search gave before it skipped
// anything, by workload, K and threads (the ranges, and so the lists, depend
// on the thread count; recorded on a machine of at least 8 hardware threads).
const std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, std::uint64_t>&
ExpectedFingerprints() {
    static const std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, std::uint64_t>
        expected = {{{"dense", 3, 1}, 9859026723526348537uLL},
                    {{"dense", 3, 4}, 9859026723526348537uLL},
                    {{"dense", 3, 8}, 9859026723526348537uLL},
                    {{"dense", 4, 1}, 15421061798847399824uLL},
                    {{"dense", 4, 4}, 880360044888390293uLL},
                    {{"dense", 4, 8}, 880360044888390293uLL},
                    {{"long", 5, 1}, 16133757780102657316uLL},
                    {{"long", 5, 4}, 8745269993895113835uLL},
                    {{"long", 5, 8}, 1617525719617141504uLL},
                    {{"sparse", 3, 1}, 14902726735603565909uLL},
                    {{"sparse", 3, 4}, 14902726735603565909uLL},
                    {{"sparse", 3, 8}, 14902726735603565909uLL},
                    {{"sparse", 4, 1}, 10055231924509858423uLL},
                    {{"sparse", 4, 4}, 10055231924509858423uLL},
                    {{"sparse", 4, 8}, 10055231924509858423uLL}};
    return expected;
}

void Search(benchmark::State& state, const std::string& workload, const Shop& shop) {
    boost::log::core::get()->set_logging_enabled(false);
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    const auto storeCount = static_cast<std::uint32_t>(shop.data->lots.shape()[1]);
    const std::uint64_t combinations = Combinations::NChooseK(storeCount, k);
    std::unique_ptr<std::vector<CombinationCost>> found;
    for (auto _ : state) {
        auto validator =
            Quorvantine::BrickLink::IStoreCombinationValidator::GetInstance(shop.items);
        auto list = validator->Validate(
            *shop.data, k, [](double, std::uint64_t) {}, threads);
        benchmark::DoNotOptimize(list->data());
        // Freeing the list of the run before is no part of the search.
        state.PauseTiming();
        found = std::move(list);
        state.ResumeTiming();
    }
    state.counters["combinations/s"] = benchmark::Counter(
        static_cast<double>(combinations) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["kept"] = static_cast<double>(found->size());

    const std::uint64_t fingerprint = Fingerprint(*found);
    const auto expected = ExpectedFingerprints().find({workload, k, threads});
    if (expected == ExpectedFingerprints().end()) {
        state.SetLabel("fingerprint " + std::to_string(fingerprint));
    } else if (expected->second != fingerprint) {
        state.SkipWithError("the search's list differs from the recorded one");
    }
}

void BM_Dense(benchmark::State& state) { Search(state, "dense", DenseShop()); }
void BM_Sparse(benchmark::State& state) { Search(state, "sparse", SparseShop()); }
void BM_Long(benchmark::State& state) { Search(state, "long", LongShop()); }

// Args: stores per combination, search threads.
BENCHMARK(BM_Dense)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{3, 4}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{3, 4}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Long)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{5}, {1, 4, 8}})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
