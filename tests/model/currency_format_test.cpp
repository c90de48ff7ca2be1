#include "model/currency_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_environment.h"

namespace {

Utilities::CurrencyFormat Format(const char* currency) {
    return Utilities::CurrencyFormat(Quorvantine::BrickLink::CurrencyFromName(currency));
}

// The user's default locale is read from the environment on each use; the
// test's choice is undone when it ends.
class CurrencyFormatTest : public ::testing::Test {
protected:
    void UseLocale(const char* name) {
        lcAll.reset();
        lcAll.emplace("LC_ALL", name);
    }
    void SetUp() override { UseLocale("en_US.UTF-8"); }

private:
    std::optional<Testing::ScopedEnvironment> lcAll;
};

TEST_F(CurrencyFormatTest, ExamplesUnderThreeDigitGrouping) {
    struct Case {
        const char* currency;
        double amount;
        const char* text;
    };
    const Case cases[] = {
        {"US Dollar", 1234.5, "$1,234.50"},
        {"Euro", 1234.5, "€1.234,50"},
        {"Danish Krone", 1234.5, "kr 1.234,50"},
        {"Swiss Franc", 1234.5, "1'234.50 Fr."},
        {"Polish Zloty", 0.5, "0,50 zł"},
        {"US Dollar", -3.456, "$-3.46"},
        {"US Dollar", 0, "$0.00"},
        {"US Dollar", 1000000, "$1,000,000.00"},
        {"Russian Rouble", 1234567.891, "руб 1 234 567,89"},
        {"Swiss Franc", -9876543.2, "-9'876'543.20 Fr."},
        {"Japanese Yen", 999.999, "¥1,000.00"},
        {"Indonesian Rupiah", 12, "Rp 12.00"},
        {"Serbian Dinar", 1000, "1.000,00 Дин."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        EXPECT_EQ(Format(c.currency).Amount(c.amount), c.text);
    }
}

// Unit prices and line amounts keep the four decimals the marketplace gives,
// without trailing zeros beyond the second.
TEST_F(CurrencyFormatTest, PreciseAmountsHaveTwoToFourDecimals) {
    struct Case {
        const char* currency;
        double amount;
        const char* text;
    };
    const Case cases[] = {
        {"US Dollar", 0.0259, "$0.0259"},
        {"US Dollar", 0.125, "$0.125"},
        {"US Dollar", 0.05, "$0.05"},
        {"US Dollar", 12.5, "$12.50"},
        {"US Dollar", 0, "$0.00"},
        {"US Dollar", 5 * 0.0381, "$0.1905"},
        {"US Dollar", 0.1905 / 5 + 1e-9, "$0.0381"},
        {"US Dollar", 0.00004, "$0.00"},
        {"US Dollar", 1234.5678, "$1,234.5678"},
        {"US Dollar", -0.0259, "$-0.0259"},
        {"US Dollar", 1e20, "$100,000,000,000,000,000,000.00"},
        {"Euro", 1234.5670, "€1.234,567"},
        {"Swiss Franc", 0.0259, "0.0259 Fr."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Format(c.currency).PreciseAmount(c.amount), c.text);
    }
}

// The user's locale is read when the format is made: a run formats all its
// amounts alike. The process's shared format of a currency is made once.
TEST_F(CurrencyFormatTest, FormatKeepsWhatItWasMadeWith) {
    const Quorvantine::BrickLink::Currency& dollar =
        Quorvantine::BrickLink::CurrencyFromName("US Dollar");
    const Utilities::CurrencyFormat dollars(dollar);
    const Utilities::CurrencyFormat& shared = Utilities::CurrencyFormat::Of(dollar);
    UseLocale("C");
    EXPECT_EQ(dollars.Amount(1234.5), "$1,234.50");
    EXPECT_EQ(&Utilities::CurrencyFormat::Of(dollar), &shared);
    EXPECT_EQ(shared.Amount(1234.5), "$1,234.50");
    EXPECT_EQ(Format("Euro").Amount(1234.5), "€1234,50");
}

// A locale that the system does not have groups as the classic locale does,
// not at all, instead of failing.
TEST_F(CurrencyFormatTest, LocaleThatIsNotInstalledGroupsNothing) {
    for (const char* name : {"xx_YY", "tr_TR.UTF-8", "UTF-8"}) {
        SCOPED_TRACE(name);
        UseLocale(name);
        EXPECT_EQ(Format("US Dollar").Amount(1000000), "$1000000.00");
        EXPECT_EQ(Format("Euro").PreciseAmount(1234.0259), "€1234,0259");
    }
}

TEST_F(CurrencyFormatTest, RussianRoubleStartsWithItsCyrillicSymbolAndBlank) {
    const std::string text = Format("Russian Rouble").Amount(1234.5);
    EXPECT_EQ(text.substr(0, 7), "\xD1\x80\xD1\x83\xD0\xB1 ");
    EXPECT_EQ(text.substr(7), "1 234,50");
}

TEST_F(CurrencyFormatTest, LocaleWithoutGroupingWritesNoSeparator) {
    UseLocale("C");
    EXPECT_EQ(Format("US Dollar").Amount(1000000), "$1000000.00");
    EXPECT_EQ(Format("Euro").Amount(1000000), "€1000000,00");
}

TEST_F(CurrencyFormatTest, GroupsByThreeThenTwoUnderIndianLocale) {
    UseLocale("en_IN.UTF-8");
    EXPECT_EQ(Format("US Dollar").Amount(1234567.891), "$12,34,567.89");
    EXPECT_EQ(Format("Swiss Franc").Amount(123456789), "12'34'56'789.00 Fr.");
    EXPECT_EQ(Format("Indian Rupee").Amount(1234.5), "₹1.234,50");
}

// One format serves every thread: each call has its own stream.
TEST_F(CurrencyFormatTest, CallsFromSeveralThreadsDoNotInterfere) {
    const Quorvantine::BrickLink::Currency& franc =
        Quorvantine::BrickLink::CurrencyFromName("Swiss Franc");
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&texts, &franc, i] {
            for (int n = 0; n < 20; ++n) {
                texts[i] = Utilities::CurrencyFormat::Of(franc).Amount(1000.0 * (i + 1));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], std::to_string(i + 1) + "'000.00 Fr.");
    }
}

}  // namespace
