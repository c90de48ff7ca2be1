// The settings' defaults and their overrides. Each test runs in a process of
// its own, so it can set the environment before the first read.
#include "utilities/settings.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace Utilities {
namespace Settings {
namespace {

const char* const kVariables[] = {
    "QUORVANTINE_MARKETPLACE_HOST",         "QUORVANTINE_MARKETPLACE_DOMAIN",
    "QUORVANTINE_MARKETPLACE_SERVICE",      "QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS",
    "QUORVANTINE_MAX_PAGE_BYTES",           "QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS",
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
    EXPECT_EQ(MaxPageBytes(), 33554432u);
}

TEST(SettingsTest, OverridesAreReadOnFirstUse) {
    setenv("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1", 1);
    setenv("QUORVANTINE_MARKETPLACE_DOMAIN", "Example.test", 1);
    setenv("QUORVANTINE_MARKETPLACE_SERVICE", "8080", 1);
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "5", 1);
    setenv("QUORVANTINE_MAX_PAGE_BYTES", "4294967295", 1);
    EXPECT_EQ(MarketplaceHost(), "127.0.0.1");
    EXPECT_EQ(MarketplaceDomain(), "Example.test");
    EXPECT_EQ(MarketplaceService(), "8080");
    EXPECT_EQ(DownloadTimeoutSeconds(), 5u);
    EXPECT_EQ(MaxPageBytes(), 4294967295u);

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

TEST(SettingsTest, ZeroPageBoundKeepsTheDefault) {
    setenv("QUORVANTINE_MAX_PAGE_BYTES", "0", 1);
    EXPECT_EQ(MaxPageBytes(), 33554432u);
}

TEST(SettingsTest, PageBoundBeyond32BitsKeepsTheDefault) {
    setenv("QUORVANTINE_MAX_PAGE_BYTES", "4294967296", 1);
    EXPECT_EQ(MaxPageBytes(), 33554432u);
}

TEST(SettingsTest, BusyTimeoutDefaultsToFiveSeconds) {
    ClearOverrides();
    EXPECT_EQ(DatabaseBusyTimeoutMilliseconds(), 5000u);
}

TEST(SettingsTest, BusyTimeoutOverrideIsReadOnFirstUse) {
    setenv("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", "86400000", 1);
    EXPECT_EQ(DatabaseBusyTimeoutMilliseconds(), 86400000u);
    setenv("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", "250", 1);
    EXPECT_EQ(DatabaseBusyTimeoutMilliseconds(), 86400000u);
}

struct KeptDefaultCase {
    const char* name;
    const char* value;
};

class BusyTimeoutOverrideTest : public ::testing::TestWithParam<KeptDefaultCase> {};

TEST_P(BusyTimeoutOverrideTest, KeepsTheDefault) {
    setenv("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", GetParam().value, 1);
    EXPECT_EQ(DatabaseBusyTimeoutMilliseconds(), 5000u);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BusyTimeoutOverrideTest,
    ::testing::Values(KeptDefaultCase{"Zero", "0"}, KeptDefaultCase{"NonNumeric", "5000ms"},
                      KeptDefaultCase{"Empty", ""}, KeptDefaultCase{"OverADay", "86400001"}),
    [](const ::testing::TestParamInfo<KeptDefaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Settings
}  // namespace Utilities
