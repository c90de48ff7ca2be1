// The settings' defaults, their overrides and the reload for tests. Every
// test sets the variables it needs through a ScopedEnvironment, which has the
// settings read again and restores both at its end.
#include "utilities/settings.h"

#include <stdlib.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_environment.h"

namespace Utilities {
namespace Settings {
namespace {

using Testing::ScopedEnvironment;

// Every setting, with an override that differs from its default.
struct SettingCase {
    const char* variable;
    const char* override;
    std::function<std::string()> read;
};

const SettingCase kSettings[] = {
    {"QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1", [] { return MarketplaceHost(); }},
    {"QUORVANTINE_MARKETPLACE_DOMAIN", "Example.test", [] { return MarketplaceDomain(); }},
    {"QUORVANTINE_MARKETPLACE_SERVICE", "8080", [] { return MarketplaceService(); }},
    {"QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5",
     [] { return std::to_string(DownloadTimeoutSeconds()); }},
};

class SettingsTest : public testing::Test {
protected:
    ScopedEnvironment defaultHost{"QUORVANTINE_MARKETPLACE_HOST", nullptr};
    ScopedEnvironment defaultDomain{"QUORVANTINE_MARKETPLACE_DOMAIN", nullptr};
    ScopedEnvironment defaultService{"QUORVANTINE_MARKETPLACE_SERVICE", nullptr};
    ScopedEnvironment defaultTimeout{"QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", nullptr};
};

TEST_F(SettingsTest, Defaults) {
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
    EXPECT_EQ(MarketplaceDomain(), "BrickLink.com");
    EXPECT_EQ(MarketplaceService(), "http");
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
}

TEST_F(SettingsTest, OverridesAreReadAndKeptUntilReloaded) {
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
        const std::string original = setting.read();
        {
            const ScopedEnvironment changed(setting.variable, setting.override);
            EXPECT_EQ(setting.read(), setting.override);
        }
        EXPECT_EQ(setting.read(), original);
    }
}

TEST_F(SettingsTest, ReferencesHandedOutShowTheReloadedValue) {
    const std::string& host = MarketplaceHost();
    const ScopedEnvironment changed("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
    EXPECT_EQ(host, "127.0.0.1");
}

TEST_F(SettingsTest, EmptyTextKeepsTheDefault) {
    const ScopedEnvironment empty("QUORVANTINE_MARKETPLACE_HOST", "");
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
}

TEST_F(SettingsTest, TimeoutOutsideOneSecondToADayKeepsTheDefault) {
    for (const char* text : {"0", "5s", "86401", "", "-1"}) {
        SCOPED_TRACE(text);
        const ScopedEnvironment wrong("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", text);
        EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
    }
    const ScopedEnvironment longest("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "86400");
    EXPECT_EQ(DownloadTimeoutSeconds(), 86400u);
}

}  // namespace
}  // namespace Settings
}  // namespace Utilities
