#include "storage/preferences_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "combinations/log_capture.h"
#include "sqlite/database.h"
#include "sqlite/scratch_directory.h"
#include "support/scoped_environment.h"

namespace {

using Quorvantine::IPreferencesManager;
using Quorvantine::Preferences;
using Strings = std::vector<std::string>;

class PreferencesManagerTest : public Testing::ScratchDirectoryTest {
protected:
    // Every row of the table, read through a connection of the test's own.
    std::map<std::string, std::string> Rows() {
        std::map<std::string, std::string> rows;
        const auto statement =
            Sqlite::Open(DatabasePath())->PrepareRead("SELECT Key, Value FROM Preferences");
        while (const Sqlite::IRow* row = statement->Next()) {
            rows[row->GetString(0)] = row->GetString(1);
        }
        return rows;
    }

    // Replaces the stored value of `key` (or removes the row for nullptr).
    void StoreRaw(const char* key, const char* value) {
        const auto database = Sqlite::Open(DatabasePath());
        database->Execute(
            "CREATE TABLE IF NOT EXISTS Preferences (Key TEXT PRIMARY KEY NOT NULL, Value TEXT "
            "NOT NULL)");
        // Key is the primary key, so an insert over an existing row would fail; the old row goes
        // first. For a key without a row the delete changes nothing. Bind positions start at 0
        // here, unlike in SQLite's own interface, where they start at 1.
        const auto remove = database->PrepareWrite("DELETE FROM Preferences WHERE Key = ?");
        remove->BindText(0, key);
        remove->Execute();
        if (value == nullptr) return;
        const auto insert = database->PrepareWrite("INSERT INTO Preferences VALUES (?, ?)");
        Quorvantine::WritePreference(key, value, *insert);
    }
};

void ExpectPreferences(const Preferences& actual, uint32_t count, const std::string& country,
                       const std::string& currency, const Strings& regions) {
    EXPECT_EQ(actual.storesPerCombination, count);
    EXPECT_EQ(actual.country, country);
    EXPECT_EQ(actual.currency, currency);
    EXPECT_EQ(actual.regions, regions);
}

// The rows of a first start, all as text: the count in decimal digits, the regions as one joined
// string. The tests of failed writes use them as the state that must remain.
const std::map<std::string, std::string> kDefaultRows = {{"StoresPerCombination", "3"},
                                                         {"Country", "USA"},
                                                         {"Currency", "US Dollar"},
                                                         {"Regions", "North America"}};

TEST_F(PreferencesManagerTest, FirstStartWritesTheDefaults) {
    ASSERT_FALSE(std::filesystem::exists("Quorvantine.sqlite"));
    ExpectPreferences(IPreferencesManager::GetInstance()->GetPreferences(), 3, "USA", "US Dollar",
                      {"North America"});
    EXPECT_EQ(Rows(), kDefaultRows);
    // The second manager finds rows and must read them, neither adding to them nor changing them.
    ExpectPreferences(IPreferencesManager::GetInstance()->GetPreferences(), 3, "USA", "US Dollar",
                      {"North America"});
    EXPECT_EQ(Rows(), kDefaultRows);
}

TEST_F(PreferencesManagerTest, SetPreferencesWritesFourRowsThatANewManagerReads) {
    const auto manager = IPreferencesManager::GetInstance();
    manager->SetPreferences({4, "Germany", "Euro", {"Europe", "North America"}});
    ExpectPreferences(manager->GetPreferences(), 4, "Germany", "Euro", {"Europe", "North America"});
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"StoresPerCombination", "4"},
                                                          {"Country", "Germany"},
                                                          {"Currency", "Euro"},
                                                          {"Regions", "Europe,North America"}}));
    ExpectPreferences(IPreferencesManager::GetInstance()->GetPreferences(), 4, "Germany", "Euro",
                      {"Europe", "North America"});
}

TEST_F(PreferencesManagerTest, RegionListIsJoinedAndSplitAtCommas) {
    struct Case {
        Strings given;
        std::string stored;
        Strings readBack;
    };
    // Commas are not escaped, so a list survives only if no name contains one: the single name
    // "Europe,Asia" comes back as two. Empty names between or beside others are kept, as in
    // "Europe,,Asia" with its three parts, and blanks are not trimmed. A list that joins to no
    // text at all reads back as the default region.
    const Case cases[] = {
        {{}, "", {"North America"}},
        {{""}, "", {"North America"}},
        {{"Europe", "", "Asia"}, "Europe,,Asia", {"Europe", "", "Asia"}},
        {{"Europe,Asia"}, "Europe,Asia", {"Europe", "Asia"}},
        {{"", "Asia"}, ",Asia", {"", "Asia"}},
        {{"Asia", ""}, "Asia,", {"Asia", ""}},
        {{" Europe ", "Asia"}, " Europe ,Asia", {" Europe ", "Asia"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto manager = IPreferencesManager::GetInstance();
        manager->SetPreferences({2, "USA", "US Dollar", c.given});
        // This manager returns the list it was given, without a trip through the joined text. Only
        // the new manager below has to split what was stored.
        EXPECT_EQ(manager->GetPreferences().regions, c.given);
        EXPECT_EQ(Rows()["Regions"], c.stored);
        EXPECT_EQ(IPreferencesManager::GetInstance()->GetPreferences().regions, c.readBack);
    }
}

TEST_F(PreferencesManagerTest, NamesSurviveByteForByte) {
    const std::string country = "Cote D'Ivoire \"'; DROP TABLE Preferences; --";
    const std::string currency = "Ukraine Hryvnia ₴ руб";
    IPreferencesManager::GetInstance()->SetPreferences(
        {0, country, currency, {"Australia & Oceania", "Ärger ✓"}});
    ExpectPreferences(IPreferencesManager::GetInstance()->GetPreferences(), 0, country, currency,
                      {"Australia & Oceania", "Ärger ✓"});
}

TEST_F(PreferencesManagerTest, StoredCountIsReadAsItsLeadingDecimalNumber) {
    // Leading blanks and zeros are skipped, and reading stops at the first character after the
    // digits. 0042 is 42, not octal 34. The last value is the largest that fits in 32 bits.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0", 0}, {"12abc", 12}, {"  7", 7}, {"0042", 42}, {"4294967295", 4294967295u}};
    IPreferencesManager::GetInstance();
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        StoreRaw("StoresPerCombination", stored);
        EXPECT_EQ(IPreferencesManager::GetInstance()->GetPreferences().storesPerCombination,
                  expected);
    }
}

// A stored count that cannot be used (no leading number, negative, beyond 32
// bits, a missing row) reads as the default 3 with one warning naming it, and
// the next store of the preferences writes the row anew.
TEST_F(PreferencesManagerTest, AStoredCountThatCannotBeUsedReadsAsTheDefaultUntilHealed) {
    IPreferencesManager::GetInstance();
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\" is not a number"},
        {"abc", "\"abc\" is not a number"},
        {"+", "\"+\" is not a number"},
        {"x12", "\"x12\" is not a number"},
        {"-5", "\"-5\" is negative"},
        {"4294967296", "\"4294967296\" is out of range"},
        {"99999999999", "\"99999999999\" is out of range"},
        {nullptr, "\"\" is not a number"},
    };
    for (const auto& [stored, what] : cases) {
        SCOPED_TRACE(stored == nullptr ? "no row" : stored);
        StoreRaw("StoresPerCombination", stored);
        Testing::LogCapture log;
        const auto manager = IPreferencesManager::GetInstance();
        ExpectPreferences(manager->GetPreferences(), 3, "USA", "US Dollar", {"North America"});
        EXPECT_EQ(
            log.Records(),
            (std::vector<Testing::LogCapture::Record>{
                {boost::log::trivial::warning,
                 std::string("Stored preference StoresPerCombination ") + what + "; using 3"}}));
        manager->SetPreferences({4, "USA", "US Dollar", {"North America"}});
        EXPECT_EQ(Rows()["StoresPerCombination"], "4");
        EXPECT_EQ(IPreferencesManager::GetInstance()->GetPreferences().storesPerCombination, 4u);
    }
}

TEST_F(PreferencesManagerTest, MissingRowsGiveEmptyNamesAndTheDefaultRegion) {
    IPreferencesManager::GetInstance();
    // The count's row stays, since creation would throw without it. A missing country or currency
    // is not replaced by its default, but a missing region list is.
    StoreRaw("Country", nullptr);
    StoreRaw("Currency", nullptr);
    StoreRaw("Regions", nullptr);
    ExpectPreferences(IPreferencesManager::GetInstance()->GetPreferences(), 3, "", "",
                      {"North America"});
}

// A trigger refuses the last of the four rows, after three have been written
// inside the transaction: none of them may stay.
TEST_F(PreferencesManagerTest, WriteFailingPartWayLeavesAllRowsAsTheyWere) {
    // The manager must exist before the trigger, or its writing of the defaults would be refused
    // too.
    const auto manager = IPreferencesManager::GetInstance();
    // RAISE(ABORT) undoes only the refused insert and leaves the transaction open, so the three
    // earlier rows vanish only if the manager rolls back the whole transaction.
    Sqlite::Open(DatabasePath())
        ->Execute(
            "CREATE TRIGGER RefuseRegions BEFORE INSERT ON Preferences WHEN NEW.Key = 'Regions' "
            "BEGIN SELECT RAISE(ABORT, 'regions refused'); END");
    try {
        manager->SetPreferences({5, "Germany", "Euro", {"Europe"}});
        FAIL() << "the refused write was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "regions refused");
    }
    EXPECT_EQ(Rows(), kDefaultRows);
    // The object holds the new values all the same.
    ExpectPreferences(manager->GetPreferences(), 5, "Germany", "Euro", {"Europe"});
    // The failed transaction is closed: the manager can write again.
    Sqlite::Open(DatabasePath())->Execute("DROP TRIGGER RefuseRegions");
    manager->SetPreferences({6, "France", "Euro", {}});
    EXPECT_EQ(Rows()["StoresPerCombination"], "6");
}

TEST_F(PreferencesManagerTest, WriteMeetingAnotherConnectionsLockChangesNothing) {
    const Testing::ShortBusyTimeout shortWait;
    const auto manager = IPreferencesManager::GetInstance();
    const auto other = Sqlite::Open(DatabasePath());
    other->Execute("BEGIN IMMEDIATE");
    try {
        manager->SetPreferences({5, "Germany", "Euro", {"Europe"}});
        FAIL() << "the locked write was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    other->Execute("ROLLBACK");
    EXPECT_EQ(Rows(), kDefaultRows);
}

TEST_F(PreferencesManagerTest, FileThatIsNoDatabaseMakesCreationThrow) {
    // The temporary stream closes the file at the end of the statement, before the manager opens
    // it.
    std::ofstream("Quorvantine.sqlite") << "this is not a database, just some text that is long "
                                           "enough to be read as a header by SQLite..........";
    try {
        IPreferencesManager::GetInstance();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

TEST(ReadPreference, MissingRowOrTableGivesEmptyText) {
    // An in-memory database needs no directory, so this test runs without the fixture.
    const auto database = Sqlite::Open(":memory:");
    EXPECT_EQ(Quorvantine::ReadPreference("Country", *database), "");
    // Value lacks the NOT NULL of the table that StoreRaw creates, so that a row with NULL can go
    // in. A missing table, a missing row and a NULL value all read alike.
    database->Execute("CREATE TABLE Preferences (Key TEXT PRIMARY KEY NOT NULL, Value TEXT)");
    database->Execute("INSERT INTO Preferences VALUES ('Currency', NULL)");
    EXPECT_EQ(Quorvantine::ReadPreference("Country", *database), "");
    EXPECT_EQ(Quorvantine::ReadPreference("Currency", *database), "");
}

}  // namespace
