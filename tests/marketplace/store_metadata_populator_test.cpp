#include "marketplace/store_metadata_populator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "marketplace_test_fixture.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Stores 1 to `count`, each with the name "Store <id>" and the country id
// DE, except `missing`, which has no page (0: none missing).
std::string Stores(std::uint32_t count, std::uint32_t missing = 0) {
    std::string catalogue;
    // `Stores(3, 2)` gives the lines "store 1 DE Store 1" and "store 3 DE Store 3".
    for (std::uint32_t id = 1; id <= count; ++id) {
        if (id != missing) {
            catalogue += "store " + std::to_string(id) + " DE Store " + std::to_string(id) + "\n";
        }
    }
    return catalogue;
}

// One item offered by stores 1 to `count`.
std::shared_ptr<const ConsolidatedLotData> Data(std::uint32_t count) {
    // One row for the item and one column per store; column i belongs to `stores[i]`, whose id is
    // i + 1. A count of 0 gives a matrix without columns.
    ConsolidatedLotData::Matrix lots(boost::extents[1][count]);
    std::vector<StoreInformation> stores;
    for (std::uint32_t id = 1; id <= count; ++id) {
        stores.emplace_back(id);
    }
    return std::make_shared<const ConsolidatedLotData>(lots, std::move(stores));
}

class StoreMetadataPopulatorTest : public Testing::MarketplaceTest {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived `SetUp`, so the base class has to be set up by
        // hand.
        MarketplaceTest::SetUp();
        downloader = FileDownloader::IFileDownloader::GetInstance();
        cache = IStoreMetadataCache::GetInstance();
        parser = IStoreInformationParser::GetInstance();
        retriever =
            IStoreInformationRetriever::GetInstance(downloader.get(), cache.get(), parser.get());
        populator = IStoreMetadataPopulator::GetInstance(retriever.get());
    }

    // The function refers to the fixture and appends to `fractions`, so a test that populates more
    // than once must clear them in between.
    std::function<void(double)> Recorder() {
        return [this](double fraction) { fractions.push_back(fraction); };
    }

    // Members are destroyed in reverse order: the populator goes before the retriever whose raw
    // pointer it was given, and the retriever before the downloader, cache and parser. Keep this
    // order when adding a member.
    std::unique_ptr<FileDownloader::IFileDownloader> downloader;
    std::unique_ptr<IStoreMetadataCache> cache;
    std::unique_ptr<IStoreInformationParser> parser;
    std::unique_ptr<IStoreInformationRetriever> retriever;
    std::unique_ptr<IStoreMetadataPopulator> populator;
    std::vector<double> fractions;
};

// `fractions` lists the expected reports, stores done divided by all stores. Seven stores report
// after 3, 6 and 7; with three, the third is also the last and gives a single 1.0; with none there
// is no report.
struct ProgressCase {
    std::uint32_t stores;
    std::vector<double> fractions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `ProgressCase`; without it a failure would show the parameter as raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.stores << " stores"; }

class PopulatorProgressTest : public StoreMetadataPopulatorTest,
                              public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(PopulatorProgressTest, RegistersEveryStoreAndReportsAfterEveryThirdAndTheLast) {
    const ProgressCase& c = GetParam();
    ServeCatalogue(Stores(c.stores));

    const std::shared_ptr<const ConsolidatedLotData> kept =
        populator->Populate(*Data(c.stores), Recorder());

    EXPECT_EQ(kept->stores.size(), c.stores);
    // The doubles are compared exactly, so a progress value summed up from steps of 1/7 could fail
    // here where a single division passes.
    EXPECT_THAT(fractions, ElementsAreArray(c.fractions));
    ASSERT_EQ(StoreRegistry.size(), c.stores);
    for (std::uint32_t id = 1; id <= c.stores; ++id) {
        EXPECT_EQ(StoreRegistry.at(id).name, "Store " + std::to_string(id));
        EXPECT_EQ(StoreRegistry.at(id).countryId, "DE");
    }
    EXPECT_EQ(RequestedPaths().size(), c.stores);
}

INSTANTIATE_TEST_SUITE_P(StoreCounts, PopulatorProgressTest,
                         ::testing::Values(ProgressCase{0, {}}, ProgressCase{1, {1.0}},
                                           ProgressCase{3, {1.0}}, ProgressCase{4, {0.75, 1.0}},
                                           ProgressCase{7, {3.0 / 7, 6.0 / 7, 1.0}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             // The name becomes part of the test's name and has to be unique, so
                             // no two cases may share a store count.
                             return std::to_string(info.param.stores) + "Stores";
                         });

// The marketplace answers, but the fifth store's page is a 404 (the store
// closed) or shows no store: that store is left out with a warning saying
// why, and every other store is registered.
TEST_F(StoreMetadataPopulatorTest, AStoreThatCannotBeHadIsLeftOut) {
    const struct {
        const char* name;
        TestSupport::Response page;
        std::string reason;
    } cases[] = {
        {"no page", TestSupport::Response::Raw("HTTP/1.0 404 Not Found\r\n\r\n"),
         "its page could not be downloaded (Error downloading " +
             Utilities::Settings::MarketplaceHost() +
             "/store.asp?sID=5; Error: Response returned with status code:  \"404\")"},
        {"maintenance page",
         TestSupport::Response::Ok("<HTML><TITLE>Maintenance - BrickLink.com</TITLE></HTML>"),
         "its page shows no store name and country"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRegistry.clear();
        fractions.clear();
        ServeCatalogue(Stores(8, 5));
        server.Serve("store.asp?sID=5", c.page);
        Testing::LogCapture log;

        const std::shared_ptr<const ConsolidatedLotData> kept =
            populator->Populate(*Data(8), Recorder());

        EXPECT_EQ(log.Count(boost::log::trivial::warning, "Store 5 left out: " + c.reason), 1);
        EXPECT_THAT(ErrorRecords(log), IsEmpty());
        EXPECT_THAT(fractions, ElementsAre(3.0 / 8, 6.0 / 8, 1.0));
        std::vector<std::uint32_t> keptIds;
        for (const StoreInformation& store : kept->stores) keptIds.push_back(store.ID());
        EXPECT_THAT(keptIds, ElementsAre(1, 2, 3, 4, 6, 7, 8));
        EXPECT_EQ(kept->lots.shape()[1], 7u);
        EXPECT_EQ(StoreRegistry.size(), 7u);
        EXPECT_EQ(StoreRegistry.count(5), 0u);
    }
}

// The fifth of eight stores cannot be reached: the step fails there.
TEST_F(StoreMetadataPopulatorTest, AMarketplaceThatCannotBeReachedFailsTheStep) {
    ServeCatalogue(Stores(8));
    // Has to follow `ServeCatalogue`, as it replaces the page the catalogue gave store 5.
    server.Serve("store.asp?sID=5", TestSupport::Response());  // closed without a reply

    // Written out instead of `EXPECT_THROW` because the message is checked too. `FAIL` returns
    // from the test and throws nothing the handler could catch.
    try {
        populator->Populate(*Data(8), Recorder());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to retrieve store information!");
    }

    EXPECT_THAT(fractions, ElementsAre(3.0 / 8));
    // Stores 1 to 4 stay registered: the failure does not undo what was entered before it.
    EXPECT_EQ(StoreRegistry.size(), 4u);
    EXPECT_EQ(StoreRegistry.count(4), 1u);
    EXPECT_EQ(StoreRegistry.count(5), 0u);
    // Store 5 is asked for once, and stores 6 to 8 are not asked for at all.
    EXPECT_THAT(RequestedPaths(),
                ElementsAre("store.asp?sID=1", "store.asp?sID=2", "store.asp?sID=3",
                            "store.asp?sID=4", "store.asp?sID=5"));
}

TEST_F(StoreMetadataPopulatorTest, AStoreRegisteredEarlierGetsTheNewNameAndCountry) {
    // An insertion that leaves existing keys alone would keep the old name and fail this test.
    StoreRegistry[2] = StoreMetadata{"Old name", "US"};
    ServeCatalogue(Stores(2));

    populator->Populate(*Data(2), Recorder());

    EXPECT_EQ(StoreRegistry.at(2).name, "Store 2");
    EXPECT_EQ(StoreRegistry.at(2).countryId, "DE");
}

TEST_F(StoreMetadataPopulatorTest, CachedStoresAreRegisteredWithoutARequest) {
    // The server offers store 1 under another name and country, so "Cached" and NL can only come
    // from the cache.
    cache->Store(1, StoreMetadata{"Cached", "NL"});
    ServeCatalogue(Stores(2));

    populator->Populate(*Data(2), Recorder());

    EXPECT_EQ(StoreRegistry.at(1).name, "Cached");
    EXPECT_EQ(StoreRegistry.at(1).countryId, "NL");
    EXPECT_THAT(RequestedPaths(), ElementsAre("store.asp?sID=2"));
    // With two stores no third one is reached, so the only report is the one after the last.
    EXPECT_THAT(fractions, ElementsAre(1.0));
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
