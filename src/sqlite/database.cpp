#include "sqlite/database.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "utilities/settings.h"

namespace Sqlite {

const std::string DatabaseDirectory = "./";

DatabaseError::DatabaseError(std::string path, int resultCode, const char* message)
    : std::runtime_error(message), path(std::move(path)), resultCode(resultCode) {}

namespace {

// The path by which the user finds the file: absolute, without "./".
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// What went wrong with the file, and what the user can do about it, by
// SQLite's primary result code.
struct Advice {
    const char* problem;
    const char* remedy;
};

Advice AdviceFor(int code) {
    switch (code) {
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return {"cannot be opened",
                    "It must be a file, not a folder, that you may read and write, in a folder "
                    "you may write to."};
        case SQLITE_READONLY:
            return {"cannot be written",
                    "Make the file and its folder writable, or run in another folder."};
        case SQLITE_FULL:
            return {"cannot grow", "Free some disk space and run again."};
        case SQLITE_IOERR:
            return {"cannot be read or written",
                    "Check that the disk has room and works; if the file is damaged, delete it: "
                    "it holds only downloaded data and preferences."};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {"is in use by another program", "Run again when it is done."};
        default:
            return {"cannot be used",
                    "It is damaged or not Quorvantine's; it holds only downloaded data and "
                    "preferences: delete it and run again."};
    }
}

// A text counts as a read exactly when it begins with "SELECT" at its very
// first character. Nothing else (leading blanks, lower case) is accepted, so
// the split between read and write statements stays obvious at every caller.
bool IsReadText(const char* sql) { return std::strncmp(sql, "SELECT", 6) == 0; }

class Database;

// A compiled statement. It holds the connection so that the connection is
// closed only after every one of its statements has been finalized.
class Statement : public virtual IStatement {
public:
    Statement(sqlite3_stmt* statement, std::shared_ptr<Database> database)
        : statement(statement), database(std::move(database)) {}
    ~Statement() override { sqlite3_finalize(statement); }

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void BindText(int index, const char* text) override {
        Check(sqlite3_bind_text(statement, index + 1, text, -1, SQLITE_STATIC));
    }
    void BindInt64(int index, int64_t value) override {
        Check(sqlite3_bind_int64(statement, index + 1, value));
    }
    void BindInt(int index, int value) override {
        Check(sqlite3_bind_int64(statement, index + 1, value));
    }

protected:
    // Throws the connection's error text unless `result` is SQLITE_OK.
    void Check(int result) const;

    // Resets the statement after it finished; the bindings stay.
    void Reset() { Check(sqlite3_reset(statement)); }

    [[noreturn]] void Fail() const;

    sqlite3_stmt* const statement;

private:
    const std::shared_ptr<Database> database;
};

// A query; the row it hands out is the statement itself.
class ReadStatement : public IReadStatement, public IRow, public Statement {
public:
    using Statement::Statement;

    const IRow* Next() override {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) return this;
        if (result != SQLITE_DONE) Fail();
        Reset();
        return nullptr;
    }

    int32_t GetInt(int column) const override { return sqlite3_column_int(statement, column); }
    int64_t GetInt64(int column) const override { return sqlite3_column_int64(statement, column); }
    std::string GetString(int column) const override {
        const unsigned char* text = sqlite3_column_text(statement, column);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
    }
};

class WriteStatement : public IWriteStatement, public Statement {
public:
    using Statement::Statement;

    void Execute() override {
        // A text that yields a row (SQLITE_ROW) is refused like any failure.
        if (sqlite3_step(statement) != SQLITE_DONE) Fail();
        Reset();
    }
};

class Transaction : public ITransaction {
public:
    explicit Transaction(IMutableDatabase& database) : database(database) {}
    ~Transaction() override {
        // Left by an exception, or after a failed COMMIT: undo everything.
        if (!committed) database.TryExecute("ROLLBACK");
    }

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() override {
        if (committed) return;
        database.Execute("COMMIT");
        committed = true;
    }

private:
    IMutableDatabase& database;
    bool committed = false;
};

// One connection. It lives inside a std::shared_ptr because its statements
// share ownership of it.
class Database : public IMutableDatabase, public std::enable_shared_from_this<Database> {
public:
    Database(sqlite3* handle, std::string path) : handle(handle), path(std::move(path)) {
        // Other processes share the file: a statement that meets their lock
        // waits for it, up to the busy time-out, before it fails.
        sqlite3_busy_timeout(
            handle, static_cast<int>(Utilities::Settings::DatabaseBusyTimeoutMilliseconds()));
        // Both are best effort: a connection without them still works, and the
        // cascading deletes of the caches are tested through real connections.
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_exec(handle, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        // The file comes from the disk, where anyone may have changed it.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    ~Database() override { sqlite3_close(handle); }

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const char* ErrorMessage() const override { return sqlite3_errmsg(handle); }

    // Throws the connection's most recent error.
    [[noreturn]] void Fail() const {
        throw DatabaseError(path, sqlite3_extended_errcode(handle), ErrorMessage());
    }

    int64_t CountRows(const char* table) override {
        try {
            return QueryInt64((std::string("SELECT COUNT(*) FROM ") + table).c_str());
        } catch (const std::runtime_error&) {
            return 0;
        }
    }

    bool SelectYieldsRow(const char* table, const char* column) override {
        try {
            const auto statement =
                PrepareRead((std::string("SELECT ") + column + " FROM " + table).c_str());
            return statement->Next() != nullptr;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    int64_t QueryInt64(const char* sql) override {
        const auto statement = PrepareRead(sql);
        const IRow* row = statement->Next();
        if (row == nullptr) Fail();
        return row->GetInt64(0);
    }

    std::string QueryString(const char* sql) override {
        const auto statement = PrepareRead(sql);
        const IRow* row = statement->Next();
        if (row == nullptr) Fail();
        return row->GetString(0);
    }

    std::unique_ptr<IReadStatement> PrepareRead(const char* sql) override {
        if (!IsReadText(sql)) throw std::invalid_argument("SQLite read statement is invalid!");
        return std::make_unique<ReadStatement>(Compile(sql), shared_from_this());
    }

    void Execute(const char* sql) override {
        if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    bool TryExecute(const char* sql) override {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    void DropTable(const char* table) override {
        Execute((std::string("DROP TABLE IF EXISTS ") + table).c_str());
    }

    std::unique_ptr<ITransaction> BeginTransaction() override {
        if (sqlite3_get_autocommit(handle) == 0) {
            throw std::runtime_error("Transaction already open!");
        }
        // Every transaction writes. Taking the write lock at once makes the
        // BEGIN wait for another connection's writer; a deferred transaction
        // that first read would instead fail at its first write without
        // waiting, since SQLite refuses to wait there (the writer may be
        // waiting for this reader to finish).
        Execute("BEGIN IMMEDIATE TRANSACTION");
        return std::make_unique<Transaction>(*this);
    }

    std::unique_ptr<ITransaction> BeginReadTransaction() override {
        if (sqlite3_get_autocommit(handle) == 0) {
            throw std::runtime_error("Transaction already open!");
        }
        // Deferred: the read lock is taken by the first query and held to
        // the end.
        Execute("BEGIN DEFERRED TRANSACTION");
        return std::make_unique<Transaction>(*this);
    }

    std::unique_ptr<IWriteStatement> PrepareWrite(const char* sql) override {
        if (IsReadText(sql)) throw std::invalid_argument("SQLite write statement is invalid!");
        return std::make_unique<WriteStatement>(Compile(sql), shared_from_this());
    }

private:
    // Compiles the first statement of the text; the rest is ignored.
    sqlite3_stmt* Compile(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) Fail();
        return statement;
    }

    sqlite3* const handle;
    const std::string path;
};

void Statement::Check(int result) const {
    if (result != SQLITE_OK) Fail();
}

void Statement::Fail() const { database->Fail(); }

}  // namespace

std::string DescribeForUser(const DatabaseError& error) {
    const Advice advice = AdviceFor(error.ResultCode() & 0xFF);
    return "The database \"" + AbsolutePath(error.Path()) + "\" " + advice.problem + " (" +
           error.what() + "). " + advice.remedy;
}

std::shared_ptr<IMutableDatabase> Open(const char* path) {
    sqlite3* handle = nullptr;
    const int result =
        sqlite3_open_v2(path, &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (handle == nullptr) throw std::runtime_error("Unable to open SQLite database!");
    if (result != SQLITE_OK) {
        // SQLite hands out a connection even when opening failed; take its
        // message, then close it so that nothing leaks.
        const DatabaseError error(path, sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
        sqlite3_close(handle);
        throw error;
    }
    return std::make_shared<Database>(handle, path);
}

std::shared_ptr<IMutableDatabase> OpenDatabaseFile() {
    const std::string path = DatabaseDirectory + "Quorvantine.sqlite";
    std::shared_ptr<IMutableDatabase> database = Open(path.c_str());
    if (database->QueryInt64(
            "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')") > 0) {
        throw DatabaseError(path, SQLITE_ERROR,
                            "the file holds triggers or views, which Quorvantine does not create");
    }
    return database;
}

}  // namespace Sqlite
