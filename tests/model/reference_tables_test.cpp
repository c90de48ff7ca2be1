// The reference tables' contents and their lookups.
#include "model/reference_tables.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Quorvantine {
namespace BrickLink {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TEST(RegionIdsTest, HoldsTheEightRegions) {
    // Comparing whole maps checks the size as well as each pair, so an additional region fails
    // just as a missing or renumbered one does.
    const std::map<std::string, int> expected = {
        {"Africa", 1},         {"Asia", 2},        {"Australia & Oceania", 3}, {"Europe", 4},
        {"European Union", 5}, {"Middle East", 6}, {"North America", 7},       {"South America", 8},
    };
    EXPECT_EQ(RegionIds, expected);
}

TEST(CountryTableTest, HasEveryRowInRegionOrder) {
    const std::vector<Country>& countries = ValidCountries();
    // A wrong size has to stop the test here, because the code below calls front() and back() and
    // indexes rows without checking bounds.
    ASSERT_EQ(countries.size(), 159u);
    EXPECT_STREQ(countries.front().name, "Algeria");
    EXPECT_STREQ(countries.front().id, "DZ");
    EXPECT_STREQ(countries.back().name, "Venezuela");
    EXPECT_STREQ(countries.back().id, "VE");

    // Rows per region, consecutive and in ascending region order; region 5
    // is only ever a secondary region.
    struct Region {
        std::uint32_t id;
        std::size_t rows;
        const char* first;
        const char* last;
    };
    // The row counts add up to the table's size: 22 + 30 + 9 + 48 + 13 + 25 + 12 = 159.
    const std::vector<Region> regions = {
        {1, 22, "Algeria", "Zimbabwe"},
        {2, 30, "Afghanistan", "Vietnam"},
        {3, 9, "Australia", "Vanuatu"},
        {4, 48, "Albania", "Vatican City State"},
        {6, 13, "Bahrain", "United Arab Emirates"},
        {7, 25, "Anguilla", "Virgin Islands (US)"},
        {8, 12, "Argentina", "Venezuela"},
    };
    // This index runs on across the regions and is not reset: region 1 covers rows 0 to 21, region
    // 2 starts at row 22, and so on. A row out of its region's block therefore shows up as a wrong
    // region number.
    std::size_t row = 0;
    for (const Region& region : regions) {
        SCOPED_TRACE(region.id);
        EXPECT_STREQ(countries[row].name, region.first);
        for (std::size_t i = 0; i < region.rows; ++i, ++row) {
            EXPECT_EQ(countries[row].region, region.id) << countries[row].name;
        }
        // After the inner loop the index is one past the block, so the region's last row is the
        // one before it. For region 1 the index is 22 and "Zimbabwe" is expected in row 21.
        EXPECT_STREQ(countries[row - 1].name, region.last);
    }
    // Reaching the size exactly shows that the blocks account for the whole table, with no rows
    // left over behind region 8.
    EXPECT_EQ(row, countries.size());
}

TEST(CountryTableTest, NamesAndIdsAreUniqueAndIdsHaveTwoCapitals) {
    std::set<std::string> names;
    std::set<std::string> ids;
    for (const Country& country : ValidCountries()) {
        // The insertion's second value is false when the set already holds the text, which is how
        // a duplicate is found. The sets hold std::string, so contents are compared and not
        // pointers.
        EXPECT_TRUE(names.insert(country.name).second) << country.name;
        EXPECT_TRUE(ids.insert(country.id).second) << country.id;
        // The length is asserted first because the next two lines read the characters at 0 and 1.
        ASSERT_EQ(std::strlen(country.id), 2u) << country.name;
        EXPECT_TRUE(country.id[0] >= 'A' && country.id[0] <= 'Z') << country.id;
        EXPECT_TRUE(country.id[1] >= 'A' && country.id[1] <= 'Z') << country.id;
    }
}

TEST(CountryTableTest, TheTwentySevenEuropeanUnionRowsAreInEurope) {
    const std::set<std::string> expected = {
        "AT", "BE", "BG", "HR", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE", "IT",
        "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "UK",
    };
    // This guards the list above and not the table: a code typed twice would collapse in the set
    // and leave fewer than 27 entries.
    ASSERT_EQ(expected.size(), 27u);
    std::set<std::string> members;
    for (const Country& country : ValidCountries()) {
        if (country.secondaryRegion == 5) {
            members.insert(country.id);
            // Membership of the European Union is recorded beside the main region and does not
            // replace it: such a row keeps region 4 and has 5 as its secondary region.
            EXPECT_EQ(country.region, 4u) << country.name;
        } else {
            // Zero stands for having no secondary region, so 0 and 5 are the two values this
            // column may hold.
            EXPECT_EQ(country.secondaryRegion, 0u) << country.name;
        }
    }
    // Both sides are sets, so the order of the table's rows plays no part, and both a missing and
    // a surplus member fail.
    EXPECT_EQ(members, expected);
}

TEST(CountryTableTest, KeepsTheMarketplaceSpellings) {
    struct Row {
        const char* name;
        const char* id;
    };
    for (const Row& row : std::vector<Row>{{"Cote D'Ivoire", "CI"},
                                           {"Falkland Islands (Islas Malvinas)", "FK"},
                                           {"St. Pierre and Miquelon", "PM"},
                                           {"Virgin Islands (British)", "VG"},
                                           {"Bosnia and Herzegovina", "BA"},
                                           {"East Timor", "TL"}}) {
        // The lookup throws for a name it does not find, so a changed spelling in the table fails
        // this test with an exception, before the ids are compared.
        EXPECT_STREQ(CountryFromName(row.name).id, row.id);
    }
}

TEST(CountryLookupTest, ByName) {
    const Country& usa = CountryFromName("USA");
    EXPECT_STREQ(usa.id, "US");
    EXPECT_EQ(usa.region, 7u);
    EXPECT_EQ(usa.secondaryRegion, 0u);
    // A reference into the table, valid for the life of the process.
    EXPECT_GE(&usa, &ValidCountries().front());
    // Together with the line above, this places the address between the first and the last row,
    // which is where a reference to a table row must point, as opposed to one to a copy.
    EXPECT_LE(&usa, &ValidCountries().back());
}

TEST(CountryLookupTest, ById) {
    // The table's code for this country is "UK"; "GB" is refused as unknown, as the test for
    // unknown ids shows.
    const Country& uk = CountryFromId("UK");
    EXPECT_STREQ(uk.name, "United Kingdom");
    EXPECT_EQ(uk.region, 4u);
    EXPECT_EQ(uk.secondaryRegion, 5u);
    EXPECT_STREQ(CountryFromId("VE").name, "Venezuela");
}

TEST(CountryLookupTest, UnknownNamesThrow) {
    // These are near misses: another usual name, wrong case, a blank at either end, an empty text,
    // and an id in place of a name. The last one is four bytes long and ends in a NUL. A
    // comparison that stops at the NUL would see "USA" and accept it, so the lookup has to take
    // the full length into account.
    for (const std::string& name : std::vector<std::string>{"United States", "usa", "USA ", " USA",
                                                            "", "US", std::string("USA\0", 4)}) {
        SCOPED_TRACE(name);
        // The call is wrapped in a lambda because the matcher itself has to make it in order to
        // catch the exception. Type and complete text are both checked.
        EXPECT_THAT([&] { CountryFromName(name); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Unknown country name")));
    }
}

TEST(CountryLookupTest, UnknownIdsThrow) {
    // Ids follow the same rules as names: case counts, a part or an extension of an id does not
    // match, and the embedded NUL in the last entry must not cut the text down to a valid "US".
    for (const std::string& id :
         std::vector<std::string>{"GB", "uk", "", "USA", "U", std::string("US\0", 3)}) {
        SCOPED_TRACE(id);
        EXPECT_THAT([&] { CountryFromId(id); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Unknown country ID")));
    }
}

// The bytes of a text as upper-case hexadecimal pairs joined by blanks.
std::string Hex(const char* text) {
    std::string hex;
    for (const char* byte = text; *byte != '\0'; ++byte) {
        // Two digits and the closing NUL take three of the four bytes.
        char pair[4];
        // The cast matters where char is signed. The byte C2 would otherwise be widened to a
        // negative int and printed as FFFFFFC2, of which the buffer would keep just "FFF".
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(*byte));
        // The blank goes in front of each pair but the first, so the two bytes C2 A5 become "C2
        // A5" with no blank at either end. An empty text gives an empty result.
        hex += (hex.empty() ? "" : " ") + std::string(pair);
    }
    return hex;
}

// One expected row of the currency table. Writing the symbol as hexadecimal makes bytes visible
// that are easily overlooked in a literal, such as the trailing blank in "6B 72 20", and keeps the
// test independent of the source file's encoding.
struct CurrencyRow {
    const char* name;
    std::uint32_t id;
    const char* code;
    const char* symbolBytes;
    char decimalPoint;
    char thousandsSeparator;
    std::uint32_t symbolAfter;
};

// The whole table, the symbols given as their UTF-8 bytes.
const std::vector<CurrencyRow> kExpectedCurrencies = {
    {"Argentine Peso", 173, "ARS", "24", ',', '.', 0},
    {"Australian Dollar", 14, "AUD", "24", '.', ' ', 0},
    {"Brazilian Real", 26, "BRL", "52 24", ',', '.', 0},
    {"Bulgarian Lev", 172, "BGN", "D0 BB D0 B2", ',', ' ', 1},
    {"Canadian Dollar", 32, "CAD", "24", '.', ',', 0},
    {"Chinese Yuan", 36, "CNY", "C2 A5", '.', ',', 0},
    {"Croatian Kuna", 40, "HRK", "6B 6E", ',', '.', 1},
    {"Czech Koruna", 43, "CZK", "4B C4 8D", ',', '.', 1},
    {"Danish Krone", 45, "DKK", "6B 72 20", ',', '.', 0},
    {"Estonian Kroon", 168, "EEK", "6B 72", '.', ' ', 1},
    {"Euro", 2, "EUR", "E2 82 AC", ',', '.', 0},
    {"Hong Kong Dollar", 65, "HKD", "24", '.', ',', 0},
    {"Hungarian Forint", 66, "HUF", "46 74", ',', '.', 1},
    {"Indian Rupee", 164, "INR", "E2 82 B9", ',', '.', 0},
    {"Indonesian Rupiah", 69, "IDR", "52 70 20", '.', ',', 0},
    {"Israeli New Shekel", 72, "ILS", "E2 82 AA", '.', ',', 1},
    {"Japanese Yen", 74, "JPY", "C2 A5", '.', ',', 0},
    {"Latvian Lats", 167, "LVL", "4C 73 20", ',', ' ', 0},
    {"Lithuanian Litai", 166, "LTL", "4C 74", ',', ' ', 1},
    {"Macau Pataca", 171, "MOP", "4D 4F 50 24", '.', ',', 0},
    {"Malaysian Ringgit", 90, "MYR", "52 4D 20", '.', ',', 0},
    {"Mexican Peso", 95, "MXN", "24", '.', ',', 0},
    {"New Zealand Dollar", 102, "NZD", "24", '.', ',', 0},
    {"Norwegian Kroner", 106, "NOK", "6B 72 20", ',', '.', 0},
    {"Philippine Peso", 113, "PHP", "E2 82 B1", '.', ',', 0},
    {"Polish Zloty", 114, "PLN", "7A C5 82", ',', ' ', 1},
    {"Pound Sterling", 27, "GBP", "C2 A3", '.', ',', 0},
    {"Romanian New Lei", 116, "ROL", "6C 65 69", ',', '.', 1},
    {"Russian Rouble", 117, "RUB", "D1 80 D1 83 D0 B1 20", ',', ' ', 0},
    {"Serbian Dinar", 162, "RSD", "D0 94 D0 B8 D0 BD 2E", ',', '.', 1},
    {"Singapore Dollar", 123, "SGD", "24", '.', ',', 0},
    {"South African Rand", 170, "ZAR", "52 20", '.', ',', 0},
    {"South Korean Won", 78, "KRW", "E2 82 A9", '.', ',', 1},
    {"Swedish Krona", 135, "SEK", "6B 72", '.', ' ', 1},
    {"Swiss Franc", 136, "CHF", "46 72 2E", '.', '\'', 1},
    {"Taiwan New Dollar", 138, "TWD", "4E 54 24", '.', ',', 0},
    {"Thai Baht", 169, "THB", "E0 B8 BF", '.', ',', 0},
    {"Turkish Lira", 144, "TRY", "E2 82 BA", ',', '.', 1},
    {"Ukraine Hryvnia", 146, "UAH", "E2 82 B4", ',', ' ', 1},
    {"US Dollar", 1, "USD", "24", '.', ',', 0},
};

TEST(CurrencyTableTest, HasEveryRowWithItsExactSymbolBytes) {
    const std::vector<Currency>& currencies = ValidCurrencies();
    // Equal sizes are asserted before the loop, which uses one index for both tables.
    ASSERT_EQ(currencies.size(), kExpectedCurrencies.size());
    // The fixed number catches a row that was removed from the table and from the expected list
    // alike.
    ASSERT_EQ(currencies.size(), 40u);
    for (std::size_t i = 0; i < currencies.size(); ++i) {
        const Currency& actual = currencies[i];
        // Rows are paired by position, so the order of the table is checked along with its
        // contents.
        const CurrencyRow& expected = kExpectedCurrencies[i];
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(actual.name, expected.name);
        EXPECT_EQ(actual.id, expected.id);
        EXPECT_STREQ(actual.code, expected.code);
        EXPECT_EQ(Hex(actual.symbol), expected.symbolBytes);
        EXPECT_EQ(actual.decimalPoint, expected.decimalPoint);
        EXPECT_EQ(actual.thousandsSeparator, expected.thousandsSeparator);
        EXPECT_EQ(actual.symbolAfter, expected.symbolAfter);
    }
    EXPECT_STREQ(currencies.front().name, "Argentine Peso");
    EXPECT_STREQ(currencies.back().name, "US Dollar");
}

TEST(CurrencyLookupTest, ByName) {
    const Currency& dollar = CurrencyFromName("US Dollar");
    EXPECT_EQ(dollar.id, 1u);
    EXPECT_STREQ(dollar.code, "USD");
    EXPECT_STREQ(dollar.symbol, "$");
    EXPECT_EQ(dollar.decimalPoint, '.');
    EXPECT_EQ(dollar.thousandsSeparator, ',');
    EXPECT_EQ(dollar.symbolAfter, 0u);

    const Currency& krone = CurrencyFromName("Danish Krone");
    EXPECT_STREQ(krone.symbol, "kr ");  // three bytes, the last a blank

    const Currency& franc = CurrencyFromName("Swiss Franc");
    EXPECT_EQ(franc.thousandsSeparator, '\'');
    // Any value but zero will do here; the whole-table test above is the one that requires exactly
    // 1.
    EXPECT_NE(franc.symbolAfter, 0u);
}

TEST(CurrencyLookupTest, UnknownNamesThrow) {
    // The currency code is not accepted as a name. Case and blanks count, and a part of a name
    // such as "Dollar" does not match.
    for (const std::string& name :
         std::vector<std::string>{"USD", "us dollar", "US Dollar ", "", "Dollar"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { CurrencyFromName(name); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Unknown currency name")));
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
