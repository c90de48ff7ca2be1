#include "costfinder/cost_finder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/log/trivial.hpp>

#include "combinations/combination_generator.h"
#include "model/reference_tables.h"
#include "sqlite/database.h"
#include "utilities/logging.h"
#include "utilities/parameter_error.h"

namespace Quorvantine {
namespace {

using Utilities::StatusUpdate;

// Set while a run of any cost finder is in progress in the process. A run
// fills the process-wide colour and store registries and reads them without
// their lock, which keeps only other threads' readers off a registration,
// and it replaces the wanted list that its own results and the search read,
// so runs may not overlap, neither from a callback nor from another thread.
std::atomic<bool> runInProgress{false};

// Holds the process's one run for its lifetime, or refuses at once.
class ExclusiveRun {
public:
    ExclusiveRun() {
        if (runInProgress.exchange(true)) {
            throw std::logic_error("A search run is already in progress");
        }
    }
    ~ExclusiveRun() { runInProgress.store(false); }

    ExclusiveRun(const ExclusiveRun&) = delete;
    ExclusiveRun& operator=(const ExclusiveRun&) = delete;
};

bool SameItem(const Item& a, const Item& b) {
    return a.Type() == b.Type() && a.ID() == b.ID() && a.Color().colorId == b.Color().colorId &&
           a.Condition() == b.Condition() && a.Quantity() == b.Quantity() && a.Name() == b.Name();
}

// Items are compared by value: two results of one run point at the same
// items, but equal entries of the wanted list are equal purchases too.
bool SameLot(const BrickLink::CombinationLotData& a, const BrickLink::CombinationLotData& b) {
    return SameItem(*a.item, *b.item) && a.store.ID() == b.store.ID() && a.quantity == b.quantity &&
           a.unitPrice == b.unitPrice;
}

// Whether `candidate` buys what `kept` buys: the same number of lots, the
// same total cost (to a tenth of a cent) and the same lots in the same order.
bool SamePurchase(const BrickLink::ICombinationData& kept,
                  const BrickLink::ICombinationData& candidate) {
    if (kept.LotCount() != candidate.LotCount()) {
        return false;
    }
    if (!(std::fabs(kept.TotalCost() - candidate.TotalCost()) < 0.001)) {
        return false;
    }
    return std::equal(kept.LotsBegin(), kept.LotsEnd(), candidate.LotsBegin(), SameLot);
}

// One unit, with an "s" for more than one of it: "1 hour", "2 hours".
std::string CountOf(std::uint64_t count, const char* unit) {
    std::string text = std::to_string(count) + " " + unit;
    if (count > 1) {
        text += "s";
    }
    return text;
}

std::string StoreCount(std::size_t stores) {
    return " (" + Utilities::FormatCount(stores) + " stores)";
}

// The refusals of TryGetInstance, each naming the parameter it refuses.
template <typename Error>
using Refused = Utilities::ParameterError<Error>;

// The reader opens the path as a C string: a zero byte would cut it short.
void RequireWholePath(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Refused<std::invalid_argument>("wantedListPath", "wantedListPath holds a zero byte");
    }
}

void RequireSearchableK(std::uint32_t storesPerCombination) {
    if (storesPerCombination < 1 || storesPerCombination > Combinations::kLargestK) {
        throw Refused<std::out_of_range>(
            "storesPerCombination",
            "storesPerCombination must be from 1 to " + std::to_string(Combinations::kLargestK));
    }
}

// The row that `lookUp` finds for `name`, or its refusal named `parameter`.
template <typename Row>
const Row& RequireRow(const Row& (*lookUp)(const std::string&), const std::string& name,
                      const char* parameter) {
    try {
        return lookUp(name);
    } catch (const std::invalid_argument& error) {
        throw Refused<std::invalid_argument>(parameter, error.what());
    }
}

void RequireKnownRegions(const std::vector<std::string>& regions) {
    for (const std::string& region : regions) {
        if (BrickLink::RegionIds.count(region) == 0) {
            throw Refused<std::invalid_argument>("regions", "Unknown region name: " + region);
        }
    }
}

// A database failure as the user is told of it: which file, and what to do.
std::runtime_error ForUser(const Sqlite::DatabaseError& error) {
    return std::runtime_error(Sqlite::DescribeForUser(error));
}

}  // namespace

std::unique_ptr<ICostFinder> ICostFinder::TryGetInstance(
    const std::string& wantedListPath, const Preferences& preferences,
    const std::function<void(const Utilities::IStatusUpdate&)>& highLevelStatusUpdate,
    const std::function<void(const Utilities::IStatusUpdate&)>& lowLevelStatusUpdate,
    const std::function<void(const std::string&)>& newStatistic) try {
    RequireWholePath(wantedListPath);
    RequireSearchableK(preferences.storesPerCombination);
    const BrickLink::Country& country =
        RequireRow(BrickLink::CountryFromName, preferences.country, "country");
    const BrickLink::Currency& currency =
        RequireRow(BrickLink::CurrencyFromName, preferences.currency, "currency");
    RequireKnownRegions(preferences.regions);
    auto finder = std::make_unique<CostFinder>(
        wantedListPath, preferences.storesPerCombination, std::string(country.id), currency,
        preferences.regions, highLevelStatusUpdate, lowLevelStatusUpdate, newStatistic);
    // Stored only once the finder exists, so that nothing that cannot be used
    // is remembered; every name is then one of the tables' own.
    IPreferencesManager::GetInstance()->SetPreferences(preferences);
    return finder;
} catch (const Sqlite::DatabaseError& error) {
    throw ForUser(error);
}

CostFinder::CostFinder(
    const std::string& wantedListPath, std::uint32_t storesPerCombination, std::string countryId,
    const BrickLink::Currency& currency, const std::vector<std::string>& regions,
    const std::function<void(const Utilities::IStatusUpdate&)>& highLevelStatusUpdate,
    const std::function<void(const Utilities::IStatusUpdate&)>& lowLevelStatusUpdate,
    const std::function<void(const std::string&)>& newStatistic)
    : wantedListPath(wantedListPath),
      storesPerCombination(storesPerCombination),
      regions(regions),
      currency(currency),
      maximumResults(static_cast<std::uint32_t>(BrickLink::kKeptPurchases)),
      highLevelStatusUpdate(highLevelStatusUpdate),
      lowLevelStatusUpdate(lowLevelStatusUpdate),
      newStatistic(newStatistic),
      fileDownloader(FileDownloader::IFileDownloader::GetInstance()),
      colorInformationCache(BrickLink::IColorInformationCache::GetInstance()),
      colorInformationParser(BrickLink::IColorInformationParser::GetInstance()),
      colorInformationRetriever(BrickLink::IColorInformationRetriever::GetInstance(
          fileDownloader.get(), colorInformationCache.get(), colorInformationParser.get())),
      priceGuideCache(BrickLink::IPriceGuideCache::GetInstance()),
      priceGuideParser(BrickLink::IPriceGuideParser::GetInstance()),
      priceGuideRetriever(BrickLink::IPriceGuideRetriever::GetInstance(
          fileDownloader.get(), priceGuideCache.get(), priceGuideParser.get(), countryId,
          currency.id)),
      wantedListReader(BrickStore::IXmlParser::GetInstance()),
      wantedList(WantedList::GetInstance(wantedListReader.get(), priceGuideRetriever.get())),
      storeMetadataCache(BrickLink::IStoreMetadataCache::GetInstance()),
      storeInformationParser(BrickLink::IStoreInformationParser::GetInstance()),
      storeInformationRetriever(BrickLink::IStoreInformationRetriever::GetInstance(
          fileDownloader.get(), storeMetadataCache.get(), storeInformationParser.get())),
      storeMetadataPopulator(
          BrickLink::IStoreMetadataPopulator::GetInstance(storeInformationRetriever.get())),
      lotDataConsolidator(BrickLink::ILotDataConsolidator::GetInstance()),
      storePruner(BrickLink::IStorePruner::GetInstance()),
      createdStoresPerCombination(storesPerCombination) {}

// The members go in reverse order of declaration: the results first (their
// lots point at the wanted list's items), then the components from the store
// pruner back to the downloader, then the callbacks, regions and path.
CostFinder::~CostFinder() = default;

// What one run makes. The members go in reverse order of declaration, so the
// finder goes first, then the validator, then the data it was made for.
struct CostFinder::Run {
    std::shared_ptr<const BrickLink::ConsolidatedLotData> consolidatedData;
    std::shared_ptr<const BrickLink::ConsolidatedLotData> currentData;
    std::unique_ptr<BrickLink::IStoreCombinationValidator> validator;
    std::unique_ptr<BrickLink::MinimumCostFinder> finder;
    std::uint64_t prunedCombinations = 0;  // of K stores out of the pruned ones

    void Release() {
        finder.reset();
        validator.reset();
        currentData.reset();
        consolidatedData.reset();
    }
};

void CostFinder::FindMinimumCostCombinations(std::uint32_t threadCountLimit) try {
    // Refused before anything changes, so that the run in progress goes on.
    const ExclusiveRun exclusiveRun;
    StartAfresh();
    RetrieveColors();
    if (!ReadWantedList() || !RetrievePriceGuides()) {
        return;
    }
    Run run;
    ConsolidateLots(run);
    if (!RetrieveStoreMetadata(run) || !PruneStores(run) || !FindMinimumStores(run)) {
        return;
    }
    FindValidCombinations(run, threadCountLimit);
    CalculateCosts(run);
    CreateResults(run);
    run.Release();
    BOOST_LOG_TRIVIAL(info) << "Bye!";
} catch (const Sqlite::DatabaseError& error) {
    throw ForUser(error);
}

void CostFinder::StartAfresh() {
    // The old results go before the wanted list is read again, since they
    // point at its items.
    combinationResults.clear();
    unsuppliedItems.clear();
    searchedStores = 0;
    storesPerCombination = createdStoresPerCombination;
}

// Without the colours the run still works; colour names then read as the
// registry's error text.
void CostFinder::RetrieveColors() {
    highLevelStatusUpdate(StatusUpdate(Utilities::Idle, "Retrieving color data..."));
    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress));
    colorInformationRetriever->Retrieve();
}

bool CostFinder::ReadWantedList() {
    highLevelStatusUpdate(
        StatusUpdate(1u, 10u, "Parsing wanted list \"" + wantedListPath + "\"..."));
    if (!wantedList->ReadItems(wantedListPath.c_str())) {
        highLevelStatusUpdate(StatusUpdate(
            Utilities::Error, "Unable to read items from file :(\n" + wantedList->ReadFailure()));
        return false;
    }
    // No combination needs more stores than there are units to buy. The sum
    // is taken in 64 bits so that large quantities cannot wrap it below K.
    std::uint64_t totalQuantity = 0;
    for (const Item& item : wantedList->Items()) {
        totalQuantity += item.Quantity();
    }
    LowerStoresPerCombination(totalQuantity);
    return true;
}

bool CostFinder::RetrievePriceGuides() {
    highLevelStatusUpdate(StatusUpdate(2u, 10u, "Retrieving price guide data..."));
    if (!wantedList->RetrievePriceGuides(
            [this](const RetrieverStatus& status) { HandleRetrieverStatus(status); })) {
        highLevelStatusUpdate(StatusUpdate(
            Utilities::Error, "Unable to retrieve price guide data for all items!  Aborting."));
        lowLevelStatusUpdate(StatusUpdate(Utilities::Idle));
        BOOST_LOG_TRIVIAL(info) << "Bye!";
        return false;
    }
    lowLevelStatusUpdate(StatusUpdate(Utilities::Complete));
    return true;
}

// One cell per item and store.
void CostFinder::ConsolidateLots(Run& run) {
    highLevelStatusUpdate(StatusUpdate(3u, 10u, "Consolidating lot data..."));
    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress));
    run.consolidatedData = lotDataConsolidator->Consolidate(wantedList->Items());
}

// Store names and countries, which the region filter needs. A store that
// cannot be had is left out here.
bool CostFinder::RetrieveStoreMetadata(Run& run) {
    highLevelStatusUpdate(StatusUpdate(
        4u, 10u,
        "Retrieving metadata for " + Utilities::FormatCount(run.consolidatedData->stores.size()) +
            " stores..."));
    try {
        run.consolidatedData = storeMetadataPopulator->Populate(
            *run.consolidatedData, [this](double percent) { HandleProgress(percent); });
    } catch (const Sqlite::DatabaseError&) {
        throw;  // no fault of the store pages
    } catch (const std::runtime_error&) {
        highLevelStatusUpdate(StatusUpdate(
            Utilities::Error, "Unable to retrieve store information. Please try again."));
        lowLevelStatusUpdate(StatusUpdate(Utilities::Idle));
        return false;
    }
    return true;
}

// The stores of the marketplace are counted, filtered by region and pruned of
// extraneous subsets, with one validator for every finder. Only an
// overflowing count after pruning ends the run: it cannot be searched.
bool CostFinder::PruneStores(Run& run) {
    highLevelStatusUpdate(StatusUpdate(5u, 10u, "Pruning stores..."));
    run.validator = BrickLink::IStoreCombinationValidator::GetInstance(wantedList->Items());
    ReportCount("Maximum possible combinations: ", CountCombinations(run, run.consolidatedData),
                run.consolidatedData->stores.size());

    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress,
                                      "Filtering stores to those in the selected regions only..."));
    run.currentData = storePruner->FilterByRegions(*run.consolidatedData, regions);
    ReportCount("Maximum possible combinations after filtering by region: ",
                CountCombinations(run, run.currentData), run.currentData->stores.size());

    lowLevelStatusUpdate(
        StatusUpdate(Utilities::InProgress, "Pruning extraneous subsets of stores..."));
    run.currentData = storePruner->PruneSubsets(*run.currentData, wantedList->Items());
    const std::size_t prunedStores = run.currentData->stores.size();
    searchedStores = prunedStores;
    const std::optional<std::uint64_t> combinations = CountCombinations(run, run.currentData);
    if (!combinations) {
        newStatistic("Too many combinations!" + StoreCount(prunedStores));
        highLevelStatusUpdate(StatusUpdate(Utilities::Error,
                                           "Too many possible combinations to process.\n"
                                           "Try reducing the number of stores per combination."));
        lowLevelStatusUpdate(StatusUpdate(Utilities::Idle));
        return false;
    }
    run.prunedCombinations = *combinations;
    newStatistic("Maximum possible combinations after pruning extraneous stores: " +
                 Utilities::FormatCount(*combinations) + StoreCount(prunedStores));
    return true;
}

std::optional<std::uint64_t> CostFinder::CountCombinations(
    Run& run, const std::shared_ptr<const BrickLink::ConsolidatedLotData>& data) {
    LowerStoresPerCombination(data->stores.size());
    run.finder.reset();
    run.finder = BrickLink::IMinimumCostFinder::GetInstance(
        data, run.validator.get(), wantedList->Items(), storesPerCombination);
    try {
        return run.finder->GetMaximumPossibleCombinations();
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

void CostFinder::ReportCount(const std::string& label, std::optional<std::uint64_t> combinations,
                             std::size_t stores) const {
    if (combinations) {
        newStatistic(label + Utilities::FormatCount(*combinations) + StoreCount(stores));
    } else {
        newStatistic("Possibly too many combinations!" + StoreCount(stores));
    }
}

void CostFinder::LowerStoresPerCombination(std::uint64_t limit) {
    storesPerCombination =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(storesPerCombination, limit));
}

// A minimum above K is not refused: no combination of K stores is then valid
// and the run completes without results.
bool CostFinder::FindMinimumStores(Run& run) {
    highLevelStatusUpdate(StatusUpdate(6u, 10u, "Finding minimum stores required..."));
    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress));
    const std::uint32_t minimumStores = run.finder->FindMinimumStoresRequired();
    newStatistic("Minimum required stores: " + Utilities::FormatCount(minimumStores));
    if (minimumStores > 0) {
        return true;
    }
    CollectUnsuppliedItems(*run.currentData);
    highLevelStatusUpdate(StatusUpdate(
        Utilities::Error,
        "No possible combinations.\n"
        "Try removing rare parts from the wanted list or selecting more regions to ship "
        "from."));
    lowLevelStatusUpdate(StatusUpdate(Utilities::Idle));
    return false;
}

// Pruning keeps, for every store it drops, one that alone offers the wanted
// quantity of all the dropped store offers, so the pruned stores lack what
// the stores of the selected regions lack.
void CostFinder::CollectUnsuppliedItems(const BrickLink::ConsolidatedLotData& prunedData) {
    const std::vector<Item>& items = wantedList->Items();
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        if (items[i].Quantity() > 0 && BrickLink::StoresRequiredFor(prunedData, items, i) == 0) {
            unsuppliedItems.push_back(&items[i]);
        }
    }
}

// The search runs on worker threads that report progress themselves.
void CostFinder::FindValidCombinations(Run& run, std::uint32_t threadCountLimit) {
    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress));
    highLevelStatusUpdate(StatusUpdate(
        7u, 10u,
        "Finding valid combinations of " + std::to_string(storesPerCombination) + " out of " +
            std::to_string(run.currentData->stores.size()) + " stores (" +
            Utilities::FormatCount(run.prunedCombinations) + " possible combinations)..."));
    const std::uint64_t validCombinations = run.finder->FindValidCombinations(
        [this](double percent, std::uint64_t secondsLeft) { HandleProgress(percent, secondsLeft); },
        threadCountLimit);
    lowLevelStatusUpdate(StatusUpdate(Utilities::Complete));
    newStatistic("Distinct purchases kept: " + Utilities::FormatCount(validCombinations));
}

// Cheapest first.
void CostFinder::CalculateCosts(Run& run) {
    highLevelStatusUpdate(StatusUpdate(8u, 10u, "Calculating valid combinations costs..."));
    lowLevelStatusUpdate(StatusUpdate(Utilities::InProgress));
    run.finder->CalculateCosts();
}

void CostFinder::CreateResults(Run& run) {
    highLevelStatusUpdate(StatusUpdate(
        9u, 10u,
        "Creating combination data for " + std::to_string(maximumResults) + " combinations..."));
    CollectCombinationResults(*run.finder, currency, maximumResults, combinationResults);
    BOOST_LOG_TRIVIAL(info) << "Done!";
    highLevelStatusUpdate(StatusUpdate(Utilities::Complete));
    lowLevelStatusUpdate(StatusUpdate(Utilities::Idle));
}

const std::vector<std::unique_ptr<BrickLink::ICombinationData>>& CostFinder::CombinationResults()
    const {
    BOOST_LOG_TRIVIAL(info) << "Retrieving!";
    return combinationResults;
}

const BrickStore::ReadReport* CostFinder::WantedListReport() const { return wantedList->Report(); }

void CostFinder::HandleRetrieverStatus(const RetrieverStatus& status) const {
    if (status.current == status.total) {
        return;
    }
    lowLevelStatusUpdate(
        StatusUpdate(status.current, status.total,
                     "Requesting data for: " + status.colorName + " " + status.itemName + "..."));
}

void CostFinder::HandleProgress(double percentComplete) const {
    lowLevelStatusUpdate(StatusUpdate(percentComplete));
}

void CostFinder::HandleProgress(double percentComplete, std::uint64_t secondsLeft) const {
    lowLevelStatusUpdate(StatusUpdate(percentComplete, FormatTimeRemaining(secondsLeft)));
}

std::string CostFinder::FormatTimeRemaining(std::uint64_t secondsLeft) {
    if (secondsLeft == 0) {
        return std::string();
    }
    if (secondsLeft <= 2) {
        return "Almost done...";
    }
    const std::string prefix = "Estimated time remaining: ";
    if (secondsLeft <= 120) {
        return prefix + CountOf(secondsLeft, "second");
    }
    std::vector<std::string> parts;
    std::uint64_t rest = secondsLeft;
    if (rest >= 604800) {
        parts.push_back(CountOf(rest / 604800, "week"));
        rest %= 604800;
    }
    if (rest >= 86400) {
        parts.push_back(CountOf(rest / 86400, "day"));
        rest %= 86400;
    }
    // Minutes are too fine beside weeks or days.
    const bool showMinutes = parts.empty();
    if (rest >= 3600) {
        parts.push_back(CountOf(rest / 3600, "hour"));
        rest %= 3600;
    }
    if (showMinutes && rest >= 60) {
        parts.push_back(CountOf(rest / 60, "minute"));
    }
    std::string text = prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += parts[i];
    }
    return text;
}

void CostFinder::CollectCombinationResults(
    BrickLink::IMinimumCostFinder& finder, const BrickLink::Currency& currency,
    std::uint32_t maximumResults,
    std::vector<std::unique_ptr<BrickLink::ICombinationData>>& results) {
    // Candidates are built one at a time and only while there is room, so no
    // record is made for a combination that could not be kept.
    for (std::uint32_t n = 1; results.size() < maximumResults; ++n) {
        std::unique_ptr<BrickLink::ICombinationData> candidate =
            finder.CreateCombinationData(n, currency);
        if (!candidate) {
            return;
        }
        const bool duplicate =
            std::any_of(results.begin(), results.end(),
                        [&candidate](const std::unique_ptr<BrickLink::ICombinationData>& kept) {
                            return SamePurchase(*kept, *candidate);
                        });
        if (!duplicate) {
            results.push_back(std::move(candidate));
        }
    }
}

}  // namespace Quorvantine
