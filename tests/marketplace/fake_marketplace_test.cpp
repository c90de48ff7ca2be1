#include "fake_marketplace/fake_marketplace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace TestSupport {
namespace {

TEST(CatalogueTest, ReadsEveryKindOfEntry) {
    std::istringstream text(
        "# a comment\n"
        "\n"
        "color 11 05131D Black\r\n"
        "store 1001 US Bricks & Co\n"
        "item P 3001 11\n"
        "new 1001 25 0.0512\n"
        "used 1001 4 0.03 noship\n"
        "item S 6020-1\n");

    const Catalogue catalogue = Catalogue::Parse(text);

    ASSERT_EQ(catalogue.colors.size(), 1u);
    EXPECT_EQ(catalogue.colors[0].rgbValue, 0x05131Du);
    EXPECT_EQ(catalogue.colors[0].name, "Black");
    ASSERT_EQ(catalogue.stores.size(), 1u);
    EXPECT_EQ(catalogue.stores[0].countryId, "US");
    EXPECT_EQ(catalogue.stores[0].name, "Bricks & Co");
    ASSERT_EQ(catalogue.items.size(), 2u);
    EXPECT_EQ(catalogue.items[0].colorId, 11u);
    ASSERT_EQ(catalogue.items[0].newLots.size(), 1u);
    EXPECT_DOUBLE_EQ(catalogue.items[0].newLots[0].unitPrice, 0.0512);
    ASSERT_EQ(catalogue.items[0].usedLots.size(), 1u);
    EXPECT_FALSE(catalogue.items[0].usedLots[0].shipsToBuyer);
    EXPECT_EQ(catalogue.items[1].type, 'S');
    EXPECT_EQ(PriceGuidePath(catalogue.items[1]),
              "catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2&itemType=S&itemNo=6020-1");
}

struct BadLine {
    const char* name;
    const char* text;
    const char* message;
};

void PrintTo(const BadLine& line, std::ostream* out) { *out << line.name; }

class CatalogueErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(CatalogueErrorTest, NamesTheLineItCannotRead) {
    std::istringstream text(std::string("store 1 US One\n") + GetParam().text + "\n");
    try {
        Catalogue::Parse(text);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), std::string("Catalogue line 2: ") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CatalogueErrorTest,
    ::testing::Values(BadLine{"LotBeforeItem", "new 1 2 0.5", "a lot comes before any item"},
                      BadLine{"UnknownEntry", "colour 1 FFFFFF White", "unknown entry \"colour\""},
                      BadLine{"ShortColour", "color 1 FFF White",
                              "expected six hexadecimal digits RRGGBB, found \"FFF\""},
                      BadLine{"UnknownType", "item X 3001",
                              "expected an item type letter (S P M B G C I O), found \"X\""},
                      BadLine{"OddItemNumber", "item P 3001&x",
                              "an item number is made of letters, digits and -._~"},
                      BadLine{"ColourOnASet", "item S 6020-1 5", "only a part (P) has a colour"},
                      BadLine{"StoreTwice", "store 1 DE Again", "store 1 is given twice"},
                      BadLine{"StoreIdTooLarge", "store 4294967296 DE Big",
                              "expected a store id, found \"4294967296\""}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return info.param.name; });

TEST(FakeMarketplaceTest, AnswersWhatItDoesNotKnowWith404) {
    const Catalogue catalogue;
    for (const char* path :
         {"store.asp?sID=1", "catalogPG.asp?itemType=P&itemNo=3001", "index.html"}) {
        const Response response = FakeMarketplace::Answer(catalogue, path);
        ASSERT_EQ(response.Steps().size(), 1u);
        EXPECT_EQ(response.Steps()[0].bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << path;
    }
}

}  // namespace
}  // namespace TestSupport
