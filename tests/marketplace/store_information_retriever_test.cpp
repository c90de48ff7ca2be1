#include "marketplace/store_information_retriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/page_download.h"
#include "marketplace_test_fixture.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kCatalogue[] =
    "store 12345 DE Steine & Mehr - Berlin\n"
    "store 678 US Bricks\n";

class StoreInformationRetrieverTest : public Testing::MarketplaceTest {
protected:
    void SetUp() override {
        MarketplaceTest::SetUp();
        downloader = FileDownloader::IFileDownloader::GetInstance();
        cache = IStoreMetadataCache::GetInstance();
        parser = IStoreInformationParser::GetInstance();
        retriever =
            IStoreInformationRetriever::GetInstance(downloader.get(), cache.get(), parser.get());
    }

    // What a cache of its own (a new connection) holds for the store.
    static bool Cached(std::uint32_t storeId, StoreMetadata& metadata) {
        return IStoreMetadataCache::GetInstance()->Load(storeId, metadata);
    }

    std::unique_ptr<FileDownloader::IFileDownloader> downloader;
    std::unique_ptr<IStoreMetadataCache> cache;
    std::unique_ptr<IStoreInformationParser> parser;
    std::unique_ptr<IStoreInformationRetriever> retriever;
};

TEST_F(StoreInformationRetrieverTest, CachedStoreIsReturnedWithoutARequest) {
    cache->Store(12345, StoreMetadata{"Cached name", "NL"});

    const std::unique_ptr<StoreMetadata> record = retriever->Retrieve(12345).record;

    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Cached name");
    EXPECT_EQ(record->countryId, "NL");
    EXPECT_THAT(RequestedPaths(), IsEmpty());
}

TEST_F(StoreInformationRetrieverTest, DownloadsParsesAndStoresTheStorePage) {
    ServeCatalogue(kCatalogue);

    const std::unique_ptr<StoreMetadata> record = retriever->Retrieve(12345).record;

    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Steine & Mehr - Berlin");
    EXPECT_EQ(record->countryId, "DE");
    const std::vector<TestSupport::MarketplaceRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "store.asp?sID=12345");
    EXPECT_THAT(requests[0].cookies, IsEmpty());
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "");

    retriever->StorePending();
    StoreMetadata cached;
    ASSERT_TRUE(Cached(12345, cached));
    EXPECT_EQ(cached.name, "Steine & Mehr - Berlin");
    EXPECT_EQ(cached.countryId, "DE");
    EXPECT_TRUE(retriever->Retrieve(12345).record);
    EXPECT_EQ(RequestedPaths().size(), 1u);
}

// Records read from pages wait and go into the cache kPagesPerTransaction at
// a time, the rest when asked for: none is cached before its batch is.
TEST_F(StoreInformationRetrieverTest, RecordsAreStoredInBatches) {
    const auto storeCount = static_cast<std::uint32_t>(kPagesPerTransaction + 1);
    std::string catalogue;
    for (std::uint32_t s = 1; s <= storeCount; ++s) {
        catalogue += "store " + std::to_string(s) + " DE Bricks " + std::to_string(s) + "\n";
    }
    ServeCatalogue(catalogue);
    const auto cachedCount = [storeCount] {
        std::uint32_t count = 0;
        for (std::uint32_t s = 1; s <= storeCount; ++s) {
            StoreMetadata cached;
            count += Cached(s, cached) ? 1 : 0;
        }
        return count;
    };

    for (std::uint32_t s = 1; s < kPagesPerTransaction; ++s) {
        ASSERT_TRUE(retriever->Retrieve(s).record);
    }
    EXPECT_EQ(cachedCount(), 0u);
    ASSERT_TRUE(retriever->Retrieve(storeCount - 1).record);
    EXPECT_EQ(cachedCount(), kPagesPerTransaction);
    ASSERT_TRUE(retriever->Retrieve(storeCount).record);
    EXPECT_EQ(cachedCount(), kPagesPerTransaction);
    retriever->StorePending();
    EXPECT_EQ(cachedCount(), storeCount);
    StoreMetadata last;
    ASSERT_TRUE(Cached(storeCount, last));
    EXPECT_EQ(last.name, "Bricks " + std::to_string(storeCount));
    EXPECT_EQ(last.countryId, "DE");
}

// A form feed is no line end: a page whose lines end in form feeds gives the
// store's name and country, and is cached.
TEST_F(StoreInformationRetrieverTest, APageWithFormFeedsReadsAsWithoutThem) {
    std::string page = TestSupport::StorePage(TestSupport::CatalogueStore{7, "DE", "Bricks"});
    std::replace(page.begin(), page.end(), '\n', '\f');
    server.Serve("store.asp?sID=7", TestSupport::Response::Ok(page));

    const std::unique_ptr<StoreMetadata> record = retriever->Retrieve(7).record;

    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Bricks");
    EXPECT_EQ(record->countryId, "DE");
    retriever->StorePending();
    StoreMetadata cached;
    EXPECT_TRUE(Cached(7, cached));
}

// A name is kept and shown without the page's markup and control bytes: a
// NUL does not cut it, in the record or in the cache.
TEST_F(StoreInformationRetrieverTest, ANameIsDecodedAndFreedOfControlCharacters) {
    const std::string page = TestSupport::StorePage(TestSupport::CatalogueStore{
        7, "DE", std::string("Bob&#39;s &amp; Co\0 Be\x1b[31mta\x07", 30)});
    server.Serve("store.asp?sID=7", TestSupport::Response::Ok(page));

    const std::unique_ptr<StoreMetadata> record = retriever->Retrieve(7).record;

    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Bob's & Co Be[31mta");
    EXPECT_EQ(record->countryId, "DE");
    retriever->StorePending();
    StoreMetadata cached;
    ASSERT_TRUE(Cached(7, cached));
    EXPECT_EQ(cached.name, "Bob's & Co Be[31mta");
}

// A page without the store's name and country (a maintenance page, an empty
// or cut-off page) gives no record but the reason; a store of a country the
// tables lack is returned for the run at hand. Neither is cached: the next
// retrieval asks the marketplace again instead of keeping a wrong record for
// a month.
TEST_F(StoreInformationRetrieverTest, APageWithoutAKnownCountryIsNotCached) {
    struct Case {
        std::uint32_t store;
        const char* name;
        std::string page;
        std::optional<StoreMetadata> expected;  // none: the store is left out
    };
    const auto healthy = [](std::uint32_t store) {
        return TestSupport::StorePage(TestSupport::CatalogueStore{store, "DE", "Bricks"});
    };
    const Case cases[] = {
        {7, "maintenance page",
         "<html><title>Bricks - BrickLink.com</title>Down for maintenance</html>", std::nullopt},
        {8, "empty body", "", std::nullopt},
        {9, "truncated page", healthy(9).substr(0, healthy(9).find("&c=")), std::nullopt},
        {10, "unknown country",
         TestSupport::StorePage(TestSupport::CatalogueStore{10, "ZZ", "Bricks"}),
         StoreMetadata{"Bricks", "ZZ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Clear();
        const std::string path = "store.asp?sID=" + std::to_string(c.store);
        server.Serve(path, TestSupport::Response::Ok(c.page));

        Testing::LogCapture log;
        const StoreRetrieval retrieval = retriever->Retrieve(c.store);
        if (c.expected) {
            ASSERT_TRUE(retrieval.record);
            EXPECT_EQ(retrieval.record->name, c.expected->name);
            EXPECT_EQ(retrieval.record->countryId, c.expected->countryId);
            EXPECT_EQ(retrieval.leftOutReason, "");
        } else {
            EXPECT_FALSE(retrieval.record);
            EXPECT_EQ(retrieval.leftOutReason, "its page shows no store name and country");
        }
        EXPECT_THAT(ErrorRecords(log), IsEmpty());
        retriever->StorePending();
        StoreMetadata cached{"untouched", "XX"};
        EXPECT_FALSE(Cached(c.store, cached));
        EXPECT_EQ(cached.name, "untouched");

        // The marketplace is healthy again: asked again, and now cached.
        server.Serve(path, TestSupport::Response::Ok(healthy(c.store)));
        const std::unique_ptr<StoreMetadata> again = retriever->Retrieve(c.store).record;
        ASSERT_TRUE(again);
        EXPECT_EQ(again->countryId, "DE");
        EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{path, path}));
        retriever->StorePending();
        ASSERT_TRUE(Cached(c.store, cached));
        EXPECT_EQ(cached.name, "Bricks");
        EXPECT_EQ(cached.countryId, "DE");
    }
}

class StoreInformationFailureTest : public StoreInformationRetrieverTest,
                                    public ::testing::WithParamInterface<Testing::FailureCase> {};

// A store that is gone (404, 410), a reply cut short or one that cannot be
// read: the marketplace answered, and the store alone cannot be had. No
// connection, a time-out, a server error or too many requests: the
// marketplace did not serve the page, which one error record says.
TEST_P(StoreInformationFailureTest, FailedDownloadGivesNoRecordAndTheNextOneWorks) {
    ServeCatalogue(kCatalogue);
    const std::string message = ScriptFailure("store.asp?sID=12345", GetParam().failure);
    const bool answered = !Testing::NotServed(GetParam().failure);
    {
        Testing::LogCapture log;
        const StoreRetrieval retrieval = retriever->Retrieve(12345);
        EXPECT_FALSE(retrieval.record);
        if (answered) {
            EXPECT_EQ(retrieval.leftOutReason,
                      "its page could not be downloaded (" + message + ")");
            EXPECT_THAT(ErrorRecords(log), IsEmpty());
        } else {
            EXPECT_EQ(retrieval.leftOutReason, "");
            EXPECT_THAT(ErrorRecords(log),
                        ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() +
                                    "/store.asp?sID=12345 (" + message + ")"));
        }
    }
    retriever->StorePending();
    StoreMetadata cached;
    EXPECT_FALSE(Cached(12345, cached));

    // The same objects serve the next store, and the failed one once the
    // marketplace answers again.
    const std::unique_ptr<StoreMetadata> next = retriever->Retrieve(678).record;
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name, "Bricks");
    ServeCatalogue(kCatalogue);
    const std::unique_ptr<StoreMetadata> again = retriever->Retrieve(12345).record;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->countryId, "DE");
}

INSTANTIATE_TEST_SUITE_P(Failures, StoreInformationFailureTest,
                         ::testing::ValuesIn(Testing::kFailureCases), Testing::FailureName);

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
