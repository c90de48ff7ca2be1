// The user's preferences and the table that keeps them.
//
// The preferences (stores per combination, country, currency and the regions
// whose stores are considered) persist in the table "Preferences" of the
// database file, one row per key:
//
//   "StoresPerCombination"  the count in decimal digits
//   "Country"               the country name, unchanged
//   "Currency"              the currency name, unchanged
//   "Regions"               the region names joined with "," (nothing else
//                           added); an empty list gives the empty text
//
// A manager reads the table when it is created and writes the defaults on the
// very first use. Every user takes a fresh manager with its own connection;
// two managers alive at once do not see each other's changes in memory, and a
// new manager sees whatever was committed last. No locks: a manager is used by
// one thread at a time.
#ifndef QUORVANTINE_STORAGE_PREFERENCES_MANAGER_H_
#define QUORVANTINE_STORAGE_PREFERENCES_MANAGER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlite/database.h"

namespace Quorvantine {

// The names are not checked against the reference tables here; the cost
// finder and the currency formatting look them up and fail there.
struct Preferences {
    std::uint32_t storesPerCombination = 0;
    std::string country;               // e.g. "USA"
    std::string currency;              // e.g. "US Dollar"
    std::vector<std::string> regions;  // e.g. "North America", in the user's order
};

class IPreferencesManager {
public:
    virtual ~IPreferencesManager() = default;

    // The values read at creation or last set; no database access.
    virtual const Preferences& GetPreferences() const = 0;

    // Takes the given values (kept even when writing fails), then writes all
    // four rows in one transaction: either all of them are written or none.
    // Throws std::runtime_error with SQLite's text when writing fails.
    virtual void SetPreferences(const Preferences& preferences) = 0;

    // Opens a new connection to the database file and reads the table,
    // creating it when missing. On the first use (no row) it stores the
    // defaults 3, "USA", "US Dollar", ["North America"]. A missing "Country"
    // or "Currency" row gives an empty name; a missing or empty "Regions" row
    // gives ["North America"]; "Regions" is split at every "," without
    // trimming. The stored count is read as its leading decimal number; a
    // count without one (empty, "abc", a missing row), negative or beyond 32
    // bits reads as the default 3, with the one warning record
    //   Stored preference StoresPerCombination "abc" is not a number; using 3
    // and the next SetPreferences writes the row anew. Throws
    // std::runtime_error when the database cannot be opened or written.
    static std::unique_ptr<IPreferencesManager> GetInstance();
};

// The value of the row `key`, or "" when there is no such row or the query
// fails. REQUIRES: key is one of the four fixed key texts.
std::string ReadPreference(const char* key, Sqlite::IDatabase& database);

// Binds `key` and `value` to parameters 0 and 1 of `statement` and executes
// it. REQUIRES: both texts live until the call returns.
void WritePreference(const char* key, const char* value, Sqlite::IWriteStatement& statement);

}  // namespace Quorvantine

#endif  // QUORVANTINE_STORAGE_PREFERENCES_MANAGER_H_
