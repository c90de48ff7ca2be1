// The C interface through libquorvantine.so, as an embedding program calls
// it: arguments it cannot take, callbacks it does not want, what it writes
// while the log is not set up, its version, results read while another
// cost finder runs, and a finder destroyed or read while it runs. The suite
// never sets the log up (it only has severities refused), so that every case
// of it (also when all run in one process) starts with the log as a fresh
// program finds it.
#include <quorvantine/bridge.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_marketplace/fake_marketplace.h"
#include "fake_marketplace/loopback_http_server.h"
#include "sqlite/scratch_directory.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Five stores. Three sell part 3001; part 3002 is sold by 1001 and by two
// stores that only a wanted list with part 3002 has registered; part 3003
// only by 1001, in two New lots at two prices and a cheaper Used one.
const char kCatalogue[] =
    "color 11 05131D Black\n"
    "store 1001 US Brick Barn\n"
    "store 1002 FR Brique Fran\xC3\xA7"
    "aise\n"
    "store 1003 DE Steinladen\n"
    "store 1004 CA Maple Bricks\n"
    "store 1005 US Desert Bricks\n"
    "item P 3001 11\n"
    "new 1001 10 0.10\n"
    "new 1002 10 0.08\n"
    "new 1003 3 0.05\n"
    "item P 3002 11\n"
    "new 1001 5 0.20\n"
    "new 1004 5 0.15\n"
    "new 1005 5 0.30\n"
    "item P 3003 11\n"
    "new 1001 2 0.10\n"
    "new 1001 5 0.30\n"
    "used 1001 9 0.01\n";

// A wanted list of four black units of each part.
std::string WriteWantedList(const std::string& path, const std::vector<std::string>& parts) {
    // Callers pass a bare file name, so the file lands in the current directory. The stream closes
    // when the function returns, which puts the whole list on disk before a finder opens it.
    std::ofstream file(path);
    file << "<INVENTORY>";
    for (const std::string& part : parts) {
        // Without a CONDITION element the reader takes the item as Used, and without REMARKS its
        // name is just its ID. COLOR 11 is the black that the catalogue declares, and MINQTY must
        // be positive or the item would be left out.
        file << "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>" << part
             << "</ITEMID><COLOR>11</COLOR><MINQTY>4</MINQTY></ITEM>";
    }
    file << "</INVENTORY>";
    return path;
}

// Builds the string from pointer and length, so it does not depend on a terminating NUL. Read it
// directly after the call under test, before another refusal replaces the text.
std::string LastError() {
    const char* text = nullptr;
    size_t size = 0;
    qv_last_error(&text, &size);
    return std::string(text, size);
}

std::string LastErrorParameter() {
    const char* name = nullptr;
    size_t size = 0;
    qv_last_error_parameter(&name, &size);
    return std::string(name, size);
}

// The parameter that a refusal's text names: "<parameter> is null",
// "index is out of range"; empty for a text that names none.
std::string ParameterNamedBy(const std::string& text) {
    for (const std::string ending : {" is null", " is out of range"}) {
        if (text.size() > ending.size() &&
            text.compare(text.size() - ending.size(), ending.size(), ending) == 0) {
            return text.substr(0, text.size() - ending.size());
        }
    }
    return std::string();
}

// What a status callback of these tests answers, and how often it was
// called; the context of its calls.
struct Listener {
    // A null answer lets the run go on; a non-null one stops it and is handed to the caller as the
    // failure. A test replaces this function to choose the moment.
    std::function<void*(const QvStatusRecord&)> answer = [](const QvStatusRecord&) {
        return static_cast<void*>(nullptr);
    };
    int calls = 0;
};

// The context is the Listener whose address was given at creation, so it must still exist whenever
// a run reports to it. One Listener can serve several channels.
void* Listen(void* context, const QvStatusRecord* record) {
    Listener& listener = *static_cast<Listener*>(context);
    ++listener.calls;
    return listener.answer(*record);
}

// Ignores the text and answers null, the same answer with which the status callbacks let a run
// continue.
void* NoStatistic(const char*, size_t) { return nullptr; }

// Counts the handles given back to the release callback.
std::vector<void*> released;
// The release callback gets only the handle and no context, which is why the record of them is a
// global that SetUp has to empty.
void Remember(void* handle) { released.push_back(handle); }

// Gives each test a fresh marketplace filled from kCatalogue and a set of preferences, and cleans
// up the finders a test leaves in `finders`. Tests usually go through RunFinder, which fills
// `cheapest` and `firstLot`, or through MakeFinder followed by Run when they need another list or
// listener.
class BridgeTest : public Testing::ScratchDirectoryTest {
protected:
    BridgeTest() : server(TestSupport::LoopbackHttpServer::ForThisProcess()) {}

    // The base class is set up first here and torn down last in TearDown, so everything this
    // fixture creates lives within the base's own set-up.
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        // The server is only referenced, not owned, and can outlive a test, so what an earlier
        // test left on it is cleared before the new marketplace is attached.
        server.Clear();
        // Parsing consumes the stream, so each test reads the catalogue through a new one.
        std::istringstream text(kCatalogue);
        marketplace = std::make_unique<TestSupport::FakeMarketplace>(
            server, TestSupport::Catalogue::Parse(text));
        released.clear();
        // Two regions make 0 and 1 the valid region indices; the refusal table relies on this when
        // it asks for region 2.
        preferences = MakePreferences({"North America", "Europe"});
    }

    void TearDown() override {
        // Finders go before the preferences they were created with, and the marketplace goes after
        // both. This also runs when an ASSERT has left the test early, so tests need no cleanup of
        // their own.
        for (QvCostFinder* finder : finders) qv_cost_finder_destroy(finder);
        qv_preferences_destroy(preferences);
        marketplace.reset();
        ScratchDirectoryTest::TearDown();
    }

    static QvPreferences* MakePreferences(const std::vector<std::string>& regions) {
        QvPreferences* made = nullptr;
        // Texts cross the interface as pointer and length: "USA" is 3 and "US Dollar" is 9,
        // without the terminator. The check is an EXPECT because a function that returns a value
        // cannot use ASSERT.
        EXPECT_EQ(qv_preferences_create(2, "USA", 3, "US Dollar", 9, &made), QV_OK);
        for (const std::string& region : regions) {
            EXPECT_EQ(qv_preferences_add_region(made, region.data(), region.size()), QV_OK);
        }
        return made;
    }

    // A finder for the wanted list at `path` that reports to `listener` on
    // both status channels; destroyed after the test.
    QvCostFinder* MakeFinder(const std::string& path, Listener& listener) {
        QvCostFinder* finder = nullptr;
        // The null after NoStatistic is the release callback: the listener belongs to the test, so
        // nothing has to be given back for it.
        EXPECT_EQ(qv_cost_finder_create(path.data(), path.size(), preferences, Listen, &listener,
                                        Listen, &listener, NoStatistic, nullptr, &finder),
                  QV_OK)
            << LastError();
        // From here on TearDown destroys the finder; a test that also destroyed it would do so
        // twice.
        finders.push_back(finder);
        return finder;
    }

    static QvStatus Run(QvCostFinder* finder, uint32_t threads = 1) {
        // The interface demands a place for the failure handle even when nobody wants it. A test
        // that checks the handle makes the call itself instead of using this helper.
        void* failure = nullptr;
        return qv_cost_finder_find_minimum_cost_combinations(finder, threads, &failure);
    }

    // A finder that has run over the list of part 3001, and its cheapest
    // result's first lot.
    QvCostFinder* RunFinder() {
        QvCostFinder* finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
        EXPECT_EQ(Run(finder), QV_OK) << LastError();
        EXPECT_EQ(qv_cost_finder_result(finder, 0, &cheapest), QV_OK) << LastError();
        // A null result gives a null lot, so when a step above fails, `firstLot` is null rather
        // than a wild pointer, and a test can assert on it before going on.
        firstLot = qv_combination_lot(cheapest, 0);
        return finder;
    }

    TestSupport::LoopbackHttpServer& server;
    std::unique_ptr<TestSupport::FakeMarketplace> marketplace;
    QvPreferences* preferences = nullptr;
    std::vector<QvCostFinder*> finders;
    Listener listener;
    const QvCombinationData* cheapest = nullptr;
    const QvLot* firstLot = nullptr;
};

// One call that the interface must refuse, with its status and text.
struct Refusal {
    // Only labels the row in a failure message; it plays no part in the call.
    const char* call;
    // Wrapped in a function so that the call happens inside the checking loop, with its error text
    // read right after it, and not while the table is being built.
    std::function<QvStatus()> make;
    QvStatus status;
    const char* text;
};

TEST_F(BridgeTest, ArgumentsItCannotTakeAreRefusedWithTheirName) {
    QvCostFinder* finder = RunFinder();
    ASSERT_NE(firstLot, nullptr);
    // Out-parameters that a refusal must leave as they are.
    const char* text = "untouched";
    size_t size = 42;
    size_t count = 42;
    const uint16_t* units = nullptr;
    const QvCombinationData* result = cheapest;
    QvPreferences* record = preferences;
    QvCostFinder* created = finder;
    void* failure = nullptr;
    const uint16_t unit = u'A';
    const std::vector<Refusal> refusals = {
        {"result 1000", [&] { return qv_cost_finder_result(finder, 1000, &result); },
         QV_OUT_OF_RANGE, "index is out of range"},
        {"result of null", [&] { return qv_cost_finder_result(nullptr, 0, &result); },
         QV_INVALID_ARGUMENT, "costFinder is null"},
        {"result into null", [&] { return qv_cost_finder_result(finder, 0, nullptr); },
         QV_INVALID_ARGUMENT, "result is null"},
        {"count of null", [&] { return qv_cost_finder_result_count(nullptr, &count); },
         QV_INVALID_ARGUMENT, "costFinder is null"},
        {"count into null", [&] { return qv_cost_finder_result_count(finder, nullptr); },
         QV_INVALID_ARGUMENT, "count is null"},
        {"run of null",
         [&] { return qv_cost_finder_find_minimum_cost_combinations(nullptr, 1, &failure); },
         QV_INVALID_ARGUMENT, "costFinder is null"},
        {"log severity -1", [] { return qv_initialize_boost_log(-1); }, QV_OUT_OF_RANGE,
         "minimumSeverity must be from 0 to 6"},
        {"log severity 7", [] { return qv_initialize_boost_log(7); }, QV_OUT_OF_RANGE,
         "minimumSeverity must be from 0 to 6"},
        {"log severity 99", [] { return qv_initialize_boost_log(99); }, QV_OUT_OF_RANGE,
         "minimumSeverity must be from 0 to 6"},
        {"wanted list of null",
         [&] { return qv_cost_finder_create_wanted_list_xml(nullptr, 1, 1001, 0, &text, &size); },
         QV_INVALID_ARGUMENT, "costFinder is null"},
        {"wanted list into null",
         [&] { return qv_cost_finder_create_wanted_list_xml(finder, 1, 1001, 0, nullptr, &size); },
         QV_INVALID_ARGUMENT, "text is null"},
        {"wanted list of no result",
         [&] { return qv_cost_finder_create_wanted_list_xml(finder, 1000, 1001, 0, &text, &size); },
         QV_OUT_OF_RANGE, "No combination with this ID"},
        {"create without preferences",
         [&] {
             return qv_cost_finder_create("a.xml", 5, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &created);
         },
         QV_INVALID_ARGUMENT, "preferences is null"},
        {"create without path",
         [&] {
             return qv_cost_finder_create(nullptr, 5, preferences, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, &created);
         },
         QV_INVALID_ARGUMENT, "wantedListPath is null"},
        {"create into null",
         [&] {
             return qv_cost_finder_create("a.xml", 5, preferences, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
         },
         QV_INVALID_ARGUMENT, "costFinder is null"},
        {"total cost of null", [&] { return qv_combination_total_cost(nullptr, &text, &size); },
         QV_INVALID_ARGUMENT, "result is null"},
        {"total cost into null",
         [&] { return qv_combination_total_cost(cheapest, &text, nullptr); }, QV_INVALID_ARGUMENT,
         "size is null"},
        {"text of null lot", [&] { return qv_lot_text(nullptr, QV_LOT_PART, &text, &size); },
         QV_INVALID_ARGUMENT, "lot is null"},
        {"lot text into null", [&] { return qv_lot_text(firstLot, QV_LOT_PART, nullptr, &size); },
         QV_INVALID_ARGUMENT, "text is null"},
        {"unknown lot field", [&] { return qv_lot_text(firstLot, 8, &text, &size); },
         QV_INVALID_ARGUMENT, "Unknown lot field"},
        {"country 100000", [&] { return qv_valid_country_name(100000, &text, &size); },
         QV_OUT_OF_RANGE, "index is out of range"},
        {"country into null", [&] { return qv_valid_country_name(0, nullptr, &size); },
         QV_INVALID_ARGUMENT, "name is null"},
        {"currency 40", [&] { return qv_valid_currency_name(40, &text, &size); }, QV_OUT_OF_RANGE,
         "index is out of range"},
        {"currency into null", [&] { return qv_valid_currency_name(0, &text, nullptr); },
         QV_INVALID_ARGUMENT, "nameSize is null"},
        {"preferences into null",
         [&] { return qv_preferences_create(2, "USA", 3, "Euro", 4, nullptr); },
         QV_INVALID_ARGUMENT, "preferences is null"},
        {"preferences without country",
         [&] { return qv_preferences_create(2, nullptr, 3, "Euro", 4, &record); },
         QV_INVALID_ARGUMENT, "country is null"},
        {"region of null", [&] { return qv_preferences_add_region(nullptr, "Asia", 4); },
         QV_INVALID_ARGUMENT, "preferences is null"},
        {"region without text", [&] { return qv_preferences_add_region(preferences, nullptr, 4); },
         QV_INVALID_ARGUMENT, "region is null"},
        {"load into null", [&] { return qv_preferences_load(nullptr); }, QV_INVALID_ARGUMENT,
         "preferences is null"},
        {"country of null", [&] { return qv_preferences_country(nullptr, &text, &size); },
         QV_INVALID_ARGUMENT, "preferences is null"},
        {"currency of preferences into null",
         [&] { return qv_preferences_currency(preferences, nullptr, &size); }, QV_INVALID_ARGUMENT,
         "text is null"},
        {"region 2", [&] { return qv_preferences_region(preferences, 2, &text, &size); },
         QV_OUT_OF_RANGE, "index is out of range"},
        {"decode without text", [&] { return qv_ansi_to_utf16(nullptr, 3, &units, &count); },
         QV_INVALID_ARGUMENT, "text is null"},
        {"decode into null", [&] { return qv_ansi_to_utf16("A", 1, nullptr, &count); },
         QV_INVALID_ARGUMENT, "units is null"},
        {"encode without units", [&] { return qv_utf16_to_ansi(nullptr, 2, &text, &size); },
         QV_INVALID_ARGUMENT, "units is null"},
        {"encode into null", [&] { return qv_utf16_to_ansi(&unit, 1, &text, nullptr); },
         QV_INVALID_ARGUMENT, "size is null"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(refusal.make(), refusal.status) << refusal.call;
        EXPECT_EQ(LastError(), refusal.text) << refusal.call;
        const std::string named = ParameterNamedBy(refusal.text);
        if (!named.empty()) {
            EXPECT_EQ(LastErrorParameter(), named) << refusal.call;
        }
    }
    EXPECT_EQ(qv_cost_finder_create_wanted_list_xml(finder, 1000, 1001, 0, &text, &size),
              QV_OUT_OF_RANGE);
    EXPECT_EQ(LastErrorParameter(), "combinationId");
    EXPECT_EQ(qv_initialize_boost_log(-1), QV_OUT_OF_RANGE);
    EXPECT_EQ(LastErrorParameter(), "minimumSeverity");
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(size, 42u);
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(units, nullptr);
    EXPECT_EQ(result, cheapest);
    EXPECT_EQ(record, preferences);
    EXPECT_EQ(created, finder);
    EXPECT_EQ(failure, nullptr);
}

TEST_F(BridgeTest, FunctionsThatAnswerAValueAnswerZeroOrNullForWhatTheyCannotTake) {
    // The returned finder is not needed here: the fixture keeps it, and the calls below use
    // `cheapest`.
    RunFinder();
    // These functions have no status to return, so a bad index and a null object both show only in
    // the value.
    EXPECT_EQ(qv_combination_lot(cheapest, 1000), nullptr);
    EXPECT_EQ(qv_combination_lot(nullptr, 0), nullptr);
    EXPECT_EQ(qv_combination_lot_count(nullptr), 0u);
    EXPECT_EQ(qv_lot_store_id(nullptr), 0u);
    EXPECT_EQ(qv_lot_quantity(nullptr), 0u);
    EXPECT_EQ(qv_preferences_stores_per_combination(nullptr), 0u);
    EXPECT_EQ(qv_preferences_region_count(nullptr), 0u);
    // Nothing is expected of this call but that it returns; writing through either null would
    // crash the test.
    qv_last_error(nullptr, nullptr);
}

// Refused arguments do not change what the caller gave the finder: both
// contexts go back to the release callback.
TEST_F(BridgeTest, ARefusedCreationReleasesBothContexts) {
    // Only the addresses of these two matter, as distinct contexts to recognise in `released`.
    int high = 0;
    int low = 0;
    // Both the preferences and the place for the finder are null, so no finder comes into being
    // that could release the contexts later; the refused call has to do it itself.
    EXPECT_EQ(qv_cost_finder_create("a.xml", 5, nullptr, Listen, &high, Listen, &low, nullptr,
                                    Remember, nullptr),
              QV_INVALID_ARGUMENT);
    // Each context must come back exactly once, but the order is left open.
    EXPECT_THAT(released, ::testing::UnorderedElementsAre(&high, &low));
}

// A database file that cannot be used is named, with what to do about it.
TEST_F(BridgeTest, ADamagedDatabaseIsNamedWithTheRemedy) {
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before the library opens it.
    std::ofstream("Quorvantine.sqlite")
        << "this is not a database, just some text that is long enough to be read as a header";
    QvPreferences* stored = nullptr;
    EXPECT_EQ(qv_preferences_load(&stored), QV_RUNTIME_ERROR);
    EXPECT_EQ(stored, nullptr);
    // The message carries the full path although the file was created by its bare name, so the
    // expected text is put together from the current directory.
    EXPECT_EQ(LastError(), "The database \"" +
                               (std::filesystem::current_path() / "Quorvantine.sqlite").string() +
                               "\" cannot be used (file is not a database). It is damaged or not "
                               "Quorvantine's; it holds only downloaded data and preferences: "
                               "delete it and run again.");
}

// A caller that never stops runs needs no place for a stop handle either.
TEST_F(BridgeTest, ARunWithoutCallbacksCompletesAndKeepsItsResults) {
    const std::string path = WriteWantedList("first.xml", {"3001"});
    QvCostFinder* finder = nullptr;
    ASSERT_EQ(qv_cost_finder_create(path.data(), path.size(), preferences, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, &finder),
              QV_OK);
    finders.push_back(finder);
    ASSERT_EQ(qv_cost_finder_find_minimum_cost_combinations(finder, 1, nullptr), QV_OK)
        << LastError();
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 1u);
}

// Four New units of part 3003 cost the store's two New lots, each at its own
// price: a lot per price, with the condition of its units, and the store's
// wanted list says New.
TEST_F(BridgeTest, AResultListsALotPerPriceWithItsCondition) {
    std::ofstream("new.xml") << "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3003</ITEMID>"
                                "<COLOR>11</COLOR><MINQTY>4</MINQTY><CONDITION>N</CONDITION>"
                                "</ITEM></INVENTORY>";
    QvCostFinder* finder = MakeFinder("new.xml", listener);
    ASSERT_EQ(Run(finder), QV_OK) << LastError();
    const QvCombinationData* result = nullptr;
    ASSERT_EQ(qv_cost_finder_result(finder, 0, &result), QV_OK) << LastError();
    const char* text = nullptr;
    size_t size = 0;
    ASSERT_EQ(qv_combination_total_cost(result, &text, &size), QV_OK);
    EXPECT_EQ(std::string(text, size), "$0.80");
    auto field = [&](const QvLot* lot, int32_t which) {
        EXPECT_EQ(qv_lot_text(lot, which, &text, &size), QV_OK);
        return std::string(text, size);
    };
    std::vector<std::string> lots;
    for (size_t l = 0; l < qv_combination_lot_count(result); ++l) {
        const QvLot* lot = qv_combination_lot(result, l);
        lots.push_back(std::to_string(qv_lot_store_id(lot)) + " " +
                       std::to_string(qv_lot_quantity(lot)) + " x " + field(lot, QV_LOT_PRICE) +
                       " " + field(lot, QV_LOT_CONDITION));
    }
    EXPECT_THAT(lots, ElementsAre("1001 2 x $0.10 New", "1001 2 x $0.30 New"));
    ASSERT_EQ(qv_cost_finder_create_wanted_list_xml(finder, 1, 1001, 0, &text, &size), QV_OK);
    const std::string xml(text, size);
    EXPECT_THAT(xml, HasSubstr("<MINQTY>4</MINQTY>"));
    EXPECT_THAT(xml, HasSubstr("<CONDITION>N</CONDITION>"));
}

TEST_F(BridgeTest, ACallbacksHandleStopsTheRunAndReachesTheCaller) {
    // Its address is the handle; the value is never used.
    int stop = 0;
    listener.answer = [&stop](const QvStatusRecord& record) -> void* {
        // The listener serves both status channels, so the step is recognised by its text,
        // whichever channel announces it. Every other record gets null and the run goes on until
        // then.
        const std::string message(record.message, record.messageSize);
        return message == "Consolidating lot data..." ? &stop : nullptr;
    };
    QvCostFinder* finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
    void* failure = nullptr;
    ASSERT_EQ(qv_cost_finder_find_minimum_cost_combinations(finder, 1, &failure),
              QV_CALLBACK_FAILED);
    EXPECT_EQ(LastError(), "A callback stopped the run");
    // The very pointer the callback returned arrives, which lets an embedding program pass its own
    // error object through the run.
    EXPECT_EQ(failure, &stop);
    // Starts at 42 so that the 0 below must have been written: a stopped run leaves a finder that
    // can still be asked and has no results.
    size_t count = 42;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 0u);
}

// Without qv_initialize_boost_log standard output stays the program's own;
// a warning of a run (a list without items) goes to standard error.
TEST_F(BridgeTest, UntilTheLogIsSetUpOnlyWarningsAndErrorsAreWrittenOnStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RunFinder();
    const char* text = nullptr;
    size_t size = 0;
    EXPECT_EQ(qv_lot_text(firstLot, QV_LOT_STORE_NAME, &text, &size), QV_OK);
    EXPECT_EQ(Run(MakeFinder(WriteWantedList("empty.xml", {}), listener)), QV_OK);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_THAT(errors, HasSubstr("[warning] No items found\n"));
    EXPECT_THAT(errors, Not(HasSubstr("[info]")));
    EXPECT_THAT(errors, Not(HasSubstr("[trace]")));
}

TEST_F(BridgeTest, TheLibrarysVersionIsTheHeadersAndTheProjects) {
    // Compares the text compiled into the library with the header this test was built with; the
    // next line compares that header with the version the build defines for the project.
    EXPECT_STREQ(qv_version(), QV_VERSION);
    EXPECT_STREQ(QV_VERSION, QUORVANTINE_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(QV_VERSION_MAJOR) + "." + std::to_string(QV_VERSION_MINOR) + "." +
                  std::to_string(QV_VERSION_PATCH),
              QV_VERSION);
    // atoi stops at the first character that is not a digit, so from a text such as "3.1.4" it
    // reads 3, the major number.
    EXPECT_EQ(std::atoi(qv_version()), QV_VERSION_MAJOR);
}

// Every lot of the finder's results, one result after the other.
std::vector<const QvLot*> Lots(const QvCostFinder* finder) {
    std::vector<const QvLot*> lots;
    size_t count = 0;
    EXPECT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    for (size_t index = 0; index < count; ++index) {
        const QvCombinationData* result = nullptr;
        EXPECT_EQ(qv_cost_finder_result(finder, index, &result), QV_OK);
        for (size_t lot = 0; lot < qv_combination_lot_count(result); ++lot) {
            // The lots are not copied: the pointers lead to data reached through the finder, so it
            // has to stay alive while they are used.
            lots.push_back(qv_combination_lot(result, lot));
        }
    }
    return lots;
}

// The texts of the lots that the process's store and colour registries give.
std::vector<std::string> RegisteredTexts(const std::vector<const QvLot*>& lots) {
    std::vector<std::string> texts;
    for (const QvLot* lot : lots) {
        // Three texts per lot in this fixed order, so two readings of the same lots can be
        // compared element by element.
        for (const int32_t field : {QV_LOT_STORE_NAME, QV_LOT_STORE_COUNTRY, QV_LOT_COLOR}) {
            const char* text = nullptr;
            size_t size = 0;
            // This also runs on the reading thread of the last test, where a failed EXPECT is
            // recorded and the loop carries on.
            EXPECT_EQ(qv_lot_text(lot, field, &text, &size), QV_OK) << LastError();
            // Copies the text at once, so a later comparison sees what was read at this moment and
            // not what the pointer leads to afterwards.
            texts.emplace_back(text, size);
        }
    }
    return texts;
}

// The second finder's run registers the first one's stores and colour anew
// (with the same names) and adds two stores, while another thread reads the
// first finder's results over and over. The reading thread does nothing else
// that would order it after the run (no log record, no database).
TEST_F(BridgeTest, ResultsReadWhileAnotherFinderRunsStayWhatTheyShow) {
    const std::vector<const QvLot*> lots = Lots(RunFinder());
    const std::vector<std::string> shown = RegisteredTexts(lots);
    // Makes sure the comparison has something to lose: the first result does show a registered
    // store name, and one with a non-ASCII letter.
    ASSERT_THAT(shown, ::testing::Contains("Brique Fran\xC3\xA7"
                                           "aise"));
    Listener secondListener;
    QvCostFinder* second =
        MakeFinder(WriteWantedList("second.xml", {"3001", "3002"}), secondListener);

    // The reader leaves its loop as soon as it sees false, so this flag does not place any read
    // after the run.
    std::atomic<bool> running{true};
    // Belongs to the reader alone until join; the main thread looks at it only afterwards, so it
    // needs no lock.
    std::vector<std::vector<std::string>> reads;
    std::thread reader([&] {
        // The condition is tested last, so there is at least one reading even if the run ends
        // before the thread gets going.
        do {
            reads.push_back(RegisteredTexts(lots));
        } while (running.load());
    });
    // The status is kept and asserted only after join. An ASSERT that failed here would leave the
    // function with the thread still joinable, and its destructor would terminate the process.
    const QvStatus status = Run(second);
    // Has to come before join, which would otherwise wait forever for the loop to end.
    running.store(false);
    reader.join();
    ASSERT_EQ(status, QV_OK) << LastError();
    for (const std::vector<std::string>& read : reads) {
        EXPECT_EQ(read, shown);
    }
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(second, &count), QV_OK);
    // Shows that the second run did find stores and so really worked on the registries while the
    // reader was busy.
    EXPECT_GT(count, 0u);
}

// The message of every record the listener was given, in order.
struct Recorder {
    Listener listener;
    std::vector<std::string> messages;
    std::vector<std::string> errors;

    Recorder() {
        listener.answer = [this](const QvStatusRecord& record) -> void* {
            const std::string message(record.message, record.messageSize);
            messages.push_back(message);
            if (record.error) errors.push_back(message);
            return nullptr;
        };
    }
};

// A wanted list that cannot be read ends the run with the reason, on the
// high-level channel and as the run's last error, though the run answers OK.
TEST_F(BridgeTest, AWantedListThatCannotBeReadEndsTheRunWithItsReason) {
    std::filesystem::create_directory("folder.xml");
    std::ofstream("empty.xml").close();
    std::ofstream("text.xml") << "just some words";
    struct Case {
        const char* path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"folder.xml", "Not a file but a directory"},
        {"missing.xml", "Error parsing XML: File was not found"},
        {"empty.xml", "Error parsing XML: No document element found"},
        {"text.xml", "Error parsing XML: No document element found"},
    };
    for (const Case& unreadable : cases) {
        Recorder recorder;
        QvCostFinder* finder = MakeFinder(unreadable.path, recorder.listener);
        const std::string expected =
            std::string("Unable to read items from file :(\n") + unreadable.reason;
        EXPECT_EQ(Run(finder), QV_OK) << unreadable.path;
        EXPECT_EQ(recorder.errors, std::vector<std::string>{expected}) << unreadable.path;
        EXPECT_EQ(LastError(), expected) << unreadable.path;
    }
}

// The preferences stored in the database file: K, the country, the currency,
// then the regions.
std::vector<std::string> StoredPreferences() {
    QvPreferences* stored = nullptr;
    EXPECT_EQ(qv_preferences_load(&stored), QV_OK) << LastError();
    const char* text = nullptr;
    size_t size = 0;
    std::vector<std::string> fields{std::to_string(qv_preferences_stores_per_combination(stored))};
    EXPECT_EQ(qv_preferences_country(stored, &text, &size), QV_OK);
    fields.emplace_back(text, size);
    EXPECT_EQ(qv_preferences_currency(stored, &text, &size), QV_OK);
    fields.emplace_back(text, size);
    for (size_t index = 0; index < qv_preferences_region_count(stored); ++index) {
        EXPECT_EQ(qv_preferences_region(stored, index, &text, &size), QV_OK);
        fields.emplace_back(text, size);
    }
    qv_preferences_destroy(stored);
    return fields;
}

// Creation refuses what a run could only fail on, names the parameter, and
// stores nothing: the stored preferences stay the defaults.
TEST_F(BridgeTest, CreationRefusesWhatCanOnlyFailAndStoresNothing) {
    struct Case {
        const char* call;
        uint32_t k;
        std::string country;
        std::string currency;
        std::vector<std::string> regions;
        std::string path;
        QvStatus status;
        std::string text;
        const char* parameter;
    };
    const std::string usa = "USA";
    const std::string dollar = "US Dollar";
    const std::vector<std::string> america = {"North America"};
    const std::string k = "storesPerCombination must be from 1 to 11";
    const std::vector<Case> cases = {
        {"K 0", 0, usa, dollar, america, "a.xml", QV_OUT_OF_RANGE, k, "storesPerCombination"},
        {"K 12", 12, usa, dollar, america, "a.xml", QV_OUT_OF_RANGE, k, "storesPerCombination"},
        {"K 4000000000", 4000000000u, usa, dollar, america, "a.xml", QV_OUT_OF_RANGE, k,
         "storesPerCombination"},
        {"unknown region",
         2,
         usa,
         dollar,
         {"North America", "Atlantis"},
         "a.xml",
         QV_INVALID_ARGUMENT,
         "Unknown region name: Atlantis",
         "regions"},
        {"zero byte in the path", 2, usa, dollar, america, std::string("a\0b.xml", 7),
         QV_INVALID_ARGUMENT, "wantedListPath holds a zero byte", "wantedListPath"},
        {"country in another case", 2, "usa", dollar, america, "a.xml", QV_INVALID_ARGUMENT,
         "Unknown country name", "country"},
        {"country with a zero byte inside", 2, std::string("US\0A", 4), dollar, america, "a.xml",
         QV_INVALID_ARGUMENT, "Unknown country name", "country"},
        {"country with a zero byte after", 2, std::string("USA\0", 4), dollar, america, "a.xml",
         QV_INVALID_ARGUMENT, "Unknown country name", "country"},
        {"country of 1 MiB", 2, std::string(1 << 20, 'U'), dollar, america, "a.xml",
         QV_INVALID_ARGUMENT, "Unknown country name", "country"},
        {"unknown currency", 2, usa, "USD", america, "a.xml", QV_INVALID_ARGUMENT,
         "Unknown currency name", "currency"},
    };
    for (const Case& refused : cases) {
        QvPreferences* given = nullptr;
        ASSERT_EQ(qv_preferences_create(refused.k, refused.country.data(), refused.country.size(),
                                        refused.currency.data(), refused.currency.size(), &given),
                  QV_OK);
        for (const std::string& region : refused.regions) {
            qv_preferences_add_region(given, region.data(), region.size());
        }
        QvCostFinder* created = nullptr;
        EXPECT_EQ(qv_cost_finder_create(refused.path.data(), refused.path.size(), given, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, &created),
                  refused.status)
            << refused.call;
        EXPECT_EQ(LastError(), refused.text) << refused.call;
        EXPECT_EQ(LastErrorParameter(), refused.parameter) << refused.call;
        EXPECT_EQ(created, nullptr) << refused.call;
        qv_preferences_destroy(given);
    }
    EXPECT_THAT(StoredPreferences(), ElementsAre("3", "USA", "US Dollar", "North America"));
}

// Whatever is stored is the validated preferences, once the finder exists.
TEST_F(BridgeTest, ACreatedFinderStoresItsPreferencesExactly) {
    QvPreferences* given = nullptr;
    ASSERT_EQ(qv_preferences_create(11, "Germany", 7, "Euro", 4, &given), QV_OK);
    ASSERT_EQ(qv_preferences_add_region(given, "Europe", 6), QV_OK);
    QvCostFinder* created = nullptr;
    ASSERT_EQ(qv_cost_finder_create("a.xml", 5, given, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &created),
              QV_OK)
        << LastError();
    finders.push_back(created);
    qv_preferences_destroy(given);
    EXPECT_THAT(StoredPreferences(), ElementsAre("11", "Germany", "Euro", "Europe"));
}

// Without a place for a stop handle, a handle that a callback returns all
// the same goes back to the release callback.
TEST_F(BridgeTest, ARunWithoutAPlaceForTheStopHandleReleasesIt) {
    const std::string path = WriteWantedList("first.xml", {"3001"});
    int stop = 0;
    listener.answer = [&stop](const QvStatusRecord&) -> void* { return &stop; };
    int context = 0;
    QvCostFinder* stopped = nullptr;
    ASSERT_EQ(qv_cost_finder_create(path.data(), path.size(), preferences, Listen, &listener,
                                    nullptr, &context, nullptr, Remember, &stopped),
              QV_OK);
    finders.push_back(stopped);
    EXPECT_EQ(qv_cost_finder_find_minimum_cost_combinations(stopped, 1, nullptr),
              QV_CALLBACK_FAILED);
    EXPECT_THAT(released, ::testing::ElementsAre(&stop));
}

// What the header promises beside the failures: a thread limit of 0 searches
// on one thread; a store that the result does not buy from gets a list
// without items; a list that needs more stores than K gives no result and no
// error.
TEST_F(BridgeTest, TheEdgesOfARunAreWhatTheHeaderSays) {
    Recorder recorder;
    QvCostFinder* finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), recorder.listener);
    ASSERT_EQ(Run(finder, 0), QV_OK) << LastError();
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 1u);
    const char* text = nullptr;
    size_t size = 0;
    ASSERT_EQ(qv_cost_finder_create_wanted_list_xml(finder, 1, 9999, 0, &text, &size), QV_OK);
    EXPECT_EQ(std::string(text, size), "<INVENTORY>\n</INVENTORY>");

    // Fifteen units of part 3001: no store holds more than ten.
    std::ofstream("fifteen.xml") << "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID>"
                                    "<COLOR>11</COLOR><MINQTY>15</MINQTY></ITEM></INVENTORY>";
    QvPreferences* one = nullptr;
    ASSERT_EQ(qv_preferences_create(1, "USA", 3, "US Dollar", 9, &one), QV_OK);
    ASSERT_EQ(qv_preferences_add_region(one, "Europe", 6), QV_OK);
    ASSERT_EQ(qv_preferences_add_region(one, "North America", 13), QV_OK);
    Recorder single;
    QvCostFinder* tooFew = nullptr;
    ASSERT_EQ(qv_cost_finder_create("fifteen.xml", 11, one, Listen, &single.listener, nullptr,
                                    nullptr, nullptr, nullptr, &tooFew),
              QV_OK);
    finders.push_back(tooFew);
    qv_preferences_destroy(one);
    ASSERT_EQ(Run(tooFew), QV_OK) << LastError();
    ASSERT_EQ(qv_cost_finder_result_count(tooFew, &count), QV_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_THAT(single.errors, ::testing::IsEmpty());
    EXPECT_THAT(single.messages, Contains(HasSubstr("Finding minimum stores required")));
}

// The library reads its connection settings once per process: a variable
// changed after the first run changes nothing, and the next run downloads
// from the same marketplace.
TEST_F(BridgeTest, ConnectionSettingsAreReadOncePerProcess) {
    RunFinder();
    const std::string service = std::getenv("QUORVANTINE_MARKETPLACE_SERVICE");
    setenv("QUORVANTINE_MARKETPLACE_SERVICE", "1", 1);
    Listener later;
    const QvStatus status = Run(MakeFinder(WriteWantedList("second.xml", {"3002"}), later));
    setenv("QUORVANTINE_MARKETPLACE_SERVICE", service.c_str(), 1);
    ASSERT_EQ(status, QV_OK) << LastError();
    EXPECT_THAT(Lots(finders.back()), Not(::testing::IsEmpty()));
}

// A callback that destroys its own finder is refused; the run goes on and
// keeps its result, and the finder stays usable.
TEST_F(BridgeTest, DestroyingAFinderFromItsOwnCallbackIsRefused) {
    QvCostFinder* finder = nullptr;
    std::vector<QvStatus> statuses;
    std::vector<std::string> texts;
    listener.answer = [&](const QvStatusRecord& record) -> void* {
        if (std::string(record.message, record.messageSize) == "Consolidating lot data...") {
            statuses.push_back(qv_cost_finder_destroy(finder));
            texts.push_back(LastError());
        }
        return nullptr;
    };
    finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
    ASSERT_EQ(Run(finder), QV_OK) << LastError();
    EXPECT_EQ(statuses, std::vector<QvStatus>{QV_RUN_IN_PROGRESS});
    EXPECT_EQ(texts,
              std::vector<std::string>{"A cost finder cannot be destroyed from its own callbacks"});
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 1u);
}

// A destroy from another thread during the run waits for the run's end: the
// run completes and the contexts are released only afterwards.
TEST_F(BridgeTest, DestroyingAFinderFromAnotherThreadWaitsForItsRun) {
    std::atomic<bool> destroying{false};
    std::atomic<bool> releasedDuringRun{false};
    std::atomic<QvStatus> destroyed{-1};
    std::atomic<int> releasedContexts{0};
    static std::atomic<int>* releases;
    releases = &releasedContexts;
    QvCostFinder* finder = nullptr;
    std::thread destroyer;
    listener.answer = [&](const QvStatusRecord& record) -> void* {
        if (releasedContexts.load() > 0) releasedDuringRun.store(true);
        if (std::string(record.message, record.messageSize) == "Consolidating lot data...") {
            destroyer = std::thread([&] {
                destroying.store(true);
                destroyed.store(qv_cost_finder_destroy(finder));
            });
            while (!destroying.load()) std::this_thread::yield();
        }
        return nullptr;
    };
    const std::string path = WriteWantedList("first.xml", {"3001"});
    ASSERT_EQ(qv_cost_finder_create(
                  path.data(), path.size(), preferences, Listen, &listener, Listen, &listener,
                  NoStatistic, [](void*) { releases->fetch_add(1); }, &finder),
              QV_OK);
    EXPECT_EQ(Run(finder), QV_OK) << LastError();
    ASSERT_TRUE(destroyer.joinable());
    destroyer.join();
    EXPECT_EQ(destroyed.load(), QV_OK);
    EXPECT_FALSE(releasedDuringRun.load());
    EXPECT_EQ(releasedContexts.load(), 2);
}

// Reading a finder's results from another thread while it runs is refused;
// its own callbacks may read them (none are kept before the run's end).
TEST_F(BridgeTest, ReadingAFinderWhileItRunsIsRefusedOnOtherThreads) {
    QvCostFinder* finder = nullptr;
    std::vector<QvStatus> elsewhere;
    std::vector<std::string> texts;
    QvStatus here = -1;
    size_t countHere = 42;
    listener.answer = [&](const QvStatusRecord& record) -> void* {
        if (std::string(record.message, record.messageSize) != "Consolidating lot data...") {
            return nullptr;
        }
        here = qv_cost_finder_result_count(finder, &countHere);
        std::thread([&] {
            size_t count = 0;
            const QvCombinationData* result = nullptr;
            const char* text = nullptr;
            size_t size = 0;
            for (const QvStatus status :
                 {qv_cost_finder_result_count(finder, &count),
                  qv_cost_finder_result(finder, 0, &result),
                  qv_cost_finder_create_wanted_list_xml(finder, 1, 1001, 0, &text, &size)}) {
                elsewhere.push_back(status);
                texts.push_back(LastError());
            }
        }).join();
        return nullptr;
    };
    finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
    ASSERT_EQ(Run(finder), QV_OK) << LastError();
    EXPECT_EQ(here, QV_OK);
    EXPECT_EQ(countHere, 0u);
    EXPECT_THAT(elsewhere, ::testing::Each(QV_RUN_IN_PROGRESS));
    EXPECT_THAT(texts, ::testing::Each("The results cannot be read while the cost finder runs"));
    EXPECT_EQ(elsewhere.size(), 3u);
}

}  // namespace
