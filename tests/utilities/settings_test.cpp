// The settings' defaults, their overrides and the reload for tests. Every
// test sets the variables it needs through a ScopedEnvironment, which has the
// settings read again and restores both at its end.
#include "utilities/settings.h"

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combinations/log_capture.h"
#include "support/scoped_environment.h"

namespace Utilities {
namespace Settings {
namespace {

using Testing::ScopedEnvironment;

// Every setting, with an override that differs from its default.
struct SettingCase {
    const char* variable;
    // The tests compare this text with what read returns, so a numeric override must be spelled as
    // std::to_string prints it: "5" passes, while "05" would come back as "5" and fail.
    const char* override;
    // Calls the getter afresh and returns its value as a string of its own, so a result kept from
    // before a reload does not change with the setting.
    std::function<std::string()> read;
};

// The reload test walks this table, so a setting without a row here is not covered by it.
const SettingCase kSettings[] = {
    {"QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1", [] { return MarketplaceHost(); }},
    {"QUORVANTINE_MARKETPLACE_DOMAIN", "Example.test", [] { return MarketplaceDomain(); }},
    {"QUORVANTINE_MARKETPLACE_SERVICE", "8080", [] { return MarketplaceService(); }},
    {"QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5",
     [] { return std::to_string(DownloadTimeoutSeconds()); }},
    {"QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS", "30",
     [] { return std::to_string(DownloadDeadlineSeconds()); }},
    {"QUORVANTINE_MAX_PAGE_BYTES", "1000", [] { return std::to_string(MaxPageBytes()); }},
    {"QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", "250",
     [] { return std::to_string(DatabaseBusyTimeoutMilliseconds()); }},
    {"QUORVANTINE_MAX_WANTED_LIST_BYTES", "1000",
     [] { return std::to_string(MaxWantedListBytes()); }},
};

// Unsets the variables before the test body runs, so the defaults hold whatever environment the
// test run was started in. A guard inside a test body is destroyed before these members: it goes
// back to the unset state first, then the members restore the outer environment.
class SettingsTest : public testing::Test {
protected:
    ScopedEnvironment defaultHost{"QUORVANTINE_MARKETPLACE_HOST", nullptr};
    ScopedEnvironment defaultDomain{"QUORVANTINE_MARKETPLACE_DOMAIN", nullptr};
    ScopedEnvironment defaultService{"QUORVANTINE_MARKETPLACE_SERVICE", nullptr};
    ScopedEnvironment defaultTimeout{"QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", nullptr};
    ScopedEnvironment defaultDeadline{"QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS", nullptr};
    ScopedEnvironment defaultPageBound{"QUORVANTINE_MAX_PAGE_BYTES", nullptr};
    ScopedEnvironment defaultBusyTimeout{"QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", nullptr};
    ScopedEnvironment defaultWantedListBound{"QUORVANTINE_MAX_WANTED_LIST_BYTES", nullptr};
};

TEST_F(SettingsTest, Defaults) {
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
    EXPECT_EQ(MarketplaceDomain(), "BrickLink.com");
    EXPECT_EQ(MarketplaceService(), "http");
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
    EXPECT_EQ(DownloadDeadlineSeconds(), 300u);
    // 32 MiB: 32 * 1024 * 1024 = 33554432.
    EXPECT_EQ(MaxPageBytes(), 33554432u);
    EXPECT_EQ(DatabaseBusyTimeoutMilliseconds(), 5000u);
    // 64 MiB, twice the page bound.
    EXPECT_EQ(MaxWantedListBytes(), 67108864u);
}

TEST_F(SettingsTest, OverridesAreReadAndKeptUntilReloaded) {
    // This guard noted that the variable was unset when it was constructed, so its destructor also
    // undoes the direct setenv further down.
    const ScopedEnvironment host("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
    const ScopedEnvironment domain("QUORVANTINE_MARKETPLACE_DOMAIN", "Example.test");
    const ScopedEnvironment service("QUORVANTINE_MARKETPLACE_SERVICE", "8080");
    const ScopedEnvironment timeout("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5");
    EXPECT_EQ(MarketplaceHost(), "127.0.0.1");
    EXPECT_EQ(MarketplaceDomain(), "Example.test");
    EXPECT_EQ(MarketplaceService(), "8080");
    EXPECT_EQ(DownloadTimeoutSeconds(), 5u);

    // Kept: the environment is not read again until a reload.
    setenv("QUORVANTINE_MARKETPLACE_HOST", "elsewhere", 1);
    EXPECT_EQ(MarketplaceHost(), "127.0.0.1");
    ReloadForTesting();
    EXPECT_EQ(MarketplaceHost(), "elsewhere");
}

// A new setting that kept a copy of its first value instead of the reloaded
// one would fail here.
TEST_F(SettingsTest, EverySettingIsReadAgainOnReloadAndRestoredAfterwards) {
    for (const SettingCase& setting : kSettings) {
        SCOPED_TRACE(setting.variable);
        // Must be a copy: a reference could show the overridden value and make the last comparison
        // meaningless.
        const std::string original = setting.read();
        {
            // The inner block ends the override: its destructor restores the variable and reloads
            // before the original value is checked.
            const ScopedEnvironment changed(setting.variable, setting.override);
            EXPECT_EQ(setting.read(), setting.override);
        }
        EXPECT_EQ(setting.read(), original);
    }
}

TEST_F(SettingsTest, ReferencesHandedOutShowTheReloadedValue) {
    // Bound before the override reloads the settings. The check holds only if a reload assigns to
    // the same string object; replacing that object would leave callers with a dangling reference.
    const std::string& host = MarketplaceHost();
    const ScopedEnvironment changed("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
    EXPECT_EQ(host, "127.0.0.1");
}

TEST_F(SettingsTest, EmptyTextKeepsTheDefault) {
    const ScopedEnvironment empty("QUORVANTINE_MARKETPLACE_HOST", "");
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
}

// The numeric settings: each keeps its default for a text that is not a
// whole number from 1 to its largest value, and says so in one warning record
// (an empty text counts as unset and says nothing).
TEST_F(SettingsTest, NumbersOutOfRangeKeepTheDefaultWithAWarning) {
    const struct {
        const char* variable;
        // The wide return type lets one field hold each getter, whatever unsigned type it returns.
        std::function<unsigned long long()> read;
        unsigned long long fallback;
        const char* largest;
        // Includes the first number past the limit and some far beyond it. For the page bound,
        // 5000000000 cut to 32 bits would be 705032704, which looks valid, so the range has to be
        // checked before narrowing.
        std::vector<const char*> refused;
    } cases[] = {
        {"QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS",
         DownloadTimeoutSeconds,
         60,
         "86400",
         {"0", "5s", "86401", "", "-1", "abc", " 5", "99999999999999999999999"}},
        {"QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS",
         DownloadDeadlineSeconds,
         300,
         "86400",
         {"0", "5m", "86401", "", "-1", "+5"}},
        {"QUORVANTINE_MAX_PAGE_BYTES",
         MaxPageBytes,
         33554432,
         "4294967295",
         {"0", "32MiB", "4294967296", "", "-5", "5000000000"}},
        {"QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS",
         DatabaseBusyTimeoutMilliseconds,
         5000,
         "86400000",
         {"0", "5000ms", "86400001", "", "-1"}},
    };
    for (const auto& setting : cases) {
        for (const char* text : setting.refused) {
            SCOPED_TRACE(std::string(setting.variable) + "=" + text);
            // Must exist before the override, whose constructor already reloads the settings; a
            // warning written during that reload would otherwise be missed.
            Testing::LogCapture log;
            const ScopedEnvironment wrong(setting.variable, text);
            EXPECT_EQ(setting.read(), setting.fallback);
            std::vector<Testing::LogCapture::Record> expected;
            if (*text != '\0') {
                // For the timeout set to "5s" the message ends: "5s" is not a whole number from 1
                // to 86400; using 60.
                expected.emplace_back(boost::log::trivial::warning,
                                      std::string(setting.variable) + " \"" + text +
                                          "\" is not a whole number from 1 to " + setting.largest +
                                          "; using " + std::to_string(setting.fallback));
            }
            // Comparing the whole list also catches a repeated warning, or any record for the
            // empty text.
            EXPECT_EQ(log.Records(), expected);
        }
        // The limit itself is accepted: 86400 is read back as given, while 86401 above falls back
        // to 60.
        const ScopedEnvironment largest(setting.variable, setting.largest);
        EXPECT_EQ(std::to_string(setting.read()), setting.largest) << setting.variable;
    }
}

// The service is a name or a port number: a number that is no port (0, above
// 65535) keeps the default with the same warning as the numeric settings,
// where a connection to 99999 would go to port 34463.
TEST_F(SettingsTest, AServiceNumberThatIsNoPortKeepsTheDefaultWithAWarning) {
    const char* const variable = "QUORVANTINE_MARKETPLACE_SERVICE";
    for (const char* text : {"0", "65536", "99999", "00000", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        Testing::LogCapture log;
        const ScopedEnvironment wrong(variable, text);
        EXPECT_EQ(MarketplaceService(), "http");
        EXPECT_EQ(log.Records(),
                  (std::vector<Testing::LogCapture::Record>{
                      {boost::log::trivial::warning,
                       std::string(variable) + " \"" + text +
                           "\" is not a whole number from 1 to 65535; using http"}}));
    }
    for (const char* text : {"1", "65535", "8080", "https"}) {
        Testing::LogCapture log;
        const ScopedEnvironment right(variable, text);
        EXPECT_EQ(MarketplaceService(), text);
        EXPECT_TRUE(log.Records().empty()) << text;
    }
}

}  // namespace
}  // namespace Settings
}  // namespace Utilities
