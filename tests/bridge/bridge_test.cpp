// The C interface through libquorvantine.so, as an embedding program calls
// it: arguments it cannot take, callbacks it does not want, what it writes
// while the log is not set up, its version, and results read while another
// cost finder runs. The suite never sets the log up, so that every case of it
// (also when all run in one process) starts with the log as a fresh program
// finds it.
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

using ::testing::HasSubstr;
using ::testing::Not;

// Five stores. Three sell part 3001; part 3002 is sold by 1001 and by two
// stores that only a wanted list with part 3002 has registered.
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
    "new 1005 5 0.30\n";

// A wanted list of four black units of each part.
std::string WriteWantedList(const std::string& path, const std::vector<std::string>& parts) {
    std::ofstream file(path);
    file << "<INVENTORY>";
    for (const std::string& part : parts) {
        file << "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>" << part
             << "</ITEMID><COLOR>11</COLOR><MINQTY>4</MINQTY></ITEM>";
    }
    file << "</INVENTORY>";
    return path;
}

std::string LastError() {
    const char* text = nullptr;
    size_t size = 0;
    qv_last_error(&text, &size);
    return std::string(text, size);
}

// What a status callback of these tests answers, and how often it was
// called; the context of its calls.
struct Listener {
    std::function<void*(const QvStatusRecord&)> answer = [](const QvStatusRecord&) {
        return static_cast<void*>(nullptr);
    };
    int calls = 0;
};

void* Listen(void* context, const QvStatusRecord* record) {
    Listener& listener = *static_cast<Listener*>(context);
    ++listener.calls;
    return listener.answer(*record);
}

void* NoStatistic(const char*, size_t) { return nullptr; }

// Counts the handles given back to the release callback.
std::vector<void*> released;
void Remember(void* handle) { released.push_back(handle); }

class BridgeTest : public Testing::ScratchDirectoryTest {
protected:
    BridgeTest() : server(TestSupport::LoopbackHttpServer::ForThisProcess()) {}

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        server.Clear();
        std::istringstream text(kCatalogue);
        marketplace = std::make_unique<TestSupport::FakeMarketplace>(
            server, TestSupport::Catalogue::Parse(text));
        released.clear();
        preferences = MakePreferences({"North America", "Europe"});
    }

    void TearDown() override {
        for (QvCostFinder* finder : finders) qv_cost_finder_destroy(finder);
        qv_preferences_destroy(preferences);
        marketplace.reset();
        ScratchDirectoryTest::TearDown();
    }

    static QvPreferences* MakePreferences(const std::vector<std::string>& regions) {
        QvPreferences* made = nullptr;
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
        EXPECT_EQ(qv_cost_finder_create(path.data(), path.size(), preferences, Listen, &listener,
                                        Listen, &listener, NoStatistic, nullptr, &finder),
                  QV_OK)
            << LastError();
        finders.push_back(finder);
        return finder;
    }

    static QvStatus Run(QvCostFinder* finder, uint32_t threads = 1) {
        void* failure = nullptr;
        return qv_cost_finder_find_minimum_cost_combinations(finder, threads, &failure);
    }

    // A finder that has run over the list of part 3001, and its cheapest
    // result's first lot.
    QvCostFinder* RunFinder() {
        QvCostFinder* finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
        EXPECT_EQ(Run(finder), QV_OK) << LastError();
        EXPECT_EQ(qv_cost_finder_result(finder, 0, &cheapest), QV_OK) << LastError();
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
    const char* call;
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
        {"run without failure",
         [&] { return qv_cost_finder_find_minimum_cost_combinations(finder, 1, nullptr); },
         QV_INVALID_ARGUMENT, "failure is null"},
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
    }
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
    RunFinder();
    EXPECT_EQ(qv_combination_lot(cheapest, 1000), nullptr);
    EXPECT_EQ(qv_combination_lot(nullptr, 0), nullptr);
    EXPECT_EQ(qv_combination_lot_count(nullptr), 0u);
    EXPECT_EQ(qv_lot_store_id(nullptr), 0u);
    EXPECT_EQ(qv_lot_quantity(nullptr), 0u);
    EXPECT_EQ(qv_preferences_stores_per_combination(nullptr), 0u);
    EXPECT_EQ(qv_preferences_region_count(nullptr), 0u);
    qv_last_error(nullptr, nullptr);
}

// Refused arguments do not change what the caller gave the finder: both
// contexts go back to the release callback.
TEST_F(BridgeTest, ARefusedCreationReleasesBothContexts) {
    int high = 0;
    int low = 0;
    EXPECT_EQ(qv_cost_finder_create("a.xml", 5, nullptr, Listen, &high, Listen, &low, nullptr,
                                    Remember, nullptr),
              QV_INVALID_ARGUMENT);
    EXPECT_THAT(released, ::testing::UnorderedElementsAre(&high, &low));
}

// A database file that cannot be used is named, with what to do about it.
TEST_F(BridgeTest, ADamagedDatabaseIsNamedWithTheRemedy) {
    std::ofstream("Quorvantine.sqlite")
        << "this is not a database, just some text that is long enough to be read as a header";
    QvPreferences* stored = nullptr;
    EXPECT_EQ(qv_preferences_load(&stored), QV_RUNTIME_ERROR);
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(LastError(), "The database \"" +
                               (std::filesystem::current_path() / "Quorvantine.sqlite").string() +
                               "\" cannot be used (file is not a database). It is damaged or not "
                               "Quorvantine's; it holds only downloaded data and preferences: "
                               "delete it and run again.");
}

TEST_F(BridgeTest, ARunWithoutCallbacksCompletesAndKeepsItsResults) {
    const std::string path = WriteWantedList("first.xml", {"3001"});
    QvCostFinder* finder = nullptr;
    ASSERT_EQ(qv_cost_finder_create(path.data(), path.size(), preferences, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, &finder),
              QV_OK);
    finders.push_back(finder);
    ASSERT_EQ(Run(finder), QV_OK) << LastError();
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(BridgeTest, ACallbacksHandleStopsTheRunAndReachesTheCaller) {
    int stop = 0;
    listener.answer = [&stop](const QvStatusRecord& record) -> void* {
        const std::string message(record.message, record.messageSize);
        return message == "Consolidating lot data..." ? &stop : nullptr;
    };
    QvCostFinder* finder = MakeFinder(WriteWantedList("first.xml", {"3001"}), listener);
    void* failure = nullptr;
    ASSERT_EQ(qv_cost_finder_find_minimum_cost_combinations(finder, 1, &failure),
              QV_CALLBACK_FAILED);
    EXPECT_EQ(LastError(), "A callback stopped the run");
    EXPECT_EQ(failure, &stop);
    size_t count = 42;
    ASSERT_EQ(qv_cost_finder_result_count(finder, &count), QV_OK);
    EXPECT_EQ(count, 0u);
}

// Without qv_initialize_boost_log standard output stays the program's own;
// a warning of the run (the unknown region) goes to standard error.
TEST_F(BridgeTest, UntilTheLogIsSetUpOnlyWarningsAndErrorsAreWrittenOnStandardError) {
    qv_preferences_destroy(preferences);
    preferences = MakePreferences({"North America", "Atlantis"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RunFinder();
    const char* text = nullptr;
    size_t size = 0;
    EXPECT_EQ(qv_lot_text(firstLot, QV_LOT_STORE_NAME, &text, &size), QV_OK);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_THAT(errors, HasSubstr("[warning] Unknown region name: Atlantis\n"));
    EXPECT_THAT(errors, Not(HasSubstr("[info]")));
    EXPECT_THAT(errors, Not(HasSubstr("[trace]")));
}

TEST_F(BridgeTest, TheLibrarysVersionIsTheHeadersAndTheProjects) {
    EXPECT_STREQ(qv_version(), QV_VERSION);
    EXPECT_STREQ(QV_VERSION, QUORVANTINE_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(QV_VERSION_MAJOR) + "." + std::to_string(QV_VERSION_MINOR) + "." +
                  std::to_string(QV_VERSION_PATCH),
              QV_VERSION);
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
            lots.push_back(qv_combination_lot(result, lot));
        }
    }
    return lots;
}

// The texts of the lots that the process's store and colour registries give.
std::vector<std::string> RegisteredTexts(const std::vector<const QvLot*>& lots) {
    std::vector<std::string> texts;
    for (const QvLot* lot : lots) {
        for (const int32_t field : {QV_LOT_STORE_NAME, QV_LOT_STORE_COUNTRY, QV_LOT_COLOR}) {
            const char* text = nullptr;
            size_t size = 0;
            EXPECT_EQ(qv_lot_text(lot, field, &text, &size), QV_OK) << LastError();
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
    ASSERT_THAT(shown, ::testing::Contains("Brique Fran\xC3\xA7"
                                           "aise"));
    Listener secondListener;
    QvCostFinder* second =
        MakeFinder(WriteWantedList("second.xml", {"3001", "3002"}), secondListener);

    std::atomic<bool> running{true};
    std::vector<std::vector<std::string>> reads;
    std::thread reader([&] {
        do {
            reads.push_back(RegisteredTexts(lots));
        } while (running.load());
    });
    const QvStatus status = Run(second);
    running.store(false);
    reader.join();
    ASSERT_EQ(status, QV_OK) << LastError();
    for (const std::vector<std::string>& read : reads) {
        EXPECT_EQ(read, shown);
    }
    size_t count = 0;
    ASSERT_EQ(qv_cost_finder_result_count(second, &count), QV_OK);
    EXPECT_GT(count, 0u);
}

}  // namespace
