// The cost finder end to end: created through TryGetInstance, run against the
// fake marketplace through the real downloader, caches, parsers and engine,
// mostly on the hand-worked catalogue of costfinder/hand_worked_catalogue.h.
#include "costfinder/cost_finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/log/trivial.hpp>
#include <pugixml.hpp>

#include "costfinder/hand_worked_catalogue.h"
#include "costfinder/pipeline_fixture.h"
#include "model/registries.h"
#include "storage/preferences_manager.h"
#include "storage/store_metadata_cache.h"
#include "utilities/parameter_error.h"

namespace Quorvantine {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Testing::k3003Path;
using Testing::kCatalogue;
using Testing::kWanted;
using ::testing::Pair;
using Testing::WantedEntry;
using Lot = std::tuple<std::uint32_t, std::string, std::uint32_t, double>;

// Flattens a result into store id, item id, quantity and unit price, in iteration order, so that
// ElementsAre checks the order as well as the content. Unit prices are compared for plain
// equality, unlike total costs, which are sums and are compared with a tolerance.
std::vector<Lot> Lots(const BrickLink::ICombinationData& result) {
    std::vector<Lot> lots;
    for (auto lot = result.LotsBegin(); lot != result.LotsEnd(); ++lot) {
        lots.emplace_back(lot->store.ID(), lot->item->ID(), lot->quantity, lot->unitPrice);
    }
    return lots;
}

// Keeps the order of the list, so a caller that compares element by element also checks that the
// cheapest result comes first.
std::vector<double> Costs(const std::vector<std::unique_ptr<BrickLink::ICombinationData>>& list) {
    std::vector<double> costs;
    for (const auto& result : list) costs.push_back(result->TotalCost());
    return costs;
}

// K is read from the concrete class. The cast is to a reference, so a finder of another type
// raises std::bad_cast rather than giving a null pointer.
std::uint32_t StoresPerCombination(const ICostFinder& finder) {
    return dynamic_cast<const CostFinder&>(finder).StoresPerCombination();
}

class CostFinderTest : public Testing::PipelineTest {
protected:
    // Runs on the hand-worked catalogue with the colour list's download
    // failing as `failure` says: the run goes on without colour names, to
    // its three results.
    void RunWithAFailedColourList(Testing::Failure failure) {
        ServeCatalogue(kCatalogue);
        // Scripted after the catalogue is served, so that the failure takes the place of the
        // healthy colour page while the other pages stay as they are.
        ScriptFailure("catalogColors.asp", failure);
        auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
        finder->FindMinimumCostCombinations(1);
        EXPECT_THAT(Events('L'),
                    ::testing::Contains("L InProgress 0 Requesting data for: [Error retrieving "
                                        "color name] Brick 2 x 4..."));
        // A price guide is requested by colour id (colorID=11 for 3001), not by colour name, so
        // the missing names change the messages but not the purchases found.
        EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
        EXPECT_EQ(finder->CombinationResults().size(), 3u);
    }
};

// ---------------------------------------------------------------- creation

TEST_F(CostFinderTest, CreationGivesThePriceGuideRequestsTheCountryAndCurrencyIds) {
    ServeCatalogue(kCatalogue);
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);

    // One price guide is requested for each of the three wanted items. Other requests are skipped
    // by the prefix test, rfind at position 0. ElementsAre is exact, so an additional cookie fails
    // the test as much as a missing one.
    int priceGuideRequests = 0;
    for (const TestSupport::MarketplaceRequest& request : Requests()) {
        if (request.path.rfind("catalogPG.asp", 0) != 0) continue;
        ++priceGuideRequests;
        EXPECT_THAT(request.cookies,
                    ElementsAre(Pair("isCountryID", "US"), Pair("viewCurrencyID", "1")));
    }
    EXPECT_EQ(priceGuideRequests, 3);
}

struct UnknownNameCase {
    const char* name;
    const char* country;
    const char* currency;
    const char* error;
    const char* parameter;
};

void PrintTo(const UnknownNameCase& c, std::ostream* out) { *out << c.name; }

class UnknownNameTest : public Testing::PipelineTest,
                        public ::testing::WithParamInterface<UnknownNameCase> {};

TEST_P(UnknownNameTest, FailsByNameWithoutStoringThePreferences) {
    Preferences preferences;
    preferences.storesPerCombination = 3;
    preferences.country = GetParam().country;
    preferences.currency = GetParam().currency;
    preferences.regions = {"Europe"};
    bool called = false;
    auto status = [&called](const Utilities::IStatusUpdate&) { called = true; };
    try {
        ICostFinder::TryGetInstance("wanted.xml", preferences, status, status,
                                    [&called](const std::string&) { called = true; });
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
        EXPECT_STREQ(Utilities::ParameterOf(error), GetParam().parameter);
    }
    EXPECT_FALSE(called);
    const Preferences stored = IPreferencesManager::GetInstance()->GetPreferences();
    EXPECT_EQ(stored.country, "USA");
    EXPECT_EQ(stored.currency, "US Dollar");
    EXPECT_THAT(stored.regions, ElementsAre("North America"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnknownNameTest,
    ::testing::Values(UnknownNameCase{"CountryInAnotherCase", "usa", "US Dollar",
                                      "Unknown country name", "country"},
                      UnknownNameCase{"CurrencyCode", "USA", "USD", "Unknown currency name",
                                      "currency"}),
    [](const ::testing::TestParamInfo<UnknownNameCase>& info) { return info.param.name; });

TEST_F(CostFinderTest, CreationKeepsAnEmptyRegionListAndHasNoResults) {
    Testing::LogCapture log;
    auto finder = MakeCostFinder("no such file.xml", 1, {});
    EXPECT_EQ(StoresPerCombination(*finder), 1u);
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Retrieving!"), 1);
    EXPECT_THAT(Events(), IsEmpty());
}

// ---------------------------------------------------------------- a whole run

TEST_F(CostFinderTest, RunReportsEveryStepAndKeepsTheHandWorkedResults) {
    ServeCatalogue(kCatalogue);
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(4);

    // The exact sequence of both channels, H for the high-level one and L for the low-level one.
    // High-level progress goes up by 0.1 per step. The item fractions are the items already done
    // out of three: 0, 1/3 and 2/3. A message of "-" marks a report without text, and the
    // low-level channel goes back to Idle after the high-level Complete.
    EXPECT_THAT(
        Events(),
        ElementsAre("H Idle 0 Retrieving color data...", "L InProgress -1 -",
                    "H InProgress 0.1 Parsing wanted list \"wanted.bsx\"...",
                    "H InProgress 0.2 Retrieving price guide data...",
                    "L InProgress 0 Requesting data for: Black Brick 2 x 4...",
                    "L InProgress 0.333333 Requesting data for: Red Brick 2 x 2...",
                    "L InProgress 0.666667 Requesting data for:  Magic Shop...", "L Complete 1 -",
                    "H InProgress 0.3 Consolidating lot data...", "L InProgress -1 -",
                    "H InProgress 0.4 Retrieving metadata for 5 stores...", "L InProgress 0.6 -",
                    "L Complete 1 -", "H InProgress 0.5 Pruning stores...",
                    "L InProgress -1 Filtering stores to those in the selected regions "
                    "only...",
                    "L InProgress -1 Pruning extraneous subsets of stores...",
                    "H InProgress 0.6 Finding minimum stores required...", "L InProgress -1 -",
                    "L InProgress -1 -",
                    "H InProgress 0.7 Finding valid combinations of 2 out of 3 stores (3 "
                    "possible combinations)...",
                    "L Complete 1 -", "H InProgress 0.8 Calculating valid combinations costs...",
                    "L InProgress -1 -",
                    "H InProgress 0.9 Creating combination data for 25 combinations...",
                    "H Complete 1 -", "L Idle 0 -"));
    // The counts are B(stores, K) with K = 2: B(5, 2) = 10, then B(4, 2) = 6 without the European
    // store 1004, then B(3, 2) = 3 once 1005 is pruned. The three pairs left buy different lots,
    // so three purchases are kept.
    EXPECT_THAT(Statistics(),
                ElementsAre("Maximum possible combinations: 10 (5 stores)",
                            "Maximum possible combinations after filtering by region: 6 (4 stores)",
                            "Maximum possible combinations after pruning extraneous stores: 3 (3 "
                            "stores)",
                            "Minimum required stores: 1", "Distinct purchases kept: 3"));
    EXPECT_EQ(OffThreadReports(), 0);
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Done!"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Bye!"), 1);

    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_NEAR(results[0]->TotalCost(), 4.76, 1e-9);
    EXPECT_NEAR(results[1]->TotalCost(), 4.77, 1e-9);
    EXPECT_NEAR(results[2]->TotalCost(), 5.80, 1e-9);
    // The cheapest pair is 1002 and 1003. Store 1002 has only two of the four 3001 at 0.05, so the
    // other two come from 1003: 2 x 0.05 + 2 x 0.08 + 2 x 0.25 + 4.00 = 4.76.
    EXPECT_THAT(Lots(*results[0]),
                ElementsAre(Lot{1002, "3001", 2, 0.05}, Lot{1003, "3001", 2, 0.08},
                            Lot{1003, "3003", 2, 0.25}, Lot{1003, "6020-1", 1, 4.00}));
    // Stores 1001 and 1003: 0.20 + 4 x 0.08 + 0.25 + 4.00 = 4.77.
    EXPECT_THAT(Lots(*results[1]),
                ElementsAre(Lot{1001, "3003", 1, 0.20}, Lot{1003, "3001", 4, 0.08},
                            Lot{1003, "3003", 1, 0.25}, Lot{1003, "6020-1", 1, 4.00}));
    // Stores 1001 and 1002: 2 x 0.10 + 0.20 + 5.00 + 2 x 0.05 + 0.30 = 5.80. Lots are grouped by
    // ascending store id, and within a store they follow the wanted list.
    EXPECT_THAT(Lots(*results[2]),
                ElementsAre(Lot{1001, "3001", 2, 0.10}, Lot{1001, "3003", 1, 0.20},
                            Lot{1001, "6020-1", 1, 5.00}, Lot{1002, "3001", 2, 0.05},
                            Lot{1002, "3003", 1, 0.30}));
    EXPECT_EQ(results[0]->StoreIds()[1].Name(), "Gamma Bricks");
    EXPECT_EQ(StoresPerCombination(*finder), 2u);
}

TEST_F(CostFinderTest, SecondRunStartsAgainFromTheCreatedK) {
    ServeCatalogue(kCatalogue);
    // K 4 is lowered to 3 by the pruning of the first run.
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 4);
    finder->FindMinimumCostCombinations(2);
    const std::vector<std::string> firstRun = Events();
    // With K at 3 and three stores left there is B(3, 3) = 1 combination, hence one result.
    ASSERT_EQ(finder->CombinationResults().size(), 1u);
    EXPECT_EQ(StoresPerCombination(*finder), 3u);

    finder->FindMinimumCostCombinations(2);
    const std::vector<std::string> bothRuns = Events();
    // Events keeps growing over the runs of a finder, so the second run's part starts at
    // firstRun.size(). It must equal the first run's, which means that the second run goes through
    // the same steps and ends with the same K.
    EXPECT_EQ(std::vector<std::string>(bothRuns.begin() + firstRun.size(), bothRuns.end()),
              firstRun);
    EXPECT_EQ(finder->CombinationResults().size(), 1u);
}

TEST_F(CostFinderTest, UnavailableColourListLetsTheRunGoOn) {
    RunWithAFailedColourList(Testing::Failure::NotFound);
}

// A colour list cut short is a failed colour step: the run goes on without
// colour names and caches nothing, so the next run gets the names.
TEST_F(CostFinderTest, ShortColourListIsNotCachedAndTheNextRunHasTheNames) {
    RunWithAFailedColourList(Testing::Failure::ShortBody);

    // Serving the catalogue again puts the healthy colour page back in place of the short one.
    ServeCatalogue(kCatalogue);
    auto next = MakeCostFinder(WriteWantedList(kWanted), 2);
    next->FindMinimumCostCombinations(1);
    EXPECT_THAT(Events('L'),
                ::testing::Contains("L InProgress 0 Requesting data for: Black Brick 2 x 4..."));
    // The names alone could have come from a cache; the request shows that the second run fetched
    // the page again, so the short page was not kept.
    EXPECT_THAT(RequestedPaths(), ::testing::Contains("catalogColors.asp"));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
}

// A store page cut short leaves that store out of the run and caches
// nothing for it, so the next run in the same directory gives the
// hand-worked results.
TEST_F(CostFinderTest, ShortStorePageLeavesTheStoreOutAndTheNextRunGivesTheResults) {
    ServeCatalogue(kCatalogue);
    // ScriptFailure returns the text of the failure it sets up, which the warning must quote in
    // its parentheses.
    const std::string failure = ScriptFailure("store.asp?sID=1003", Testing::Failure::ShortBody);
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);
    EXPECT_EQ(log.Count(boost::log::trivial::warning,
                        "Store 1003 left out: its page could not be downloaded (" + failure + ")"),
              1);
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    // Looks through the stores of each result, so 1003 may not come back with its price guide lots
    // alone, which were downloaded without trouble.
    for (const auto& result : finder->CombinationResults()) {
        for (const BrickLink::StoreInformation& store : result->StoreIds()) {
            EXPECT_NE(store.ID(), 1003u);
        }
    }

    ServeCatalogue(kCatalogue);
    auto next = MakeCostFinder(WriteWantedList(kWanted), 2);
    next->FindMinimumCostCombinations(1);
    // Store 1003 must be requested again: if the first run had cached something for the short
    // page, this request would be missing.
    EXPECT_THAT(RequestedPaths(), ::testing::Contains("store.asp?sID=1003"));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_THAT(Costs(next->CombinationResults()),
                ElementsAre(::testing::DoubleNear(4.76, 1e-9), ::testing::DoubleNear(4.77, 1e-9),
                            ::testing::DoubleNear(5.80, 1e-9)));
    // The cheapest result lists 1002 and then 1003, so index 1 is the store whose page had been
    // cut short, now with its name.
    EXPECT_EQ(next->CombinationResults()[0]->StoreIds()[1].Name(), "Gamma Bricks");
}

// A chunked price guide whose chunk boundary falls inside a price gives the
// same results as the plain page.
TEST_F(CostFinderTest, ChunkedPriceGuideGivesTheHandWorkedResults) {
    ServeCatalogue(kCatalogue);
    const std::string path =
        "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3001&colorID=11";
    const std::string page = PageText(path);
    // Cutting three characters into "0.0500" leaves "0.0" at the end of the first chunk and "500"
    // at the start of the second. A price read from one chunk alone, or with chunk framing left in
    // the text, would change the costs below.
    const std::size_t price = page.find("0.0500");  // store 1002's price
    ASSERT_NE(price, std::string::npos);
    server.Serve(
        path, TestSupport::Response::Chunked({page.substr(0, price + 3), page.substr(price + 3)}));
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);

    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_NEAR(results[0]->TotalCost(), 4.76, 1e-9);
    EXPECT_THAT(Lots(*results[0]),
                ElementsAre(Lot{1002, "3001", 2, 0.05}, Lot{1003, "3001", 2, 0.08},
                            Lot{1003, "3003", 2, 0.25}, Lot{1003, "6020-1", 1, 4.00}));
}

class AnnouncedLengthTest : public Testing::PipelineTest,
                            public ::testing::WithParamInterface<bool> {};

// A Content-Length ends a price guide whatever the server does after it:
// a lot row sent after the announced bytes (1,000 units of 3001 at 0.001
// from store 1002, which would be the cheapest buy) is not read, and a
// connection held open after them (past the time-out of one second) does not
// hold the page. The run gives the hand-worked results, and so does the next
// one, from the cache, without asking for the page again.
TEST_P(AnnouncedLengthTest, APriceGuideEndsWithItsAnnouncedBytes) {
    const Testing::ScopedEnvironment shortTimeout("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "1");
    const std::string path =
        "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3001&colorID=11";
    ServeCatalogue(kCatalogue);
    const std::string page = PageText(path);
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
    const bool heldOpen = GetParam();
    if (heldOpen) {
        server.Serve(path, TestSupport::Response::Raw(reply).StaySilent());
    } else {
        server.Serve(path,
                     TestSupport::Response::Raw(
                         reply + "<TR><TD><A HREF=\"/store.asp?sID=1002&itemID=1\"><IMG "
                                 "SRC=\"/images/box16Y.png\"></A></TD><TD>1000</TD><TD>&nbsp;~US"
                                 "&nbsp;$0.0010</TD></TR>\n"));
    }
    const auto healthy =
        ElementsAre(::testing::DoubleNear(4.76, 1e-9), ::testing::DoubleNear(4.77, 1e-9),
                    ::testing::DoubleNear(5.80, 1e-9));
    {
        auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
        finder->FindMinimumCostCombinations(1);
        EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
        EXPECT_THAT(Costs(finder->CombinationResults()), healthy);
    }

    ServeCatalogue(kCatalogue);
    auto next = MakeCostFinder(WriteWantedList(kWanted), 2);
    next->FindMinimumCostCombinations(1);
    EXPECT_THAT(Costs(next->CombinationResults()), healthy);
    EXPECT_THAT(RequestedPaths(), ::testing::Not(::testing::Contains(path)));
}

INSTANTIATE_TEST_SUITE_P(Replies, AnnouncedLengthTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ConnectionHeldOpen" : "LotRowAfterTheLength";
                         });

// A colour page answered whole but without a colour: the run goes on without
// colour names, and one warning of the run says so, however many names it
// then prints without their colour.
TEST_F(CostFinderTest, AColourPageWithoutColoursWarnsOnce) {
    BrickLink::ColorRegistry.clear();
    ServeCatalogue(kCatalogue);
    server.Serve(
        "catalogColors.asp",
        TestSupport::Response::Ok("<HTML><BODY>The catalog is being updated.</BODY></HTML>"));
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);

    std::vector<std::string> warnings;
    for (const Testing::LogCapture::Record& record : log.Records()) {
        if (record.first == boost::log::trivial::warning) warnings.push_back(record.second);
    }
    EXPECT_THAT(warnings,
                ElementsAre("No colors listed on " + Utilities::Settings::MarketplaceHost() +
                            "/catalogColors.asp: color names are unknown in this run"));
    EXPECT_THAT(Events('L'),
                ::testing::IsSupersetOf({"L InProgress 0 Requesting data for: [Error retrieving "
                                         "color name] Brick 2 x 4...",
                                         "L InProgress 0.333333 Requesting data for: [Error "
                                         "retrieving color name] Brick 2 x 2..."}));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_EQ(finder->CombinationResults().size(), 3u);
    BrickLink::ColorRegistry.clear();
}

// ---------------------------------------------------------------- failing steps

TEST_F(CostFinderTest, UnreadableWantedListEndsTheRunAfterItsError) {
    ServeCatalogue(kCatalogue);
    Testing::LogCapture log;
    auto finder = MakeCostFinder("missing.xml", 2);
    finder->FindMinimumCostCombinations(1);

    EXPECT_THAT(Events(), ElementsAre("H Idle 0 Retrieving color data...", "L InProgress -1 -",
                                      "H InProgress 0.1 Parsing wanted list \"missing.xml\"...",
                                      "H Error 0 Unable to read items from file :(\nError parsing "
                                      "XML: File was not found"));
    EXPECT_THAT(Statistics(), IsEmpty());
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Bye!"), 0);
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
}

// The error that ends the run says why the list cannot be read, as the error
// record before it does with the file's name.
TEST_F(CostFinderTest, TheWantedListErrorSaysWhyAsItsRecordDoes) {
    ServeCatalogue(kCatalogue);
    std::ofstream("huge.xml") << "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID>"
                                 "<COLOR>11</COLOR><MINQTY>4294967296</MINQTY></ITEM></INVENTORY>";
    std::filesystem::create_directory("lists");
    struct Case {
        const char* path;
        std::string reason;
    };
    const Case cases[] = {
        {"huge.xml", "Item 1: MINQTY \"4294967296\" is out of range"},
        {"lists", "Not a file but a directory"},
        {"missing.xml", "Error parsing XML: File was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Testing::LogCapture log;
        auto finder = MakeCostFinder(c.path, 2);
        finder->FindMinimumCostCombinations(1);
        EXPECT_EQ(LastHighLevelEvent(), "H Error 0 Unable to read items from file :(\n" + c.reason);
        EXPECT_EQ(ErrorRecords(log),
                  std::vector<std::string>{c.reason + " (wanted list \"" + c.path + "\")"});
    }
}

TEST_F(CostFinderTest, MissingPriceGuideEndsTheRunAtThatItem) {
    ServeCatalogue(kCatalogue);
    ScriptFailure(k3003Path, Testing::Failure::NotFound);
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);

    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 3u);
    // The first three events belong to the colour step and the reading of the list and are
    // skipped. The size check before keeps begin() + 3 within the vector.
    EXPECT_THAT(std::vector<std::string>(events.begin() + 3, events.end()),
                ElementsAre("H InProgress 0.2 Retrieving price guide data...",
                            "L InProgress 0 Requesting data for: Black Brick 2 x 4...",
                            "L InProgress 0.333333 Requesting data for: Red Brick 2 x 2...",
                            "H Error 0 Unable to retrieve price guide data for all items!  "
                            "Aborting.",
                            "L Idle 0 -"));
    EXPECT_THAT(Statistics(), IsEmpty());
    EXPECT_EQ(log.Count(boost::log::trivial::error, "Failed to retrieve data for Brick 2 x 2"), 1);
    EXPECT_EQ(log.Count(boost::log::trivial::info, "Bye!"), 1);
    // The run stops at the second item, so the third one, 6020-1, must not have been requested at
    // all.
    for (const std::string& path : RequestedPaths()) {
        EXPECT_EQ(path.find("6020-1"), std::string::npos) << path;
    }
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
}

// A compressed price guide cannot be read: the run ends at that item, with
// one record of the reason, naming the page, and one naming the item.
TEST_F(CostFinderTest, CompressedPriceGuideEndsTheRunWithItsReasonOnce) {
    ServeCatalogue(kCatalogue);
    const std::string failure = ScriptFailure(k3003Path, Testing::Failure::GzipBody);
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);

    EXPECT_EQ(LastHighLevelEvent(),
              "H Error 0 Unable to retrieve price guide data for all items!  Aborting.");
    // Exactly two records in this order: the download's own, with the page and the reason, and
    // then the item's. A reason logged again by another layer would make a third.
    EXPECT_THAT(ErrorRecords(log),
                ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() + "/" +
                                k3003Path + " (" + failure + ")",
                            "Failed to retrieve data for Brick 2 x 2"));
}

// Store 1006 has closed: its page is a 404. The run goes on without it.
TEST_F(CostFinderTest, MissingStorePageLeavesTheStoreOut) {
    ServeCatalogue(
        "store 1001 US Alpha Bricks\n"
        "item P 3001\n"
        "new 1001 4 0.10\n"
        "new 1006 4 0.05\n");
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 4}}), 2);
    finder->FindMinimumCostCombinations(1);

    EXPECT_EQ(
        log.Count(boost::log::trivial::warning,
                  "Store 1006 left out: its page could not be downloaded (Error downloading " +
                      Utilities::Settings::MarketplaceHost() +
                      "/store.asp?sID=1006; Error: Response returned with status code:  "
                      "\"404\")"),
        1);
    EXPECT_THAT(ErrorRecords(log), IsEmpty());
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_THAT(Statistics(), ::testing::Contains("Maximum possible combinations: 1 (1 stores)"));
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0]->TotalCost(), 0.40, 1e-9);
    EXPECT_EQ(results[0]->StoreIds()[0].Name(), "Alpha Bricks");
}

// The ways the marketplace does not serve a page: no reply, or a reply that
// says it cannot serve the page now.
const Testing::FailureCase kNotServed[] = {
    {"ClosedConnection", Testing::Failure::ClosedConnection},
    {"Unavailable", Testing::Failure::Unavailable},
    {"TooManyRequests", Testing::Failure::TooManyRequests},
};

class StoreStepFailureTest : public Testing::PipelineTest,
                             public ::testing::WithParamInterface<Testing::FailureCase> {};

// The marketplace stops answering during the store step (the connection is
// closed without a reply), or answers that it cannot serve the page now (503,
// 429): the store may well exist, so the step fails rather than give a dearer
// answer without it, and the next run asks again.
TEST_P(StoreStepFailureTest, MarketplaceThatDoesNotServeAStorePageEndsTheStoreStep) {
    const char catalogue[] =
        "store 1001 US Alpha Bricks\n"
        "store 1006 US Beta Bricks\n"
        "item P 3001\n"
        "new 1001 4 0.10\n"
        "new 1006 4 0.05\n";
    ServeCatalogue(catalogue);
    const std::string failure = ScriptFailure("store.asp?sID=1006", GetParam().failure);
    {
        Testing::LogCapture log;
        auto finder = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 4}}), 2);
        finder->FindMinimumCostCombinations(1);

        const std::vector<std::string> events = Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                    ElementsAre("H InProgress 0.4 Retrieving metadata for 2 stores...",
                                "H Error 0 Unable to retrieve store information. Please try again.",
                                "L Idle 0 -"));
        EXPECT_THAT(ErrorRecords(log),
                    ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() +
                                "/store.asp?sID=1006 (" + failure + ")"));
        EXPECT_THAT(Statistics(), IsEmpty());
        EXPECT_THAT(finder->CombinationResults(), IsEmpty());
    }

    ServeCatalogue(catalogue);
    auto next = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 4}}), 2);
    next->FindMinimumCostCombinations(1);
    EXPECT_THAT(RequestedPaths(), ::testing::Contains("store.asp?sID=1006"));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
}

INSTANTIATE_TEST_SUITE_P(Failures, StoreStepFailureTest, ::testing::ValuesIn(kNotServed),
                         Testing::FailureName);

class PriceGuideStepFailureTest : public Testing::PipelineTest,
                                  public ::testing::WithParamInterface<Testing::FailureCase> {};

// The same for a price guide: a marketplace that does not serve the guide of
// 3001 ends the price-guide step, with one record of one line that says why
// (the status, for a 503 or a 429); nothing is cached, and the next run asks
// again and gives the hand-worked results.
TEST_P(PriceGuideStepFailureTest, MarketplaceThatDoesNotServeAPriceGuideEndsTheStep) {
    const std::string path =
        "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3001&colorID=11";
    ServeCatalogue(kCatalogue);
    const std::string failure = ScriptFailure(path, GetParam().failure);
    {
        Testing::LogCapture log;
        auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
        finder->FindMinimumCostCombinations(1);

        const std::vector<std::string> events = Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                    ElementsAre("L InProgress 0 Requesting data for: Black Brick 2 x 4...",
                                "H Error 0 Unable to retrieve price guide data for all items!  "
                                "Aborting.",
                                "L Idle 0 -"));
        EXPECT_THAT(ErrorRecords(log),
                    ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() + "/" +
                                    path + " (" + failure + ")",
                                "Failed to retrieve data for Brick 2 x 4"));
        EXPECT_THAT(Statistics(), IsEmpty());
        EXPECT_THAT(finder->CombinationResults(), IsEmpty());
    }

    ServeCatalogue(kCatalogue);
    auto next = MakeCostFinder(WriteWantedList(kWanted), 2);
    next->FindMinimumCostCombinations(1);
    EXPECT_THAT(RequestedPaths(), ::testing::Contains(path));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_THAT(Costs(next->CombinationResults()),
                ElementsAre(::testing::DoubleNear(4.76, 1e-9), ::testing::DoubleNear(4.77, 1e-9),
                            ::testing::DoubleNear(5.80, 1e-9)));
}

INSTANTIATE_TEST_SUITE_P(Failures, PriceGuideStepFailureTest, ::testing::ValuesIn(kNotServed),
                         Testing::FailureName);

// ---------------------------------------------------------------- a misbehaving marketplace

// The costs of the hand-worked results, and those without store 1002 (then
// 1002 and 1005 are pruned and {1001, 1003} is the only pair).
const std::vector<double> kHealthyCosts = {4.76, 4.77, 5.80};
const std::vector<double> kCostsWithout1002 = {4.77};

// The sizes are compared first because the loop indexes expected by the positions of costs. A
// failed ASSERT leaves this helper only: the calling test goes on with its next line.
void ExpectCosts(const ICostFinder& finder, const std::vector<double>& expected) {
    const std::vector<double> costs = Costs(finder.CombinationResults());
    ASSERT_EQ(costs.size(), expected.size());
    for (std::size_t n = 0; n < costs.size(); ++n) EXPECT_NEAR(costs[n], expected[n], 1e-9) << n;
}

// One page that goes wrong in the first run and what that run must make of it: a single record of
// the given severity, its last high-level event and its costs. An empty cost list means that the
// run ends without results.
struct BadPageCase {
    const char* name;
    std::string path;  // of the page that misbehaves in the first run
    std::string page;
    // The record the first run writes about it, at this severity.
    boost::log::trivial::severity_level severity;
    std::string record;
    std::string lastHighLevelEvent;  // of the first run
    std::vector<double> costs;       // of the first run
};

void PrintTo(const BadPageCase& c, std::ostream* out) { *out << c.name; }

class BadPageTest : public Testing::PipelineTest,
                    public ::testing::WithParamInterface<BadPageCase> {};

// One bad reply ends the run or costs what it says, with a record naming the
// fault, and is not cached: a second run in the same directory, against a
// healthy marketplace, gives the hand-worked results.
TEST_P(BadPageTest, CostsOnlyTheFirstRunAndIsNotCached) {
    const BadPageCase& c = GetParam();
    ServeCatalogue(kCatalogue);
    // Replaces a single page of the healthy catalogue that was served just before, so the outcome
    // can be put down to this page.
    server.Serve(c.path, TestSupport::Response::Ok(c.page));
    {
        // The block ends the capture and destroys the first finder before the second run, which
        // therefore has only the files in the directory and global state to build on.
        Testing::LogCapture log;
        auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
        finder->FindMinimumCostCombinations(2);
        EXPECT_EQ(log.Count(c.severity, c.record), 1);
        EXPECT_EQ(LastHighLevelEvent(), c.lastHighLevelEvent);
        ExpectCosts(*finder, c.costs);
    }

    ServeCatalogue(kCatalogue);
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(2);
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    ExpectCosts(*finder, kHealthyCosts);
    // Beta Bricks is store 1002, the one that the bad pages hit. Its name here shows that the
    // second run knows it from a good page.
    EXPECT_EQ(finder->CombinationResults()[0]->StoreIds()[0].Name(), "Beta Bricks");
    // The count is over the requests since the catalogue was served again. One request means that
    // the page was neither taken from a cache nor fetched twice.
    const std::vector<std::string> paths = RequestedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), c.path), 1) << "asked again";
}

// The page is replaced by its path, so this must match the program's request character for
// character, including the order of the parameters.
const char k3001Path[] =
    "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3001&colorID=11";

// The price guide of 3001 with the lot of store 1002 (2 at 0.05) written as
// `store`, `quantity` and `price`.
std::string PriceGuideWith1002Lot(const std::string& store, const std::string& quantity,
                                  const std::string& price) {
    // Starts from the page that the fake marketplace would serve for the first item of the
    // catalogue and changes one lot, so the rest of the page stays well formed.
    std::istringstream text(kCatalogue);
    const TestSupport::Catalogue catalogue = TestSupport::Catalogue::Parse(text);
    std::string page = TestSupport::PriceGuidePage(catalogue.items[0]);
    // Long enough to match one lot of one store: the store id, the quantity 2 and the price. It
    // follows the markup of PriceGuidePage and has to change with it.
    const std::string row =
        "sID=1002&itemID=1\"><IMG SRC=\"/images/box16Y.png\"></A></TD><TD>2"
        "</TD><TD>&nbsp;~US&nbsp;$0.0500";
    const std::size_t at = page.find(row);
    // The cases are built when the parameterized tests are registered, before a test runs. The
    // named error then says which lot could not be found, where replace at npos would raise a bare
    // std::out_of_range.
    if (at == std::string::npos) throw std::logic_error("no lot of 1002");
    page.replace(at, row.size(),
                 "sID=" + store + "&itemID=1\"><IMG SRC=\"/images/box16Y.png\"></A></TD><TD>" +
                     quantity + "</TD><TD>&nbsp;~US&nbsp;$" + price);
    return page;
}

// Only the country id varies, so a page made with an unknown id is faulty in that one respect.
std::string StorePage1002(const std::string& countryId) {
    return TestSupport::StorePage(TestSupport::CatalogueStore{1002, countryId, "Beta Bricks"});
}

// A fault in one lot costs that lot and no more: the run completes with a warning that names the
// store as the page wrote it. The expected costs are those without store 1002, since what it still
// offers does not bring it into a result.
BadPageCase LotCase(const char* name, const std::string& store, const std::string& quantity,
                    const std::string& price, const std::string& reason) {
    return BadPageCase{name,
                       k3001Path,
                       PriceGuideWith1002Lot(store, quantity, price),
                       boost::log::trivial::warning,
                       "Lot of store \"" + store +
                           "\" left out of the price guide of item 3001 (color 11): " + reason,
                       "H Complete 1 -",
                       kCostsWithout1002};
}

// A page of store 1002 that leaves the store out for `reason`.
BadPageCase StoreCase(const char* name, const std::string& page, const std::string& reason) {
    // A fault on the page of store 1002 itself drops the store with all its lots. The warning has
    // a fixed beginning, so a case gives just the reason.
    return BadPageCase{name,
                       "store.asp?sID=1002",
                       page,
                       boost::log::trivial::warning,
                       "Store 1002 left out: " + reason,
                       "H Complete 1 -",
                       kCostsWithout1002};
}

const char kNoStoreOnThePage[] = "its page shows no store name and country";

// Two prices around the limit of a double, about 1.8e308. The first, 1 followed by 400 zeros,
// cannot be held at all; the second, 1e308, can, and must be refused as out of range all the same.
const std::string kHugePrice = "1" + std::string(400, '0') + ".00";
const std::string kDoublePrice = "1" + std::string(308, '0') + ".00";

INSTANTIATE_TEST_SUITE_P(
    Pages, BadPageTest,
    ::testing::Values(
        StoreCase("MaintenancePage",
                  "<HTML><TITLE>Maintenance - BrickLink.com</TITLE>Back soon.</HTML>",
                  kNoStoreOnThePage),
        StoreCase("EmptyStorePage", "", kNoStoreOnThePage),
        StoreCase("TruncatedStorePage", StorePage1002("US").substr(0, 120), kNoStoreOnThePage),
        StoreCase("UnknownCountry", StorePage1002("ZZ"), "unknown country ID \"ZZ\""),
        LotCase("NegativeQuantity", "1002", "-5", "0.0500", "quantity \"-5\" is negative"),
        LotCase("QuantityBeyond32Bits", "1002", "4294967296", "0.0500",
                "quantity \"4294967296\" is out of range"),
        LotCase("StoreIdBeyond32Bits", "99999999999", "2", "0.0500",
                "store id \"99999999999\" is out of range"),
        LotCase("PriceBeyondADouble", "1002", "2", kHugePrice,
                "price \"" + kHugePrice + "\" is out of range"),
        LotCase("PriceTooLargeForTheCache", "1002", "2", "1000000000000000.00",
                "price \"1000000000000000.00\" is out of range"),
        LotCase("PriceOfADoublesSize", "1002", "2", kDoublePrice,
                "price \"" + kDoublePrice + "\" is out of range"),
        LotCase("StoreIdWithTextAfterIt", "1002abc", "2", "0.0500",
                "store id \"1002abc\" is not a number"),
        LotCase("StoreIdInHexadecimal", "0x10", "2", "0.0500", "store id \"0x10\" is not a number"),
        LotCase("PriceWithAnExponent", "1002", "2", "1e308", "price \"1e308\" is out of range"),
        BadPageCase{"UnreadableStatistic",
                    k3001Path,
                    [] {
                        std::istringstream text(kCatalogue);
                        std::string page = TestSupport::PriceGuidePage(
                            TestSupport::Catalogue::Parse(text).items[0]);
                        page.replace(page.find("Total Lots: <B>5</B>"), 20,
                                     "Total Lots: <B>4294967296</B>");
                        return page;
                    }(),
                    boost::log::trivial::error,
                    std::string("Unable to parse price guide 127.0.0.1/") + k3001Path +
                        ": Total Lots \"4294967296\" is out of range",
                    "H Error 0 Unable to retrieve price guide data for all items!  Aborting.",
                    {}}),
    [](const ::testing::TestParamInfo<BadPageCase>& info) { return info.param.name; });

// A store already cached without a country (as older versions cached every
// page they did not understand) is left out; the run completes.
TEST_F(CostFinderTest, AStoreCachedWithoutACountryIsLeftOut) {
    ServeCatalogue(kCatalogue);
    // Put into the cache before the finder is created, so that the run finds an entry for 1002 and
    // has no reason to ask for the page.
    BrickLink::IStoreMetadataCache::GetInstance()->Store(1002, BrickLink::StoreMetadata{"", ""});
    Testing::LogCapture log;
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(2);

    EXPECT_EQ(
        log.Count(boost::log::trivial::warning, "Store 1002 left out: unknown country ID \"\""), 1);
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    ExpectCosts(*finder, kCostsWithout1002);
    // No request for store 1002 may appear: the cached entry is used as it is, and its empty
    // country leaves the store out.
    for (const std::string& path : RequestedPaths()) EXPECT_NE(path, "store.asp?sID=1002");
}

// A colour page that cannot be parsed fails the colour step only.
TEST_F(CostFinderTest, AColourPageThatCannotBeParsedLetsTheRunGoOn) {
    // The registry is global and outlives a finder. Emptied here, it cannot supply names from an
    // earlier run, which would hide the failed colour step from the message checked below.
    BrickLink::ColorRegistry.clear();
    ServeCatalogue(kCatalogue);
    // The fragment is repeated until the page reaches 1 MiB (1 << 20 characters). It holds pieces
    // of a colour row's markup but no complete row.
    std::string crafted;
    while (crafted.size() < (1u << 20)) crafted += ">1&nbsp;</TD>=\"";
    server.Serve("catalogColors.asp", TestSupport::Response::Ok(crafted));
    {
        auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
        finder->FindMinimumCostCombinations(1);
        EXPECT_THAT(Events('L'), ::testing::Contains("L InProgress 0 Requesting data for: [Error "
                                                     "retrieving color name] Brick 2 x 4..."));
        EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
        ExpectCosts(*finder, kHealthyCosts);
    }

    ServeCatalogue(kCatalogue);
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2);
    finder->FindMinimumCostCombinations(1);
    // The second run shows the name "Black", so the page that could not be parsed was not kept in
    // place of the real list.
    EXPECT_THAT(Events('L'),
                ::testing::Contains("L InProgress 0 Requesting data for: Black Brick 2 x 4..."));
    // Leaves the global registry empty again for the tests that follow in the same process.
    BrickLink::ColorRegistry.clear();
}

// A catalogue of one item, wanted `wanted` times, of which each of `stores`
// stores of `country` (ids from `firstId` on) offers one unit at 0.10 (so
// that none of them dominates another), and the same item's wanted-list
// entry.
std::string OneUnitStores(std::uint32_t stores, const std::string& country, std::uint32_t firstId) {
    // Two stores from id 2000 in US give "store 2000 US Store 0", "store 2001 US Store 1", "item P
    // 3001", "new 2000 1 0.10" and "new 2001 1 0.10", one per line. The lots come last and belong
    // to the item line before them, so a caller can append further lots of the same item.
    std::string text;
    for (std::uint32_t i = 0; i < stores; ++i) {
        text += "store " + std::to_string(firstId + i) + " " + country + " Store " +
                std::to_string(i) + "\n";
    }
    text += "item P 3001\n";
    for (std::uint32_t i = 0; i < stores; ++i) {
        text += "new " + std::to_string(firstId + i) + " 1 0.10\n";
    }
    return text;
}

TEST_F(CostFinderTest, TooManyCombinationsAfterPruningEndTheRun) {
    // B(68, 34) is about 2.8e19, beyond 64 bits.
    ServeCatalogue(OneUnitStores(68, "US", 2000));
    auto finder = ConstructCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 68}}), 34);
    finder->FindMinimumCostCombinations(1);

    EXPECT_THAT(Statistics(), ElementsAre("Possibly too many combinations! (68 stores)",
                                          "Possibly too many combinations! (68 stores)",
                                          "Too many combinations! (68 stores)"));
    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                ElementsAre("L InProgress -1 Pruning extraneous subsets of stores...",
                            "H Error 0 Too many possible combinations to process.\nTry reducing "
                            "the number of stores per combination.",
                            "L Idle 0 -"));
    EXPECT_EQ(StoresPerCombination(*finder), 34u);
}

TEST_F(CostFinderTest, TooManyCombinationsBeforeFilteringOnlyLetTheRunGoOn) {
    // 67 German stores with one unit each and one American store with all 68.
    std::string catalogue = OneUnitStores(67, "DE", 2000);
    catalogue += "new 3000 68 0.20\nstore 3000 US Big Store\n";
    ServeCatalogue(catalogue);
    auto finder = ConstructCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 68}}), 34);
    finder->FindMinimumCostCombinations(1);

    EXPECT_THAT(Statistics(),
                ElementsAre("Possibly too many combinations! (68 stores)",
                            "Maximum possible combinations after filtering by region: 1 (1 stores)",
                            "Maximum possible combinations after pruning extraneous stores: 1 (1 "
                            "stores)",
                            "Minimum required stores: 1", "Distinct purchases kept: 1"));
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    ASSERT_EQ(finder->CombinationResults().size(), 1u);
    EXPECT_NEAR(finder->CombinationResults()[0]->TotalCost(), 68 * 0.20, 1e-9);
}

TEST_F(CostFinderTest, NoStoreInTheRegionsMeansNoPossibleCombination) {
    ServeCatalogue(kCatalogue);
    auto finder = MakeCostFinder(WriteWantedList(kWanted), 2, {"Africa"});
    finder->FindMinimumCostCombinations(1);

    // Without stores K falls to 0, and B(0, 0) = 1 explains the odd looking "1 (0 stores)". A
    // minimum of 0 stores here stands for "cannot be done". The line about purchases kept is
    // missing because no search takes place.
    EXPECT_THAT(Statistics(),
                ElementsAre("Maximum possible combinations: 10 (5 stores)",
                            "Maximum possible combinations after filtering by region: 1 (0 stores)",
                            "Maximum possible combinations after pruning extraneous stores: 1 (0 "
                            "stores)",
                            "Minimum required stores: 0"));
    const std::vector<std::string> events = Events();
    // The empty set of stores is not refused at the filter or the pruning; the run goes on to the
    // minimum store step and fails there.
    EXPECT_THAT(
        std::vector<std::string>(events.end() - 4, events.end()),
        ElementsAre("H InProgress 0.6 Finding minimum stores required...", "L InProgress -1 -",
                    "H Error 0 No possible combinations.\nTry removing rare parts from "
                    "the wanted list or selecting more regions to ship from.",
                    "L Idle 0 -"));
    EXPECT_EQ(StoresPerCombination(*finder), 0u);
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
}

// The items that the stores of the selected regions cannot supply in their
// wanted quantity, not even all together, in list order; an item wanted 0
// times is never one of them.
TEST_F(CostFinderTest, NoPossibleCombinationNamesTheItemsTheRegionsCannotSupply) {
    struct Case {
        const char* name;
        std::vector<std::string> regions;
        std::vector<std::string> unsupplied;
    };
    ServeCatalogue(kCatalogue);
    // North America has 14 units of 3001 Black and 5 of 3003 Red; Europe
    // (store 1004) has 10 and 2.
    const std::string path = WriteWantedList({{'P', "3001", "Brick 2 x 4", 11, 12},
                                              {'P', "3003", "Brick 2 x 2", 5, 6},
                                              {'S', "6020-1", "Magic Shop", 0, 0}});
    // With 12 and 6 wanted, North America has enough of 3001 (14) but not of 3003 (5). Europe is
    // short of both (10 and 2). Together they have 24 and 7, which is enough, so the list is empty
    // although neither region can do it alone.
    const Case cases[] = {
        {"one short", {"North America"}, {"3003"}},
        {"both short", {"Europe"}, {"3001", "3003"}},
        {"no store", {"Africa"}, {"3001", "3003"}},
        {"all together", {"North America", "Europe"}, {}},
    };
    for (const Case& c : cases) {
        auto finder = MakeCostFinder(path, 3, c.regions);
        finder->FindMinimumCostCombinations(1);
        std::vector<std::string> unsupplied;
        for (const Quorvantine::Item* item : finder->UnsuppliedItems()) {
            unsupplied.push_back(item->ID());
        }
        EXPECT_EQ(unsupplied, c.unsupplied) << c.name;
        // Compares two truth values: the last statistic is the minimum of 0 stores exactly when an
        // item is unsupplied. In the last case the search runs and a later line takes that place.
        EXPECT_EQ(Statistics().back() == "Minimum required stores: 0", !c.unsupplied.empty())
            << c.name;
    }
}

TEST_F(CostFinderTest, MoreStoresNeededThanKCompletesWithoutResults) {
    // Four units to buy from four stores that have one each.
    ServeCatalogue(OneUnitStores(4, "US", 2000));
    // The stores together can supply the list, so this is not the error of an impossible purchase.
    // K = 3 is below the four stores needed, and the run completes with an empty result.
    auto finder = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 4}}), 3);
    finder->FindMinimumCostCombinations(1);

    EXPECT_THAT(Statistics(),
                ElementsAre("Maximum possible combinations: 4 (4 stores)",
                            "Maximum possible combinations after filtering by region: 4 (4 stores)",
                            "Maximum possible combinations after pruning extraneous stores: 4 (4 "
                            "stores)",
                            "Minimum required stores: 4", "Distinct purchases kept: 0"));
    // The search is announced and run over all B(4, 3) = 4 combinations even though the minimum
    // found before exceeds K.
    EXPECT_EQ(SearchAnnouncement(),
              "H InProgress 0.7 Finding valid combinations of 3 out of 4 stores (4 possible "
              "combinations)...");
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
}

// A K of 0 (which creation refuses) buys from no store: the search finds
// nothing and the run completes, as it does whenever more stores are needed
// than K.
TEST_F(CostFinderTest, KOfZeroCompletesWithoutResults) {
    ServeCatalogue(OneUnitStores(2, "US", 2000));
    auto finder = ConstructCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 1}}), 0);
    finder->FindMinimumCostCombinations(4);

    EXPECT_EQ(SearchAnnouncement(),
              "H InProgress 0.7 Finding valid combinations of 0 out of 1 stores (1 possible "
              "combinations)...");
    EXPECT_EQ(Statistics().back(), "Distinct purchases kept: 0");
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_THAT(finder->CombinationResults(), IsEmpty());
}

TEST_F(CostFinderTest, SearchProgressArrivesFromTheSearchThreadsWithTheTimeLeft) {
    // B(60, 5) = 5,461,512 combinations pass the first progress mark of
    // 5,000,000 once; none is valid (60 stores are needed).
    ServeCatalogue(OneUnitStores(60, "US", 2000));
    auto finder = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 60}}), 5);
    finder->FindMinimumCostCombinations(4);

    const std::vector<std::string> events = Events();
    const auto announcement = std::find(events.begin(), events.end(), SearchAnnouncement());
    ASSERT_NE(announcement, events.end());
    // Searched from the announcement on, because the price guide and store steps before it end
    // with the same "L Complete 1 -".
    const auto end = std::find(announcement, events.end(), "L Complete 1 -");
    // A distance of 2 leaves room for exactly one report in between, the one for the mark at
    // 5,000,000; the next mark would lie beyond the total.
    ASSERT_EQ(end - announcement, 2);
    const std::string progress = *(announcement + 1);
    // The report stands at the mark, 5,000,000 / 5,461,512; the message
    // (the time left, possibly empty) is always present.
    EXPECT_EQ(progress.rfind("L InProgress 0.9", 0), 0u) << progress;
    // A report without a message ends in " -". This one must have a message, even if its text is
    // empty.
    EXPECT_NE(progress.substr(progress.size() - 2), " -") << progress;
    EXPECT_EQ(Statistics().back(), "Distinct purchases kept: 0");
    EXPECT_EQ(OffThreadReports(), 0);
}

// ---------------------------------------------------------------- limits on K

struct KLimitCase {
    // A run whose K has to be lowered, watched at one statistic line. The index 0 is the count
    // before filtering, 1 the count after the region filter and 2 the count after pruning; finalK
    // is the value left when the run has ended and may be lower than the one behind the line.
    const char* name;
    std::vector<WantedEntry> wanted;
    std::uint32_t storesPerCombination;
    std::vector<std::string> regions;
    std::size_t statistic;  // which statistic line shows the limit
    const char* line;
    std::uint32_t finalK;
};

void PrintTo(const KLimitCase& c, std::ostream* out) { *out << c.name; }

class KLimitTest : public Testing::PipelineTest,
                   public ::testing::WithParamInterface<KLimitCase> {};

TEST_P(KLimitTest, LowersKBeforeTheNextCount) {
    ServeCatalogue(kCatalogue);
    auto finder = MakeCostFinder(WriteWantedList(GetParam().wanted),
                                 GetParam().storesPerCombination, GetParam().regions);
    finder->FindMinimumCostCombinations(2);

    const std::vector<std::string> statistics = Statistics();
    // Guards the index below; a run that ended early would have too few lines.
    ASSERT_GT(statistics.size(), GetParam().statistic);
    EXPECT_EQ(statistics[GetParam().statistic], GetParam().line);
    EXPECT_EQ(StoresPerCombination(*finder), GetParam().finalK);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, KLimitTest,
    ::testing::Values(
        // Two units to buy: no combination needs three stores. B(5, 2) = 10.
        KLimitCase{"TotalQuantity",
                   {{'P', "3001", "Brick 2 x 4", 11, 1}, {'P', "3003", "Brick 2 x 2", 5, 1}},
                   3,
                   {"North America"},
                   0,
                   "Maximum possible combinations: 10 (5 stores)",
                   2},
        // Entries of no units are left out as they are read: no store is
        // looked up.
        KLimitCase{"NothingToBuy",
                   {{'P', "3001", "Brick 2 x 4", 11, 0}, {'P', "3003", "Brick 2 x 2", 5, 0}},
                   3,
                   {"North America"},
                   0,
                   "Maximum possible combinations: 1 (0 stores)",
                   0},
        KLimitCase{"NoItems",
                   {},
                   3,
                   {"North America"},
                   0,
                   "Maximum possible combinations: 1 (0 stores)",
                   0},
        // Quantities whose 32-bit sum would wrap to 0 still allow K = 2.
        KLimitCase{
            "HugeQuantities",
            {{'P', "3001", "Brick 2 x 4", 11, 4294967295u}, {'P', "3003", "Brick 2 x 2", 5, 1}},
            2,
            {"North America"},
            0,
            "Maximum possible combinations: 10 (5 stores)",
            2},
        // Four stores offer 3003: K = 4 from the first count on, then 3 after
        // the region filter.
        KLimitCase{"StoreCount",
                   {{'P', "3003", "Brick 2 x 2", 5, 10}},
                   6,
                   {"North America"},
                   0,
                   "Maximum possible combinations: 1 (4 stores)",
                   3},
        KLimitCase{"RegionFilter",
                   kWanted,
                   3,
                   {"Europe"},
                   1,
                   "Maximum possible combinations after filtering by region: 1 (1 stores)",
                   1},
        // B(5, 4) = 5, B(4, 4) = 1, then 1005 is pruned: K = 3 of 3.
        KLimitCase{"Pruning",
                   kWanted,
                   4,
                   {"North America"},
                   2,
                   "Maximum possible combinations after pruning extraneous stores: 1 (3 stores)",
                   3}),
    [](const ::testing::TestParamInfo<KLimitCase>& info) { return info.param.name; });

TEST_F(CostFinderTest, CountsAreGroupedAsTheLocaleGroupsThem) {
    // The last argument overwrites a value that is already set. The expected comma needs the
    // en_US.UTF-8 locale to be installed on the machine.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ServeCatalogue(OneUnitStores(40, "US", 2000));
    auto finder = MakeCostFinder(WriteWantedList({{'P', "3001", "Brick 2 x 4", 0, 40}}), 3);
    finder->FindMinimumCostCombinations(2);

    const std::vector<std::string> statistics = Statistics();
    ASSERT_FALSE(statistics.empty());
    // B(40, 3) = 40 x 39 x 38 / 6 = 9880, large enough to show one separator.
    EXPECT_EQ(statistics[0], "Maximum possible combinations: 9,880 (40 stores)");
    EXPECT_EQ(SearchAnnouncement(),
              "H InProgress 0.7 Finding valid combinations of 3 out of 40 stores (9,880 possible "
              "combinations)...");
}

// ---------------------------------------------------------------- results

// Stores 1 to n each offer both items in full (two units, as wanted): item A
// at i, item B at (n + 1 - i) / 10, so that no store dominates another and a
// combination buys A from its lowest store and B from its highest.
std::string CrossedStores(std::uint32_t n) {
    // For n = 3 item 3001 costs 1, 2 and 3 in stores 1 to 3, and item 3003 costs 0.3, 0.2 and 0.1.
    // As i does not exceed n, the unsigned n + 1 - i is at least 1 and the price stays above 0.
    std::string text;
    for (std::uint32_t i = 1; i <= n; ++i) {
        text += "store " + std::to_string(i) + " US Store " + std::to_string(i) + "\n";
    }
    text += "item P 3001\n";
    for (std::uint32_t i = 1; i <= n; ++i) {
        text += "new " + std::to_string(i) + " 2 " + std::to_string(i) + "\n";
    }
    text += "item P 3003\n";
    for (std::uint32_t i = 1; i <= n; ++i) {
        text += "new " + std::to_string(i) + " 2 " + std::to_string((n + 1 - i) / 10.0) + "\n";
    }
    return text;
}

// Wants two units of each item, which is exactly what a store of CrossedStores holds, so one store
// can supply an item alone and the price decides which.
const std::vector<WantedEntry> kTwoItems = {{'P', "3001", "A", 0, 2}, {'P', "3003", "B", 0, 2}};

TEST_F(CostFinderTest, KeepsTheTwentyFiveCheapestResults) {
    // The 28 pairs i < j of 8 stores cost 2 x (i + (9 - j) / 10), all
    // different; the 25th cheapest is {5, 6} at 10.6.
    ServeCatalogue(CrossedStores(8));
    auto finder = MakeCostFinder(WriteWantedList(kTwoItems), 2);
    finder->FindMinimumCostCombinations(3);

    EXPECT_EQ(Statistics().back(), "Distinct purchases kept: 25");
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 25u);
    std::vector<double> expected;
    // Written in ascending order without sorting: i counts whole units, while (9 - j) / 10 lies
    // between 0.1 and 0.7 and cannot overtake the next i. The first pair, {1, 8}, costs 2 x (1 +
    // 0.1) = 2.2.
    for (int i = 1; i <= 7; ++i) {
        for (int j = 8; j > i; --j) expected.push_back(2 * (i + (9 - j) / 10.0));
    }
    // The pairs number 7 + 6 + 5 + 4 + 3 + 2 + 1 = 28. Cutting after 25 drops {6, 8}, {6, 7} and
    // {7, 8}, the three most expensive.
    expected.resize(25);
    const std::vector<double> costs = Costs(results);
    for (std::size_t n = 0; n < 25; ++n) EXPECT_NEAR(costs[n], expected[n], 1e-9) << n;
}

TEST_F(CostFinderTest, CombinationsThatBuyTheSameLotsGiveOneResult) {
    // Of three stores i < j < k the middle one supplies nothing, so the 20
    // triples of 6 stores make only the 10 purchases {i, k} with k >= i + 2.
    ServeCatalogue(CrossedStores(6));
    auto finder = MakeCostFinder(WriteWantedList(kTwoItems), 3);
    finder->FindMinimumCostCombinations(2);

    EXPECT_EQ(Statistics().back(), "Distinct purchases kept: 10");
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 10u);
    std::vector<double> expected;
    for (int i = 1; i <= 4; ++i) {
        // The triples {1, 2, 6}, {1, 3, 6}, {1, 4, 6} and {1, 5, 6} all buy from stores 1 and 6,
        // for 2 x (1 + 0.1) = 2.2. Letting k start at i + 2 leaves room for such a middle store
        // and gives 4 + 3 + 2 + 1 = 10 purchases, again in ascending order of cost.
        for (int k = 6; k >= i + 2; --k) expected.push_back(2 * (i + (7 - k) / 10.0));
    }
    const std::vector<double> costs = Costs(results);
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(costs[n], expected[n], 1e-9);
    // A result lists the stores that are bought from, so the idle third store of a triple does not
    // appear.
    for (const auto& result : results) EXPECT_EQ(result->StoreIds().size(), 2u);
}

// Two lines of 5 x 3001 Black, told apart by their remarks only, draw on the
// same stock: a store that holds 5 cannot sell 5 for each.
const char kRepeatedItemCatalogue[] =
    "color 11 05131D Black\n"
    "store 1001 US Alpha Bricks\n"
    "store 1002 US Beta Bricks\n"
    "item P 3001 11\n"
    "new 1001 5 0.10\n"
    "new 1002 5 0.50\n";

const char kRepeatedItemList[] =
    "<INVENTORY>"
    "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR><CONDITION>N</CONDITION>"
    "<MINQTY>5</MINQTY><REMARKS>left</REMARKS></ITEM>"
    "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR><CONDITION>N</CONDITION>"
    "<MINQTY>5</MINQTY><REMARKS>right</REMARKS></ITEM>"
    "</INVENTORY>";

TEST_F(CostFinderTest, ARepeatedItemIsBoughtOnceInItsWholeQuantity) {
    ServeCatalogue(kRepeatedItemCatalogue);
    std::ofstream("repeated.xml") << kRepeatedItemList;

    auto alone = MakeCostFinder("repeated.xml", 1);
    alone->FindMinimumCostCombinations(1);
    EXPECT_EQ(Statistics().back(), "Distinct purchases kept: 0");
    EXPECT_THAT(alone->CombinationResults(), IsEmpty());

    auto pair = MakeCostFinder("repeated.xml", 2);
    pair->FindMinimumCostCombinations(1);
    const auto& results = pair->CombinationResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0]->TotalCost(), 3.00, 1e-9);
    EXPECT_THAT(Lots(*results[0]),
                ElementsAre(Lot{1001, "3001", 5, 0.10}, Lot{1002, "3001", 5, 0.50}));
    const Item& item = *results[0]->LotsBegin()->item;
    EXPECT_EQ(item.Name(), "3001 (left) + 3001 (right)");
    EXPECT_EQ(item.Quantity(), 10u);
    EXPECT_EQ(results[0]->CreateWantedListXml(1001, 0),
              "<INVENTORY>\n <ITEM>\n  <ITEMID>3001</ITEMID>\n  <ITEMTYPE>P</ITEMTYPE>\n"
              "  <COLOR>11</COLOR>\n  <MINQTY>5</MINQTY>\n  <CONDITION>N</CONDITION>\n"
              "  <WANTEDLISTID>0</WANTEDLISTID>\n"
              " </ITEM>\n</INVENTORY>");
}

// A line wanted Used may take New units too: beside a line of the same item
// wanted New, it may not take the New units that that line buys.
TEST_F(CostFinderTest, LinesWantedNewAndUsedDoNotShareOneStock) {
    ServeCatalogue(
        "color 11 05131D Black\n"
        "store 1001 US Alpha Bricks\n"
        "store 1002 US Beta Bricks\n"
        "item P 3001 11\n"
        "new 1001 5 0.10\n"
        "used 1002 5 0.50\n");
    std::ofstream("conditions.xml")
        << "<INVENTORY>"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR>"
           "<CONDITION>N</CONDITION><MINQTY>5</MINQTY></ITEM>"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR>"
           "<CONDITION>U</CONDITION><MINQTY>5</MINQTY></ITEM>"
           "</INVENTORY>";

    // Neither store can do it alone: 1002 has no New units for the first line, and the 5 New units
    // of 1001 cover one of the two lines only.
    auto alone = MakeCostFinder("conditions.xml", 1);
    alone->FindMinimumCostCombinations(1);
    EXPECT_THAT(alone->CombinationResults(), IsEmpty());

    auto pair = MakeCostFinder("conditions.xml", 2);
    pair->FindMinimumCostCombinations(1);
    const auto& results = pair->CombinationResults();
    ASSERT_EQ(results.size(), 1u);
    // The New line takes the 5 units at 0.10, and the Used line is left with the used ones at
    // 0.50: 0.50 + 2.50 = 3.00. Sharing the New stock would have given 1.00.
    EXPECT_NEAR(results[0]->TotalCost(), 3.00, 1e-9);
    EXPECT_THAT(Lots(*results[0]),
                ElementsAre(Lot{1001, "3001", 5, 0.10}, Lot{1002, "3001", 5, 0.50}));
}

// A character reference in the wanted list gives the item number a control
// character, which the reader leaves out, so that the exported list stays
// XML and the number prints as it should.
TEST_F(CostFinderTest, TheExportedWantedListIsXmlWhateverTheItemNumberHolds) {
    ServeCatalogue("store 1001 US Alpha Bricks\n");
    TestSupport::CatalogueItem item;
    item.number = "3001";
    item.colorId = 11;
    item.newLots = {TestSupport::CatalogueLot{1001, 5, 0.10}};
    server.Serve(TestSupport::PriceGuidePath(item),
                 TestSupport::Response::Ok(TestSupport::PriceGuidePage(item)));
    std::ofstream("control.xml") << "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001&#x1;"
                                    "</ITEMID><COLOR>11</COLOR><MINQTY>5</MINQTY></ITEM>"
                                    "</INVENTORY>";

    auto finder = MakeCostFinder("control.xml", 1);
    finder->FindMinimumCostCombinations(1);
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0]->LotsBegin()->item->ID(), "3001");

    const std::string xml = results[0]->CreateWantedListXml(1001, 0);
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str()));
    EXPECT_STREQ(document.child("INVENTORY").child("ITEM").child_value("ITEMID"), "3001");
}

// ---------------------------------------------------------------- one run at a time

// A cost finder for the hand-worked list, in North America with K = 2, whose
// high-level channel keeps its messages and calls `atSearch` (when set) on the
// announcement of the search.
std::unique_ptr<ICostFinder> FinderCallingAtTheSearch(const std::string& path,
                                                      std::vector<std::string>& highLevel,
                                                      const std::function<void()>& atSearch) {
    Preferences preferences;
    preferences.storesPerCombination = 2;
    preferences.country = "USA";
    preferences.currency = "US Dollar";
    preferences.regions = {"North America"};
    // The handler holds highLevel by reference, so the vector has to outlive the runs of this
    // finder. atSearch is copied into the handler, and an empty one means that messages are only
    // collected.
    return ICostFinder::TryGetInstance(
        path, preferences,
        [&highLevel, atSearch](const Utilities::IStatusUpdate& status) {
            // The message is stored before atSearch is called, so it is kept even when atSearch
            // throws.
            highLevel.push_back(Testing::Describe('H', status));
            if (atSearch && status.Message().rfind("Finding valid combinations of ", 0) == 0) {
                atSearch();
            }
        },
        [](const Utilities::IStatusUpdate&) {}, [](const std::string&) {});
}

// Tells which finder makes the second attempt and from which thread, while the first run waits in
// its own handler.
struct SecondRunCase {
    const char* name;
    bool sameFinder;   // the running finder itself, else another one
    bool otherThread;  // from another thread, else from the handler itself
};

void PrintTo(const SecondRunCase& c, std::ostream* out) { *out << c.name; }

class SecondRunTest : public Testing::PipelineTest,
                      public ::testing::WithParamInterface<SecondRunCase> {};

TEST_P(SecondRunTest, IsRefusedWhileARunIsInProgressAndTheRunGoesOn) {
    ServeCatalogue(kCatalogue);
    const std::string path = WriteWantedList(kWanted);
    std::vector<std::string> running;
    std::vector<std::string> refused;
    // Made before the run starts, so that the attempt in the middle of it tests starting a run and
    // not creating a finder.
    std::unique_ptr<ICostFinder> other = FinderCallingAtTheSearch(path, refused, nullptr);
    // Declared ahead of the attempt, which refers to it, and filled in below, since its handler in
    // turn calls the attempt. The attempt happens during a run of this finder, when the pointer is
    // set.
    std::unique_ptr<ICostFinder> finder;
    // The initial text tells a handler that was not called apart from a second run that was let
    // through, which would leave "not refused".
    std::string refusal = "not attempted";
    const auto attempt = [&] {
        try {
            (GetParam().sameFinder ? *finder : *other).FindMinimumCostCombinations(1);
            refusal = "not refused";
        } catch (const std::logic_error& error) {
            refusal = error.what();
        }
    };
    finder = FinderCallingAtTheSearch(path, running, [&] {
        if (GetParam().otherThread) {
            // Joining at once keeps the first run inside its handler while the other thread tries,
            // so the two surely overlap. It also means that the attempt must be refused and not
            // made to wait: waiting for the first run would block both. An exception other than
            // std::logic_error would end the process, as nothing on that thread catches it.
            std::thread(attempt).join();
        } else {
            attempt();
        }
    });

    finder->FindMinimumCostCombinations(2);

    EXPECT_EQ(refusal, "A search run is already in progress");
    // A refusal comes before the first report, so the other finder's handler has received nothing.
    EXPECT_THAT(refused, IsEmpty());
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.back(), "H Complete 1 -");
    // When the finder calls itself, a second run that had begun would have written its opening
    // message into the same vector; one copy shows that it had not.
    EXPECT_EQ(std::count(running.begin(), running.end(), "H Idle 0 Retrieving color data..."), 1);
    // The refused attempt must not disturb the run that goes on: its results are the hand-worked
    // ones, complete and in order.
    const std::vector<double> costs = Costs(finder->CombinationResults());
    ASSERT_EQ(costs.size(), 3u);
    EXPECT_NEAR(costs[0], 4.76, 1e-9);
    EXPECT_NEAR(costs[1], 4.77, 1e-9);
    EXPECT_NEAR(costs[2], 5.80, 1e-9);

    // Once the run has ended, the next one may start.
    other->FindMinimumCostCombinations(2);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back(), "H Complete 1 -");
    EXPECT_EQ(other->CombinationResults().size(), 3u);
}

// The rule covers the whole process and not one object: a different finder is refused just as the
// running one is, whether on the same thread or on another.
INSTANTIATE_TEST_SUITE_P(
    Callers, SecondRunTest,
    ::testing::Values(SecondRunCase{"SameFinderFromItsHandler", true, false},
                      SecondRunCase{"OtherFinderFromAHandler", false, false},
                      SecondRunCase{"OtherFinderFromAnotherThread", false, true}),
    [](const ::testing::TestParamInfo<SecondRunCase>& info) { return info.param.name; });

TEST_F(CostFinderTest, ARunLeftByAFailingCallbackLetsTheNextRunStart) {
    ServeCatalogue(kCatalogue);
    const std::string path = WriteWantedList(kWanted);
    std::vector<std::string> highLevel;
    // The exception is thrown from inside the status callback at the announcement of the search,
    // in the middle of a run. It must reach the caller with its type and text unchanged.
    auto failing = FinderCallingAtTheSearch(path, highLevel,
                                            [] { throw std::runtime_error("handler failed"); });
    EXPECT_THAT([&] { failing->FindMinimumCostCombinations(2); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("handler failed")));

    // The failing finder still exists here, so the run in progress has to be given up as the
    // exception leaves it and not when the finder is destroyed. Otherwise this run would be
    // refused with std::logic_error.
    auto next = MakeCostFinder(path, 2);
    next->FindMinimumCostCombinations(2);
    EXPECT_EQ(LastHighLevelEvent(), "H Complete 1 -");
    EXPECT_EQ(next->CombinationResults().size(), 3u);
}

}  // namespace
}  // namespace Quorvantine
