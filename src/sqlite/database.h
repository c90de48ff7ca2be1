// A small object layer over SQLite's C interface.
//
// The preferences manager and the caches talk to the one database file of the
// system through these interfaces only. Every failure that SQLite reports
// becomes a DatabaseError, a std::runtime_error carrying SQLite's own English
// error text, so no caller ever looks at a result code; the error also names
// the file, so that what reaches the user can say which file failed and what
// to do about it (DescribeForUser).
//
// Each owner opens its own connection with Open() and keeps it for its
// lifetime; connections are never shared between owners. A connection and its
// statements are used by one thread at a time. Several connections, of this
// process or of others, may use the file at once: a statement that meets a
// lock held by another connection waits for it up to the busy time-out
// (Utilities::Settings::DatabaseBusyTimeoutMilliseconds) and then fails with
// "database is locked".
//
// Parameter indexes are 0-based here (index 0 is the first "?" of the text);
// column indexes are 0-based as in SQLite.
#ifndef QUORVANTINE_SQLITE_DATABASE_H_
#define QUORVANTINE_SQLITE_DATABASE_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Sqlite {

// A failure that SQLite reported on the database file `Path()`. what() is
// SQLite's English text ("file is not a database"); ResultCode() is its
// extended result code.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(std::string path, int resultCode, const char* message);

    const std::string& Path() const { return path; }
    int ResultCode() const { return resultCode; }

private:
    std::string path;
    int resultCode;
};

// The text that tells the user of `error`: the database file by its absolute
// path, SQLite's text, and what the user can do, by the kind of failure:
//   - the file or its folder cannot be opened (a folder in its place, no
//     permission): "The database \"<path>\" cannot be opened (<text>). It must
//     be a file, not a folder, that you may read and write, in a folder you
//     may write to.";
//   - it is read-only: "The database \"<path>\" cannot be written (<text>).
//     Make the file and its folder writable, or run in another folder.";
//   - the disk is full: "The database \"<path>\" cannot grow (<text>). Free
//     some disk space and run again.";
//   - reading or writing it failed: "The database \"<path>\" cannot be read
//     or written (<text>). Check that the disk has room and works; if the
//     file is damaged, delete it: it holds only downloaded data and
//     preferences.";
//   - another connection holds it: "The database \"<path>\" is in use by
//     another program (<text>). Run again when it is done.";
//   - anything else (a damaged file, random bytes, another program's tables):
//     "The database \"<path>\" cannot be used (<text>). It is damaged or not
//     Quorvantine's; it holds only downloaded data and preferences: delete
//     it and run again."
std::string DescribeForUser(const DatabaseError& error);

// The directory that holds the database file: the process's current directory.
// The file's path is DatabaseDirectory followed directly by "Quorvantine.sqlite".
extern const std::string DatabaseDirectory;

// The current row of a read statement.
class IRow {
public:
    virtual ~IRow() = default;

    // Column value converted by SQLite as sqlite3_column_int would.
    virtual int32_t GetInt(int column) const = 0;

    // Column value converted by SQLite as sqlite3_column_int64 would.
    virtual int64_t GetInt64(int column) const = 0;

    // A copy of the column's text up to its NUL; "" when the column is NULL.
    virtual std::string GetString(int column) const = 0;
};

// Binding of a compiled statement's parameters. Every bind throws
// DatabaseError with the connection's error text when SQLite refuses it
// (an index beyond the last parameter, for one).
class IStatement {
public:
    virtual ~IStatement() = default;

    // Binds the text at parameter `index` without copying it.
    // REQUIRES: `text` stays valid and unchanged until the statement has been
    // executed or stepped for the last time with this binding.
    virtual void BindText(int index, const char* text) = 0;

    virtual void BindInt64(int index, int64_t value) = 0;

    // Binds the value sign-extended to 64 bits. Unsigned 32-bit values pass
    // through it and come back unchanged through IRow::GetInt.
    virtual void BindInt(int index, int value) = 0;
};

// A compiled query (a text beginning with "SELECT").
class IReadStatement : public virtual IStatement {
public:
    // Steps to the next row and returns it, or null when the query is done.
    // After null the statement is reset with its bindings kept, so the next
    // call runs the query again from its first row. The returned row is valid
    // until the next call or the statement's destruction. A step that fails
    // throws DatabaseError with the connection's error text.
    virtual const IRow* Next() = 0;
};

// A compiled statement that changes the database (any text not beginning with
// "SELECT").
class IWriteStatement : public virtual IStatement {
public:
    // Runs the statement to its end once, then resets it with its bindings
    // kept, so that one statement can insert many rows. Throws
    // DatabaseError with the connection's error text unless the
    // statement completes without yielding a row.
    virtual void Execute() = 0;
};

// An open transaction. Destroying it before Commit() rolls it back; so does
// destroying it after a Commit() that failed.
class ITransaction {
public:
    virtual ~ITransaction() = default;

    // Commits once; later calls do nothing. Throws DatabaseError with the
    // connection's error text when COMMIT fails.
    virtual void Commit() = 0;
};

// The read-only operations of a connection.
class IDatabase {
public:
    virtual ~IDatabase() = default;

    // SQLite's English text of the most recent error on this connection.
    virtual const char* ErrorMessage() const = 0;

    // The number of rows of `table`; 0 when counting fails (a missing table
    // above all).
    virtual int64_t CountRows(const char* table) = 0;

    // True when "SELECT <column> FROM <table>" yields a row; false for an
    // empty table and when the query fails (no such table or column).
    virtual bool SelectYieldsRow(const char* table, const char* column) = 0;

    // Column 0 of the first row of the query as a 64-bit integer (a text
    // value converted as SQLite converts it). Throws DatabaseError with
    // the connection's error text when the query yields no row or fails.
    virtual int64_t QueryInt64(const char* sql) = 0;

    // Column 0 of the first row of the query as text ("" for NULL). Throws as
    // QueryInt64 does.
    virtual std::string QueryString(const char* sql) = 0;

    // Compiles the first statement of `sql`. Throws std::invalid_argument
    // "SQLite read statement is invalid!" unless the text begins with "SELECT"
    // (upper case, at its very first character), and DatabaseError with
    // the connection's error text when SQLite cannot compile it.
    virtual std::unique_ptr<IReadStatement> PrepareRead(const char* sql) = 0;
};

// A connection that may also change the database. Table and column names
// passed to any operation are fixed texts of the caller, never outside input.
class IMutableDatabase : public IDatabase {
public:
    // Runs the text; throws DatabaseError with the error text on failure.
    virtual void Execute(const char* sql) = 0;

    // Runs the text; false on failure. Never throws.
    virtual bool TryExecute(const char* sql) = 0;

    // Drops the table when it exists.
    virtual void DropTable(const char* table) = 0;

    // Begins a write transaction, taking the database's write lock at once
    // (waiting for another connection's writer up to the busy time-out), so
    // that no statement inside it can fail on a lock without having waited.
    // Throws std::runtime_error "Transaction already open!" when one is open
    // on this connection already (they do not nest), and "database is locked"
    // when the write lock stays taken past the busy time-out.
    // REQUIRES: the connection outlives the returned transaction, and every
    // statement used inside it is destroyed before it.
    virtual std::unique_ptr<ITransaction> BeginTransaction() = 0;

    // Begins a transaction that only reads: its queries see the database as
    // one moment left it, and a write of another connection waits for its
    // end (up to that connection's busy time-out). Committing or destroying
    // it ends it. Throws as BeginTransaction does when one is open already.
    // REQUIRES: as BeginTransaction.
    virtual std::unique_ptr<ITransaction> BeginReadTransaction() = 0;

    // Compiles the first statement of `sql`. Throws std::invalid_argument
    // "SQLite write statement is invalid!" when the text begins with "SELECT",
    // and DatabaseError with the connection's error text when SQLite
    // cannot compile it.
    virtual std::unique_ptr<IWriteStatement> PrepareWrite(const char* sql) = 0;
};

// Opens the database file at `path` for reading and writing, creating it when
// missing, with extended result codes and foreign keys switched on, and
// defensively: the schema cannot be written by hand (SQLite's defensive
// setting), and the functions that its triggers, views and defaults may call
// are only those without side effects (the trusted-schema setting off).
// Throws std::runtime_error "Unable to open SQLite database!" when SQLite
// gives no connection at all, and DatabaseError with SQLite's error text when
// opening fails.
std::shared_ptr<IMutableDatabase> Open(const char* path);

// Opens the system's own database file, DatabaseDirectory followed by
// "Quorvantine.sqlite", as Open does. The file holds only downloaded data and
// preferences, in tables and indexes: a schema with a trigger or a view, which
// would run SQL of the file's own on every later run, is refused with a
// DatabaseError "the file holds triggers or views, which Quorvantine does not
// create" (DescribeForUser: it cannot be used, delete it).
std::shared_ptr<IMutableDatabase> OpenDatabaseFile();

}  // namespace Sqlite

#endif  // QUORVANTINE_SQLITE_DATABASE_H_
