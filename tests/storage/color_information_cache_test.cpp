#include "storage/color_information_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlite/database.h"
#include "sqlite/scratch_directory.h"
#include "support/fresh_registries.h"
#include "support/scoped_environment.h"

namespace {

using Quorvantine::BrickLink::ColorEntry;
using Quorvantine::BrickLink::ColorInformation;
using Quorvantine::BrickLink::ColorRegistry;
using Quorvantine::BrickLink::IColorInformationCache;

ColorEntry Entry(uint32_t id, const std::string& name, uint32_t rgb) {
    return ColorEntry(ColorInformation(id), ColorInformation::ColorData{name, rgb});
}

class ColorInformationCacheTest : public Testing::ScratchDirectoryTest {
protected:
    void SetUp() override {
        // The base class has to change into the empty directory first, since the database path is
        // relative. The cache comes next because it creates the tables that the tests reach
        // through raw.
        ScratchDirectoryTest::SetUp();
        cache = IColorInformationCache::GetInstance();
        raw = Sqlite::Open(DatabasePath());
    }

    int64_t Count(const char* table) { return raw->CountRows(table); }

    Testing::FreshRegistries registries;
    std::unique_ptr<IColorInformationCache> cache;
    std::shared_ptr<Sqlite::IMutableDatabase> raw;  // the test's own connection
};

TEST_F(ColorInformationCacheTest, StoredListIsLoadedIntoTheRegistry) {
    EXPECT_FALSE(cache->Load());
    EXPECT_TRUE(ColorRegistry.empty());

    std::vector<ColorEntry> entries;
    for (uint32_t id = 1; id <= 150; ++id) {
        // Multiplying by 0x010101 repeats the id in all three bytes: 150 is 0x96 and gives
        // 0x969696. Each colour has its own value, so a mixed-up row would show.
        entries.push_back(Entry(id, "Colour " + std::to_string(id), id * 0x010101u));
    }
    cache->Store(entries);
    EXPECT_EQ(ColorRegistry.size(), 150u);  // Store registers as well
    ColorRegistry.clear();

    EXPECT_TRUE(IColorInformationCache::GetInstance()->Load());
    ASSERT_EQ(ColorRegistry.size(), 150u);
    for (uint32_t id = 1; id <= 150; ++id) {
        EXPECT_EQ(ColorRegistry.at(id).name, "Colour " + std::to_string(id));
        EXPECT_EQ(ColorRegistry.at(id).rgbValue, id * 0x010101u);
    }
    EXPECT_EQ(Count("ColorInformationTimestamp"), 1);
}

TEST_F(ColorInformationCacheTest, LoadOverwritesRegisteredColours) {
    cache->Store({Entry(11, "Black", 0x212121)});
    Quorvantine::BrickLink::RegisterColor(ColorInformation(11), "Other", 0x123456);
    EXPECT_TRUE(cache->Load());
    EXPECT_EQ(ColorInformation(11).Name(), "Black");
    EXPECT_EQ(ColorRegistry.at(11).rgbValue, 0x212121u);
}

TEST_F(ColorInformationCacheTest, NamesSurviveByteForByte) {
    const std::vector<std::string> names = {"Trans-Clear 'Glitter'", "\"Quoted\"", "Grün ✓ руб",
                                            "'); DELETE FROM ColorInformation; --"};
    std::vector<ColorEntry> entries;
    for (uint32_t i = 0; i < names.size(); ++i) entries.push_back(Entry(i + 1, names[i], 0xFFFFFF));
    cache->Store(entries);
    ColorRegistry.clear();
    EXPECT_TRUE(IColorInformationCache::GetInstance()->Load());
    for (uint32_t i = 0; i < names.size(); ++i) EXPECT_EQ(ColorRegistry.at(i + 1).name, names[i]);
}

TEST_F(ColorInformationCacheTest, EmptyListWritesOnlyATimestamp) {
    cache->Store({});
    EXPECT_EQ(Count("ColorInformationTimestamp"), 1);
    EXPECT_EQ(Count("ColorInformation"), 0);
    // The table has no colours, so Load reports false even though the timestamp is fresh.
    EXPECT_FALSE(IColorInformationCache::GetInstance()->Load());
}

TEST_F(ColorInformationCacheTest, DuplicateIdStoresNothingOfTheCall) {
    cache->Store({Entry(1, "White", 0xFFFFFF)});
    try {
        // Id 3 occurs twice, so the last insert breaks the unique key after White was removed and
        // Tan and Red were written. The rollback has to bring White back and leave no second
        // timestamp.
        cache->Store({Entry(2, "Tan", 0xE4CD9E), Entry(3, "Red", 0xC91A09), Entry(3, "Again", 0)});
        FAIL() << "the duplicate was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: ColorInformation.ColorID");
    }
    EXPECT_EQ(Count("ColorInformation"), 1);
    EXPECT_EQ(raw->QueryString("SELECT Name FROM ColorInformation"), "White");
    EXPECT_EQ(Count("ColorInformationTimestamp"), 1);
    // Colours registered before the failure stay registered.
    EXPECT_EQ(ColorInformation(2).Name(), "Tan");
    // The last entry is registered although its own insert failed, so registering does not depend
    // on the insert.
    EXPECT_EQ(ColorInformation(3).Name(), "Again");
}

// Two processes that both found no colours both store the list; the second
// one replaces the first.
TEST_F(ColorInformationCacheTest, SecondListReplacesTheFirst) {
    cache->Store({Entry(1, "White", 0xFFFFFF), Entry(2, "Tan", 0xE4CD9E)});
    // Id 1 is in both lists and causes no constraint error, because the old rows are deleted
    // before the new ones go in. Timestamps are not replaced but add up, one for each Store.
    IColorInformationCache::GetInstance()->Store(
        {Entry(1, "White", 0xFFFFFF), Entry(3, "Red", 0xC91A09)});
    EXPECT_EQ(Count("ColorInformationTimestamp"), 2);
    ColorRegistry.clear();
    EXPECT_TRUE(cache->Load());
    ASSERT_EQ(ColorRegistry.size(), 2u);
    EXPECT_EQ(ColorRegistry.at(1).name, "White");
    EXPECT_EQ(ColorRegistry.at(3).name, "Red");
}

TEST_F(ColorInformationCacheTest, StoreMeetingAnotherConnectionsLockChangesNothing) {
    const Testing::ShortBusyTimeout shortWait;
    const auto waiting = IColorInformationCache::GetInstance();
    raw->Execute("BEGIN IMMEDIATE");
    try {
        waiting->Store({Entry(1, "White", 0xFFFFFF)});
        FAIL() << "the locked write was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    raw->Execute("ROLLBACK");
    EXPECT_EQ(Count("ColorInformation"), 0);
    EXPECT_EQ(Count("ColorInformationTimestamp"), 0);
}

// The only timestamp just before and just after one month ago, then a new cache.
TEST_F(ColorInformationCacheTest, ListExpiresAsAWholeAfterOneMonth) {
    struct Case {
        const char* timestamp;
        bool kept;
    };
    // The minute on either side leaves time for the steps between the update and the load.
    // Thirty-two days exceed the longest month, so the last case has expired on whatever day the
    // test runs.
    const Case cases[] = {{"strftime('%s', 'now', '-1 month') - 60", false},
                          {"strftime('%s', 'now', '-1 month') + 60", true},
                          {"strftime('%s', 'now', '-32 days')", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamp);
        raw->Execute("DELETE FROM ColorInformation");
        raw->Execute("DELETE FROM ColorInformationTimestamp");
        cache->Store({Entry(1, "White", 0xFFFFFF), Entry(2, "Tan", 0xE4CD9E)});
        raw->Execute(
            (std::string("UPDATE ColorInformationTimestamp SET Timestamp = ") + c.timestamp)
                .c_str());
        ColorRegistry.clear();
        EXPECT_EQ(IColorInformationCache::GetInstance()->Load(), c.kept);
        EXPECT_EQ(Count("ColorInformation"), c.kept ? 2 : 0);
        EXPECT_EQ(ColorRegistry.size(), c.kept ? 2u : 0u);
    }
}

TEST_F(ColorInformationCacheTest, OneRecentTimestampKeepsTheList) {
    cache->Store({Entry(1, "White", 0xFFFFFF)});
    // Zero is the start of 1970, long expired. With a current timestamp beside it, one recent row
    // is enough for the colours to stay, while the old timestamp is removed.
    raw->Execute("UPDATE ColorInformationTimestamp SET Timestamp = 0");
    raw->Execute("INSERT INTO ColorInformationTimestamp VALUES (strftime('%s', 'now'))");
    EXPECT_TRUE(IColorInformationCache::GetInstance()->Load());
    EXPECT_EQ(Count("ColorInformationTimestamp"), 1);
}

TEST_F(ColorInformationCacheTest, ColoursWithoutTimestampAreEmptied) {
    // The row goes in directly, since Store would add a timestamp too. Without one, the colour is
    // deleted rather than loaded.
    raw->Execute("INSERT INTO ColorInformation VALUES (1, 'White', 16777215)");
    EXPECT_FALSE(IColorInformationCache::GetInstance()->Load());
    EXPECT_EQ(Count("ColorInformation"), 0);
}

TEST_F(ColorInformationCacheTest, FailingQueryThrowsOutOfLoad) {
    raw->Execute("DROP TABLE ColorInformation");
    try {
        cache->Load();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no such table: ColorInformation");
    }
}

TEST_F(ColorInformationCacheTest, CreationFailsOnAFileThatIsNoDatabase) {
    // Both handles are released before the file is overwritten under the same name. The stream is
    // a temporary, so its text is flushed and the file closed by the end of that statement, before
    // the new cache opens it.
    cache.reset();
    raw.reset();
    std::ofstream("Quorvantine.sqlite", std::ios::trunc)
        << "this is not a database, just some text that is long enough to be read as a header";
    try {
        IColorInformationCache::GetInstance();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

}  // namespace
