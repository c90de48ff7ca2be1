// The combination search's speed: the wall time of one search and the
// combinations per second it amounts to (every one of the B(n, K)
// combinations counts, looked at or skipped), with the largest list of
// purchases that the search held.
//
// Workloads:
// - dense: 150 stores, each offering a fifth of 40 items, and a few large
//   stores offering most of them in the full wanted quantity, so that many
//   combinations come close to covering the list;
// - sparse: 250 stores, each offering one of 40 items with probability 0.2
//   (every 37th store 0.8), wanted quantities 1-10 and lot quantities 1-25,
//   so that most prefixes of stores can no longer be completed;
// - long: the sparse workload over 300 stores with 5 stores per combination
//   (about 1.96 x 10^10 combinations), run once;
// - demo: the demonstration's catalogue (tools/find_cheapest) for North
//   America and Europe after pruning (122 stores, 30 items), for 5 to 9
//   stores per combination;
// - large: a buyer's large list (large_list.h: 200 items, 1,500 stores,
//   about 90,000 lots) after consolidation and pruning, for 4 stores per
//   combination;
// - flood: one item wanted 10 times, 120 stores with 5 units each at 0.5000,
//   0.5010, and so on, so that every combination of 4 is valid and most are
//   the same purchase as many others;
// - lots: the sparse workload's shape over 250 stores, but each offer made of
//   1 to 4 lots of the store at different prices, New and Used, with one
//   part wanted both New and Used, consolidated from price guides.
// Besides the search: the consolidation of price guides of many lots (one
// store with 20,000 or 40,000 lots of one item, 100,000 lots over 5,000
// stores).
// Every run checks that the search returns exactly the list recorded for its
// workload and K, the same for every thread count, and reports how many
// combinations the search priced and how many it passed over unpriced.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/log/core.hpp>

#include "combinations/combination_generator.h"
#include "engine/lot_data_consolidator.h"
#include "engine/store_combination_validator.h"
#include "engine/store_pruner.h"
#include "large_list.h"
#include "model/item.h"
#include "fake_marketplace/fake_marketplace.h"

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

// The demonstration's marketplace as the search gets it for North America
// and Europe: the new lots that ship to the buyer of the stores of those
// regions, one cell per lot (no store of the catalogue has two lots of an
// item), without the dominated stores.
const Shop& DemoShop() {
    static const Shop shop = [] {
        // Wanted quantity of each item of the wanted list, in catalogue order.
        const std::vector<std::uint32_t> wanted = {40, 24, 30, 16,  60, 36, 20, 25, 18, 40,
                                                   22, 80, 64, 50,  16, 12, 30, 40, 14, 28,
                                                   10, 6,  24, 100, 20, 12, 20, 45, 1,  2};
        const std::set<std::string> countries = {"US", "CA", "MX", "PA", "CR", "DE", "UK",
                                                 "FR", "NL", "IT", "ES", "PL", "SE", "CZ",
                                                 "DK", "AT", "BE", "CH", "NO", "PT", "HU"};
        std::ifstream catalogue(QUORVANTINE_DEMO_CATALOGUE);
        std::map<std::uint32_t, std::uint32_t> column;  // by store id
        std::vector<std::map<std::uint32_t, LotData>> lots;
        for (std::string line; std::getline(catalogue, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "store") {
                std::uint32_t id;
                std::string country;
                words >> id >> country;
                if (countries.count(country) > 0) column.emplace(id, 0);
            } else if (word == "item") {
                lots.emplace_back();
            } else if (word == "new") {
                std::uint32_t id;
                LotData cell;
                std::string noship;
                words >> id >> cell.quantity >> cell.unitPrice >> noship;
                if (column.count(id) > 0 && noship.empty()) lots.back()[id] = cell;
            }
        }
        std::uint32_t next = 0;
        for (auto& entry : column) entry.second = next++;
        ConsolidatedLotData::Matrix matrix(boost::extents[lots.size()][column.size()]);
        for (std::size_t i = 0; i < lots.size(); ++i) {
            for (const auto& [id, cell] : lots[i]) matrix[i][column.at(id)] = cell;
        }
        std::vector<StoreInformation> stores;
        for (const auto& entry : column) stores.emplace_back(entry.first);
        Shop made;
        for (std::uint32_t i = 0; i < wanted.size(); ++i) {
            made.items.emplace_back(Quorvantine::ItemType::Part, "part" + std::to_string(i),
                                    "Part " + std::to_string(i),
                                    Quorvantine::BrickLink::ColorInformation(1 + i % 11),
                                    Quorvantine::Condition::New, wanted[i]);
        }
        const ConsolidatedLotData filtered(matrix, std::move(stores));
        made.data =
            Quorvantine::BrickLink::IStorePruner::GetInstance()->PruneSubsets(filtered, made.items);
        return made;
    }();
    return shop;
}

// The large list as the search gets it: its items' New lots consolidated,
// without the dominated stores (every store is North American).
const Shop& LargeShop() {
    static const Shop shop = [] {
        const Bench::LargeList list = Bench::MakeLargeList();
        std::istringstream text(list.catalogue);
        const TestSupport::Catalogue catalogue = TestSupport::Catalogue::Parse(text);
        Shop made;
        for (std::size_t i = 0; i < catalogue.items.size(); ++i) {
            const TestSupport::CatalogueItem& entry = catalogue.items[i];
            Item& item = made.items.emplace_back(
                Quorvantine::ItemType::Part, entry.number, "Part " + entry.number,
                Quorvantine::BrickLink::ColorInformation(entry.colorId),
                Quorvantine::Condition::New, list.wanted[i]);
            std::list<Quorvantine::StoreLot> lots;
            for (const TestSupport::CatalogueLot& lot : entry.newLots) {
                lots.push_back({lot.storeId, LotData{lot.quantity, lot.unitPrice}});
            }
            item.SetNewPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
                std::move(lots), Quorvantine::PriceGuideStatistics{},
                Quorvantine::PriceGuideStatistics{}));
        }
        const auto consolidated =
            Quorvantine::BrickLink::ILotDataConsolidator::GetInstance()->Consolidate(made.items);
        made.data = Quorvantine::BrickLink::IStorePruner::GetInstance()->PruneSubsets(*consolidated,
                                                                                      made.items);
        return made;
    }();
    return shop;
}

const Shop& FloodShop() {
    static const Shop shop = [] {
        constexpr std::uint32_t kStores = 120;
        Shop made;
        made.items.emplace_back(Quorvantine::ItemType::Part, "part", "Part",
                                Quorvantine::BrickLink::ColorInformation(1),
                                Quorvantine::Condition::New, 10);
        ConsolidatedLotData::Matrix lots(boost::extents[1][kStores]);
        for (std::uint32_t s = 0; s < kStores; ++s) lots[0][s] = LotData{5, 0.5 + 0.001 * s};
        made.data = MakeData(lots, kStores);
        return made;
    }();
    return shop;
}

// An item of the lots workload with price guides of 1 to 4 lots per offering
// store, New and Used.
void AddGuides(Item& item, std::mt19937& random, std::uint32_t storeCount, std::uint32_t percent) {
    std::list<Quorvantine::StoreLot> newLots;
    std::list<Quorvantine::StoreLot> usedLots;
    for (std::uint32_t s = 0; s < storeCount; ++s) {
        if (random() % 100 >= (s % 37 == 0 ? 80 : percent)) continue;
        for (std::uint32_t l = 0, count = 1 + random() % 4; l < count; ++l) {
            const LotData lot{static_cast<std::uint32_t>(1 + random() % 12), RandomPrice(random)};
            (random() % 3 == 0 ? usedLots : newLots).push_back({1000 + 7 * s, lot});
        }
    }
    item.SetNewPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
        std::move(newLots), Quorvantine::PriceGuideStatistics{},
        Quorvantine::PriceGuideStatistics{}));
    item.SetUsedPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
        std::move(usedLots), Quorvantine::PriceGuideStatistics{},
        Quorvantine::PriceGuideStatistics{}));
}

const Shop& LotsShop() {
    static const Shop shop = [] {
        constexpr std::uint32_t kStores = 250;
        std::mt19937 random(20261231);
        Shop made;
        made.items = WantedItems(random, 10);
        // Every fourth line takes Used units too; the last one wants the
        // first part Used as well.
        std::vector<Item> lines;
        for (std::uint32_t i = 0; i < kItems; ++i) {
            const Item& item = made.items[i];
            lines.emplace_back(item.Type(), item.ID(), item.Name(), item.Color(),
                               i % 4 == 3 ? Quorvantine::Condition::Used : item.Condition(),
                               item.Quantity());
            AddGuides(lines.back(), random, kStores, 20);
        }
        const Item& first = lines[0];
        lines.emplace_back(first.Type(), first.ID(), first.Name(), first.Color(),
                           Quorvantine::Condition::Used, 3);
        lines.back().SetNewPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
            std::list<Quorvantine::StoreLot>(first.NewPriceGuide().lots),
            Quorvantine::PriceGuideStatistics{}, Quorvantine::PriceGuideStatistics{}));
        lines.back().SetUsedPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
            std::list<Quorvantine::StoreLot>(first.UsedPriceGuide().lots),
            Quorvantine::PriceGuideStatistics{}, Quorvantine::PriceGuideStatistics{}));
        made.items = std::move(lines);
        made.data =
            Quorvantine::BrickLink::ILotDataConsolidator::GetInstance()->Consolidate(made.items);
        return made;
    }();
    return shop;
}

// A digest of a result list in its order: FNV-1a over each entry's indices
// and the bits of its cost.
std::uint64_t Fingerprint(const std::vector<CombinationCost>& list) {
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

// The fingerprints of the recorded lists, by workload and K.
const std::map<std::pair<std::string, std::uint32_t>, std::uint64_t>& ExpectedFingerprints() {
    static const std::map<std::pair<std::string, std::uint32_t>, std::uint64_t> expected = {
        {{"dense", 3}, 13489280117380368264uLL},  {{"dense", 4}, 4118959686719647006uLL},
        {{"sparse", 3}, 16965650982935521751uLL}, {{"sparse", 4}, 6760009119479463358uLL},
        {{"long", 5}, 14172274580145255442uLL},   {{"demo", 5}, 6954099776889980195uLL},
        {{"demo", 6}, 4494058316961499724uLL},    {{"demo", 7}, 9671165748494542485uLL},
        {{"demo", 8}, 11424609359230279061uLL},   {{"demo", 9}, 17455738990200558556uLL},
        {{"flood", 4}, 1351909064362519856uLL},   {{"lots", 3}, 4015104810252094123uLL},
        {{"lots", 4}, 6959438204096008490uLL},   {{"large", 4}, 1263524638310369771uLL},
        {{"large", 5}, 13022142767166868657uLL},  {{"large", 6}, 3740376202078535525uLL},
        {{"demo", 10}, 5701903644867532099uLL}};
    return expected;
}

void Search(benchmark::State& state, const std::string& workload, const Shop& shop) {
    boost::log::core::get()->set_logging_enabled(false);
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    const auto storeCount = static_cast<std::uint32_t>(shop.data->lots.shape()[1]);
    const std::uint64_t combinations = Combinations::NChooseK(storeCount, k);
    std::unique_ptr<std::vector<CombinationCost>> found;
    std::size_t largestList = 0;
    Quorvantine::BrickLink::SearchCounts counts;
    for (auto _ : state) {
        auto validator =
            Quorvantine::BrickLink::IStoreCombinationValidator::GetInstance(shop.items);
        auto list = validator->Validate(
            *shop.data, k, [](double, std::uint64_t) {}, threads);
        benchmark::DoNotOptimize(list->data());
        // Freeing the list of the run before is no part of the search.
        state.PauseTiming();
        found = std::move(list);
        largestList = std::max(largestList, validator->LargestListHeld());
        counts = validator->LastSearchCounts();
        state.ResumeTiming();
    }
    state.counters["combinations/s"] = benchmark::Counter(
        static_cast<double>(combinations) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["kept"] = static_cast<double>(found->size());
    state.counters["largest list"] = static_cast<double>(largestList);
    state.counters["priced"] = static_cast<double>(counts.priced);
    state.counters["skipped"] = static_cast<double>(counts.skipped);

    const std::uint64_t fingerprint = Fingerprint(*found);
    const auto expected = ExpectedFingerprints().find({workload, k});
    if (expected == ExpectedFingerprints().end()) {
        state.SetLabel("fingerprint " + std::to_string(fingerprint));
    } else if (expected->second != fingerprint) {
        state.SkipWithError("the search's list differs from the recorded one");
    }
}

void BM_Dense(benchmark::State& state) { Search(state, "dense", DenseShop()); }
void BM_Sparse(benchmark::State& state) { Search(state, "sparse", SparseShop()); }
void BM_Long(benchmark::State& state) { Search(state, "long", LongShop()); }
void BM_Demo(benchmark::State& state) { Search(state, "demo", DemoShop()); }
void BM_Large(benchmark::State& state) { Search(state, "large", LargeShop()); }
void BM_Flood(benchmark::State& state) { Search(state, "flood", FloodShop()); }
void BM_Lots(benchmark::State& state) { Search(state, "lots", LotsShop()); }

// Args: lots, stores; the lots of one item, spread evenly over the stores,
// each at a price of its own.
void BM_Consolidate(benchmark::State& state) {
    boost::log::core::get()->set_logging_enabled(false);
    const auto lotCount = static_cast<std::uint32_t>(state.range(0));
    const auto storeCount = static_cast<std::uint32_t>(state.range(1));
    std::vector<Item> items;
    items.emplace_back(Quorvantine::ItemType::Part, "3001", "Part 3001",
                       Quorvantine::BrickLink::ColorInformation(1), Quorvantine::Condition::New,
                       4294967295u);
    std::list<Quorvantine::StoreLot> lots;
    for (std::uint32_t l = 0; l < lotCount; ++l) {
        lots.push_back({l % storeCount, LotData{1 + l % 7, 0.01 * (lotCount - l)}});
    }
    items[0].SetNewPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
        std::move(lots), Quorvantine::PriceGuideStatistics{}, Quorvantine::PriceGuideStatistics{}));
    items[0].SetUsedPriceGuide(std::make_unique<Quorvantine::PriceGuide>(
        std::list<Quorvantine::StoreLot>{}, Quorvantine::PriceGuideStatistics{},
        Quorvantine::PriceGuideStatistics{}));
    auto consolidator = Quorvantine::BrickLink::ILotDataConsolidator::GetInstance();
    for (auto _ : state) benchmark::DoNotOptimize(consolidator->Consolidate(items));
}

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
BENCHMARK(BM_Demo)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{5, 8, 10}, {1, 8, 14}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demo)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{6, 7, 8, 9, 10}, {8}})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{4, 5}, {8}})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Large)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{6}, {1, 8, 14}})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flood)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{4}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lots)
    ->ArgNames({"K", "threads"})
    ->ArgsProduct({{3, 4}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Consolidate)
    ->ArgNames({"lots", "stores"})
    ->Args({20000, 1})
    ->Args({40000, 1})
    ->Args({100000, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
