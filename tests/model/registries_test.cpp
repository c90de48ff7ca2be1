// The colour and store registries and the accessors of the id classes. Each
// test starts and ends with empty registries and the default settings.
#include "model/registries.h"

#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fresh_registries.h"
#include "support/scoped_environment.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A new fixture object is built for each test, so its members take effect before the test body
// runs and are destroyed after it.
class RegistryTest : public testing::Test {
protected:
    Testing::FreshRegistries registries;
    // A null value makes the default host apply, so a host set in the environment the tests are
    // started from does not change the expected URLs.
    Testing::ScopedEnvironment defaultHost{"QUORVANTINE_MARKETPLACE_HOST", nullptr};
};
using ColorRegistryTest = RegistryTest;
using StoreRegistryTest = RegistryTest;

TEST_F(ColorRegistryTest, ColorZeroIsAlwaysNotAvailable) {
    EXPECT_EQ(ColorInformation(0).Name(), "N/A");
    // Registering colour 0 is allowed and does not fail, but the name given here must not show up
    // in the answer below.
    RegisterColor(ColorInformation(0), "Not Applicable", 0x123456);
    EXPECT_EQ(ColorInformation(0).Name(), "N/A");
}

TEST_F(ColorRegistryTest, UnregisteredColorHasTheErrorText) {
    EXPECT_EQ(ColorInformation(9999).Name(), "[Error retrieving color name]");
    EXPECT_TRUE(ColorRegistry.empty());  // asking registers nothing
}

TEST_F(ColorRegistryTest, RegisteringAgainOverwritesInPlace) {
    RegisterColor(ColorInformation(11), "Black", 0x212121);
    // The reference is held across the second registration on purpose. It stays usable because
    // that call changes the existing entry and does not put a new one in its place.
    const std::string& name = ColorInformation(11).Name();
    EXPECT_EQ(name, "Black");

    RegisterColor(ColorInformation(11), "Dark Black", 0x000000);
    ASSERT_EQ(ColorRegistry.size(), 1u);
    EXPECT_EQ(ColorRegistry.at(11).name, "Dark Black");
    EXPECT_EQ(ColorRegistry.at(11).rgbValue, 0x000000u);
    EXPECT_EQ(name, "Dark Black");  // the earlier reference reads the new name
}

TEST_F(ColorRegistryTest, EntryCopiesColourAndData) {
    ColorInformation::ColorData data{"Trans-Clear", 0xFCFCFC};
    const ColorEntry entry(ColorInformation(12), data);
    // Changing the source after the entry was built tells a copy from a reference to the caller's
    // data.
    data.name = "changed";
    EXPECT_EQ(entry.color.colorId, 12u);
    EXPECT_EQ(entry.data.name, "Trans-Clear");
    EXPECT_EQ(entry.data.rgbValue, 0xFCFCFCu);
}

TEST_F(StoreRegistryTest, UrlUsesTheDefaultHostAndNeedsNoRegistration) {
    const Testing::ScopedEnvironment host("QUORVANTINE_MARKETPLACE_HOST", nullptr);
    const Testing::ScopedEnvironment service("QUORVANTINE_MARKETPLACE_SERVICE", nullptr);
    EXPECT_EQ(StoreInformation(123).Url(), "http://www.bricklink.com/store.asp?sID=123");
    EXPECT_EQ(StoreInformation(0).Url(), "http://www.bricklink.com/store.asp?sID=0");
    // This is the largest 32-bit id; formatted as a signed number it would come out as -1.
    EXPECT_EQ(StoreInformation(4294967295u).Url(),
              "http://www.bricklink.com/store.asp?sID=4294967295");
    // Registering the store must leave its URL as it was, since the URL depends on the id and the
    // settings alone.
    StoreRegistry[123] = StoreMetadata{"Bricks", "DE"};
    EXPECT_EQ(StoreInformation(123).Url(), "http://www.bricklink.com/store.asp?sID=123");
}

TEST_F(StoreRegistryTest, UrlFollowsTheHostSetting) {
    // This local setting overrides the fixture's one. Locals are destroyed before the fixture's
    // members, so the settings end in the reverse order of their start.
    const Testing::ScopedEnvironment host("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
    EXPECT_EQ(StoreInformation(123).Url(), "http://127.0.0.1/store.asp?sID=123");
}

// The URL names the port only where plain HTTP's own 80 would not reach it.
TEST_F(StoreRegistryTest, UrlCarriesAPortNumberOtherThan80) {
    const Testing::ScopedEnvironment host("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1");
    // The port appears for "8080" but not for "80". The service name "www" is not a number and
    // leaves the port out as well.
    const struct {
        const char* service;
        const char* url;
    } cases[] = {
        {"8080", "http://127.0.0.1:8080/store.asp?sID=123"},
        {"80", "http://127.0.0.1/store.asp?sID=123"},
        {"www", "http://127.0.0.1/store.asp?sID=123"},
    };
    for (const auto& c : cases) {
        // The setting is built anew in each round, so one case's service has ended before the next
        // begins.
        const Testing::ScopedEnvironment service("QUORVANTINE_MARKETPLACE_SERVICE", c.service);
        EXPECT_EQ(StoreInformation(123).Url(), c.url) << c.service;
    }
}

TEST_F(StoreRegistryTest, UnregisteredStoreHasNoNameAndNoCountry) {
    const StoreInformation store(123);
    EXPECT_EQ(store.ID(), 123u);
    EXPECT_EQ(store.Name(), "[Error retrieving store name]");
    // Unlike the name, a country has no placeholder text. A store missing from the registry gives
    // a runtime_error, whereas a registered store with an unknown country id gives an
    // invalid_argument.
    EXPECT_THAT([&] { store.Country(); },
                ThrowsMessage<std::runtime_error>(StrEq("Unknown country!")));
    EXPECT_TRUE(StoreRegistry.empty());  // asking registers nothing
}

TEST_F(StoreRegistryTest, RegisteredStoreHasItsNameAndCountry) {
    // Indexing creates the missing entry, and the two assignments then fill it through the
    // reference.
    StoreMetadata& metadata = StoreRegistry[123];
    metadata.name = "Stein Gut";
    metadata.countryId = "DE";
    const StoreInformation store(123);
    EXPECT_EQ(store.Name(), "Stein Gut");
    // The country is found by looking up the stored id "DE" in the country table, so the regions
    // come from there and not from the store's entry.
    const Country& country = store.Country();
    EXPECT_STREQ(country.name, "Germany");
    EXPECT_EQ(country.region, 4u);
    EXPECT_EQ(country.secondaryRegion, 5u);
}

TEST_F(StoreRegistryTest, UnknownCountryIdThrows) {
    // An empty id counts as unknown too, so a store registered without a country throws here. The
    // exception is the one the country lookup itself raises.
    for (const char* id : {"", "GB", "de"}) {
        SCOPED_TRACE(id);
        StoreRegistry[7] = StoreMetadata{"Somewhere", id};
        EXPECT_THAT([] { StoreInformation(7).Country(); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Unknown country ID")));
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
