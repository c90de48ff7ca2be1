#include "storage/store_metadata_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "sqlite/database.h"
#include "sqlite/scratch_directory.h"
#include "support/scoped_environment.h"

namespace {

using Quorvantine::BrickLink::IStoreMetadataCache;
using Quorvantine::BrickLink::StoreMetadata;

// SetUp creates no cache, because some tests must put an older table in place before the first one
// is created. Tests that need a cache create it themselves.
class StoreMetadataCacheTest : public Testing::ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        raw = Sqlite::Open(DatabasePath());
    }

    std::shared_ptr<Sqlite::IMutableDatabase> raw;  // the test's own connection
};

TEST_F(StoreMetadataCacheTest, MissLeavesTheRecordAsItWas) {
    const auto cache = IStoreMetadataCache::GetInstance();
    // Filled in beforehand so that a miss which cleared or overwrote the record would be visible.
    StoreMetadata metadata{"before", "XX"};
    EXPECT_FALSE(cache->Load(12345, metadata));
    EXPECT_EQ(metadata.name, "before");
    EXPECT_EQ(metadata.countryId, "XX");
}

TEST_F(StoreMetadataCacheTest, StoredRecordComesBackByteForByte) {
    const auto cache = IStoreMetadataCache::GetInstance();
    const std::string names[] = {"Bricks & More", "Anne's \"Brick\" Shop", "Klötzchen ✓ руб",
                                 "x'); DROP TABLE StoreInformation; --", ""};
    uint32_t id = 12345;
    // The names get consecutive ids from 12345 on; the counter is set back below so that the loads
    // run through the same ids in the same order.
    for (const std::string& name : names) cache->Store(id++, {name, "DE"});
    id = 12345;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        StoreMetadata metadata;
        // A new cache for each Load makes the record come from the database, not from the instance
        // that stored it.
        EXPECT_TRUE(IStoreMetadataCache::GetInstance()->Load(id++, metadata));
        EXPECT_EQ(metadata.name, name);
        EXPECT_EQ(metadata.countryId, "DE");
    }
}

// Ids are bound as signed 32-bit values; an id above that range must be found
// again, or a later run would fail storing it a second time.
TEST_F(StoreMetadataCacheTest, IdsAboveTheSignedRangeAreFound) {
    const auto cache = IStoreMetadataCache::GetInstance();
    cache->Store(3000000000u, {"Far", "US"});
    cache->Store(4294967295u, {"Last", "UK"});
    StoreMetadata metadata;
    EXPECT_TRUE(cache->Load(3000000000u, metadata));
    EXPECT_EQ(metadata.name, "Far");
    EXPECT_TRUE(cache->Load(4294967295u, metadata));
    EXPECT_EQ(metadata.countryId, "UK");
    // As a signed 32-bit value 3000000000 is 3000000000 - 4294967296 = -1294967296. The same
    // number without its sign is a different store and must not be found.
    EXPECT_FALSE(cache->Load(1294967296u, metadata));
}

// Two processes that both found the store missing both store it; the second
// one replaces the first one's row.
TEST_F(StoreMetadataCacheTest, StoreOfACachedIdReplacesItsRow) {
    const auto cache = IStoreMetadataCache::GetInstance();
    cache->Store(12345, {"First", "DE"});
    // The second instance stands for the other process. The id is already present, so a plain
    // insert would violate the primary key.
    IStoreMetadataCache::GetInstance()->Store(12345, {"Second", "FR"});
    StoreMetadata metadata;
    EXPECT_TRUE(cache->Load(12345, metadata));
    EXPECT_EQ(metadata.name, "Second");
    EXPECT_EQ(metadata.countryId, "FR");
    EXPECT_EQ(raw->CountRows("StoreInformation"), 1);
}

TEST_F(StoreMetadataCacheTest, StoreMeetingAnotherConnectionsLockChangesNothing) {
    const Testing::ShortBusyTimeout shortWait;
    const auto cache = IStoreMetadataCache::GetInstance();
    raw->Execute("BEGIN IMMEDIATE");
    try {
        cache->Store(12345, {"First", "DE"});
        FAIL() << "the locked write was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    raw->Execute("ROLLBACK");
    EXPECT_EQ(raw->CountRows("StoreInformation"), 0);
}

// Rows dated just before and just after one month ago, then a new cache.
TEST_F(StoreMetadataCacheTest, RowsOlderThanOneMonthExpire) {
    const auto cache = IStoreMetadataCache::GetInstance();
    cache->Store(1, {"Old", "DE"});
    cache->Store(2, {"Recent", "DE"});
    // A month is a calendar step in SQLite, not a fixed number of days, so the limit is computed
    // by the database. The 60 seconds either way leave room for the test's running time.
    raw->Execute(
        "UPDATE StoreInformation SET Timestamp = strftime('%s', 'now', '-1 month') - 60 "
        "WHERE StoreID = 1");
    raw->Execute(
        "UPDATE StoreInformation SET Timestamp = strftime('%s', 'now', '-1 month') + 60 "
        "WHERE StoreID = 2");
    StoreMetadata metadata;
    EXPECT_TRUE(cache->Load(1, metadata));  // expiry happens only at creation

    const auto fresh = IStoreMetadataCache::GetInstance();
    EXPECT_FALSE(fresh->Load(1, metadata));
    EXPECT_TRUE(fresh->Load(2, metadata));
    EXPECT_EQ(metadata.name, "Recent");
}

TEST_F(StoreMetadataCacheTest, FilledTableOfTheOlderLayoutIsReplaced) {
    raw->Execute(
        "CREATE TABLE StoreInformation (StoreID INTEGER PRIMARY KEY NOT NULL, Name TEXT, Country "
        "TEXT)");
    // The row matters: a table of the older layout is replaced only when it holds data, as the
    // test after this one shows for an empty table.
    raw->Execute("INSERT INTO StoreInformation VALUES (12345, 'Old', 'Germany')");
    const auto cache = IStoreMetadataCache::GetInstance();
    EXPECT_EQ(raw->CountRows("StoreInformation"), 0);
    // The country column was renamed from Country to CountryID, so the old name yields nothing
    // now, and the new one yields a row once a record has been stored.
    EXPECT_FALSE(raw->SelectYieldsRow("StoreInformation", "Country"));
    cache->Store(12345, {"New", "DE"});
    EXPECT_TRUE(raw->SelectYieldsRow("StoreInformation", "CountryID"));
    // Preparing the query already fails when the column does not exist, which shows the table was
    // recreated and not just emptied.
    EXPECT_THROW(raw->PrepareRead("SELECT Country FROM StoreInformation"), std::runtime_error);
}

TEST_F(StoreMetadataCacheTest, EmptyTableOfTheOlderLayoutStays) {
    // Has the old Country column but no rows. It also has the Timestamp column by which rows are
    // aged when a cache is created.
    raw->Execute(
        "CREATE TABLE StoreInformation (StoreID INTEGER PRIMARY KEY NOT NULL, Name TEXT, Country "
        "TEXT, Timestamp INTEGER)");
    IStoreMetadataCache::GetInstance();
    // The statement can be prepared only while the Country column exists, so success means the
    // table was left as it was.
    EXPECT_NE(raw->PrepareRead("SELECT Country FROM StoreInformation"), nullptr);
}

TEST_F(StoreMetadataCacheTest, FailingQueryThrowsOutOfLoad) {
    const auto cache = IStoreMetadataCache::GetInstance();
    // Dropped after the cache was created, since creation would otherwise make the table again.
    // Load must then throw, because false would look like a store that is merely not cached.
    raw->Execute("DROP TABLE StoreInformation");
    StoreMetadata metadata;
    try {
        cache->Load(1, metadata);
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no such table: StoreInformation");
    }
}

TEST_F(StoreMetadataCacheTest, CreationFailsOnAFileThatIsNoDatabase) {
    // Closes the test's connection before the file beneath it is overwritten.
    raw.reset();
    // Text rather than an empty file, which SQLite would accept as a new database.
    std::ofstream("Quorvantine.sqlite", std::ios::trunc)
        << "this is not a database, just some text that is long enough to be read as a header";
    try {
        IStoreMetadataCache::GetInstance();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

}  // namespace
