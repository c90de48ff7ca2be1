#include "marketplace/color_information_retriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "marketplace/page_reading.h"
#include "marketplace_test_fixture.h"
#include "utilities/status_update.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kCatalogue[] =
    "color 11 05131D Black\n"
    "color 5 FFFFFF White\n"
    "color 86 A0A5A9 Light Bluish Gray\n";

class ColorInformationRetrieverTest : public Testing::MarketplaceTest {
protected:
    void SetUp() override {
        MarketplaceTest::SetUp();
        downloader = FileDownloader::IFileDownloader::GetInstance();
        cache = IColorInformationCache::GetInstance();
        parser = IColorInformationParser::GetInstance();
        retriever =
            IColorInformationRetriever::GetInstance(downloader.get(), cache.get(), parser.get());
    }

    std::unique_ptr<FileDownloader::IFileDownloader> downloader;
    std::unique_ptr<IColorInformationCache> cache;
    std::unique_ptr<IColorInformationParser> parser;
    std::unique_ptr<IColorInformationRetriever> retriever;
};

TEST_F(ColorInformationRetrieverTest, CachedColoursAreRegisteredWithoutARequest) {
    cache->Store({ColorEntry(ColorInformation(11), {"Black", 0x05131D})});
    ColorRegistry.clear();

    EXPECT_TRUE(retriever->Retrieve());

    EXPECT_THAT(RequestedPaths(), IsEmpty());
    EXPECT_EQ(ColorInformation(11).Name(), "Black");
}

TEST_F(ColorInformationRetrieverTest, DownloadsParsesStoresAndRegistersTheColours) {
    ServeCatalogue(kCatalogue);

    EXPECT_TRUE(retriever->Retrieve());

    const std::vector<TestSupport::MarketplaceRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "catalogColors.asp");
    EXPECT_THAT(requests[0].cookies, IsEmpty());
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "");
    ASSERT_EQ(ColorRegistry.size(), 3u);
    EXPECT_EQ(ColorRegistry.at(5).name, "White");
    EXPECT_EQ(ColorRegistry.at(5).rgbValue, 0xFFFFFFu);
    EXPECT_EQ(ColorRegistry.at(86).name, "Light Bluish Gray");
    EXPECT_EQ(ColorRegistry.at(11).rgbValue, 0x05131Du);

    // Stored: a new cache loads the list, and the next retrieval costs no
    // request.
    ColorRegistry.clear();
    EXPECT_TRUE(IColorInformationCache::GetInstance()->Load());
    EXPECT_EQ(ColorRegistry.size(), 3u);
    EXPECT_TRUE(retriever->Retrieve());
    EXPECT_EQ(RequestedPaths().size(), 1u);
}

// A form feed is no line end: rows with form feeds between their cells give
// the same colours.
TEST_F(ColorInformationRetrieverTest, APageWithFormFeedsReadsAsWithoutThem) {
    ServeCatalogue(kCatalogue);
    const std::string page = Testing::ReplaceAll(
        TestSupport::ColorListPage(marketplace->Contents()), "</TD>", "</TD>\f");
    server.Serve("catalogColors.asp", TestSupport::Response::Ok(page));
    ColorRegistry.clear();

    EXPECT_TRUE(retriever->Retrieve());

    ASSERT_EQ(ColorRegistry.size(), 3u);
    EXPECT_EQ(ColorRegistry.at(86).name, "Light Bluish Gray");
    EXPECT_EQ(ColorRegistry.at(11).rgbValue, 0x05131Du);
    ColorRegistry.clear();
}

// An empty list is stored too (a timestamp without colours), which leaves the
// cache empty: the next retrieval downloads again. One warning says that the
// run has no colour names.
TEST_F(ColorInformationRetrieverTest, APageWithoutColoursIsStillStored) {
    ServeCatalogue("");
    Testing::LogCapture log;

    EXPECT_TRUE(retriever->Retrieve());

    EXPECT_EQ(log.Count(boost::log::trivial::warning,
                        "No colors listed on " + Utilities::Settings::MarketplaceHost() +
                            "/catalogColors.asp: color names are unknown in this run"),
              1);
    EXPECT_THAT(ColorRegistry, IsEmpty());
    EXPECT_FALSE(IColorInformationCache::GetInstance()->Load());
    EXPECT_TRUE(retriever->Retrieve());
    EXPECT_EQ(RequestedPaths().size(), 2u);
}

class ColorInformationFailureTest : public ColorInformationRetrieverTest,
                                    public ::testing::WithParamInterface<Testing::FailureCase> {};

TEST_P(ColorInformationFailureTest, FailedDownloadGivesFalseStoresNothingAndTheNextOneWorks) {
    ServeCatalogue(kCatalogue);
    const std::string message = ScriptFailure("catalogColors.asp", GetParam().failure);
    {
        Testing::LogCapture log;
        EXPECT_FALSE(retriever->Retrieve());
        // The failure's one record.
        EXPECT_THAT(ErrorRecords(log),
                    ElementsAre("Error retrieving " + Utilities::Settings::MarketplaceHost() +
                                "/catalogColors.asp (" + message + ")"));
    }
    EXPECT_THAT(ColorRegistry, IsEmpty());
    EXPECT_FALSE(IColorInformationCache::GetInstance()->Load());

    ServeCatalogue(kCatalogue);  // the marketplace answers again
    EXPECT_TRUE(retriever->Retrieve());
    EXPECT_EQ(ColorRegistry.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Failures, ColorInformationFailureTest,
                         ::testing::ValuesIn(Testing::kFailureCases), Testing::FailureName);

struct UnparseablePageCase {
    const char* name;
    std::string page;
    std::string reason;
};

void PrintTo(const UnparseablePageCase& c, std::ostream* out) { *out << c.name; }

class UnparseableColorPageTest : public ColorInformationRetrieverTest,
                                 public ::testing::WithParamInterface<UnparseablePageCase> {};

// A page that cannot be parsed fails the retrieval like a failed download:
// nothing is stored or registered, and the next retrieval asks again.
TEST_P(UnparseableColorPageTest, GivesFalseStoresNothingAndTheNextOneWorks) {
    ColorRegistry.clear();
    server.Serve("catalogColors.asp", TestSupport::Response::Ok(GetParam().page));
    {
        Testing::LogCapture log;
        EXPECT_FALSE(retriever->Retrieve());
        EXPECT_THAT(ErrorRecords(log),
                    ElementsAre("Error parsing " + Utilities::Settings::MarketplaceHost() +
                                "/catalogColors.asp (" + GetParam().reason + ")"));
    }
    EXPECT_THAT(ColorRegistry, IsEmpty());
    EXPECT_FALSE(IColorInformationCache::GetInstance()->Load());

    ServeCatalogue(kCatalogue);  // the marketplace answers properly again
    EXPECT_TRUE(retriever->Retrieve());
    EXPECT_EQ(ColorRegistry.size(), 3u);
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"catalogColors.asp"});
    ColorRegistry.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UnparseableColorPageTest,
    ::testing::Values(
        UnparseablePageCase{
            "NumberOutOfRange",
            "<TD>4294967296&nbsp;</TD><TD BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"2\">White&nbsp;",
            "color id \"4294967296\" is out of range"},
        UnparseablePageCase{"ColorListedTwice",
                            "<TD>5&nbsp;</TD><TD BGCOLOR=\"#C91A09\"><FONT SIZE=\"2\">Red&nbsp;\n"
                            "<TD>5&nbsp;</TD><TD BGCOLOR=\"#FFFFFF\"><FONT SIZE=\"2\">White&nbsp;",
                            "color id 5 is listed twice"},
        // Every row start lacks the rest of its row: the expression engine
        // gives up.
        UnparseablePageCase{"EngineGivesUp", Testing::Repeat(">1&nbsp;</TD>=\"", 1u << 20),
                            Testing::kEngineGivesUp}),
    [](const ::testing::TestParamInfo<UnparseablePageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
