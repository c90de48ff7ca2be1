/*
 * Checks the text of money amounts, made either from the currency stored in the preferences or
 * from a CurrencyFormat built for a named one. The currency decides the symbol, its side and the
 * two separators, while the user's locale, taken from LC_ALL, decides how many digits form a
 * group. Tests therefore set what they need before formatting: UseLocale changes the environment,
 * and Prefer writes to the database in the scratch directory. Further tests cover missing locales,
 * unknown names, an unreadable file and several threads.
 */
#include "utilities/currency_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sqlite/scratch_directory.h"
#include "storage/preferences_manager.h"
#include "support/scoped_environment.h"

namespace {

// Stores `currency` as the preferred one, as the cost finder does.
void Prefer(const std::string& currency) {
    Quorvantine::IPreferencesManager::GetInstance()->SetPreferences(
        {3, "USA", currency, {"North America"}});
}

Utilities::CurrencyFormat Format(const char* currency) {
    return Utilities::CurrencyFormat(Quorvantine::BrickLink::CurrencyFromName(currency));
}

// The user's default locale is read from the environment on each use; the
// test's choice is undone when it ends.
class CurrencyFormatTest : public Testing::ScratchDirectoryTest {
protected:
    // LC_ALL outranks the other locale variables, so the result does not depend on the machine's
    // LANG. The previous choice is dropped before the new one is made, so two never overlap within
    // a test.
    void UseLocale(const char* name) {
        lcAll.reset();
        lcAll.emplace("LC_ALL", name);
    }
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        // The grouped texts expected under this default need the locale to be installed; without
        // it amounts come out ungrouped.
        UseLocale("en_US.UTF-8");
    }

private:
    std::optional<Testing::ScopedEnvironment> lcAll;
};

TEST_F(CurrencyFormatTest, ExamplesUnderThreeDigitGrouping) {
    struct Case {
        const char* currency;
        double amount;
        const char* text;
    };
    // The sign follows a leading symbol, as in $-3.46. Rounding comes before grouping: 999.999
    // becomes 1000.00 and only then gets its separator.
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
        Prefer(c.currency);
        EXPECT_EQ(Utilities::CurrencyToString(c.amount), c.text);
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
    // The result is that of rounding to four decimals and then dropping trailing zeros down to the
    // second: 12.5 goes from 12.5000 to 12.50, and 0.00004 from 0.0000 to 0.00. Rounding also
    // hides binary noise, as in 5 * 0.0381. The amount 1e20 is beyond 64-bit integers, so the
    // digits cannot pass through one.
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
// amounts alike, and the stored preferences are not read at all.
TEST_F(CurrencyFormatTest, FormatKeepsWhatItWasMadeWith) {
    const Utilities::CurrencyFormat dollars = Format("US Dollar");
    // Both settings change after dollars was made. It must keep its groups and its symbol, while
    // CurrencyToString picks up the new locale and currency when called.
    UseLocale("C");
    Prefer("Euro");
    EXPECT_EQ(dollars.Amount(1234.5), "$1,234.50");
    EXPECT_EQ(Utilities::CurrencyToString(1234.5), "€1234,50");
}

// A locale that the system does not have groups as the classic locale does,
// not at all, instead of failing.
TEST_F(CurrencyFormatTest, LocaleThatIsNotInstalledGroupsNothing) {
    // The test needs a system without tr_TR.UTF-8, since an installed Turkish locale would bring
    // groups of three.
    for (const char* name : {"xx_YY", "tr_TR.UTF-8", "UTF-8"}) {
        SCOPED_TRACE(name);
        UseLocale(name);
        Prefer("US Dollar");
        EXPECT_EQ(Utilities::CurrencyToString(1000000), "$1000000.00");
        EXPECT_EQ(Format("Euro").PreciseAmount(1234.0259), "€1234,0259");
    }
}

TEST_F(CurrencyFormatTest, RussianRoubleStartsWithItsCyrillicSymbolAndBlank) {
    Prefer("Russian Rouble");
    const std::string text = Utilities::CurrencyToString(1234.5);
    // The count is in bytes, not characters: three Cyrillic letters of two UTF-8 bytes each, and
    // one blank.
    EXPECT_EQ(text.substr(0, 7), "\xD1\x80\xD1\x83\xD0\xB1 ");
    EXPECT_EQ(text.substr(7), "1 234,50");
}

TEST_F(CurrencyFormatTest, LocaleWithoutGroupingWritesNoSeparator) {
    UseLocale("C");
    Prefer("US Dollar");
    EXPECT_EQ(Utilities::CurrencyToString(1000000), "$1000000.00");
    Prefer("Euro");
    EXPECT_EQ(Utilities::CurrencyToString(1000000), "€1000000,00");
}

TEST_F(CurrencyFormatTest, GroupsByThreeThenTwoUnderIndianLocale) {
    // The last three digits form one group and the rest go in pairs: 1234567 becomes 12,34,567.
    // The separators still come from the currency, even for the rupee with its point and comma.
    UseLocale("en_IN.UTF-8");
    Prefer("US Dollar");
    EXPECT_EQ(Utilities::CurrencyToString(1234567.891), "$12,34,567.89");
    Prefer("Swiss Franc");
    EXPECT_EQ(Utilities::CurrencyToString(123456789), "12'34'56'789.00 Fr.");
    Prefer("Indian Rupee");
    EXPECT_EQ(Utilities::CurrencyToString(1234.5), "₹1.234,50");
}

TEST_F(CurrencyFormatTest, FirstUseFormatsInTheDefaultCurrency) {
    // No currency was chosen, so opening the preferences writes the defaults, which name the US
    // dollar.
    EXPECT_EQ(Utilities::CurrencyToString(1234.5), "$1,234.50");
}

TEST_F(CurrencyFormatTest, ChangedCurrencyShowsAtTheNextCall) {
    Prefer("US Dollar");
    EXPECT_EQ(Utilities::CurrencyToString(2), "$2.00");
    Prefer("Pound Sterling");
    EXPECT_EQ(Utilities::CurrencyToString(2), "£2.00");
}

TEST_F(CurrencyFormatTest, CurrencyThatIsNoNameThrows) {
    // Names have to match exactly, including case and trailing blanks. Prefer stores any of these
    // texts, so the error appears only when an amount is formatted.
    for (const char* stored : {"USD", "", "us dollar", "US Dollar "}) {
        SCOPED_TRACE(stored);
        Prefer(stored);
        try {
            Utilities::CurrencyToString(1);
            FAIL() << "nothing was thrown";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unknown currency name");
        }
    }
}

TEST_F(CurrencyFormatTest, FailureToOpenThePreferencesPropagates) {
    std::ofstream("Quorvantine.sqlite")
        << "this is not a database, just some text that is long enough to be read as a header";
    try {
        Utilities::CurrencyToString(1);
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

// Each call has its own connection, facet, locale and stream.
TEST_F(CurrencyFormatTest, CallsFromSeveralThreadsDoNotInterfere) {
    Prefer("Swiss Franc");
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Each thread writes only its own element of a vector that is not resized, so the strings
        // need no lock. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&texts, i] {
            for (int n = 0; n < 20; ++n) texts[i] = Utilities::CurrencyToString(1000.0 * (i + 1));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], std::to_string(i + 1) + "'000.00 Fr.");
    }
}

}  // namespace
