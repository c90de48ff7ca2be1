#include "storage/store_metadata_cache.h"

#include "sqlite/database.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

class StoreMetadataCache : public IStoreMetadataCache {
public:
    StoreMetadataCache() : database(Sqlite::OpenDatabaseFile()) {
        // The older layout kept a "Country" column; its rows cannot be read
        // as the current layout, so a filled table of it is dropped.
        if (database->SelectYieldsRow("StoreInformation", "Country")) {
            database->DropTable("StoreInformation");
        }
        database->Execute(
            "CREATE TABLE IF NOT EXISTS StoreInformation (StoreID INTEGER PRIMARY KEY NOT NULL, "
            "Name TEXT NOT NULL, CountryID TEXT NOT NULL, Timestamp INTEGER NOT NULL)");
        database->Execute(
            "DELETE FROM StoreInformation WHERE Timestamp < strftime('%s', 'now', '-1 month')");
    }

    bool Load(std::uint32_t storeId, StoreMetadata& metadata) override {
        // The id is bound the way Store binds it (as a signed 32-bit value),
        // so that ids above the signed range are found again.
        const auto statement =
            database->PrepareRead("SELECT * FROM StoreInformation WHERE StoreID = ?");
        statement->BindInt(0, static_cast<int>(storeId));
        const Sqlite::IRow* row = statement->Next();
        if (row == nullptr) return false;
        metadata.name = row->GetString(1);
        metadata.countryId = row->GetString(2);
        return true;
    }

    void Store(std::uint32_t storeId, const StoreMetadata& metadata) override {
        StoreAll({{storeId, metadata}});
    }

    void StoreAll(const std::vector<std::pair<std::uint32_t, StoreMetadata>>& stores) override {
        const auto transaction = database->BeginTransaction();
        {
            // A row that another process stored meanwhile is replaced, not
            // refused.
            const auto insert = database->PrepareWrite(
                "INSERT OR REPLACE INTO StoreInformation VALUES (?, ?, ?, ?)");
            const std::int64_t now = database->QueryInt64("SELECT strftime('%s', 'now')");
            for (const auto& [storeId, metadata] : stores) {
                insert->BindInt(0, static_cast<int>(storeId));
                insert->BindText(1, metadata.name.c_str());
                insert->BindText(2, metadata.countryId.c_str());
                insert->BindInt64(3, now);
                insert->Execute();
            }
        }
        transaction->Commit();
    }

private:
    const std::shared_ptr<Sqlite::IMutableDatabase> database;
};

}  // namespace

std::unique_ptr<IStoreMetadataCache> IStoreMetadataCache::GetInstance() {
    return std::make_unique<StoreMetadataCache>();
}

}  // namespace BrickLink
}  // namespace Quorvantine
