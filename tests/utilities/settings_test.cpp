// The settings' defaults and their overrides. Each test runs in a process of
// its own, so it can set the environment before the first read.
#include "utilities/settings.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace Utilities {
namespace Settings {
namespace {

const char* const kVariables[] = {
    "QUORVANTINE_MARKETPLACE_HOST",      "QUORVANTINE_MARKETPLACE_DOMAIN",
    "QUORVANTINE_MARKETPLACE_SERVICE",   "QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS",
    "QUORVANTINE_MAX_WANTED_LIST_BYTES",
};

void ClearOverrides() {
    for (const char* variable : kVariables) {
        unsetenv(variable);
    }
}

TEST(SettingsTest, Defaults) {
    ClearOverrides();
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
    EXPECT_EQ(MarketplaceDomain(), "BrickLink.com");
    EXPECT_EQ(MarketplaceService(), "http");
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
    EXPECT_EQ(MaxWantedListBytes(), 67108864u);
}

TEST(SettingsTest, OverridesAreReadOnFirstUse) {
    setenv("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1", 1);
    setenv("QUORVANTINE_MARKETPLACE_DOMAIN", "Example.test", 1);
    setenv("QUORVANTINE_MARKETPLACE_SERVICE", "8080", 1);
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5", 1);
    setenv("QUORVANTINE_MAX_WANTED_LIST_BYTES", "1099511627776", 1);
    EXPECT_EQ(MarketplaceHost(), "127.0.0.1");
    EXPECT_EQ(MarketplaceDomain(), "Example.test");
    EXPECT_EQ(MarketplaceService(), "8080");
    EXPECT_EQ(DownloadTimeoutSeconds(), 5u);
    EXPECT_EQ(MaxWantedListBytes(), 1099511627776u);

    // Fixed for the life of the process.
    setenv("QUORVANTINE_MARKETPLACE_HOST", "elsewhere", 1);
    EXPECT_EQ(MarketplaceHost(), "127.0.0.1");
}

TEST(SettingsTest, EmptyTextKeepsTheDefault) {
    ClearOverrides();
    setenv("QUORVANTINE_MARKETPLACE_HOST", "", 1);
    EXPECT_EQ(MarketplaceHost(), "www.bricklink.com");
}

TEST(SettingsTest, ZeroTimeoutKeepsTheDefault) {
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "0", 1);
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
}

TEST(SettingsTest, NonNumericTimeoutKeepsTheDefault) {
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5s", 1);
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
}

TEST(SettingsTest, TimeoutOverADayKeepsTheDefault) {
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "86401", 1);
    EXPECT_EQ(DownloadTimeoutSeconds(), 60u);
}

class RefusedWantedListBoundTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedWantedListBoundTest, KeepsTheDefault) {
    setenv("QUORVANTINE_MAX_WANTED_LIST_BYTES", GetParam(), 1);
    EXPECT_EQ(MaxWantedListBytes(), 67108864u);
}

// Zero, not a number, over a tebibyte, negative.
INSTANTIATE_TEST_SUITE_P(Overrides, RefusedWantedListBoundTest,
                         ::testing::Values("0", "64M", "1099511627777", "-1"));

}  // namespace
}  // namespace Settings
}  // namespace Utilities
