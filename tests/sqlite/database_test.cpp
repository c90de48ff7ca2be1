#include "sqlite/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sqlite/scratch_directory.h"
#include "support/scoped_environment.h"

namespace {

using Testing::ScratchDirectoryTest;

// Runs `action` and returns the text of the exception of type E it throws.
template <typename E, typename F>
std::string MessageOf(F action) {
    // Just exceptions of type E or derived from it are caught here. Another type leaves the
    // function and fails the test, so callers check the type along with the text.
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    // This point is reached when the action returned normally. ADD_FAILURE is used because the
    // fatal macros return without a value, which a function returning a string cannot do.
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

class DatabaseTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        // The base class has to prepare the scratch directory before the database is opened in it.
        ScratchDirectoryTest::SetUp();
        database = Sqlite::Open(DatabasePath());
        database->Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY NOT NULL, Name TEXT)");
    }

    // The connection is a parameter so that a test can also read through a second one. Ordering by
    // Id makes the result comparable with a fixed list.
    std::vector<std::string> Names(Sqlite::IDatabase& connection) {
        std::vector<std::string> names;
        const auto statement = connection.PrepareRead("SELECT Name FROM T ORDER BY Id");
        while (const Sqlite::IRow* row = statement->Next()) names.push_back(row->GetString(0));
        return names;
    }

    // A duplicate id makes this throw out of Execute; several tests use that to provoke a failure.
    void Insert(int id, const char* name) {
        const auto statement = database->PrepareWrite("INSERT INTO T VALUES (?, ?)");
        statement->BindInt(0, id);
        statement->BindText(1, name);
        statement->Execute();
    }

    std::shared_ptr<Sqlite::IMutableDatabase> database;
};

TEST(DatabaseDirectory, IsTheCurrentDirectory) { EXPECT_EQ(Sqlite::DatabaseDirectory, "./"); }

TEST_F(DatabaseTest, OpenCreatesTheFile) {
    EXPECT_TRUE(std::filesystem::exists("Quorvantine.sqlite"));
}

TEST_F(DatabaseTest, OpenFailureCarriesSqliteText) {
    // SQLite creates a missing database file but not a missing folder, so this path cannot be
    // opened.
    EXPECT_EQ(MessageOf<std::runtime_error>([] { Sqlite::Open("no-such-directory/x.sqlite"); }),
              "unable to open database file");
}

// SQLite hands out no connection at all when it cannot even initialise; an
// allocator that refuses to start makes that happen.
TEST_F(DatabaseTest, OpenWithoutConnectionThrows) {
    // The fixture's connection has to be closed first, since SQLite must not be shut down while a
    // connection is open. The shutdown is needed in turn because sqlite3_config refuses these
    // changes once the library is initialised.
    database.reset();
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    sqlite3_mem_methods original{};
    // The current allocator is saved so that it can be put back at the end. The replacement is a
    // copy of it in which just the start-up function differs.
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &original), SQLITE_OK);
    sqlite3_mem_methods refusing = original;
    // SQLite calls xInit while it initialises itself, which the next open triggers. Its failure
    // makes the initialisation fail, and so there is no connection from which an error text could
    // be read.
    refusing.xInit = [](void*) { return SQLITE_NOMEM; };
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &refusing), SQLITE_OK);

    EXPECT_EQ(MessageOf<std::runtime_error>([this] { Sqlite::Open(DatabasePath()); }),
              "Unable to open SQLite database!");

    // No second shutdown is needed, because the failed initialisation left the library
    // uninitialised. The original allocator must be back before anything else in this process uses
    // SQLite.
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &original), SQLITE_OK);
    EXPECT_NE(Sqlite::Open(DatabasePath()), nullptr);
}

TEST_F(DatabaseTest, ExecuteThrowsSqliteText) {
    EXPECT_EQ(MessageOf<std::runtime_error>([this] { database->Execute("NONSENSE"); }),
              "near \"NONSENSE\": syntax error");
    // The text can still be read from the connection after the exception has been handled.
    EXPECT_STREQ(database->ErrorMessage(), "near \"NONSENSE\": syntax error");
}

// Every failure of SQLite names the file it happened on, with SQLite's
// extended result code.
TEST_F(DatabaseTest, FailuresNameTheFileAndCarrySqlitesCode) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string path;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"opening", [] { Sqlite::Open("no-such-directory/x.sqlite"); },
         "no-such-directory/x.sqlite", SQLITE_CANTOPEN, "unable to open database file"},
        {"executing", [this] { database->Execute("NONSENSE"); }, DatabasePath(), SQLITE_ERROR,
         "near \"NONSENSE\": syntax error"},
        {"compiling", [this] { database->PrepareRead("SELECT * FROM Missing"); }, DatabasePath(),
         SQLITE_ERROR, "no such table: Missing"},
        {"stepping",
         [this] {
             Insert(1, "a");
             // The second insert repeats the primary key 1 and fails. The expected code is the
             // extended SQLITE_CONSTRAINT_PRIMARYKEY, not the general SQLITE_CONSTRAINT.
             Insert(1, "b");
         },
         DatabasePath(), SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: T.Id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            // This records the failure without throwing, so the handler below is not entered and
            // the remaining cases still run.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const Sqlite::DatabaseError& error) {
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_EQ(error.ResultCode(), c.code);
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

// The user learns which file failed, by its absolute path, and what to do,
// by the kind of failure.
TEST_F(DatabaseTest, DescribesAFailureForTheUser) {
    struct Case {
        int code;
        const char* text;
        std::string description;  // after the path
    };
    const std::string damaged =
        " It is damaged or not Quorvantine's; it holds only downloaded data and preferences: "
        "delete it and run again.";
    const std::string cannotOpen =
        " It must be a file, not a folder, that you may read and write, in a folder you may write "
        "to.";
    // Some codes here are extended ones, which carry the general code in their low byte:
    // SQLITE_IOERR_WRITE is 778, or 3 * 256 + 10, and 10 is SQLITE_IOERR. The expected advice is
    // that of the general kind. SQLITE_ERROR shares the advice for damaged files, since a missing
    // column suggests a file with a different layout.
    const Case cases[] = {
        {SQLITE_CANTOPEN, "unable to open database file",
         " cannot be opened (unable to open database file)." + cannotOpen},
        {SQLITE_PERM, "access permission denied",
         " cannot be opened (access permission denied)." + cannotOpen},
        {SQLITE_READONLY_DIRECTORY, "attempt to write a readonly database",
         " cannot be written (attempt to write a readonly database). Make the file and its folder "
         "writable, or run in another folder."},
        {SQLITE_FULL, "database or disk is full",
         " cannot grow (database or disk is full). Free some disk space and run again."},
        {SQLITE_IOERR_WRITE, "disk I/O error",
         " cannot be read or written (disk I/O error). Check that the disk has room and works; if "
         "the file is damaged, delete it: it holds only downloaded data and preferences."},
        {SQLITE_BUSY, "database is locked",
         " is in use by another program (database is locked). Run again when it is done."},
        {SQLITE_LOCKED, "database table is locked",
         " is in use by another program (database table is locked). Run again when it is done."},
        {SQLITE_NOTADB, "file is not a database",
         " cannot be used (file is not a database)." + damaged},
        {SQLITE_CORRUPT, "database disk image is malformed",
         " cannot be used (database disk image is malformed)." + damaged},
        {SQLITE_ERROR, "no such column: Timestamp",
         " cannot be used (no such column: Timestamp)." + damaged},
    };
    // The expected path is built from the current directory, so the description must show an
    // absolute path.
    const std::string path = (std::filesystem::current_path() / "Quorvantine.sqlite").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The error is constructed directly, which lets conditions such as a full disk be tested
        // without bringing them about.
        EXPECT_EQ(Sqlite::DescribeForUser(Sqlite::DatabaseError(DatabasePath(), c.code, c.text)),
                  "The database \"" + path + "\"" + c.description);
    }
}

TEST_F(DatabaseTest, TryExecuteReportsOnlyByResult) {
    EXPECT_FALSE(database->TryExecute("NONSENSE"));
    // The failed attempt leaves the connection usable, so this insert succeeds.
    EXPECT_TRUE(database->TryExecute("INSERT INTO T VALUES (1, 'a')"));
    EXPECT_EQ(database->CountRows("T"), 1);
}

TEST_F(DatabaseTest, OnlyTextsBeginningWithUpperCaseSelectAreReads) {
    // The test for a read is literal: a leading blank, lower case or an empty text already rules a
    // statement out.
    for (const char* text :
         {" SELECT * FROM T", "select * FROM T", "INSERT INTO T VALUES (1, 'a')", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageOf<std::invalid_argument>([&] { database->PrepareRead(text); }),
                  "SQLite read statement is invalid!");
    }
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { database->PrepareWrite("SELECT * FROM T"); }),
              "SQLite write statement is invalid!");
    // The test comes before compiling: an invalid read is refused as such.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { database->PrepareWrite("SELECT nonsense"); }),
              "SQLite write statement is invalid!");
}

TEST_F(DatabaseTest, LowerCaseQueryIsAWriteThatFailsWhenARowComesBack) {
    Insert(1, "a");
    // Lower-case "select" is not recognised as a read, so it passes as a write and compiles. The
    // row inserted above matters: Execute fails because stepping yields a row, and an empty table
    // would yield none.
    const auto statement = database->PrepareWrite("select * FROM T");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { statement->Execute(); }),
              "another row available");
}

TEST_F(DatabaseTest, CompileFailureCarriesSqliteText) {
    // The missing table is noticed while the statement is compiled, so the exception comes from
    // preparing it and not from the first step.
    EXPECT_EQ(
        MessageOf<std::runtime_error>([&] { database->PrepareRead("SELECT * FROM Missing"); }),
        "no such table: Missing");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->PrepareWrite("DELETE FROM Missing"); }),
              "no such table: Missing");
}

TEST_F(DatabaseTest, CountRows) {
    EXPECT_EQ(database->CountRows("T"), 0);
    Insert(1, "a");
    Insert(2, "b");
    EXPECT_EQ(database->CountRows("T"), 2);
    // A missing table counts as 0 rows and does not throw, so a result of 0 cannot tell an empty
    // table from an absent one.
    EXPECT_EQ(database->CountRows("Missing"), 0);
}

TEST_F(DatabaseTest, SelectYieldsRow) {
    // The answer is false for a missing table, a missing column and an empty table alike. True
    // means that the column exists and there is at least one row.
    EXPECT_FALSE(database->SelectYieldsRow("Missing", "Id"));
    EXPECT_FALSE(database->SelectYieldsRow("T", "Missing"));
    EXPECT_FALSE(database->SelectYieldsRow("T", "Name"));
    Insert(1, "a");
    EXPECT_TRUE(database->SelectYieldsRow("T", "Name"));
    EXPECT_FALSE(database->SelectYieldsRow("T", "Missing"));
}

TEST_F(DatabaseTest, QueryInt64ConvertsText) {
    const std::time_t before = std::time(nullptr);
    // strftime returns text, which has to be converted to a number. The two clock readings around
    // the query bracket the result, so a second passing in between does no harm.
    const int64_t now = database->QueryInt64("SELECT strftime('%s', 'now')");
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(database->QueryInt64("SELECT '42'"), 42);
}

TEST_F(DatabaseTest, QueryStringOfNullIsEmpty) {
    // NULL and an empty text give the same result, so a caller that must tell them apart cannot
    // use this call.
    EXPECT_EQ(database->QueryString("SELECT NULL"), "");
    EXPECT_EQ(database->QueryString("SELECT 'x''y'"), "x'y");
}

TEST_F(DatabaseTest, OneCallQueriesWithoutRowThrowTheConnectionsText) {
    // Table T is still empty here, so both queries compile and run but yield no row, which is an
    // error for these calls.
    for (const char* text : {"SELECT Id FROM T", "SELECT Name FROM T"}) {
        SCOPED_TRACE(text);
        // The query did not fail, so the connection's text is SQLite's "no error".
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->QueryInt64(text); }),
                  "not an error");
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->QueryString(text); }),
                  "not an error");
    }
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->QueryInt64("SELECT * FROM Missing"); }),
              "no such table: Missing");
}

TEST_F(DatabaseTest, NextAfterTheEndStartsAgain) {
    Insert(1, "a");
    Insert(2, "b");
    const auto statement = database->PrepareRead("SELECT Id, Name FROM T ORDER BY Id");
    const Sqlite::IRow* row = statement->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetInt(0), 1);
    ASSERT_NE(statement->Next(), nullptr);
    EXPECT_EQ(statement->Next(), nullptr);
    // The null result above marked the end, and this call runs the query again from its first row.
    // A loop therefore has to stop at the first null, or it would go round the rows again.
    row = statement->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetInt64(0), 1);
    EXPECT_EQ(row->GetString(1), "a");
}

TEST_F(DatabaseTest, FailingStepThrowsSqliteText) {
    // The argument is the smallest 64-bit integer. Its absolute value, 9223372036854775808, is one
    // more than the largest such integer, so abs() fails. The statement compiles, and the error
    // appears when it is stepped.
    const auto statement = database->PrepareRead("SELECT abs(-9223372036854775807 - 1)");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { statement->Next(); }), "integer overflow");
}

// SQLite itself numbers parameters from 1, so the wrapper has to shift the index; columns are read
// from 0 in both.
TEST_F(DatabaseTest, BindIndexesAreZeroBased) {
    const auto statement = database->PrepareRead("SELECT ?, ?");
    statement->BindText(0, "first");
    // The value 1099511627776 needs more than 32 bits, so a conversion to int on the way in or out
    // would show. The constant is built from an int64_t because shifting a 32-bit int by 40 is
    // undefined.
    statement->BindInt64(1, int64_t{1} << 40);
    const Sqlite::IRow* row = statement->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetString(0), "first");
    EXPECT_EQ(row->GetInt64(1), int64_t{1} << 40);
}

TEST_F(DatabaseTest, BindBeyondTheLastParameterThrowsRangeText) {
    // With two parameters the valid indexes are 0 and 1. The calls below try 2, the first one past
    // the end, and -1, the first one before the start.
    const auto statement = database->PrepareWrite("INSERT INTO T VALUES (?, ?)");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { statement->BindText(2, "x"); }),
              "column index out of range");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { statement->BindInt(2, 1); }),
              "column index out of range");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { statement->BindInt64(-1, 1); }),
              "column index out of range");
}

TEST_F(DatabaseTest, UnsignedValuesPassThroughBindInt) {
    const auto statement = database->PrepareRead("SELECT ?");
    // 3000000000 does not fit into a signed 32-bit int and becomes -1294967296, which is what
    // SQLite stores. Casting the value back after reading restores it, but a comparison made in
    // SQL would see the negative number.
    statement->BindInt(0, static_cast<int>(3000000000u));
    const Sqlite::IRow* row = statement->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(row->GetInt(0)), 3000000000u);
}

TEST_F(DatabaseTest, TextsSurviveBindingByteForByte) {
    // The texts hold both kinds of quotes, characters of several bytes, a fragment of SQL, and
    // nothing at all. Bound values are data and are not parsed, so the third one must come back as
    // text and leave the table standing.
    const std::vector<std::string> names = {"it's \"quoted\"", "Grün – Ärger ✓ руб",
                                            "'); DROP TABLE T; --", ""};
    // One statement serves the whole loop, so each Execute has to leave it ready for new values
    // and another run.
    const auto statement = database->PrepareWrite("INSERT INTO T VALUES (?, ?)");
    for (size_t i = 0; i < names.size(); ++i) {
        statement->BindInt(0, static_cast<int>(i));
        statement->BindText(1, names[i].c_str());
        statement->Execute();
    }
    EXPECT_EQ(Names(*database), names);
}

TEST_F(DatabaseTest, StatementKeepsTheConnectionAlive) {
    Insert(1, "a");
    auto statement = database->PrepareRead("SELECT Name FROM T");
    // This gives up the fixture's own hold on the connection. The statement must still be able to
    // run, so it has to keep the connection open by itself.
    database.reset();
    const Sqlite::IRow* row = statement->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetString(0), "a");
}

TEST_F(DatabaseTest, TransactionDestroyedWithoutCommitRollsBack) {
    Insert(1, "a");
    {
        // The inner braces end the transaction's life before the check below, and its destruction
        // must undo both the new row and the update of the old one.
        const auto transaction = database->BeginTransaction();
        Insert(2, "b");
        database->Execute("UPDATE T SET Name = 'changed'");
    }
    EXPECT_EQ(Names(*database), std::vector<std::string>{"a"});
}

TEST_F(DatabaseTest, CommitRunsOnceAndPreventsTheRollback) {
    {
        const auto transaction = database->BeginTransaction();
        Insert(1, "a");
        transaction->Commit();
        transaction->Commit();  // a second COMMIT would fail: no transaction is open
        // A transaction opened by hand now must survive the committed object.
        database->Execute("BEGIN TRANSACTION");
        Insert(2, "b");
    }
    // This succeeds if the transaction opened by hand is still open, that is, if the committed
    // object's destructor did not roll it back.
    database->Execute("COMMIT");
    // A fresh connection sees just what has been committed, so both rows must have reached the
    // file.
    EXPECT_EQ(Names(*Sqlite::Open(DatabasePath())), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DatabaseTest, TransactionsDoNotNestOnOneConnection) {
    const auto transaction = database->BeginTransaction();
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->BeginTransaction(); }),
              "Transaction already open!");
    transaction->Commit();
    // The refusal is the connection's own: another one begins once the
    // write lock is free.
    const auto other = Sqlite::Open(DatabasePath());
    // The new transaction is a temporary that ends with this statement, without a commit, so it
    // holds the write lock no longer than that.
    EXPECT_NE(other->BeginTransaction(), nullptr);
}

// Another connection, as another process would, holds the write lock for a
// moment. A transaction begun meanwhile waits for it instead of failing, and
// then reads what the other one committed. (Begun deferred, it would read
// the old rows and fail at its first write without waiting.)
TEST_F(DatabaseTest, ATransactionBegunWhileAnotherConnectionWritesWaitsForIt) {
    const auto other = Sqlite::Open(DatabasePath());
    auto writing = other->BeginTransaction();
    other->Execute("INSERT INTO T VALUES (1, 'first')");
    std::thread committer([&writing] {
        // The pause has to be shorter than the busy time-out, or the waiting transaction would
        // give up before the lock is released.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writing->Commit();
    });
    std::string failure;
    // An exception must not leave the test while the thread is still joinable, because destroying
    // such a std::thread terminates the program. The text is therefore kept and checked after the
    // join.
    try {
        const auto transaction = database->BeginTransaction();
        EXPECT_EQ(Names(*database), std::vector<std::string>{"first"});
        Insert(2, "second");
        transaction->Commit();
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    committer.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Names(*database), (std::vector<std::string>{"first", "second"}));
}

// A deferred foreign key is checked at COMMIT, so COMMIT itself fails; the
// object then rolls everything back.
TEST_F(DatabaseTest, FailedCommitThrowsAndRollsBack) {
    database->Execute(
        "CREATE TABLE Child (Parent INTEGER REFERENCES T(Id) DEFERRABLE INITIALLY DEFERRED)");
    Insert(1, "a");
    {
        const auto transaction = database->BeginTransaction();
        Insert(2, "b");
        // No row of T has the id 99, yet the insert itself is accepted because the check is
        // deferred.
        database->Execute("INSERT INTO Child VALUES (99)");
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { transaction->Commit(); }),
                  "FOREIGN KEY constraint failed");
    }
    EXPECT_EQ(Names(*database), std::vector<std::string>{"a"});
    EXPECT_EQ(database->CountRows("Child"), 0);
    // A new transaction can begin, which shows that the failed one was closed and not left open on
    // the connection.
    EXPECT_NE(database->BeginTransaction(), nullptr);
}

TEST_F(DatabaseTest, BatchFailingPartWayLeavesEarlierRowsAsTheyWere) {
    Insert(1, "a");
    Insert(5, "e");
    try {
        // The transaction is declared inside the try block, so unwinding destroys it and rolls it
        // back before the handler runs.
        const auto transaction = database->BeginTransaction();
        const auto statement = database->PrepareWrite("INSERT INTO T VALUES (?, ?)");
        // Ids 2 and 3 are inserted, 5 collides with the existing row, and 6 is not reached. After
        // the rollback neither 2 nor 3 may remain.
        for (int id : {2, 3, 5, 6}) {
            statement->BindInt(0, id);
            statement->BindText(1, "new");
            statement->Execute();
        }
        transaction->Commit();
        FAIL() << "the duplicate key was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: T.Id");
    }
    EXPECT_EQ(Names(*database), (std::vector<std::string>{"a", "e"}));
}

// The busy time-out is read when the first connection opens.
class ShortBusyTimeoutTest : public DatabaseTest {
protected:
    // Set before the base fixture opens its connection.
    void SetUp() override {
        busyTimeout.emplace();
        DatabaseTest::SetUp();
    }
    void TearDown() override {
        DatabaseTest::TearDown();
        busyTimeout.reset();
    }

    std::optional<Testing::ShortBusyTimeout> busyTimeout;
};

TEST_F(ShortBusyTimeoutTest, WriteMeetingALockHeldPastTheBusyTimeoutFails) {
    Insert(1, "a");
    const auto other = Sqlite::Open(DatabasePath());
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the
    // insert below meets it and gives up after the 100 milliseconds.
    other->Execute("BEGIN IMMEDIATE");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Insert(2, "b"); }), "database is locked");
    other->Execute("ROLLBACK");
    EXPECT_EQ(Names(*database), std::vector<std::string>{"a"});
}

// A read transaction reads one snapshot: another connection's write waits
// for its end (and fails here once the short busy time-out has passed).
TEST_F(ShortBusyTimeoutTest, AReadTransactionSeesOneSnapshotUntilItEnds) {
    Insert(1, "a");
    const auto other = Sqlite::Open(DatabasePath());
    {
        const auto reading = database->BeginReadTransaction();
        EXPECT_EQ(Names(*database), std::vector<std::string>{"a"});
        EXPECT_EQ(
            MessageOf<std::runtime_error>([&] { other->Execute("INSERT INTO T VALUES (2, 'b')"); }),
            "database is locked");
        EXPECT_EQ(Names(*database), std::vector<std::string>{"a"});
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->BeginTransaction(); }),
                  "Transaction already open!");
        reading->Commit();
    }
    other->Execute("INSERT INTO T VALUES (2, 'b')");
    EXPECT_EQ(Names(*database), (std::vector<std::string>{"a", "b"}));
    const auto reading = database->BeginReadTransaction();
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { database->BeginReadTransaction(); }),
              "Transaction already open!");
}

// Every connection is defensive: the schema cannot be rewritten by hand, and
// the schema's own SQL may call only functions without side effects.
TEST_F(DatabaseTest, ConnectionsAreOpenedDefensively) {
    database->TryExecute("PRAGMA writable_schema = ON");
    EXPECT_FALSE(database->TryExecute(
        "UPDATE sqlite_master SET sql = 'CREATE TABLE T (Id INTEGER)' WHERE name = 'T'"));
    EXPECT_EQ(database->QueryInt64("SELECT trusted_schema FROM pragma_trusted_schema"), 0);
    EXPECT_EQ(Sqlite::Open(DatabasePath())
                  ->QueryInt64("SELECT trusted_schema FROM pragma_trusted_schema"),
              0);
}

// The system's own file holds tables and indexes only: a trigger or a view,
// SQL of the file's own that would run on every later run, makes the file
// unusable.
TEST_F(DatabaseTest, TheOwnFileIsRefusedWhenItsSchemaHoldsTriggersOrViews) {
    database->Execute("CREATE INDEX TByName ON T (Name)");
    EXPECT_NE(Sqlite::OpenDatabaseFile(), nullptr);
    const struct {
        const char* create;
        const char* drop;
    } cases[] = {
        {"CREATE TRIGGER Rewrite AFTER INSERT ON T BEGIN UPDATE T SET Name = 'x'; END",
         "DROP TRIGGER Rewrite"},
        {"CREATE VIEW Names AS SELECT Name FROM T", "DROP VIEW Names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        database->Execute(c.create);
        try {
            Sqlite::OpenDatabaseFile();
            ADD_FAILURE() << "the file was opened";
        } catch (const Sqlite::DatabaseError& error) {
            EXPECT_EQ(error.Path(), DatabasePath());
            EXPECT_EQ(Sqlite::DescribeForUser(error),
                      "The database \"" + std::filesystem::absolute("Quorvantine.sqlite").string() +
                          "\" cannot be used (the file holds triggers or views, which Quorvantine "
                          "does not create). It is damaged or not Quorvantine's; it holds only "
                          "downloaded data and preferences: delete it and run again.");
        }
        database->Execute(c.drop);
    }
    EXPECT_NE(Sqlite::OpenDatabaseFile(), nullptr);
}

TEST_F(DatabaseTest, ForeignKeysCascadeOnEveryConnection) {
    database->Execute("CREATE TABLE Child (Parent INTEGER REFERENCES T(Id) ON DELETE CASCADE)");
    Insert(1, "a");
    Insert(2, "b");
    database->Execute("INSERT INTO Child VALUES (1), (1), (2)");
    // SQLite switches foreign keys on per connection. Deleting through a second connection shows
    // that opening one enables them each time, not just on the fixture's.
    const auto other = Sqlite::Open(DatabasePath());
    other->Execute("DELETE FROM T WHERE Id = 1");
    // Two of the three children refer to row 1 and disappear with it, which leaves the one
    // belonging to row 2.
    EXPECT_EQ(other->CountRows("Child"), 1);
    EXPECT_EQ(database->CountRows("Child"), 1);
}

TEST_F(DatabaseTest, DropTable) {
    database->DropTable("T");
    EXPECT_FALSE(database->SelectYieldsRow("T", "Id"));
    database->DropTable("T");  // already gone: nothing to do
    // Creating the table anew would fail if the old one still existed.
    database->Execute("CREATE TABLE T (Id INTEGER)");
}

}  // namespace
