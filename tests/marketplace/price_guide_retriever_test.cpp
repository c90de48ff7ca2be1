#include "marketplace/price_guide_retriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "marketplace/page_download.h"
#include "marketplace/page_reading.h"
#include "marketplace_test_fixture.h"
#include "utilities/status_update.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Lot = std::tuple<std::uint32_t, std::uint32_t, double>;

// Lot lines belong to the item line above them and give store, quantity and price. Part 3001 thus
// has three New lots (25 + 3 + 7 = 35 pieces), one of them not shipping to the buyer, and one Used
// lot. Many expectations below are these numbers, so a change here must be carried through to
// them.
const char kCatalogue[] =
    "store 1001 US Bricks & Co\n"
    "store 1002 DE Steine\n"
    "item P 3001 11\n"
    "new 1001 25 0.0512\n"
    "new 1002 3 1234.5\n"
    "new 1002 7 0.07 noship\n"
    "used 1001 4 0.03\n"
    "item S 6020-1\n"
    "used 1002 1 12.5\n"
    "item B b1\n";

// The request for part 3001 in colour 11. It carries no country or currency: those travel as
// cookies, so the same path serves every market in these tests.
const char kPartPath[] =
    "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P&itemNo=3001&colorID=11";

// Flattens a guide into tuples that compare and print without help, keeping the guide's order.
// Prices are compared exactly, so a parsed or cached price must come back as the same double as
// the literal in the test.
std::vector<Lot> Lots(const PriceGuide& guide) {
    std::vector<Lot> lots;
    for (const StoreLot& lot : guide.lots) {
        lots.emplace_back(lot.storeId, lot.lot.quantity, lot.lot.unitPrice);
    }
    return lots;
}

// Gives a fresh item on each call, so guides attached to one item cannot make a later retrieval
// look successful.
Item Part3001() {
    return Item(ItemType::Part, "3001", "Brick 2 x 4", ColorInformation(11), Condition::New, 10);
}

// Owns one retriever for the market "UK", 27 and the three collaborators it works with. Tests that
// need another market or a new run build further retrievers from the same downloader and parser.
class PriceGuideRetrieverTest : public Testing::MarketplaceTest {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base version, so it has to be called explicitly, and before
        // the objects below are made.
        MarketplaceTest::SetUp();
        downloader = FileDownloader::IFileDownloader::GetInstance();
        cache = IPriceGuideCache::GetInstance();
        parser = IPriceGuideParser::GetInstance();
        // The retriever receives raw pointers and owns none of the three. The market here must
        // stay the same as the one in Cached(), or that check would look for a guide nobody
        // stored.
        retriever = IPriceGuideRetriever::GetInstance(downloader.get(), cache.get(), parser.get(),
                                                      "UK", 27);
    }

    // Whether a cache of its own (a new connection) holds the item for the
    // retriever's market.
    static bool Cached(ItemType type, const std::string& id, std::uint32_t color) {
        Item probe(type, id, "", ColorInformation(color), Condition::New, 1);
        // The temporary cache lives until the end of the full expression, so Load finishes before
        // its connection is closed. Only the result matters; the probe item is thrown away.
        return IPriceGuideCache::GetInstance()->Load(probe, PriceGuideMarket{"UK", 27});
    }

    // Members are destroyed in reverse order, so the retriever declared last goes before the
    // objects it points to. Keep it last.
    std::unique_ptr<FileDownloader::IFileDownloader> downloader;
    std::unique_ptr<IPriceGuideCache> cache;
    std::unique_ptr<IPriceGuideParser> parser;
    std::unique_ptr<IPriceGuideRetriever> retriever;
};

TEST_F(PriceGuideRetrieverTest, CachedItemIsReturnedWithoutARequest) {
    Item stored = Part3001();
    std::list<StoreLot> newLots{{1001, {5, 0.25}}, {1002, {1, 0.5}}};
    std::list<StoreLot> usedLots{{1003, {2, 0.125}}};
    PriceGuideStatistics statistics;
    // A count other than zero makes the last expectation meaningful: had the statistics been
    // cached, 9 would come back instead of 0.
    statistics.count = 9;
    stored.SetNewPriceGuide(
        std::make_unique<PriceGuide>(std::move(newLots), statistics, statistics));
    stored.SetUsedPriceGuide(
        std::make_unique<PriceGuide>(std::move(usedLots), statistics, statistics));
    cache->Store(stored, PriceGuideMarket{"UK", 27});

    // A second item without guides, so that whatever it holds after Retrieve was read from the
    // cache and not left over from the stored one.
    Item item = Part3001();
    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(RequestedPaths(), IsEmpty());
    EXPECT_THAT(Lots(item.NewPriceGuide()), ElementsAre(Lot{1001, 5, 0.25}, Lot{1002, 1, 0.5}));
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1003, 2, 0.125}));
    EXPECT_EQ(item.NewPriceGuide().currentStatistics.count, 0u);  // the cache keeps only lots
}

TEST_F(PriceGuideRetrieverTest, DownloadsParsesAttachesAndStoresAPart) {
    ServeCatalogue(kCatalogue);
    Item item = Part3001();

    EXPECT_TRUE(retriever->Retrieve(item));

    const std::vector<TestSupport::MarketplaceRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kPartPath);
    EXPECT_THAT(requests[0].cookies,
                ElementsAre(Pair("isCountryID", "UK"), Pair("viewCurrencyID", "27")));
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "isCountryID=UK;viewCurrencyID=27;");

    // The lot whose store does not ship to the buyer is left out; the
    // statistics still count it.
    EXPECT_THAT(Lots(item.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
    EXPECT_EQ(item.NewPriceGuide().currentStatistics.count, 3u);
    EXPECT_EQ(item.NewPriceGuide().currentStatistics.totalQuantity, 35u);
    EXPECT_DOUBLE_EQ(item.NewPriceGuide().currentStatistics.maxPrice, 1234.5);
    EXPECT_EQ(item.UsedPriceGuide().currentStatistics.count, 1u);
    EXPECT_EQ(item.NewPriceGuide().soldStatistics.count, 0u);

    retriever->StorePending();
    EXPECT_TRUE(Cached(ItemType::Part, "3001", 11));
    // Now cached: the next retrieval costs no request.
    Item again = Part3001();
    EXPECT_TRUE(retriever->Retrieve(again));
    EXPECT_EQ(RequestedPaths().size(), 1u);
    EXPECT_THAT(Lots(again.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
}

// Downloaded guides wait and go into the cache kPagesPerTransaction at a
// time, the rest when asked for: none is cached before its batch is.
TEST_F(PriceGuideRetrieverTest, DownloadedGuidesAreStoredInBatches) {
    const std::size_t itemCount = kPagesPerTransaction + 1;
    std::string catalogue = "store 1001 US Bricks & Co\n";
    for (std::size_t i = 0; i < itemCount; ++i) {
        catalogue += "item P " + std::to_string(4000 + i) + " 11\nnew 1001 2 0.5\n";
    }
    ServeCatalogue(catalogue);
    std::vector<Item> items;
    for (std::size_t i = 0; i < itemCount; ++i) {
        items.emplace_back(ItemType::Part, std::to_string(4000 + i), "", ColorInformation(11),
                           Condition::New, 1);
    }
    const auto cachedCount = [&items] {
        std::size_t count = 0;
        for (const Item& item : items) count += Cached(item.Type(), item.ID(), 11) ? 1 : 0;
        return count;
    };

    for (std::size_t i = 0; i + 1 < kPagesPerTransaction; ++i) {
        ASSERT_TRUE(retriever->Retrieve(items[i]));
    }
    EXPECT_EQ(cachedCount(), 0u);
    ASSERT_TRUE(retriever->Retrieve(items[kPagesPerTransaction - 1]));
    EXPECT_EQ(cachedCount(), kPagesPerTransaction);
    ASSERT_TRUE(retriever->Retrieve(items.back()));
    EXPECT_EQ(cachedCount(), kPagesPerTransaction);
    retriever->StorePending();
    EXPECT_EQ(cachedCount(), itemCount);
    retriever->StorePending();  // nothing waits
    EXPECT_EQ(RequestedPaths().size(), itemCount);
}

// A line of the same part in another condition, retrieved while the first
// line's guide waits to be stored, is served from the cache: one request.
TEST_F(PriceGuideRetrieverTest, AGuideWaitingToBeStoredIsNotDownloadedAgain) {
    ServeCatalogue(kCatalogue);
    Item wantedNew = Part3001();
    Item wantedUsed(ItemType::Part, "3001", "Brick 2 x 4", ColorInformation(11), Condition::Used,
                    3);

    ASSERT_TRUE(retriever->Retrieve(wantedNew));
    ASSERT_TRUE(retriever->Retrieve(wantedUsed));

    EXPECT_EQ(RequestedPaths().size(), 1u);
    EXPECT_THAT(Lots(wantedUsed.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_THAT(Lots(wantedUsed.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
}

// A chunked page is decoded before it is parsed: a chunk boundary inside a
// price changes nothing.
TEST_F(PriceGuideRetrieverTest, ChunkedPageWithABoundaryInsideAPriceGivesTheSamePrices) {
    ServeCatalogue(kCatalogue);
    // The catalogue is served first to obtain the page text; serving the same path again below
    // replaces it with the chunked answer.
    const std::string page = PageText(kPartPath);
    const std::size_t price = page.find("1234.5000");
    ASSERT_NE(price, std::string::npos);
    // The cut falls six characters into the price, so one chunk ends in "1234.5" and the next
    // begins with "000". Chunk framing left in the text would split the number; both the lots and
    // the maximum price are checked for that.
    server.Serve(kPartPath, TestSupport::Response::Chunked(
                                {page.substr(0, price + 6), page.substr(price + 6)}));
    Item item = Part3001();

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_DOUBLE_EQ(item.NewPriceGuide().currentStatistics.maxPrice, 1234.5);
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
}

// A set, its instructions and its box share an item number and nothing else.
TEST_F(PriceGuideRetrieverTest, ItemsOfOneNumberAndDifferentTypesHaveTheirOwnGuides) {
    ServeCatalogue(
        "store 1001 US Bricks & Co\n"
        "item S 6020-1\nnew 1001 1 45\n"
        "item I 6020-1\nnew 1001 1 5\n"
        "item O 6020-1\nnew 1001 1 5\n");
    const std::pair<ItemType, double> expected[] = {
        {ItemType::Set, 45.0}, {ItemType::Instruction, 5.0}, {ItemType::OriginalBox, 5.0}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto runCache = IPriceGuideCache::GetInstance();
        const auto runRetriever = IPriceGuideRetriever::GetInstance(
            downloader.get(), runCache.get(), parser.get(), "UK", 27);
        for (const auto& [type, price] : expected) {
            Item item(type, "6020-1", "", ColorInformation(0), Condition::New, 1);
            ASSERT_TRUE(runRetriever->Retrieve(item));
            EXPECT_THAT(Lots(item.NewPriceGuide()), ElementsAre(Lot{1001, 1, price}));
        }
        runRetriever->StorePending();
        // The second run takes all three from the cache.
        EXPECT_EQ(RequestedPaths().size(), 3u);
    }
}

// A guide fetched for one country and currency holds that country's lots in
// that currency: a run for another market fetches its own.
TEST_F(PriceGuideRetrieverTest, AGuideIsServedOnlyToTheMarketItWasFetchedFor) {
    ServeCatalogue(kCatalogue);
    const auto germany =
        IPriceGuideRetriever::GetInstance(downloader.get(), cache.get(), parser.get(), "DE", 2);
    Item euro = Part3001();
    ASSERT_TRUE(germany->Retrieve(euro));

    Item item = Part3001();
    ASSERT_TRUE(retriever->Retrieve(item));

    const std::vector<TestSupport::MarketplaceRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0].cookies,
                ElementsAre(Pair("isCountryID", "DE"), Pair("viewCurrencyID", "2")));
    EXPECT_THAT(requests[1].cookies,
                ElementsAre(Pair("isCountryID", "UK"), Pair("viewCurrencyID", "27")));
    retriever->StorePending();
    EXPECT_TRUE(Cached(ItemType::Part, "3001", 11));
}

// An item whose conditions have no lot for sale is read from the cache like
// any other, however many of them are empty.
TEST_F(PriceGuideRetrieverTest, AGuideWithEmptyConditionsIsServedFromTheCache) {
    ServeCatalogue(
        "store 1001 US Bricks & Co\n"
        "item P 3001 11\nnew 1001 2 0.5\n"
        "item P 3002 11\nused 1001 3 0.25\n"
        "item B b1\n");
    struct Case {
        ItemType type;
        const char* number;
        std::uint32_t color;
        std::vector<Lot> newLots;
        std::vector<Lot> usedLots;
    };
    const Case cases[] = {{ItemType::Part, "3001", 11, {Lot{1001, 2, 0.5}}, {}},
                          {ItemType::Part, "3002", 11, {}, {Lot{1001, 3, 0.25}}},
                          {ItemType::Book, "b1", 0, {}, {}}};
    for (const Case& c : cases) {
        Item item(c.type, c.number, "", ColorInformation(c.color), Condition::New, 1);
        ASSERT_TRUE(retriever->Retrieve(item));
    }
    retriever->StorePending();
    ASSERT_EQ(RequestedPaths().size(), 3u);

    // Another run, with the marketplace gone.
    server.Clear();
    const auto warmCache = IPriceGuideCache::GetInstance();
    const auto warm = IPriceGuideRetriever::GetInstance(downloader.get(), warmCache.get(),
                                                        parser.get(), "UK", 27);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Item item(c.type, c.number, "", ColorInformation(c.color), Condition::New, 1);
        ASSERT_TRUE(warm->Retrieve(item));
        EXPECT_EQ(Lots(item.NewPriceGuide()), c.newLots);
        EXPECT_EQ(Lots(item.UsedPriceGuide()), c.usedLots);
    }
    EXPECT_THAT(RequestedPaths(), IsEmpty());
}

// A cached lot that no page would give (the file was changed by something
// else) makes the guide a miss: it is fetched again and cached anew.
TEST_F(PriceGuideRetrieverTest, ADamagedCachedGuideIsFetchedAgain) {
    ServeCatalogue(kCatalogue);
    Item item = Part3001();
    ASSERT_TRUE(retriever->Retrieve(item));
    retriever->StorePending();
    const auto raw = Sqlite::Open(DatabasePath());
    raw->Execute("UPDATE PriceGuideData SET Price = -500000000 WHERE StoreID = 1002");

    Item again = Part3001();
    Testing::LogCapture log;
    ASSERT_TRUE(retriever->Retrieve(again));

    EXPECT_EQ(RequestedPaths().size(), 2u);
    EXPECT_THAT(Lots(again.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_EQ(log.Count(boost::log::trivial::warning,
                        "Cached price guide of item 3001 of type 1 with color: 11 is damaged "
                        "(price \"-500000000\" is out of range): it is not used"),
              1);
    retriever->StorePending();
    EXPECT_EQ(raw->QueryInt64("SELECT MIN(Price) FROM PriceGuideData"), 300);
}

// One item with the path it must produce and the number of lots expected in each guide. The name
// becomes part of the test's name, where GoogleTest accepts only letters, digits and underscores.
struct PathCase {
    const char* name;
    ItemType type;
    const char* number;
    std::uint32_t color;
    const char* path;
    std::size_t newLots;
    std::size_t usedLots;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PriceGuidePathTest : public PriceGuideRetrieverTest,
                           public ::testing::WithParamInterface<PathCase> {};

// Only a part's request names its colour; an item with no lot at all (every
// column unavailable) still gives two guides.
TEST_P(PriceGuidePathTest, RequestsTheItemsPath) {
    ServeCatalogue(kCatalogue);
    const PathCase& c = GetParam();
    // The item asks for Used condition, yet both guides are expected to be filled: retrieval does
    // not depend on the wanted condition.
    Item item(c.type, c.number, "", ColorInformation(c.color), Condition::Used, 1);

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(RequestedPaths(), ElementsAre(c.path));
    EXPECT_EQ(item.NewPriceGuide().lots.size(), c.newLots);
    EXPECT_EQ(item.UsedPriceGuide().lots.size(), c.usedLots);
}

// The set is given colour 5 so that a colour wrongly added to its path would show. The part yields
// 2 New lots and not 3, because the lot that does not ship is dropped.
INSTANTIATE_TEST_SUITE_P(
    Items, PriceGuidePathTest,
    ::testing::Values(
        PathCase{"SetWithoutColour", ItemType::Set, "6020-1", 5,
                 "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=S&itemNo=6020-1", 0, 1},
        PathCase{"BookWithoutAnyLot", ItemType::Book, "b1", 0,
                 "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=B&itemNo=b1", 0, 0},
        PathCase{"PartWithColour", ItemType::Part, "3001", 11, kPartPath, 2, 1}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// An item number from a wanted-list file is percent-encoded: it can neither
// add to the query nor add a header line to the request.
TEST_F(PriceGuideRetrieverTest, ItemNumberCannotChangeTheRequest) {
    // The number tries to smuggle in a second colorID, a space and a line break followed by a
    // header. In the expected path & becomes %26, = becomes %3D and the line break %0D%0A, so the
    // only real colorID is the 11 at the end.
    Item item(ItemType::Part, "3001&colorID=1 x\r\nX-Injected: 1", "", ColorInformation(11),
              Condition::New, 1);

    // The test serves no page for this odd path, so the retrieval fails; what counts is the
    // request that was sent.
    EXPECT_FALSE(retriever->Retrieve(item));

    const std::vector<TestSupport::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path,
              "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=P"
              "&itemNo=3001%26colorID%3D1%20x%0D%0AX-Injected%3A%201&colorID=11");
    EXPECT_EQ(requests[0].Header("X-Injected"), "");
}

TEST_F(PriceGuideRetrieverTest, UnsupportedTypeThrowsBeforeAnyRequest) {
    ServeCatalogue(kCatalogue);
    // The cast makes a type value that the retriever does not support, which no named enumerator
    // could do here.
    Item item(static_cast<ItemType>(8), "3001", "", ColorInformation(0), Condition::New, 1);
    try {
        retriever->Retrieve(item);
        // FAIL returns from the test at once, so the check after the handler runs only when the
        // expected exception was caught.
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Unsupported type: 8");
    }
    EXPECT_THAT(RequestedPaths(), IsEmpty());
}

// Runs the fixture once for each entry of the shared list of download failures.
class PriceGuideFailureTest : public PriceGuideRetrieverTest,
                              public ::testing::WithParamInterface<Testing::FailureCase> {};

TEST_P(PriceGuideFailureTest, FailedDownloadGivesFalseStoresNothingAndTheNextOneWorks) {
    ServeCatalogue(kCatalogue);
    const std::string message = ScriptFailure(kPartPath, GetParam().failure);
    Item item = Part3001();
    {
        Testing::LogCapture log;
        EXPECT_FALSE(retriever->Retrieve(item));
        // The failure's one record, naming the page.
        EXPECT_THAT(ErrorRecords(log),
                    ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() + "/" +
                                kPartPath + " (" + message + ")"));
        EXPECT_EQ(log.Count(boost::log::trivial::trace, "Success!"), 0);
    }
    EXPECT_THAT(Lots(item.NewPriceGuide()), IsEmpty());
    EXPECT_THAT(Lots(item.UsedPriceGuide()), IsEmpty());
    EXPECT_FALSE(Cached(ItemType::Part, "3001", 11));

    ServeCatalogue(kCatalogue);  // the marketplace answers again
    EXPECT_TRUE(retriever->Retrieve(item));
    EXPECT_EQ(item.NewPriceGuide().lots.size(), 2u);
    retriever->StorePending();
    EXPECT_TRUE(Cached(ItemType::Part, "3001", 11));
}

INSTANTIATE_TEST_SUITE_P(Failures, PriceGuideFailureTest,
                         ::testing::ValuesIn(Testing::kFailureCases), Testing::FailureName);

// A page that cannot be read gives one error record naming the page and
// what it lacks.
TEST_F(PriceGuideRetrieverTest, AnUnreadablePageGivesFalseSaysWhyAndStoresNothing) {
    const std::string page = std::string("Unable to parse price guide ") +
                             Utilities::Settings::MarketplaceHost() + "/" + kPartPath + ": ";
    const struct {
        const char* name;
        std::string body;
        std::string record;
    } cases[] = {
        {"no price guide", "<HTML><BODY>The price guide is not available.</BODY></HTML>",
         page + "no statistics block (no \"C0C0C0\")"},
        {"Latin-1 bytes", "<HTML>Pr\xe9\xe7o indispon\xedvel \xa3</HTML>",
         page + "no statistics block (no \"C0C0C0\")"},
        {"statistics without their numbers",
         "<TABLE><TR BGCOLOR=\"#C0C0C0\"><TD>Times Sold: none</TD></TR></TABLE>",
         page + "no readable \"Times Sold\" column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(kPartPath, TestSupport::Response::Ok(c.body));
        Item item = Part3001();
        std::list<StoreLot> earlier{{7, {1, 1.0}}};
        item.SetNewPriceGuide(std::make_unique<PriceGuide>(
            std::move(earlier), PriceGuideStatistics(), PriceGuideStatistics()));
        Testing::LogCapture log;

        EXPECT_FALSE(retriever->Retrieve(item));

        EXPECT_THAT(ErrorRecords(log), ElementsAre(c.record));
        EXPECT_THAT(Lots(item.NewPriceGuide()), ElementsAre(Lot{7, 1, 1.0}));
        EXPECT_FALSE(Cached(ItemType::Part, "3001", 11));
    }
}

// A row that the page's expression cannot read (here without its "box16"
// marker, on a page whose table is one line) is neither dropped silently
// nor read together with the next row: the page's count of lots finds it
// missing, a warning says so, and the page serves this run only.
TEST_F(PriceGuideRetrieverTest, ARowThatCannotBeReadLeavesThePageUncached) {
    ServeCatalogue(kCatalogue);
    const std::string healthy = PageText(kPartPath);
    std::string page = healthy;
    page.replace(page.find("box16"), 5, "boxes");
    std::replace(page.begin(), page.end(), '\n', ' ');
    server.Serve(kPartPath, TestSupport::Response::Ok(page));
    Item item = Part3001();
    Testing::LogCapture log;

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.NewPriceGuide()), ElementsAre(Lot{1002, 3, 1234.5}));
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
    EXPECT_EQ(log.Count(boost::log::trivial::warning,
                        "Lot of store \"\" left out of the price guide of item 3001 (color 11): "
                        "the page counts 3 New lots but lists 2"),
              1);
    EXPECT_FALSE(Cached(ItemType::Part, "3001", 11));
}

// Lots that no store can offer are left out of this run's guides, each with
// a warning record, and the page is not cached: a healthy page is asked for
// the next time.
TEST_F(PriceGuideRetrieverTest, LotsNoStoreCanOfferAreLeftOutAndThePageIsNotCached) {
    ServeCatalogue(kCatalogue);
    const std::string healthy = TestSupport::PriceGuidePage(marketplace->Contents().items[0]);
    std::string page = healthy;
    page.replace(page.find("sID=1001"), 8, "sID=none");
    page.replace(page.find("<TD>3</TD>"), 10, "<TD>-5</TD>");
    server.Serve(kPartPath, TestSupport::Response::Ok(page));
    Item item = Part3001();
    Testing::LogCapture log;

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.NewPriceGuide()), IsEmpty());
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
    std::vector<std::string> warnings;
    for (const Testing::LogCapture::Record& record : log.Records()) {
        if (record.first == boost::log::trivial::warning) warnings.push_back(record.second);
    }
    EXPECT_THAT(warnings,
                ElementsAre("Lot of store \"none\" left out of the price guide of item 3001 "
                            "(color 11): store id \"none\" is not a number",
                            "Lot of store \"1002\" left out of the price guide of item 3001 "
                            "(color 11): quantity \"-5\" is negative"));
    retriever->StorePending();
    EXPECT_FALSE(Cached(ItemType::Part, "3001", 11));

    server.Serve(kPartPath, TestSupport::Response::Ok(healthy));
    Item again = Part3001();
    EXPECT_TRUE(retriever->Retrieve(again));
    EXPECT_THAT(Lots(again.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_EQ(RequestedPaths().size(), 2u);
    retriever->StorePending();
    EXPECT_TRUE(Cached(ItemType::Part, "3001", 11));
}

// `page` with the first `from` of its lot lists replaced by `to`.
std::string ReplaceInLots(std::string page, const std::string& from, const std::string& to) {
    // The search starts at the heading of the lot lists, so an equal figure in the statistics
    // before it is not touched.
    const std::size_t at = page.find(from, page.find("Currently Available"));
    // ASSERT_NE cannot be used in a function that returns a value. If the text is absent, replace
    // throws std::out_of_range at npos, which ends the test as failed.
    EXPECT_NE(at, std::string::npos) << from;
    return page.replace(at, from.size(), to);
}

// Grouped digits are read whole and a price needs no decimal point; a comma
// that groups no three digits leaves its lot out, and the page uncached.
TEST_F(PriceGuideRetrieverTest, NumbersAreReadWholeOrTheirLotIsLeftOut) {
    ServeCatalogue(kCatalogue);
    std::string page = PageText(kPartPath);
    page = ReplaceInLots(page, "$1234.5000", "$1,234.56");
    page = ReplaceInLots(page, "<TD>25</TD>", "<TD>2,000</TD>");
    page = ReplaceInLots(page, "$0.0300", "$5");
    server.Serve(kPartPath, TestSupport::Response::Ok(page));
    Item item = Part3001();

    ASSERT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.NewPriceGuide()),
                ElementsAre(Lot{1001, 2000, 0.0512}, Lot{1002, 3, 1234.56}));
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 5.0}));
    retriever->StorePending();
    Item cached = Part3001();
    ASSERT_TRUE(IPriceGuideCache::GetInstance()->Load(cached, PriceGuideMarket{"UK", 27}));
    EXPECT_THAT(Lots(cached.NewPriceGuide()),
                ElementsAre(Lot{1001, 2000, 0.0512}, Lot{1002, 3, 1234.56}));

    server.Serve(kPartPath, TestSupport::Response::Ok(ReplaceInLots(page, "$0.0512", "$0,05")));
    const auto otherCache = IPriceGuideCache::GetInstance();
    const auto other = IPriceGuideRetriever::GetInstance(downloader.get(), otherCache.get(),
                                                         parser.get(), "US", 1);
    Item unreadable = Part3001();
    Testing::LogCapture log;
    ASSERT_TRUE(other->Retrieve(unreadable));
    EXPECT_THAT(Lots(unreadable.NewPriceGuide()), ElementsAre(Lot{1002, 3, 1234.56}));
    EXPECT_EQ(log.Count(boost::log::trivial::warning,
                        "Lot of store \"1001\" left out of the price guide of item 3001 (color "
                        "11): price \"0,05\" is not a number"),
              1);
    other->StorePending();
    Item probe = Part3001();
    EXPECT_FALSE(IPriceGuideCache::GetInstance()->Load(probe, PriceGuideMarket{"US", 1}));
}

// A form feed is no line end: a page with form feeds between its cells
// gives the same lots, and is cached like any other.
TEST_F(PriceGuideRetrieverTest, APageWithFormFeedsReadsAsWithoutThem) {
    ServeCatalogue(kCatalogue);
    const std::string page = Testing::ReplaceAll(
        TestSupport::PriceGuidePage(marketplace->Contents().items[0]), "</TD>", "</TD>\f");
    server.Serve(kPartPath, TestSupport::Response::Ok(page));
    Item item = Part3001();

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.NewPriceGuide()),
                ElementsAre(Lot{1001, 25, 0.0512}, Lot{1002, 3, 1234.5}));
    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
    EXPECT_EQ(item.NewPriceGuide().currentStatistics.count, 3u);
    retriever->StorePending();
    EXPECT_TRUE(Cached(ItemType::Part, "3001", 11));
}

// The page arrives in three writes; the middle one makes a progress report,
// which must not end the wait: the Used lots come only in the last write.
TEST_F(PriceGuideRetrieverTest, ProgressReportsDoNotEndTheWait) {
    ServeCatalogue(kCatalogue);
    const std::string page = TestSupport::PriceGuidePage(marketplace->Contents().items[0]);
    // Integer division may leave a remainder, which the last write picks up: 1000 bytes go out as
    // 333, 333 and 334, matching the announced Content-Length.
    const std::size_t third = page.size() / 3;
    server.Serve(kPartPath,
                 TestSupport::Response()
                     .Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                           "\r\n\r\n" + page.substr(0, third))
                     .Pause(std::chrono::milliseconds(100))
                     .Send(page.substr(third, third))
                     .Pause(std::chrono::milliseconds(100))
                     .Send(page.substr(2 * third)));
    Item item = Part3001();
    Testing::LogCapture log;

    EXPECT_TRUE(retriever->Retrieve(item));

    EXPECT_THAT(Lots(item.UsedPriceGuide()), ElementsAre(Lot{1001, 4, 0.03}));
    int progressRecords = 0;
    for (const Testing::LogCapture::Record& record : log.Records()) {
        // The test for an empty record has to come first, because back() on an empty string is
        // undefined. Progress records are recognised by their level and the closing percent sign.
        if (record.first == boost::log::trivial::debug && !record.second.empty() &&
            record.second.back() == '%') {
            ++progressRecords;
        }
    }
    // Only a lower bound, as the number of reports depends on how the data arrives; the success
    // record below must appear exactly once.
    EXPECT_GE(progressRecords, 1);
    EXPECT_EQ(log.Count(boost::log::trivial::trace, "Success!"), 1);
}

TEST_F(PriceGuideRetrieverTest, BuildUrlWritesTheAddressAtDebug) {
    // Uses the concrete class to reach BuildUrl without a download. Its market differs from the
    // fixture's, yet the path is the same.
    PriceGuideRetriever direct(downloader.get(), cache.get(), parser.get(), "US", 1);
    Testing::LogCapture log;

    const FileDownloader::Url url = direct.BuildUrl(Part3001());

    EXPECT_EQ(url.host, Utilities::Settings::MarketplaceHost());
    EXPECT_EQ(url.path, kPartPath);
    // The list must match completely, so building the address may write this one record and no
    // other.
    EXPECT_THAT(log.Records(),
                ElementsAre(Pair(boost::log::trivial::debug, url.host + "/" + kPartPath)));
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
