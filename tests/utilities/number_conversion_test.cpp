#include "utilities/number_conversion.h"

#include <clocale>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Quorvantine {
namespace {

using ::testing::ThrowsMessage;

TEST(NumberConversionTest, UnsignedFollowsStrtoulWithThirtyTwoBits) {
    struct Case {
        const char* text;
        int base;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"12", 10, 12},
        {" \t\n12abc", 10, 12},
        {"+7", 10, 7},
        {"-1", 10, 4294967295u},
        {"-4294967295", 10, 1},
        {"4294967295", 10, 4294967295u},
        {"0004294967295", 10, 4294967295u},
        {"1,234", 10, 1},
        {"FFFFFF", 16, 0xFFFFFF},
        {"0xff", 16, 0xFF},
        {"0Xg", 16, 0},
        {"ffffffffz", 16, 0xFFFFFFFF},
        {"12", 16, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToUnsigned32(c.text, c.base), c.value);
    }
}

TEST(NumberConversionTest, UnsignedErrors) {
    for (const char* text : {"", " ", "abc", "-", "+-1", " x1", "\xff"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StringToUnsigned32(text), std::invalid_argument);
    }
    EXPECT_THROW(StringToUnsigned32("G", 16), std::invalid_argument);
    for (const char* text : {"4294967296", "-4294967296", "99999999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StringToUnsigned32(text), std::out_of_range);
    }
    EXPECT_THROW(StringToUnsigned32("100000000", 16), std::out_of_range);
    EXPECT_THAT([] { StringToUnsigned32(" x"); },
                ThrowsMessage<std::invalid_argument>("\" x\" is not a number"));
    EXPECT_THAT([] { StringToUnsigned32("4294967296"); },
                ThrowsMessage<std::out_of_range>("\"4294967296\" is out of range"));
}

TEST(NumberConversionTest, NonNegativeRefusesAMinusSign) {
    EXPECT_EQ(StringToNonNegative32(" +12x"), 12u);
    EXPECT_EQ(StringToNonNegative32("-0"), 0u);
    EXPECT_EQ(StringToNonNegative32("4294967295"), 4294967295u);
    for (const char* text : {"-5", "\t-1", "-4294967295"}) {
        SCOPED_TRACE(text);
        EXPECT_THAT([text] { StringToNonNegative32(text); },
                    ThrowsMessage<std::out_of_range>("\"" + std::string(text) + "\" is negative"));
    }
    EXPECT_THAT([] { StringToNonNegative32("-4294967296"); },
                ThrowsMessage<std::out_of_range>("\"-4294967296\" is out of range"));
    EXPECT_THAT([] { StringToNonNegative32("-"); },
                ThrowsMessage<std::invalid_argument>("\"-\" is not a number"));
}

TEST(NumberConversionTest, DoubleReadsTheLeadingDecimalNumber) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.0512", 0.0512}, {"1,234", 1.0}, {"1234", 1234.0}, {" 2.5x", 2.5},
        {".5", 0.5},        {"3.", 3.0},    {"+1.5", 1.5},    {"-0.25", -0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(StringToDouble(c.text), c.value);
    }
    for (const char* text : {"", ".", ",5", "$1", "+-1", " "}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StringToDouble(text), std::invalid_argument);
    }
    EXPECT_THROW(StringToDouble("1" + std::string(400, '0')), std::out_of_range);
    EXPECT_THAT([] { StringToDouble("$1"); },
                ThrowsMessage<std::invalid_argument>("\"$1\" is not a number"));
    EXPECT_THAT([] { StringToDouble("1e400"); },
                ThrowsMessage<std::out_of_range>("\"1e400\" is out of range"));
}

TEST(NumberConversionTest, DigitGroupingIsTakenOutOfTheLeadingNumber) {
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"1,234.56", "1234.56"},
        {"2,000", "2000"},
        {"12,345,678", "12345678"},
        {" -1,000x", " -1000x"},
        {"5", "5"},
        {"1,234 and 5,6", "1234 and 5,6"},
        {"1.5.6,7", "1.5.6,7"},
        {"", ""},
        {"abc,def", "abc,def"},
        {"+999,999.", "+999999."},
        {"0.0512", "0.0512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithoutDigitGrouping(c.text), c.plain);
    }
    for (const char* text :
         {"0,05", "1,2345", "1,23", "5,", ",234", "1,,234", "1.234,567", "1,234.5,678", "-,100"}) {
        SCOPED_TRACE(text);
        EXPECT_THAT(
            [text] { WithoutDigitGrouping(text); },
            ThrowsMessage<std::invalid_argument>("\"" + std::string(text) + "\" is not a number"));
    }
}

// The errors name the text as the page gave it, separators and all.
TEST(NumberConversionTest, GroupedNumbersConvertAndQuoteTheirText) {
    EXPECT_EQ(GroupedNumber("2,000", StringToNonNegative32), 2000u);
    EXPECT_DOUBLE_EQ(GroupedNumber("1,234.56", StringToDouble), 1234.56);
    EXPECT_THAT([] { GroupedNumber("-2,000", StringToNonNegative32); },
                ThrowsMessage<std::out_of_range>("\"-2,000\" is negative"));
    EXPECT_THAT([] { GroupedNumber("5,000,000,000", StringToNonNegative32); },
                ThrowsMessage<std::out_of_range>("\"5,000,000,000\" is out of range"));
    EXPECT_THAT([] { GroupedNumber("0,05", StringToDouble); },
                ThrowsMessage<std::invalid_argument>("\"0,05\" is not a number"));
    EXPECT_THAT([] { GroupedNumber("x", StringToDouble); },
                ThrowsMessage<std::invalid_argument>("\"x\" is not a number"));
}

TEST(NumberConversionTest, DoubleIgnoresTheCLocale) {
    // The pipeline switches the C locale to the user's; prices keep "." as
    // their decimal point under a locale that writes a comma.
    bool commaLocale = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            commaLocale = true;
            break;
        }
    }
    if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_DOUBLE_EQ(StringToDouble("12.50"), 12.5);
    EXPECT_DOUBLE_EQ(StringToDouble("12,50"), 12.0);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace Quorvantine
