#include "storage/color_information_cache.h"

#include <cstdint>
#include <string>

#include "sqlite/database.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

class ColorInformationCache : public IColorInformationCache {
public:
    ColorInformationCache() : database(Sqlite::OpenDatabaseFile()) {
        database->Execute(
            "CREATE TABLE IF NOT EXISTS ColorInformation (ColorID INTEGER PRIMARY KEY NOT NULL, "
            "Name TEXT NOT NULL, RgbValue INTEGER NOT NULL)");
        database->Execute(
            "CREATE TABLE IF NOT EXISTS ColorInformationTimestamp (Timestamp INTEGER NOT NULL)");
        // One transaction, so that no other process stores a list between
        // the count and the emptying and loses it.
        const auto transaction = database->BeginTransaction();
        database->Execute(
            "DELETE FROM ColorInformationTimestamp WHERE Timestamp < strftime('%s', 'now', '-1 "
            "month')");
        // Colours without any recent list behind them are stale as a whole.
        if (database->CountRows("ColorInformationTimestamp") == 0) {
            database->Execute("DELETE FROM ColorInformation");
        }
        transaction->Commit();
    }

    bool Load() override {
        const auto statement = database->PrepareRead("SELECT * FROM ColorInformation");
        bool read = false;
        while (const Sqlite::IRow* row = statement->Next()) {
            RegisterColor(ColorInformation(static_cast<uint32_t>(row->GetInt(0))),
                          row->GetString(1), static_cast<uint32_t>(row->GetInt(2)));
            read = true;
        }
        return read;
    }

    void Store(const std::vector<ColorEntry>& entries) override {
        const auto transaction = database->BeginTransaction();
        {
            const int64_t now = database->QueryInt64("SELECT strftime('%s', 'now')");
            const auto timestamp =
                database->PrepareWrite("INSERT INTO ColorInformationTimestamp VALUES (?)");
            timestamp->BindInt64(0, now);
            timestamp->Execute();

            // The list replaces any list stored before, so that a process
            // that downloaded the colours while another stored them does not
            // fail. Within one list a colour id may occur only once.
            database->Execute("DELETE FROM ColorInformation");
            const auto insert =
                database->PrepareWrite("INSERT INTO ColorInformation VALUES (?, ?, ?)");
            for (const ColorEntry& entry : entries) {
                RegisterColor(entry.color, entry.data.name, entry.data.rgbValue);
                insert->BindInt(0, static_cast<int>(entry.color.colorId));
                insert->BindText(1, entry.data.name.c_str());
                insert->BindInt(2, static_cast<int>(entry.data.rgbValue));
                insert->Execute();
            }
        }
        transaction->Commit();
    }

private:
    const std::shared_ptr<Sqlite::IMutableDatabase> database;
};

}  // namespace

std::unique_ptr<IColorInformationCache> IColorInformationCache::GetInstance() {
    return std::make_unique<ColorInformationCache>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
