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

// Four decimal places. The 0.5 makes the truncation round: 12.3456 * 10000 is
// 123455.99... in binary and would otherwise be stored as 123455.
// REQUIRES: 0 <= unitPrice <= kMaximumUnitPrice, where the product is far
// from the limits of both a double's exact integers and int64_t.
int64_t EncodePrice(double unitPrice) { return static_cast<int64_t>(unitPrice * 10000.0 + 0.5); }

double DecodePrice(int64_t price) { return price / 10000.0; }

// The shortest text that reads back as `value` ("1e+15", "-0.01", "inf").
std::string ShortestText(double value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

int ConditionCode(Quorvantine::Condition condition) {
    return condition == Quorvantine::Condition::Used ? 1 : 0;
}

class PriceGuideCache : public IPriceGuideCache {
public:
    PriceGuideCache()
        : database(Sqlite::Open((Sqlite::DatabaseDirectory + "Quorvantine.sqlite").c_str())) {
        database->Execute(
            "CREATE TABLE IF NOT EXISTS PriceGuideItems (ItemID TEXT NOT NULL, Color INTEGER NOT "
            "NULL, Timestamp INTEGER NOT NULL, PRIMARY KEY (ItemID, Color))");
        database->Execute(
            "CREATE TABLE IF NOT EXISTS PriceGuideData (ItemID TEXT NOT NULL, Color INTEGER NOT "
            "NULL, Condition INTEGER NOT NULL, StoreID INTEGER NOT NULL, Quantity INTEGER NOT "
            "NULL, Price INTEGER NOT NULL, FOREIGN KEY (ItemID, Color) REFERENCES "
            "PriceGuideItems(ItemID, Color) ON DELETE CASCADE)");
        // The lots go with their items through the cascade.
        database->Execute(
            "DELETE FROM PriceGuideItems WHERE Timestamp < strftime('%s', 'now', '-1 hour')");
    }

    bool Load(Item& item) override {
        std::unique_ptr<PriceGuide> guide =
            LoadPriceGuide(*database, item, Quorvantine::Condition::New);
        if (guide == nullptr) return false;
        item.SetNewPriceGuide(std::move(guide));
        guide = LoadPriceGuide(*database, item, Quorvantine::Condition::Used);
        if (guide == nullptr) return false;
        item.SetUsedPriceGuide(std::move(guide));
        return true;
    }

    void Store(const Item& item) override {
        const int color = static_cast<int>(item.Color().colorId);
        const auto transaction = database->BeginTransaction();
        {
            const auto remove = database->PrepareWrite(
                "DELETE FROM PriceGuideItems WHERE ItemID = ? AND Color = ?");
            remove->BindText(0, item.ID().c_str());
            remove->BindInt(1, color);
            remove->Execute();
        }
        {
            const auto insert =
                database->PrepareWrite("INSERT INTO PriceGuideItems VALUES (?, ?, ?)");
            insert->BindText(0, item.ID().c_str());
            insert->BindInt(1, color);
            insert->BindInt64(2, database->QueryInt64("SELECT strftime('%s', 'now')"));
            insert->Execute();
        }
        {
            const auto insert =
                database->PrepareWrite("INSERT INTO PriceGuideData VALUES (?, ?, ?, ?, ?, ?)");
            for (const StoreLot& lot : item.NewPriceGuide().lots) {
                BindLot(*insert, item, Quorvantine::Condition::New, lot);
                insert->Execute();
            }
            for (const StoreLot& lot : item.UsedPriceGuide().lots) {
                BindLot(*insert, item, Quorvantine::Condition::Used, lot);
                insert->Execute();
            }
        }
        transaction->Commit();
    }

private:
    const std::shared_ptr<Sqlite::IMutableDatabase> database;
};

}  // namespace

std::unique_ptr<IPriceGuideCache> IPriceGuideCache::GetInstance() {
    return std::make_unique<PriceGuideCache>();
}

std::unique_ptr<PriceGuide> LoadPriceGuide(Sqlite::IDatabase& database, const Item& item,
                                           Quorvantine::Condition condition) {
    const auto statement = database.PrepareRead(
        "SELECT * FROM PriceGuideData WHERE ItemID = ? AND Color = ? AND Condition = ?");
    statement->BindText(0, item.ID().c_str());
    statement->BindInt(1, static_cast<int>(item.Color().colorId));
    statement->BindInt(2, ConditionCode(condition));

    // No ordering clause: the rows of one item come in row-id order, the order
    // in which Store inserted them.
    std::list<StoreLot> lots;
    while (const Sqlite::IRow* row = statement->Next()) {
        StoreLot lot;
        lot.storeId = static_cast<uint32_t>(row->GetInt(3));
        lot.lot.quantity = static_cast<uint32_t>(row->GetInt(4));
        lot.lot.unitPrice = DecodePrice(row->GetInt64(5));
        lots.push_back(lot);
    }
    if (lots.empty()) {
        BOOST_LOG_TRIVIAL(info) << "Item " << item.ID() << " with color: " << item.Color().colorId
                                << " in " << ToString(condition)
                                << " condition not found in database";
        return nullptr;
    }
    return std::make_unique<PriceGuide>(std::move(lots), PriceGuideStatistics{},
                                        PriceGuideStatistics{});
}

void BindLot(Sqlite::IWriteStatement& statement, const Item& item, Quorvantine::Condition condition,
             const StoreLot& lot) {
    statement.BindText(0, item.ID().c_str());
    statement.BindInt(1, static_cast<int>(item.Color().colorId));
    statement.BindInt(2, ConditionCode(condition));
    statement.BindInt(3, static_cast<int>(lot.storeId));
    statement.BindInt(4, static_cast<int>(lot.lot.quantity));
    const double price = lot.lot.unitPrice;
    if (!(price >= 0.0 && price <= kMaximumUnitPrice)) {
        throw std::range_error("Unit price " + ShortestText(price) + " of store " +
                               std::to_string(lot.storeId) + " for item " + item.ID() +
                               " cannot be cached");
    }
    statement.BindInt64(5, EncodePrice(price));
}

}  // namespace BrickLink
}  // namespace Quorvantine
