// The combination search's speed: visited combinations per second.
//
// The data has a realistic shape: 40 wanted items, 150 stores, each store
// offering a fifth of the items, and a few large stores offering most of
// them, so that a small share of the combinations is valid and gets priced.
// The figure that matters is the rate at 8 threads against the rate at 1.
#include <cstdint>
#include <memory>
#include <random>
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
using Quorvantine::BrickLink::ConsolidatedLotData;
using Quorvantine::BrickLink::StoreInformation;

constexpr std::uint32_t kItems = 40;
constexpr std::uint32_t kStores = 150;
constexpr std::uint32_t kLargeStores = 6;

struct Shop {
    std::vector<Item> items;
    std::shared_ptr<const ConsolidatedLotData> data;
};

const Shop& SyntheticShop() {
    static const Shop shop = [] {
        std::mt19937 random(20240601);
        Shop made;
        for (std::uint32_t i = 0; i < kItems; ++i) {
            made.items.emplace_back(Quorvantine::ItemType::Part, "part" + std::to_string(i),
                                    "Part " + std::to_string(i),
                                    Quorvantine::BrickLink::ColorInformation(1 + i % 11),
                                    Quorvantine::Condition::New, 1 + random() % 6);
        }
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
                lots[i][s] = LotData{quantity, 0.02 + (random() % 500) / 100.0};
            }
        }
        std::vector<StoreInformation> stores;
        for (std::uint32_t s = 0; s < kStores; ++s) stores.emplace_back(1000 + 7 * s);
        made.data = std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
        return made;
    }();
    return shop;
}

// Args: stores per combination, search threads.
void BM_Search(benchmark::State& state) {
    boost::log::core::get()->set_logging_enabled(false);
    const Shop& shop = SyntheticShop();
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    const std::uint64_t combinations = Combinations::NChooseK(kStores, k);
    std::size_t valid = 0;
    for (auto _ : state) {
        auto validator =
            Quorvantine::BrickLink::IStoreCombinationValidator::GetInstance(shop.items);
        const auto found = validator->Validate(
            *shop.data, k, [](double, std::uint64_t) {}, threads);
        valid = found->size();
        benchmark::DoNotOptimize(valid);
    }
    state.counters["combinations/s"] = benchmark::Counter(
        static_cast<double>(combinations) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["valid"] = static_cast<double>(valid);
}

BENCHMARK(BM_Search)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{3, 4}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
