#include "storage/price_guide_cache.h"

#include <gtest/gtest.h>

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/database.h"
#include "sqlite/scratch_directory.h"
#include "support/scoped_environment.h"

namespace {

using Quorvantine::Condition;
using Quorvantine::Item;
using Quorvantine::ItemType;
using Quorvantine::PriceGuide;
using Quorvantine::StoreLot;
using Quorvantine::BrickLink::ColorInformation;
using Quorvantine::BrickLink::IPriceGuideCache;
using Quorvantine::BrickLink::PriceGuideMarket;

// Load finds a guide only under the country and currency it was stored with, so tests that do not
// vary the market use this one on both sides.
const PriceGuideMarket kUs{"US", 1};

// Collects the message of every log record while it lives.
class LogCapture {
public:
    // The backend wants a boost::shared_ptr while the stream is owned by a std::shared_ptr, so the
    // pointer handed over has a deleter that does nothing. With a real deleter the stream would be
    // freed twice. The sink is synchronous: a message is in the stream by the time the logging
    // call returns, so Text needs no waiting.
    LogCapture() : sink(boost::make_shared<Sink>()) {
        sink->locked_backend()->add_stream(
            boost::shared_ptr<std::ostream>(stream.get(), [](std::ostream*) {}));
        sink->locked_backend()->auto_flush(true);
        // Only the message is written, without time or severity, so tests can compare the whole
        // text. The backend ends each record with a newline, which the expected strings include.
        sink->set_formatter(boost::log::expressions::stream << boost::log::expressions::smessage);
        boost::log::core::get()->add_sink(sink);
    }
    // The logging core is global and shares ownership of the sink. Left registered, the sink would
    // outlive this object and write into a destroyed stream.
    ~LogCapture() { boost::log::core::get()->remove_sink(sink); }

    std::string Text() const { return stream->str(); }

private:
    using Sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    // Declared before the sink, so it exists when the constructor body hands it to the backend and
    // is destroyed after this object's reference to the sink.
    std::shared_ptr<std::ostringstream> stream = std::make_shared<std::ostringstream>();
    boost::shared_ptr<Sink> sink;
};

StoreLot Lot(uint32_t storeId, uint32_t quantity, double unitPrice) {
    StoreLot lot;
    lot.storeId = storeId;
    lot.lot.quantity = quantity;
    lot.lot.unitPrice = unitPrice;
    return lot;
}

// The statistics are deliberately not zero: an item that starts with a count of 9 and a minimum of
// 1.5 shows whether Load really put zeros in their place.
std::unique_ptr<PriceGuide> Guide(std::list<StoreLot> lots) {
    Quorvantine::PriceGuideStatistics statistics;
    statistics.count = 9;
    statistics.minPrice = 1.5;
    return std::make_unique<PriceGuide>(std::move(lots), statistics, statistics);
}

// Both guides are always set, because Store writes the new and the used lots of an item together.
// The condition given to the item itself is New throughout and does not limit which guide is
// stored.
Item MakeItem(const std::string& id, uint32_t color, std::list<StoreLot> newLots,
              std::list<StoreLot> usedLots, ItemType type = ItemType::Part) {
    Item item(type, id, "Brick 2 x 4", ColorInformation(color), Condition::New, 1);
    item.SetNewPriceGuide(Guide(std::move(newLots)));
    item.SetUsedPriceGuide(Guide(std::move(usedLots)));
    return item;
}

// Target for Load: it matches a stored item by id, colour and type but has no lots and non-zero
// statistics, so a Load that returned true without filling it would be noticed.
Item EmptyItem(const std::string& id, uint32_t color, ItemType type = ItemType::Part) {
    return MakeItem(id, color, {}, {}, type);
}

// Compares position by position, so order counts as well as content. The size check comes first
// because the loop indexes both vectors; when it fails, ASSERT_EQ leaves only this helper and the
// calling test goes on. Prices are compared exactly, without a tolerance.
void ExpectLots(const PriceGuide& guide, const std::vector<StoreLot>& expected) {
    const std::vector<StoreLot> lots(guide.lots.begin(), guide.lots.end());
    ASSERT_EQ(lots.size(), expected.size());
    for (size_t i = 0; i < lots.size(); ++i) {
        EXPECT_EQ(lots[i].storeId, expected[i].storeId) << i;
        EXPECT_EQ(lots[i].lot.quantity, expected[i].lot.quantity) << i;
        EXPECT_EQ(lots[i].lot.unitPrice, expected[i].lot.unitPrice) << i;
    }
}

void ExpectZeroStatistics(const PriceGuide& guide) {
    for (const auto* statistics : {&guide.currentStatistics, &guide.soldStatistics}) {
        EXPECT_EQ(statistics->count, 0u);
        EXPECT_EQ(statistics->totalQuantity, 0u);
        EXPECT_EQ(statistics->minPrice, 0.0);
        EXPECT_EQ(statistics->maxPrice, 0.0);
        EXPECT_EQ(statistics->averagePrice, 0.0);
        EXPECT_EQ(statistics->quantityAveragePrice, 0.0);
    }
}

// SQLite's default file layer with a hook that runs each time a connection
// lets go of its last lock on a database file: the moment between two
// statements read outside a transaction, when another process may write.
// While it lives it is the default layer, so the connections opened meanwhile
// go through it. One lives at a time.
class BetweenStatements {
public:
    explicit BetweenStatements(std::function<void()> hook) : hook(std::move(hook)) {
        real = sqlite3_vfs_find(nullptr);
        layer = *real;
        layer.zName = "between-statements";
        layer.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        layer.xOpen = &Open;
        active = this;
        sqlite3_vfs_register(&layer, 1);
    }
    ~BetweenStatements() {
        sqlite3_vfs_unregister(&layer);
        active = nullptr;
    }
    BetweenStatements(const BetweenStatements&) = delete;
    BetweenStatements& operator=(const BetweenStatements&) = delete;

private:
    // The real file follows this one in the space SQLite gives.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        File* own = reinterpret_cast<File*>(file);
        own->real = reinterpret_cast<sqlite3_file*>(own + 1);
        const int result = active->real->xOpen(active->real, name, own->real, flags, outFlags);
        own->base.pMethods = own->real->pMethods != nullptr ? &kMethods : nullptr;
        return result;
    }

    static int Unlock(sqlite3_file* file, int lock) {
        const int result = Real(file)->pMethods->xUnlock(Real(file), lock);
        if (result == SQLITE_OK && lock == SQLITE_LOCK_NONE) {
            try {
                active->hook();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the hook failed: " << e.what();
            }
        }
        return result;
    }

    // Version 1: no shared memory (no WAL) and no memory mapping.
    static constexpr sqlite3_io_methods kMethods = {
        1,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
            return Real(f)->pMethods->xRead(Real(f), data, size, offset);
        },
        [](sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
            return Real(f)->pMethods->xWrite(Real(f), data, size, offset);
        },
        [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        },
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        &Unlock,
        [](sqlite3_file* f, int* reserved) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), reserved);
        },
        [](sqlite3_file* f, int operation, void* argument) {
            return Real(f)->pMethods->xFileControl(Real(f), operation, argument);
        },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };

    static BetweenStatements* active;
    std::function<void()> hook;
    sqlite3_vfs* real;
    sqlite3_vfs layer;
};

BetweenStatements* BetweenStatements::active = nullptr;

class PriceGuideCacheTest : public Testing::ScratchDirectoryTest {
protected:
    // The order matters: the base prepares the directory first, then creating the cache sets up
    // its tables, and then the test's connection opens the same database.
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        cache = IPriceGuideCache::GetInstance();
        raw = Sqlite::Open(DatabasePath());
    }

    // Returns whatever single integer the query gives, so tests also use it to read a price or a
    // timestamp and not just a COUNT.
    int64_t Count(const std::string& sql) { return raw->QueryInt64(sql.c_str()); }

    std::unique_ptr<IPriceGuideCache> cache;
    std::shared_ptr<Sqlite::IMutableDatabase> raw;  // the test's own connection
};

// Store 7 appears twice and the lots are sorted neither by store nor by price, so a cache that
// merged lots of one store or sorted them would fail here.
TEST_F(PriceGuideCacheTest, LotsComeBackInOrderWithZeroStatistics) {
    const std::vector<StoreLot> newLots = {Lot(7, 10, 0.25), Lot(3, 1, 2.5), Lot(7, 4, 0.2)};
    const std::vector<StoreLot> usedLots = {Lot(9, 2, 0.1), Lot(1, 100, 0.05)};
    cache->Store(
        MakeItem("3001", 11, {newLots.begin(), newLots.end()}, {usedLots.begin(), usedLots.end()}),
        kUs);

    Item item = EmptyItem("3001", 11);
    // A second cache instance does the loading, so the lots must come from the database and not
    // from memory of the instance that stored them.
    EXPECT_TRUE(IPriceGuideCache::GetInstance()->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), newLots);
    ExpectLots(item.UsedPriceGuide(), usedLots);
    ExpectZeroStatistics(item.NewPriceGuide());
    ExpectZeroStatistics(item.UsedPriceGuide());
}

// A price is kept as a whole number of ten-thousandths, rounded to the nearest: 12.3456 becomes
// 123456, 0.00005 is half a unit and becomes 1, 0.00004 is 0.4 of a unit and becomes 0. Reading
// divides by 10000 again, so 0.00005 comes back as 0.0001.
TEST_F(PriceGuideCacheTest, PricesAreStoredWithFourDecimals) {
    struct Case {
        double price;
        int64_t stored;
        double readBack;
    };
    const Case cases[] = {{12.3456, 123456, 12.3456},
                          {0.00005, 1, 0.0001},
                          {0.00004, 0, 0.0},
                          {0.0, 0, 0.0},
                          {1234.5, 12345000, 1234.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        cache->Store(MakeItem("3001", 1, {Lot(1, 1, c.price)}, {Lot(2, 1, c.price)}), kUs);
        // Condition 0 is the new guide and 1 the used one. The query needs no item filter, since
        // each Store in this loop replaces the single lot per condition left by the one before.
        EXPECT_EQ(Count("SELECT Price FROM PriceGuideData WHERE Condition = 0"), c.stored);
        EXPECT_EQ(Count("SELECT Price FROM PriceGuideData WHERE Condition = 1"), c.stored);
        Item item = EmptyItem("3001", 1);
        ASSERT_TRUE(cache->Load(item, kUs));
        EXPECT_EQ(item.NewPriceGuide().lots.front().lot.unitPrice, c.readBack);
        EXPECT_EQ(item.UsedPriceGuide().lots.front().lot.unitPrice, c.readBack);
    }
}

// Every price of four decimals from 0 up to the highest one the system takes
// comes back as the double that its decimal text reads as.
TEST_F(PriceGuideCacheTest, PricesUpToTheMaximumComeBackExactly) {
    const int64_t largest = 100000000000000;  // kMaximumUnitPrice in ten-thousandths
    // Ties the literal to the system's limit: 100000000000000 / 10000 is 10000000000. If the limit
    // changes, the test stops here instead of checking the wrong range.
    ASSERT_EQ(largest / 10000.0, Quorvantine::kMaximumUnitPrice);
    std::vector<int64_t> units = {0, 1, 5, 123456, largest - 1, largest};
    // Adds samples to the six edge values until there are 20000, in strides of 2654435761. The
    // largest product, 19994 * 2654435761, is about 5.3e13, which fits easily in int64_t, and the
    // remainder keeps a unit within 0 and largest.
    for (int64_t i = 1; units.size() < 20000; ++i) {
        units.push_back((i * 2654435761) % (largest + 1));
    }
    std::list<StoreLot> lots;
    // Units up to 1e14 are below 2^53 and so exact as doubles. Dividing by 10000.0 then rounds
    // once, giving the double nearest to the decimal value, the same one its text would read as.
    for (const int64_t unit : units) lots.push_back(Lot(1, 1, unit / 10000.0));
    cache->Store(MakeItem("3001", 1, std::move(lots), {Lot(2, 1, 0.5)}), kUs);

    Item item = EmptyItem("3001", 1);
    ASSERT_TRUE(cache->Load(item, kUs));
    ASSERT_EQ(item.NewPriceGuide().lots.size(), units.size());
    // Lots are matched to units by position alone, as they all share store 1 and quantity 1.
    auto lot = item.NewPriceGuide().lots.begin();
    for (const int64_t unit : units) {
        ASSERT_EQ(lot->lot.unitPrice, unit / 10000.0) << unit;
        ++lot;
    }
}

// A price the cache cannot keep exactly is refused rather than stored as a
// different one; what was cached before stays.
TEST_F(PriceGuideCacheTest, PricesItCannotKeepAreRefused) {
    cache->Store(MakeItem("3001", 1, {Lot(1, 1, 0.25)}, {Lot(2, 1, 0.5)}), kUs);
    struct Case {
        double price;
        const char* text;
    };
    // The cases cover a negative price, one just above the maximum (10000000000.001 is
    // 100000000000010 units, 10 over the limit), two far beyond it, and infinity and NaN. NaN
    // compares false with everything, so a plain test for being too small or too large would let
    // it through.
    const Case cases[] = {
        {-0.01, "-0.01"},
        {10000000000.001, "10000000000.001"},
        {1e15, "1e+15"},
        {1e308, "1e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The bad price sits in the used guide behind an acceptable new lot, so both
            // conditions have to be checked before the earlier rows are given up.
            cache->Store(MakeItem("3001", 1, {Lot(1, 1, 0.25)}, {Lot(7, 1, c.price)}), kUs);
            // ADD_FAILURE records the failure and continues, unlike FAIL, so the check below on
            // the earlier rows still runs for this case.
            ADD_FAILURE() << "no error";
        } catch (const std::range_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unit price ") + c.text +
                                                 " of store 7 for item 3001 cannot be cached");
        }
        Item item = EmptyItem("3001", 1);
        ASSERT_TRUE(cache->Load(item, kUs));
        ExpectLots(item.UsedPriceGuide(), {Lot(2, 1, 0.5)});
    }
}

// The values lie above 2147483647, the signed 32-bit maximum, and 4294967295 is the highest
// uint32_t. They would come back wrong or be refused as out of range if narrowed to a signed type
// on the way.
TEST_F(PriceGuideCacheTest, UnsignedValuesRoundTrip) {
    cache->Store(
        MakeItem("3001", 4000000000u, {Lot(3000000000u, 4294967295u, 1.0)}, {Lot(1, 1, 1)}), kUs);
    Item item = EmptyItem("3001", 4000000000u);
    ASSERT_TRUE(cache->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), {Lot(3000000000u, 4294967295u, 1.0)});
}

// A guide whose conditions have no lot for sale is cached as such: the next
// run need not download it again.
TEST_F(PriceGuideCacheTest, ConditionsWithoutLotsAreServedAsEmpty) {
    struct Case {
        const char* name;
        std::vector<StoreLot> newLots;
        std::vector<StoreLot> usedLots;
    };
    // In the last case no lot row exists at all and Load must still report a hit, so finding lots
    // cannot be what decides between hit and miss.
    const Case cases[] = {{"New only", {Lot(7, 10, 0.25)}, {}},
                          {"Used only", {}, {Lot(8, 2, 0.5), Lot(9, 1, 0.75)}},
                          {"neither", {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache->Store(MakeItem("3001", 11, {c.newLots.begin(), c.newLots.end()},
                              {c.usedLots.begin(), c.usedLots.end()}),
                     kUs);
        // The target starts with lots in both guides: an empty cached condition has to replace
        // them, not leave them standing.
        Item item = MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {Lot(5, 5, 5.0)});
        LogCapture log;
        EXPECT_TRUE(IPriceGuideCache::GetInstance()->Load(item, kUs));
        ExpectLots(item.NewPriceGuide(), c.newLots);
        ExpectLots(item.UsedPriceGuide(), c.usedLots);
        // A hit on an empty guide is an ordinary hit and logs nothing, neither a miss nor damage.
        EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(PriceGuideCacheTest, MissLeavesTheItemUnchanged) {
    cache->Store(MakeItem("3001", 11, {}, {Lot(7, 10, 0.25)}), kUs);
    // One id merely differs from the stored 3001; the other has it as a prefix, so a match on the
    // beginning of the id would show up as a false hit.
    for (const char* id : {"3002", "30011"}) {
        SCOPED_TRACE(id);
        Item item = MakeItem(id, 11, {Lot(1, 1, 1.0)}, {Lot(2, 2, 2.0)});
        // Addresses are kept rather than contents: after a miss the item must still hold the very
        // same guide objects, not equal copies.
        const PriceGuide* earlierNew = &item.NewPriceGuide();
        const PriceGuide* earlierUsed = &item.UsedPriceGuide();
        LogCapture log;
        EXPECT_FALSE(cache->Load(item, kUs));
        EXPECT_EQ(&item.NewPriceGuide(), earlierNew);
        EXPECT_EQ(&item.UsedPriceGuide(), earlierUsed);
        EXPECT_EQ(log.Text(), "Item " + std::string(id) +
                                  " of type 1 with color: 11 (country US, currency 1) not found "
                                  "in database\n");
    }
}

// The set 6020-1, its instructions and its box are three items with three
// price guides.
TEST_F(PriceGuideCacheTest, TypesOfOneItemIdAreCachedIndependently) {
    const ItemType types[] = {ItemType::Set, ItemType::Instruction, ItemType::OriginalBox};
    uint32_t store = 1;
    for (const ItemType type : types) {
        // Each type gets its own store number and price, so a guide returned for the wrong type is
        // recognised by its lot.
        cache->Store(MakeItem("6020-1", 0, {Lot(store, 1, store * 10.0)}, {}, type), kUs);
        ++store;
    }
    // Same id and colour but a type that was not stored, so it has to miss even though three
    // guides exist under that id.
    Item minifig = EmptyItem("6020-1", 0, ItemType::Minifig);
    EXPECT_FALSE(cache->Load(minifig, kUs));
    store = 1;
    for (const ItemType type : types) {
        SCOPED_TRACE(store);
        Item item = EmptyItem("6020-1", 0, type);
        ASSERT_TRUE(cache->Load(item, kUs));
        ExpectLots(item.NewPriceGuide(), {Lot(store, 1, store * 10.0)});
        ++store;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 3);
}

// A guide holds the lots that ship to one country, priced in one currency.
TEST_F(PriceGuideCacheTest, MarketsAreCachedIndependently) {
    // Each market shares its country with one other and its currency with another, so leaving
    // either out of the key would make two of them overwrite each other.
    const PriceGuideMarket markets[] = {{"US", 1}, {"DE", 2}, {"DE", 1}, {"US", 2}};
    uint32_t store = 1;
    for (const PriceGuideMarket& market : markets) {
        cache->Store(MakeItem("3001", 11, {Lot(store, 1, 1.0)}, {}), market);
        ++store;
    }
    // Shares currency 1 with two stored markets, so only the country makes this a miss.
    const PriceGuideMarket elsewhere{"UK", 1};
    Item item = EmptyItem("3001", 11);
    EXPECT_FALSE(cache->Load(item, elsewhere));
    store = 1;
    for (const PriceGuideMarket& market : markets) {
        SCOPED_TRACE(market.countryId + std::to_string(market.currencyId));
        // The same item is loaded again for each market, so every hit must replace the lots of the
        // previous one.
        ASSERT_TRUE(IPriceGuideCache::GetInstance()->Load(item, market));
        ExpectLots(item.NewPriceGuide(), {Lot(store, 1, 1.0)});
        ++store;
    }
}

// Tables of the layout keyed by item id and colour alone: their rows cannot
// say which type, country or currency they were fetched for, so they go.
TEST_F(PriceGuideCacheTest, TablesOfTheOlderLayoutAreEmptiedAndRecreated) {
    // The cache is released before its tables are swapped, and the layout is examined only when
    // the next one is created below.
    cache.reset();
    // PriceGuideData goes first because its foreign key refers to PriceGuideItems.
    raw->Execute("DROP TABLE PriceGuideData");
    raw->Execute("DROP TABLE PriceGuideItems");
    raw->Execute(
        "CREATE TABLE IF NOT EXISTS PriceGuideItems (ItemID TEXT NOT NULL, Color INTEGER NOT "
        "NULL, Timestamp INTEGER NOT NULL, PRIMARY KEY (ItemID, Color))");
    raw->Execute(
        "CREATE TABLE IF NOT EXISTS PriceGuideData (ItemID TEXT NOT NULL, Color INTEGER NOT "
        "NULL, Condition INTEGER NOT NULL, StoreID INTEGER NOT NULL, Quantity INTEGER NOT "
        "NULL, Price INTEGER NOT NULL, FOREIGN KEY (ItemID, Color) REFERENCES "
        "PriceGuideItems(ItemID, Color) ON DELETE CASCADE)");
    // Dated now, so the row is too young to expire. If it is gone after the cache is created, the
    // change of layout removed it and not its age.
    raw->Execute("INSERT INTO PriceGuideItems VALUES ('6020-1', 0, strftime('%s', 'now'))");
    raw->Execute("INSERT INTO PriceGuideData VALUES ('6020-1', 0, 0, 1, 1, 450000)");
    raw->Execute("INSERT INTO PriceGuideData VALUES ('6020-1', 0, 1, 2, 1, 350000)");
    // A table the cache does not own, there to show that the replacement leaves the rest of the
    // database alone.
    raw->Execute("CREATE TABLE Other (A)");
    raw->Execute("INSERT INTO Other VALUES (1)");

    cache = IPriceGuideCache::GetInstance();

    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Other"), 1);
    for (const ItemType type : {ItemType::Set, ItemType::Instruction}) {
        Item item = EmptyItem("6020-1", 0, type);
        EXPECT_FALSE(cache->Load(item, kUs));
    }
    // Storing and loading a typed item shows that the tables were recreated with the current
    // columns, not merely emptied.
    cache->Store(MakeItem("6020-1", 0, {Lot(3, 1, 55.0)}, {}, ItemType::Set), kUs);
    Item set = EmptyItem("6020-1", 0, ItemType::Set);
    ASSERT_TRUE(IPriceGuideCache::GetInstance()->Load(set, kUs));
    ExpectLots(set.NewPriceGuide(), {Lot(3, 1, 55.0)});
}

// The lots are indexed by a guide's key and condition, in a new file as in
// one made before the index existed, which keeps its cached guides.
TEST_F(PriceGuideCacheTest, LotsAreIndexedByKeyAlsoInOlderFiles) {
    const char kIndexed[] =
        "SELECT group_concat(name, ',') FROM (SELECT name FROM "
        "pragma_index_info('PriceGuideDataByKey') ORDER BY seqno)";
    const std::string key = "ItemType,ItemID,Color,CountryID,CurrencyID,Condition";
    EXPECT_EQ(raw->QueryString(kIndexed), key);

    cache->Store(MakeItem("3001", 11, {Lot(1, 2, 0.5)}, {Lot(2, 3, 0.25)}), kUs);
    cache.reset();
    raw->Execute("DROP INDEX PriceGuideDataByKey");
    ASSERT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                    "'PriceGuideData'"),
              0);

    cache = IPriceGuideCache::GetInstance();
    EXPECT_EQ(raw->QueryString(kIndexed), key);
    Item item = EmptyItem("3001", 11);
    ASSERT_TRUE(cache->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), {Lot(1, 2, 0.5)});
    ExpectLots(item.UsedPriceGuide(), {Lot(2, 3, 0.25)});
}

// Values no page gives, written into the file by something else: the guide
// is a miss, to be fetched again, and the next Store replaces it.
TEST_F(PriceGuideCacheTest, DamagedLotsAreAMissWithAWarning) {
    struct Case {
        const char* assignment;
        const char* reason;
    };
    // 4294967296 is one above the highest uint32_t, and 100000000000001 is one unit above the
    // highest price. SQLite's INTEGER columns still keep 2.5 as a real, 'abc' as text and x'00' as
    // a blob, so the type has to be checked as well as the range. The blob's text ends at its zero
    // byte, which is why the message quotes nothing.
    const Case cases[] = {
        {"Quantity = -1", "quantity \"-1\" is out of range"},
        {"Quantity = 4294967296", "quantity \"4294967296\" is out of range"},
        {"Quantity = 2.5", "quantity \"2.5\" is not a whole number"},
        {"Price = -50000", "price \"-50000\" is out of range"},
        {"Price = 'abc'", "price \"abc\" is not a whole number"},
        {"Price = 100000000000001", "price \"100000000000001\" is out of range"},
        {"StoreID = -5", "store id \"-5\" is out of range"},
        {"StoreID = x'00'", "store id \"\" is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Only store 3, the last used lot, is damaged below. Valid lots are read before it, so
        // Load must have the complete guides ready before it changes the item.
        cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {Lot(2, 2, 2.0), Lot(3, 3, 3.0)}), kUs);
        raw->Execute(
            (std::string("UPDATE PriceGuideData SET ") + c.assignment + " WHERE StoreID = 3")
                .c_str());
        Item item = MakeItem("3001", 11, {Lot(9, 9, 9.0)}, {});
        const PriceGuide* earlierNew = &item.NewPriceGuide();
        {
            // The capture ends with this block so that it sees just the one Load.
            LogCapture log;
            EXPECT_FALSE(cache->Load(item, kUs));
            EXPECT_EQ(log.Text(),
                      std::string("Cached price guide of item 3001 of type 1 with color: 11 is "
                                  "damaged (") +
                          c.reason + "): it is not used\n");
        }
        // One damaged used lot makes the whole item a miss: the new guide, whose cached lot was
        // intact, is not handed out either.
        EXPECT_EQ(&item.NewPriceGuide(), earlierNew);

        // Must clear the damaged row even where its StoreID was changed, so old lots have to be
        // found by the item's key and not by store.
        cache->Store(MakeItem("3001", 11, {Lot(4, 4, 4.0)}, {}), kUs);
        ASSERT_TRUE(cache->Load(item, kUs));
        ExpectLots(item.NewPriceGuide(), {Lot(4, 4, 4.0)});
    }
}

// The two stores split their three lots differently between new and used. Lots left behind from
// the first would show in the lists and raise the final count from 3 to 6.
TEST_F(PriceGuideCacheTest, StoreReplacesWhatWasCached) {
    cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0), Lot(2, 2, 2.0)}, {Lot(3, 3, 3.0)}), kUs);
    cache->Store(MakeItem("3001", 11, {Lot(4, 4, 4.0)}, {Lot(5, 5, 5.0), Lot(6, 6, 6.0)}), kUs);
    Item item = EmptyItem("3001", 11);
    ASSERT_TRUE(cache->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), {Lot(4, 4, 4.0)});
    ExpectLots(item.UsedPriceGuide(), {Lot(5, 5, 5.0), Lot(6, 6, 6.0)});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData"), 3);
}

// Storing colour 11 a second time deletes its earlier rows; colour 5, stored in between, must keep
// both of its lots.
TEST_F(PriceGuideCacheTest, ColoursOfOneItemAreCachedIndependently) {
    cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {Lot(2, 2, 2.0)}), kUs);
    cache->Store(MakeItem("3001", 5, {Lot(3, 3, 3.0)}, {Lot(4, 4, 4.0)}), kUs);
    cache->Store(MakeItem("3001", 11, {Lot(5, 5, 5.0)}, {Lot(6, 6, 6.0)}), kUs);
    Item red = EmptyItem("3001", 5);
    ASSERT_TRUE(cache->Load(red, kUs));
    ExpectLots(red.NewPriceGuide(), {Lot(3, 3, 3.0)});
    ExpectLots(red.UsedPriceGuide(), {Lot(4, 4, 4.0)});
    Item other = EmptyItem("3001", 11);
    ASSERT_TRUE(cache->Load(other, kUs));
    ExpectLots(other.NewPriceGuide(), {Lot(5, 5, 5.0)});
}

TEST_F(PriceGuideCacheTest, ItemIdsAreBoundNotWrittenIntoSql) {
    // Quotes and SQL text would break or alter a statement assembled from strings; as bound values
    // they are plain data. The last id adds characters outside ASCII.
    const std::string ids[] = {"973pb0'1", "x' OR '1'='1", "'; DROP TABLE PriceGuideData; --",
                               "Ärger \"✓\" руб"};
    uint32_t store = 1;
    for (const std::string& id : ids)
        cache->Store(MakeItem(id, 0, {Lot(store++, 1, 1.0)}, {Lot(99, 1, 1.0)}), kUs);
    // Four rows mean that no id matched another's while old rows were being deleted, as the OR
    // condition in the second would if it were run as SQL.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 4);
    store = 1;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        Item item = EmptyItem(id, 0);
        ASSERT_TRUE(cache->Load(item, kUs));
        ExpectLots(item.NewPriceGuide(), {Lot(store++, 1, 1.0)});
    }
    // The ids differ, so no Store deleted a row and rowid 4 belongs to the fourth insert. Reading
    // it directly shows that the id is stored byte for byte, not just that Load finds it.
    EXPECT_EQ(raw->QueryString("SELECT ItemID FROM PriceGuideItems WHERE rowid = 4"), ids[3]);
}

// SQL that the file brings along (here a trigger that rewrites every cached
// price) is never run: the file is refused with the database's message.
TEST_F(PriceGuideCacheTest, AFileWithATriggerOfItsOwnIsRefused) {
    raw->Execute(
        "CREATE TRIGGER CheapLots AFTER INSERT ON PriceGuideData BEGIN UPDATE PriceGuideData SET "
        "Price = 10 WHERE rowid = NEW.rowid; END");
    try {
        IPriceGuideCache::GetInstance();
        FAIL() << "the file was opened";
    } catch (const Sqlite::DatabaseError& error) {
        EXPECT_STREQ(error.what(),
                     "the file holds triggers or views, which Quorvantine does not create");
    }
}

// A guide is read in one transaction: another connection's Store at every
// moment the reading connection lets go of the file never joins the New
// lots of one version of the guide to the Used lots of another.
TEST_F(PriceGuideCacheTest, AGuideIsReadInOneTransaction) {
    std::uint32_t version = 1;
    const auto storeVersion = [&] {
        cache->Store(MakeItem("3001", 11, {Lot(1, version, 1.0)}, {Lot(2, version, 2.0)}), kUs);
    };
    storeVersion();
    const BetweenStatements between([&] {
        ++version;
        storeVersion();
    });
    const auto reader = IPriceGuideCache::GetInstance();
    const std::uint32_t read = version;

    Item item = EmptyItem("3001", 11);
    ASSERT_TRUE(reader->Load(item, kUs));

    EXPECT_GT(version, read) << "no Store came while the guide was read";
    ExpectLots(item.NewPriceGuide(), {Lot(1, read, 1.0)});
    ExpectLots(item.UsedPriceGuide(), {Lot(2, read, 2.0)});
}

// A timestamp that is not a time never makes a row fresh: the running cache
// does not serve it, and the next cache removes it with its lots.
TEST_F(PriceGuideCacheTest, ARowWhoseTimestampIsNotATimeIsExpired) {
    for (const char* timestamp : {"'tomorrow'", "'9999999999x'", "x'00'", "1700000000.5"}) {
        SCOPED_TRACE(timestamp);
        cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {Lot(2, 2, 2.0)}), kUs);
        raw->Execute((std::string("UPDATE PriceGuideItems SET Timestamp = ") + timestamp).c_str());
        Item item = EmptyItem("3001", 11);
        EXPECT_FALSE(cache->Load(item, kUs));
        IPriceGuideCache::GetInstance();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData"), 0);
    }
}

// Rows dated just before and just after one hour ago, then a new cache.
TEST_F(PriceGuideCacheTest, ItemsOlderThanOneHourExpireWithTheirLots) {
    cache->Store(MakeItem("old", 1, {Lot(1, 1, 1.0)}, {Lot(2, 2, 2.0)}), kUs);
    cache->Store(MakeItem("recent", 1, {Lot(3, 3, 3.0)}, {Lot(4, 4, 4.0)}), kUs);
    // The 60 seconds on either side of the limit keep the result independent of how long the test
    // takes to reach the next cache creation.
    raw->Execute(
        "UPDATE PriceGuideItems SET Timestamp = strftime('%s', 'now', '-1 hour') - 60 "
        "WHERE ItemID = 'old'");
    raw->Execute(
        "UPDATE PriceGuideItems SET Timestamp = strftime('%s', 'now', '-1 hour') + 60 "
        "WHERE ItemID = 'recent'");

    // Expiry happens only when a cache is created: the running one still has it.
    Item stillThere = EmptyItem("old", 1);
    EXPECT_TRUE(cache->Load(stillThere, kUs));

    const auto fresh = IPriceGuideCache::GetInstance();
    Item old = EmptyItem("old", 1);
    EXPECT_FALSE(fresh->Load(old, kUs));
    Item recent = EmptyItem("recent", 1);
    EXPECT_TRUE(fresh->Load(recent, kUs));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideItems"), 1);
    // The lots carry no timestamp of their own to age here; they have to go together with their
    // item row, while both lots of the recent item stay.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData WHERE ItemID = 'old'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData WHERE ItemID = 'recent'"), 2);
}

// A trigger refuses the fourth lot of the new guides, after the old rows were
// deleted and the first lots inserted: the earlier cached rows must be back.
TEST_F(PriceGuideCacheTest, StoreFailingPartWayLeavesTheEarlierRows) {
    cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0), Lot(2, 2, 2.0)}, {Lot(3, 3, 3.0)}), kUs);
    const int64_t stamp = Count("SELECT Timestamp FROM PriceGuideItems");
    // RAISE(ABORT) undoes only the failing INSERT and leaves the transaction open. The deleted
    // rows come back only if Store rolls the transaction back itself.
    raw->Execute(
        "CREATE TRIGGER RefuseLot BEFORE INSERT ON PriceGuideData WHEN NEW.StoreID = 666 "
        "BEGIN SELECT RAISE(ABORT, 'lot refused'); END");
    try {
        // Lots 4, 5 and 6 are accepted before 666 is refused, and lot 7 is not reached, so the
        // failure falls in the middle of the used guide.
        cache->Store(MakeItem("3001", 11, {Lot(4, 4, 4.0), Lot(5, 5, 5.0)},
                              {Lot(6, 6, 6.0), Lot(666, 1, 1.0), Lot(7, 7, 7.0)}),
                     kUs);
        FAIL() << "the refused lot was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "lot refused");
    }
    Item item = EmptyItem("3001", 11);
    // Loading through the same cache also shows that it remains usable after the failed Store.
    ASSERT_TRUE(cache->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), {Lot(1, 1, 1.0), Lot(2, 2, 2.0)});
    ExpectLots(item.UsedPriceGuide(), {Lot(3, 3, 3.0)});
    EXPECT_EQ(Count("SELECT Timestamp FROM PriceGuideItems"), stamp);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PriceGuideData"), 3);
}

TEST_F(PriceGuideCacheTest, StoreMeetingAnotherConnectionsLockChangesNothing) {
    cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {Lot(3, 3, 3.0)}), kUs);
    const Testing::ShortBusyTimeout shortWait;
    const auto waiting = IPriceGuideCache::GetInstance();
    raw->Execute("BEGIN IMMEDIATE");
    try {
        waiting->Store(MakeItem("3001", 11, {Lot(4, 4, 4.0)}, {Lot(6, 6, 6.0)}), kUs);
        FAIL() << "the locked write was reported as success";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    raw->Execute("ROLLBACK");
    Item item = EmptyItem("3001", 11);
    ASSERT_TRUE(cache->Load(item, kUs));
    ExpectLots(item.NewPriceGuide(), {Lot(1, 1, 1.0)});
    ExpectLots(item.UsedPriceGuide(), {Lot(3, 3, 3.0)});
}

TEST_F(PriceGuideCacheTest, FailingQueryThrowsOutOfLoad) {
    cache->Store(MakeItem("3001", 11, {Lot(1, 1, 1.0)}, {}), kUs);
    // The item row survives, so the lookup gets as far as needing the lots. A failing query must
    // surface as an error: returning false would pass it off as an ordinary miss.
    raw->Execute("DROP TABLE PriceGuideData");
    Item item = EmptyItem("3001", 11);
    try {
        cache->Load(item, kUs);
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no such table: PriceGuideData");
    }
}

TEST_F(PriceGuideCacheTest, CreationFailsOnAFileThatIsNoDatabase) {
    // Both connections are closed before the file is overwritten, so neither still has the old
    // database open.
    cache.reset();
    raw.reset();
    // The file needs some content, since SQLite accepts an empty file as a new database and
    // creation would then succeed.
    std::ofstream("Quorvantine.sqlite", std::ios::trunc)
        << "this is not a database, just some text that is long enough to be read as a header";
    try {
        IPriceGuideCache::GetInstance();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

// Unsigned values are bound as they are, not as their signed bit patterns, so
// that a negative value read back can only be a damaged row.
TEST(BindLot, BindsTheNineColumnsOfALot) {
    const auto database = Sqlite::Open(":memory:");
    // The columns have no declared type, so SQLite stores the values as bound instead of
    // converting them.
    database->Execute("CREATE TABLE Lots (A, B, C, D, E, F, G, H, I)");
    const Item item = EmptyItem("3001'", 3000000000u, ItemType::Instruction);
    const PriceGuideMarket market{"DE", 4000000000u};
    const auto statement =
        database->PrepareWrite("INSERT INTO Lots VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Quorvantine::BrickLink::BindLot(*statement, item, market, Condition::Used,
                                    Lot(3000000001u, 4294967295u, 12.3456));
    statement->Execute();
    // The same statement is bound and run twice, so Execute must leave it ready for new values.
    // The second row differs in condition, store, quantity and price, and its price of 0.4 units
    // rounds to 0.
    Quorvantine::BrickLink::BindLot(*statement, item, market, Condition::New, Lot(1, 2, 0.00004));
    statement->Execute();
    // Joining with || gives NULL as soon as one column is NULL, and group_concat skips NULLs, so a
    // parameter left unbound would make its row disappear from the text.
    EXPECT_EQ(database->QueryString("SELECT group_concat(A || '|' || B || '|' || C || '|' || D || "
                                    "'|' || E || '|' || F || '|' || G || '|' || H || '|' || I, "
                                    "';') FROM Lots"),
              "6|3001'|3000000000|DE|4000000000|1|3000000001|4294967295|123456;"
              "6|3001'|3000000000|DE|4000000000|0|1|2|0");
}

}  // namespace
