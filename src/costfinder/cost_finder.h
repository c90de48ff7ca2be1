// The cost finder: the native engine's one entry object.
//
// A cost finder is created from the path of a wanted-list file, the user's
// preferences and three callbacks (high-level status, low-level status,
// statistic line). It owns every component of the pipeline (downloader,
// caches, parsers, retrievers, wanted-list reader, wanted list, store metadata
// populator, lot consolidator, store pruner), wired together when it is
// constructed, and serves one search run: FindMinimumCostCombinations reads
// the colours, the wanted list and the price guides, consolidates the lots,
// registers the stores, filters and prunes them, and searches the
// combinations of K stores, reporting every step on its three channels. The
// up to 25 distinct cheapest results stay readable through
// CombinationResults until the cost finder is destroyed.
//
// Threads: creation, the run and destruction happen on the caller's thread;
// the high-level channel, the statistic lines and the low-level channel are
// called on that thread, except the progress reports of the combination
// search, which arrive on the search's worker threads one at a time.
// A cost finder must not be destroyed while its run is in progress, and only
// one run may be in progress in the process at a time (a further one is
// refused, see FindMinimumCostCombinations).
#ifndef QUORVANTINE_COSTFINDER_COST_FINDER_H_
#define QUORVANTINE_COSTFINDER_COST_FINDER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloader/file_downloader.h"
#include "engine/combination_data.h"
#include "engine/lot_data_consolidator.h"
#include "engine/minimum_cost_finder.h"
#include "engine/store_pruner.h"
#include "marketplace/color_information_parser.h"
#include "marketplace/color_information_retriever.h"
#include "marketplace/price_guide_parser.h"
#include "marketplace/price_guide_retriever.h"
#include "marketplace/store_information_parser.h"
#include "marketplace/store_information_retriever.h"
#include "marketplace/store_metadata_populator.h"
#include "model/item.h"
#include "storage/color_information_cache.h"
#include "storage/preferences_manager.h"
#include "storage/price_guide_cache.h"
#include "storage/store_metadata_cache.h"
#include "utilities/status_update.h"
#include "wantedlist/xml_parser.h"

namespace Quorvantine {

// The report of one step of the price-guide retrieval.
struct RetrieverStatus {
    std::uint32_t current;  // zero-based position of the item about to be
                            // retrieved; equals `total` in the closing report
    std::uint32_t total;    // the number of items in the list
    std::string itemName;   // the item's name; "Done!" in the closing report
    std::string colorName;  // the colour's name; empty for "N/A" and when closing
};

// The holder of the items a run works on. It reads them from the wanted-list
// file and then has the price guide of every item retrieved, one after the
// other. The results of a run point at these items, so the list lives as long
// as the cost finder that owns it. Used on the pipeline's thread only.
class WantedList {
public:
    // A new wanted list without items.
    // REQUIRES: the reader and the retriever outlive the list.
    static std::unique_ptr<WantedList> GetInstance(BrickStore::IXmlParser* reader,
                                                   BrickLink::IPriceGuideRetriever* retriever);

    WantedList(BrickStore::IXmlParser* reader, BrickLink::IPriceGuideRetriever* retriever);

    // Reads the file at `path` with the reader; what the reader returns (also
    // no list) replaces the items held before. Lines of the same item (type,
    // number, colour and condition) become one item in the place of the
    // first: it wants the sum of their quantities and its name joins their
    // distinct names with " + ". A sum above 4294967295 is no list, after the
    // error record "Item <number> is wanted <sum> times in all, more than
    // 4294967295 (wanted list \"<path>\")". True exactly when a list (an
    // empty one included) is now held. Any exception of the reader or of the
    // replacement is swallowed: false, and the items stay as they were.
    bool ReadItems(const char* path);

    // Has the guides of every item retrieved, in list order, reporting
    // {i, n, name, colour} before item i and {n, n, "Done!", ""} after the
    // last one (no report for an empty list). At the first item that cannot
    // be retrieved it writes the error record "Failed to retrieve data for "
    // + name and returns false at once, without a closing report. Exceptions
    // of the retriever and of `report` pass through. The guides stay as
    // retrieved: a part wanted New and Used shares its New units between
    // the two lines in the engine's pricing.
    // The guides downloaded are stored in the cache before it returns, on
    // either answer.
    // REQUIRES: ReadItems has succeeded.
    bool RetrievePriceGuides(const std::function<void(RetrieverStatus)>& report);

    // The items read last. REQUIRES: ReadItems has succeeded.
    const std::vector<Item>& Items() const { return *items; }

    // The reader's report of the file that the last ReadItems read, with its
    // lines as they stand in the file; null when that call gave no list.
    const BrickStore::ReadReport* Report() const { return report.get(); }

    // Why the last ReadItems gave no list, as its error record says without
    // the file's name (for example "File was not found"); empty after a read
    // that gave one.
    const std::string& ReadFailure() const { return readFailure; }

private:
    std::unique_ptr<std::vector<Item>> items;              // empty until a read succeeds
    std::unique_ptr<BrickStore::ReadReport> report;        // of the last read that succeeded
    std::string readFailure;                               // of the last read that failed
    BrickStore::IXmlParser* reader;                        // not owned
    BrickLink::IPriceGuideRetriever* priceGuideRetriever;  // not owned
};

class ICostFinder {
public:
    virtual ~ICostFinder() {}

    // The whole search run, synchronously on the caller's thread; how it ended
    // is told only through the status channels. The search uses at most
    // `threadCountLimit` worker threads (at least one). Errors that the run
    // does not expect pass through to the caller; a failure of the database
    // file does as a std::runtime_error with Sqlite::DescribeForUser's text.
    // A second call starts afresh: the earlier results are released first and
    // K is again the value the cost finder was created with.
    // One run at a time per process: the colour and store registries that a
    // run fills are process-wide. While a run of any cost finder is in
    // progress, a call (on the same cost finder from one of its callbacks, or
    // on another cost finder from another thread) throws
    // std::logic_error("A search run is already in progress") at once and
    // changes nothing; the run in progress goes on unharmed.
    virtual void FindMinimumCostCombinations(std::uint32_t threadCountLimit) = 0;

    // The kept results, cheapest first; empty before a run and after a run
    // that ended early or found nothing. Writes the info record "Retrieving!".
    virtual const std::vector<std::unique_ptr<BrickLink::ICombinationData>>& CombinationResults()
        const = 0;

    // What the wanted-list reader made of the list that a run read last: how
    // many item entries it has and each one left out, with the reason. Null
    // until a run's wanted-list step has read a list, and after a run whose
    // list could not be read. A front end may read it from a status callback
    // once the wanted-list step is over, to say before the search what the
    // search will leave out.
    virtual const BrickStore::ReadReport* WantedListReport() const = 0;

    // When the last run ended because no combination of any number of stores
    // covers the list: the wanted items (in list order) that the stores left
    // after the region filter cannot supply in their wanted quantity, not
    // even all together. Empty before a run and after any other end of it.
    virtual const std::vector<const Item*>& UnsuppliedItems() const = 0;

    // The stores that the last run searched: those of the selected regions
    // that no other store beats on every item. Purchases through a store
    // that another beats are left out of the results (the cheapest purchase
    // never needs one). 0 before a run reaches the search.
    virtual std::size_t SearchedStoreCount() const = 0;

    // Checks the arguments, looks the country and the currency up by name,
    // creates a CostFinder for their marketplace ids and then stores
    // `preferences` through a new preferences manager. Never returns an empty
    // pointer. Refuses, in this order and each as a Utilities::ParameterError
    // naming the parameter (nothing is stored then):
    //   - a path that holds a zero byte: std::invalid_argument
    //     "wantedListPath holds a zero byte" ("wantedListPath");
    //   - K outside 1 to Combinations::kLargestK: std::out_of_range
    //     "storesPerCombination must be from 1 to 11" ("storesPerCombination");
    //   - a name the reference tables lack: std::invalid_argument
    //     "Unknown country name" ("country"), "Unknown currency name"
    //     ("currency"), "Unknown region name: <name>" ("regions").
    // Throws whatever the preferences manager or a component's factory
    // throws; a failure of the database file as a std::runtime_error with
    // Sqlite::DescribeForUser's text. Reports nothing on the callbacks. The
    // wanted-list file is not looked at here.
    static std::unique_ptr<ICostFinder> TryGetInstance(
        const std::string& wantedListPath, const Preferences& preferences,
        const std::function<void(const Utilities::IStatusUpdate&)>& highLevelStatusUpdate,
        const std::function<void(const Utilities::IStatusUpdate&)>& lowLevelStatusUpdate,
        const std::function<void(const std::string&)>& newStatistic);
};

class CostFinder : public ICostFinder {
public:
    // Copies the arguments and creates every component, each after those it
    // is given. `countryId` and the currency's id go to the price-guide
    // retriever; the results' amounts are in `currency`, a row of the
    // currency table. When a factory throws, what was made is destroyed and
    // the error leaves the constructor.
    CostFinder(const std::string& wantedListPath, std::uint32_t storesPerCombination,
               std::string countryId, const BrickLink::Currency& currency,
               const std::vector<std::string>& regions,
               const std::function<void(const Utilities::IStatusUpdate&)>& highLevelStatusUpdate,
               const std::function<void(const Utilities::IStatusUpdate&)>& lowLevelStatusUpdate,
               const std::function<void(const std::string&)>& newStatistic);

    // Releases the results first (their lots point at the wanted list's
    // items), then the components in reverse order of creation.
    ~CostFinder() override;

    CostFinder(const CostFinder&) = delete;
    CostFinder& operator=(const CostFinder&) = delete;

    void FindMinimumCostCombinations(std::uint32_t threadCountLimit) override;
    const std::vector<std::unique_ptr<BrickLink::ICombinationData>>& CombinationResults()
        const override;
    const BrickStore::ReadReport* WantedListReport() const override;
    const std::vector<const Item*>& UnsuppliedItems() const override { return unsuppliedItems; }
    std::size_t SearchedStoreCount() const override { return searchedStores; }

    // K: as created, then as lowered by the last run.
    std::uint32_t StoresPerCombination() const { return storesPerCombination; }

    // The price-guide step's report callback: a low-level InProgress record
    // (current, total, "Requesting data for: " + colour + " " + name + "...")
    // for every item; nothing for the closing report.
    void HandleRetrieverStatus(const RetrieverStatus& status) const;

    // The store metadata step's progress callback: a low-level record of the
    // fraction alone (Complete for exactly 1.0, else InProgress).
    void HandleProgress(double percentComplete) const;

    // The combination search's progress callback: the same record with the
    // message FormatTimeRemaining(secondsLeft), present even when empty.
    // Called on the search's worker threads, one call at a time.
    void HandleProgress(double percentComplete, std::uint64_t secondsLeft) const;

    // "" for 0, "Almost done..." for 1 and 2, "Estimated time remaining: "
    // with the seconds up to 120, above that with weeks, days, hours and
    // (beside neither weeks nor days) minutes, e.g. "Estimated time
    // remaining: 1 hour, 1 minute". Plain digits.
    static std::string FormatTimeRemaining(std::uint64_t secondsLeft);

    // Appends to `results` the records of the cheapest combinations of
    // `finder`, amounts in `currency`, in ascending order of cost, skipping
    // each one that buys the same lots at the same total cost (within 0.001)
    // as one already kept, until `results` holds `maximumResults` records or
    // the finder has no further combination.
    // REQUIRES: finder.CalculateCosts() has run.
    static void CollectCombinationResults(
        BrickLink::IMinimumCostFinder& finder, const BrickLink::Currency& currency,
        std::uint32_t maximumResults,
        std::vector<std::unique_ptr<BrickLink::ICombinationData>>& results);

private:
    struct Run;

    // The steps of a run, each named for what the user is told it does, in
    // the order FindMinimumCostCombinations takes them; step n announces
    // itself with the fraction (n - 1) / 10. Those that answer false have
    // ended the run with an error status.
    void StartAfresh();
    void RetrieveColors();                                                 // step 1 of 10
    bool ReadWantedList();                                                 // step 2 of 10
    bool RetrievePriceGuides();                                            // step 3 of 10
    void ConsolidateLots(Run& run);                                        // step 4 of 10
    bool RetrieveStoreMetadata(Run& run);                                  // step 5 of 10
    bool PruneStores(Run& run);                                            // step 6 of 10
    bool FindMinimumStores(Run& run);                                      // step 7 of 10
    void FindValidCombinations(Run& run, std::uint32_t threadCountLimit);  // step 8 of 10
    void CalculateCosts(Run& run);                                         // step 9 of 10
    void CreateResults(Run& run);                                          // step 10 of 10

    // Lowers K to the store count of `data`, replaces the run's finder with
    // one for `data` and answers its count of combinations of K stores, or
    // nothing when that count overflows.
    std::optional<std::uint64_t> CountCombinations(
        Run& run, const std::shared_ptr<const BrickLink::ConsolidatedLotData>& data);

    // The statistic line of a count that may overflow and does not end the run.
    void ReportCount(const std::string& label, std::optional<std::uint64_t> combinations,
                     std::size_t stores) const;

    void LowerStoresPerCombination(std::uint64_t limit);

    // The wanted items that no store of `prunedData` supplies in their wanted
    // quantity, not even all together.
    void CollectUnsuppliedItems(const BrickLink::ConsolidatedLotData& prunedData);

    std::string wantedListPath;
    std::uint32_t storesPerCombination;
    std::vector<std::string> regions;
    const BrickLink::Currency& currency;  // of every amount of the results
    std::uint32_t maximumResults;
    std::function<void(const Utilities::IStatusUpdate&)> highLevelStatusUpdate;
    std::function<void(const Utilities::IStatusUpdate&)> lowLevelStatusUpdate;
    std::function<void(const std::string&)> newStatistic;

    std::unique_ptr<FileDownloader::IFileDownloader> fileDownloader;
    std::unique_ptr<BrickLink::IColorInformationCache> colorInformationCache;
    std::unique_ptr<BrickLink::IColorInformationParser> colorInformationParser;
    std::unique_ptr<BrickLink::IColorInformationRetriever> colorInformationRetriever;
    std::unique_ptr<BrickLink::IPriceGuideCache> priceGuideCache;
    std::unique_ptr<BrickLink::IPriceGuideParser> priceGuideParser;
    std::unique_ptr<BrickLink::IPriceGuideRetriever> priceGuideRetriever;
    std::unique_ptr<BrickStore::IXmlParser> wantedListReader;
    std::unique_ptr<WantedList> wantedList;
    std::unique_ptr<BrickLink::IStoreMetadataCache> storeMetadataCache;
    std::unique_ptr<BrickLink::IStoreInformationParser> storeInformationParser;
    std::unique_ptr<BrickLink::IStoreInformationRetriever> storeInformationRetriever;
    std::unique_ptr<BrickLink::IStoreMetadataPopulator> storeMetadataPopulator;
    std::unique_ptr<BrickLink::ILotDataConsolidator> lotDataConsolidator;
    std::unique_ptr<BrickLink::IStorePruner> storePruner;

    std::vector<std::unique_ptr<BrickLink::ICombinationData>> combinationResults;
    std::vector<const Item*> unsuppliedItems;  // point at the wanted list's items
    std::size_t searchedStores = 0;

    // K as the cost finder was created with, so that a second run starts from it.
    std::uint32_t createdStoresPerCombination;
};

}  // namespace Quorvantine

#endif  // QUORVANTINE_COSTFINDER_COST_FINDER_H_
