#include "storage/price_guide_cache.h"

#include <boost/log/trivial.hpp>

#include <charconv>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quorvantine {
namespace BrickLink {

namespace {

// A guide's key is the item's type, id and colour and the market: the first
// five columns of both tables.
const char kCreateItems[] =
    "CREATE TABLE IF NOT EXISTS PriceGuideItems (ItemType INTEGER NOT NULL, ItemID TEXT NOT "
    "NULL, Color INTEGER NOT NULL, CountryID TEXT NOT NULL, CurrencyID INTEGER NOT NULL, "
    "Timestamp INTEGER NOT NULL, PRIMARY KEY (ItemType, ItemID, Color, CountryID, CurrencyID))";
const char kCreateData[] =
    "CREATE TABLE IF NOT EXISTS PriceGuideData (ItemType INTEGER NOT NULL, ItemID TEXT NOT NULL, "
    "Color INTEGER NOT NULL, CountryID TEXT NOT NULL, CurrencyID INTEGER NOT NULL, Condition "
    "INTEGER NOT NULL, StoreID INTEGER NOT NULL, Quantity INTEGER NOT NULL, Price INTEGER NOT "
    "NULL, FOREIGN KEY (ItemType, ItemID, Color, CountryID, CurrencyID) REFERENCES "
    "PriceGuideItems(ItemType, ItemID, Color, CountryID, CurrencyID) ON DELETE CASCADE)";
// A guide's lots by their key and condition, so that reading one guide, and
// deleting an item's lots through the cascade, seeks to them instead of
// scanning every cached lot. Created where missing, so that files made
// without it gain it.
const char kCreateDataIndex[] =
    "CREATE INDEX IF NOT EXISTS PriceGuideDataByKey ON PriceGuideData (ItemType, ItemID, Color, "
    "CountryID, CurrencyID, Condition)";
// Both fail on tables of an older layout, and on missing tables.
const char kSelectItemColumns[] =
    "SELECT ItemType, ItemID, Color, CountryID, CurrencyID, Timestamp FROM PriceGuideItems "
    "LIMIT 0";
const char kSelectDataColumns[] =
    "SELECT ItemType, ItemID, Color, CountryID, CurrencyID, Condition, StoreID, Quantity, Price "
    "FROM PriceGuideData LIMIT 0";
// A timestamp that is not a time (a text, a real) counts as expired.
const char kSelectItem[] =
    "SELECT Timestamp FROM PriceGuideItems WHERE ItemType = ? AND ItemID = ? AND Color = ? AND "
    "CountryID = ? AND CurrencyID = ? AND typeof(Timestamp) = 'integer'";
// Each value with its SQLite type, in the order Store inserted the rows.
const char kSelectLots[] =
    "SELECT StoreID, typeof(StoreID), Quantity, typeof(Quantity), Price, typeof(Price) FROM "
    "PriceGuideData WHERE ItemType = ? AND ItemID = ? AND Color = ? AND CountryID = ? AND "
    "CurrencyID = ? AND Condition = ? ORDER BY rowid";
const char kDeleteItem[] =
    "DELETE FROM PriceGuideItems WHERE ItemType = ? AND ItemID = ? AND Color = ? AND CountryID = "
    "? AND CurrencyID = ?";

// Four decimal places. The 0.5 makes the truncation round: 12.3456 * 10000 is
// 123455.99... in binary and would otherwise be stored as 123455.
// REQUIRES: 0 <= unitPrice <= kMaximumUnitPrice, where the product is far
// from the limits of both a double's exact integers and int64_t.
int64_t EncodePrice(double unitPrice) { return static_cast<int64_t>(unitPrice * 10000.0 + 0.5); }

double DecodePrice(int64_t price) { return price / 10000.0; }

constexpr int64_t kMaximumEncodedPrice = static_cast<int64_t>(kMaximumUnitPrice * 10000.0);

// The shortest text that reads back as `value` ("1e+15", "-0.01", "inf").
std::string ShortestText(double value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

int ConditionCode(Quorvantine::Condition condition) {
    return condition == Quorvantine::Condition::Used ? 1 : 0;
}

// "3001 of type 1 with color: 11", for the records. The type as a number:
// the cache is asked before the retriever refuses an unknown type.
std::string Describe(const Item& item) {
    return item.ID() + " of type " + std::to_string(static_cast<std::uint32_t>(item.Type())) +
           " with color: " + std::to_string(item.Color().colorId);
}

// Binds the five key columns to the parameters 0 to 4.
void BindKey(Sqlite::IStatement& statement, const Item& item, const PriceGuideMarket& market) {
    statement.BindInt64(0, static_cast<int64_t>(item.Type()));
    statement.BindText(1, item.ID().c_str());
    statement.BindInt64(2, item.Color().colorId);
    statement.BindText(3, market.countryId.c_str());
    statement.BindInt64(4, market.currencyId);
}

// The value of a lot's column `column` when it is an integer from 0 to
// `maximum`; otherwise false, with what is wrong in `reason`. The column
// after it holds the value's SQLite type.
bool ReadColumn(const Sqlite::IRow& row, int column, const char* field, int64_t maximum,
                int64_t& value, std::string& reason) {
    const std::string text = "\"" + row.GetString(column) + "\"";
    if (row.GetString(column + 1) != "integer") {
        reason = std::string(field) + " " + text + " is not a whole number";
        return false;
    }
    value = row.GetInt64(column);
    if (value < 0 || value > maximum) {
        reason = std::string(field) + " " + text + " is out of range";
        return false;
    }
    return true;
}

bool ReadLot(const Sqlite::IRow& row, StoreLot& lot, std::string& reason) {
    int64_t storeId = 0;
    int64_t quantity = 0;
    int64_t price = 0;
    if (!ReadColumn(row, 0, "store id", UINT32_MAX, storeId, reason) ||
        !ReadColumn(row, 2, "quantity", UINT32_MAX, quantity, reason) ||
        !ReadColumn(row, 4, "price", kMaximumEncodedPrice, price, reason)) {
        return false;
    }
    lot.storeId = static_cast<uint32_t>(storeId);
    lot.lot.quantity = static_cast<uint32_t>(quantity);
    lot.lot.unitPrice = DecodePrice(price);
    return true;
}

class PriceGuideCache : public IPriceGuideCache {
public:
    PriceGuideCache() : database(Sqlite::OpenDatabaseFile()) {
        // One transaction, so that another process sharing the file never
        // sees the tables between the drop and the creation.
        const auto transaction = database->BeginTransaction();
        // Rows keyed by less than the current key would be served for items
        // or markets they do not belong to; they are only downloaded data.
        if (!database->TryExecute(kSelectItemColumns) ||
            !database->TryExecute(kSelectDataColumns)) {
            database->DropTable("PriceGuideData");
            database->DropTable("PriceGuideItems");
        }
        database->Execute(kCreateItems);
        database->Execute(kCreateData);
        database->Execute(kCreateDataIndex);
        // The lots go with their items through the cascade.
        database->Execute(
            "DELETE FROM PriceGuideItems WHERE typeof(Timestamp) != 'integer' OR Timestamp < "
            "strftime('%s', 'now', '-1 hour')");
        transaction->Commit();
    }

    bool Load(Item& item, const PriceGuideMarket& market) override {
        // The item and its two lists in one snapshot: another process's
        // Store in between would join two versions of the guide.
        const auto transaction = database->BeginReadTransaction();
        {
            const auto statement = database->PrepareRead(kSelectItem);
            BindKey(*statement, item, market);
            if (statement->Next() == nullptr) {
                BOOST_LOG_TRIVIAL(info)
                    << "Item " << Describe(item) << " (country " << market.countryId
                    << ", currency " << market.currencyId << ") not found in database";
                return false;
            }
        }
        std::unique_ptr<PriceGuide> newGuide =
            LoadPriceGuide(*database, item, market, Quorvantine::Condition::New);
        if (newGuide == nullptr) return false;
        std::unique_ptr<PriceGuide> usedGuide =
            LoadPriceGuide(*database, item, market, Quorvantine::Condition::Used);
        if (usedGuide == nullptr) return false;
        item.SetNewPriceGuide(std::move(newGuide));
        item.SetUsedPriceGuide(std::move(usedGuide));
        return true;
    }

    void Store(const Item& item, const PriceGuideMarket& market) override {
        StoreAll({&item}, market);
    }

    void StoreAll(const std::vector<const Item*>& items, const PriceGuideMarket& market) override {
        const auto transaction = database->BeginTransaction();
        for (const Item* item : items) Replace(*item, market);
        transaction->Commit();
    }

private:
    // Replaces the item's cached rows, inside the caller's transaction.
    void Replace(const Item& item, const PriceGuideMarket& market) {
        {
            const auto remove = database->PrepareWrite(kDeleteItem);
            BindKey(*remove, item, market);
            remove->Execute();
        }
        {
            const auto insert =
                database->PrepareWrite("INSERT INTO PriceGuideItems VALUES (?, ?, ?, ?, ?, ?)");
            BindKey(*insert, item, market);
            insert->BindInt64(5, database->QueryInt64("SELECT strftime('%s', 'now')"));
            insert->Execute();
        }
        {
            const auto insert = database->PrepareWrite(
                "INSERT INTO PriceGuideData VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const StoreLot& lot : item.NewPriceGuide().lots) {
                BindLot(*insert, item, market, Quorvantine::Condition::New, lot);
                insert->Execute();
            }
            for (const StoreLot& lot : item.UsedPriceGuide().lots) {
                BindLot(*insert, item, market, Quorvantine::Condition::Used, lot);
                insert->Execute();
            }
        }
    }

    const std::shared_ptr<Sqlite::IMutableDatabase> database;
};

}  // namespace

std::unique_ptr<IPriceGuideCache> IPriceGuideCache::GetInstance() {
    return std::make_unique<PriceGuideCache>();
}

std::unique_ptr<PriceGuide> LoadPriceGuide(Sqlite::IDatabase& database, const Item& item,
                                           const PriceGuideMarket& market,
                                           Quorvantine::Condition condition) {
    const auto statement = database.PrepareRead(kSelectLots);
    BindKey(*statement, item, market);
    statement->BindInt(5, ConditionCode(condition));

    std::list<StoreLot> lots;
    while (const Sqlite::IRow* row = statement->Next()) {
        StoreLot lot;
        std::string reason;
        if (!ReadLot(*row, lot, reason)) {
            BOOST_LOG_TRIVIAL(warning) << "Cached price guide of item " << Describe(item)
                                       << " is damaged (" << reason << "): it is not used";
            return nullptr;
        }
        lots.push_back(lot);
    }
    return std::make_unique<PriceGuide>(std::move(lots), PriceGuideStatistics{},
                                        PriceGuideStatistics{});
}

void BindLot(Sqlite::IWriteStatement& statement, const Item& item, const PriceGuideMarket& market,
             Quorvantine::Condition condition, const StoreLot& lot) {
    BindKey(statement, item, market);
    statement.BindInt(5, ConditionCode(condition));
    statement.BindInt64(6, lot.storeId);
    statement.BindInt64(7, lot.lot.quantity);
    const double price = lot.lot.unitPrice;
    if (!(price >= 0.0 && price <= kMaximumUnitPrice)) {
        throw std::range_error("Unit price " + ShortestText(price) + " of store " +
                               std::to_string(lot.storeId) + " for item " + item.ID() +
                               " cannot be cached");
    }
    statement.BindInt64(8, EncodePrice(price));
}

}  // namespace BrickLink
}  // namespace Quorvantine
