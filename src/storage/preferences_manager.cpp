#include "storage/preferences_manager.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/log/trivial.hpp>

#include <stdexcept>
#include <string>
#include <utility>

#include "utilities/number_conversion.h"

namespace Quorvantine {

namespace {

const Preferences kDefaults{3, "USA", "US Dollar", {"North America"}};

// The count as the table holds it: its leading decimal number. A text that
// holds none, or one beyond 32 bits, is damaged: it reads as the default,
// with one warning naming it, and the next store of the preferences writes
// the row anew.
std::uint32_t ReadCount(const std::string& text) {
    try {
        return StringToNonNegative32(text);
    } catch (const std::logic_error& e) {
        BOOST_LOG_TRIVIAL(warning) << "Stored preference StoresPerCombination " << e.what()
                                   << "; using " << kDefaults.storesPerCombination;
        return kDefaults.storesPerCombination;
    }
}

class PreferencesManager : public IPreferencesManager {
public:
    explicit PreferencesManager(std::shared_ptr<Sqlite::IMutableDatabase> database)
        : database(std::move(database)) {
        this->database->Execute(
            "CREATE TABLE IF NOT EXISTS Preferences (Key TEXT PRIMARY KEY NOT NULL, Value TEXT "
            "NOT NULL)");
        if (this->database->CountRows("Preferences") != 0) {
            Read();
        } else {
            SetPreferences(kDefaults);
        }
    }

    const Preferences& GetPreferences() const override { return preferences; }

    void SetPreferences(const Preferences& newPreferences) override {
        preferences = newPreferences;

        std::string regions;
        for (const std::string& region : preferences.regions) regions += region + ",";
        // "A,B," becomes "A,B"; an empty list has no comma to remove, and pop_back needs a
        // non-empty string.
        if (!regions.empty()) regions.pop_back();
        const std::string count = std::to_string(preferences.storesPerCombination);

        const auto transaction = database->BeginTransaction();
        {
            // Key is the primary key, so REPLACE overwrites an existing row instead of failing.
            // The inner block destroys the statement before the commit, as BeginTransaction
            // requires.
            const auto statement =
                database->PrepareWrite("INSERT OR REPLACE INTO Preferences VALUES (?, ?)");
            WritePreference("StoresPerCombination", count.c_str(), *statement);
            WritePreference("Country", preferences.country.c_str(), *statement);
            WritePreference("Currency", preferences.currency.c_str(), *statement);
            WritePreference("Regions", regions.c_str(), *statement);
        }
        transaction->Commit();
    }

private:
    void Read() {
        preferences.storesPerCombination =
            ReadCount(ReadPreference("StoresPerCombination", *database));
        preferences.country = ReadPreference("Country", *database);
        preferences.currency = ReadPreference("Currency", *database);
        const std::string regions = ReadPreference("Regions", *database);
        if (regions.empty()) {
            preferences.regions = {"North America"};
        } else {
            // No trimming; adjacent, leading and trailing commas give empty names.
            boost::split(preferences.regions, regions, boost::is_any_of(","));
        }
    }

    const std::shared_ptr<Sqlite::IMutableDatabase> database;
    Preferences preferences;
};

}  // namespace

std::unique_ptr<IPreferencesManager> IPreferencesManager::GetInstance() {
    return std::make_unique<PreferencesManager>(Sqlite::OpenDatabaseFile());
}

std::string ReadPreference(const char* key, Sqlite::IDatabase& database) {
    try {
        return database.QueryString(
            (std::string("SELECT Value FROM Preferences WHERE Key = '") + key + "'").c_str());
    } catch (const std::runtime_error&) {
        return "";
    }
}

void WritePreference(const char* key, const char* value, Sqlite::IWriteStatement& statement) {
    // The statement keeps its bindings after Execute, so both parameters are bound anew for each
    // row.
    statement.BindText(0, key);
    statement.BindText(1, value);
    statement.Execute();
}

}  // namespace Quorvantine
