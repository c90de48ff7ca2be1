// find-cheapest as a buyer runs it: the built program in a process of its
// own, in the test's scratch directory, with its standard output and standard
// error in files, against the fake marketplace on this process's loopback
// server (the child inherits the host and service settings).
//
// The catalogue is the hand-worked one of costfinder/hand_worked_catalogue.h.
// With K = 2 its three results, with the subtotals of their stores, are
//   {1002, 1003}: 1002 2 x 0.05 = 0.10; 1003 2 x 0.08 + 2 x 0.25 + 4.00 = 4.66
//   {1001, 1003}: 1001 1 x 0.20 = 0.20; 1003 4 x 0.08 + 1 x 0.25 + 4.00 = 4.57
//   {1001, 1002}: 1001 2 x 0.10 + 1 x 0.20 + 5.00 = 5.40; 1002 2 x 0.05 + 1 x 0.30 = 0.40
#include <fcntl.h>
#include <pty.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "costfinder/hand_worked_catalogue.h"
#include "costfinder/pipeline_fixture.h"
#include "model/reference_tables.h"
#include "storage/preferences_manager.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Testing::k3003Path;
using Testing::kCatalogue;
using Testing::kWanted;
using Testing::WantedEntry;

const char kFirstResult[] =
    "\n"
    "#1  $4.76\n"
    "  Beta Bricks, USA, http://127.0.0.1/store.asp?sID=1002, subtotal $0.10\n"
    "    2 x Brick 2 x 4, Black (New) at $0.05\n"
    "  Gamma Bricks, Canada, http://127.0.0.1/store.asp?sID=1003, subtotal $4.66\n"
    "    2 x Brick 2 x 4, Black (New) at $0.08\n"
    "    2 x Brick 2 x 2, Red (New) at $0.25\n"
    "    1 x Magic Shop (New) at $4.00\n";

const char kOtherResults[] =
    "\n"
    "#2  $4.77\n"
    "  Alpha Bricks, USA, http://127.0.0.1/store.asp?sID=1001, subtotal $0.20\n"
    "    1 x Brick 2 x 2, Red (New) at $0.20\n"
    "  Gamma Bricks, Canada, http://127.0.0.1/store.asp?sID=1003, subtotal $4.57\n"
    "    4 x Brick 2 x 4, Black (New) at $0.08\n"
    "    1 x Brick 2 x 2, Red (New) at $0.25\n"
    "    1 x Magic Shop (New) at $4.00\n"
    "\n"
    "#3  $5.80\n"
    "  Alpha Bricks, USA, http://127.0.0.1/store.asp?sID=1001, subtotal $5.40\n"
    "    2 x Brick 2 x 4, Black (New) at $0.10\n"
    "    1 x Brick 2 x 2, Red (New) at $0.20\n"
    "    1 x Magic Shop (New) at $5.00\n"
    "  Beta Bricks, USA, http://127.0.0.1/store.asp?sID=1002, subtotal $0.40\n"
    "    2 x Brick 2 x 4, Black (New) at $0.05\n"
    "    1 x Brick 2 x 2, Red (New) at $0.30\n";

const char kHint[] = "Run 'find-cheapest --help' to see the options.\n";

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// How a run of the program ended.
struct Outcome {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string out;  // standard output
    std::string err;  // standard error
};

class FindCheapestTest : public Testing::PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ServeCatalogue(kCatalogue);
        listPath = WriteWantedList(kWanted);
    }

    // `results` as the tool shows them here: the store URLs above carry no
    // port, and the loopback server listens on one.
    std::string WithServerPort(std::string results) const {
        const std::string bare = "http://127.0.0.1/";
        const std::string withPort = "http://127.0.0.1:" + server.PortText() + "/";
        for (std::size_t at = results.find(bare); at != std::string::npos;
             at = results.find(bare, at + withPort.size())) {
            results.replace(at, bare.size(), withPort);
        }
        return results;
    }

    // Runs find-cheapest with `arguments` in the scratch directory, its
    // standard output going to `outputPath` (read back unless it is a
    // device) and its standard error to a file.
    static Outcome Run(const std::vector<std::string>& arguments,
                       const std::string& outputPath = "stdout.txt") {
        Outcome outcome;
        outcome.status = Wait(Spawn(arguments, outputPath, -1));
        if (outputPath.rfind("/dev/", 0) != 0) {
            outcome.out = FileText(outputPath);
        }
        outcome.err = FileText("stderr.txt");
        return outcome;
    }

    // As Run, with standard error on a terminal `columns` wide that passes
    // every byte through unchanged; `err` holds what the terminal received.
    static Outcome RunOnTerminal(const std::vector<std::string>& arguments,
                                 unsigned short columns) {
        termios raw{};
        cfmakeraw(&raw);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        int terminal = -1;
        int device = -1;
        Outcome outcome;
        if (openpty(&terminal, &device, nullptr, &raw, &size) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return outcome;
        }
        const pid_t child = Spawn(arguments, "stdout.txt", device);
        close(device);
        // Read while the program runs, so that it never waits for room; the
        // read fails (EIO) once the program has closed the terminal.
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            outcome.err.append(buffer, static_cast<std::size_t>(got));
        }
        close(terminal);
        outcome.status = Wait(child);
        outcome.out = FileText("stdout.txt");
        return outcome;
    }

    std::string listPath;

private:
    // Starts the program; its standard error goes to `errorDevice`, or to
    // stderr.txt when that is -1.
    static pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputPath,
                       int errorDevice) {
        std::vector<std::string> words = {QUORVANTINE_FIND_CHEAPEST};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        // Only async-signal-safe calls between fork and exec: the test runs
        // the loopback server's thread.
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = errorDevice >= 0
                                ? errorDevice
                                : open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 ||
                dup2(err, STDERR_FILENO) < 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    // The exit status of `child`, or -1 when a signal ended it.
    static int Wait(pid_t child) {
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "cannot run " << QUORVANTINE_FIND_CHEAPEST;
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FindCheapestTest, ResultsGoToStandardOutputAndNothingElse) {
    const Outcome outcome = Run({"--stores", "2", listPath});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first:\n") +
                                          kFirstResult + kOtherResults));
}

// Standard error is a file here: every step and each tenth of a step's
// progress is a line of its own, without control characters, and the
// library's info records stay below the threshold.
TEST_F(FindCheapestTest, ShowsPlainProgressLinesWhenNotOnATerminal) {
    const Outcome outcome = Run({"-s2", listPath});

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(
        Lines(outcome.err),
        ElementsAre(
            "[1/10] Retrieving color data...", "[2/10] Parsing wanted list \"wanted.bsx\"...",
            "[3/10] Retrieving price guide data...",
            "[3/10] item 1: Requesting data for: Black Brick 2 x 4...",
            "[3/10] item 2 of 3: Requesting data for: Red Brick 2 x 2...",
            "[3/10] item 3 of 3: Requesting data for:  Magic Shop...",
            "[4/10] Consolidating lot data...", "[5/10] Retrieving metadata for 5 stores...",
            "[5/10] store 3 of 5", "[6/10] Pruning stores...",
            "* Maximum possible combinations: 10 (5 stores)",
            "[6/10] Filtering stores to those in the selected regions only...",
            "* Maximum possible combinations after filtering by region: 6 (4 stores)",
            "[6/10] Pruning extraneous subsets of stores...",
            "* Maximum possible combinations after pruning extraneous stores: 3 (3 stores)",
            "[7/10] Finding minimum stores required...", "* Minimum required stores: 1",
            "[8/10] Finding valid combinations of 2 out of 3 stores (3 possible "
            "combinations)...",
            "* Distinct purchases kept: 3", "[9/10] Calculating valid combinations costs...",
            "[10/10] Creating combination data for 25 combinations..."));
    EXPECT_EQ(outcome.err.find_first_of("\r\x1b"), std::string::npos);
}

// On a terminal one line is redrawn in place, cut to the terminal's width;
// statistic lines are printed above it, and it is cleared at the end.
TEST_F(FindCheapestTest, RedrawsOneLineOnATerminal) {
    const Outcome outcome = RunOnTerminal({"--stores", "2", listPath}, 41);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first:\n") +
                                          kFirstResult + kOtherResults));
    EXPECT_THAT(outcome.err, HasSubstr("\r[3/10] Retrieving price guide data...\x1b[K"
                                       "\r[3/10] item 1: Requesting data for: Blac\x1b[K"
                                       "\r[3/10] item 2 of 3: Requesting data for:\x1b[K"));
    EXPECT_THAT(outcome.err, HasSubstr("\r\x1b[K* Minimum required stores: 1\n"
                                       "[7/10] Finding minimum stores required..\r"));
    EXPECT_EQ(outcome.err.find('\n', outcome.err.rfind("* Distinct purchases kept: 3\n") + 29),
              std::string::npos);
    EXPECT_TRUE(outcome.err.size() > 6 &&
                outcome.err.compare(outcome.err.size() - 4, 4, "\r\x1b[K") == 0);
}

TEST_F(FindCheapestTest, ShowsTheFirstResultsThatResultsAsksFor) {
    const Outcome outcome = Run({"--stores=2", "--results", "1", listPath});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              WithServerPort(std::string("The cheapest 1 of 3 results:\n") + kFirstResult));
}

// Every shown result's stores get a file with the library's own text for
// that result and store; the files of results not shown are not written.
TEST_F(FindCheapestTest, WritesTheLibrarysWantedListOfEveryShownResultAndStore) {
    const Outcome outcome = Run({"--stores", "2", "--results", "2", "--xml", "lists", listPath});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("Wrote 4 wanted-list files (result-<result>-store-<store "
                                       "id>.xml) to \"lists\"\n"));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("lists")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("result-01-store-1002.xml", "result-01-store-1003.xml",
                                   "result-02-store-1001.xml", "result-02-store-1003.xml"));

    // The same run in this process gives the texts to compare with.
    auto finder = MakeCostFinder(listPath, 2);
    finder->FindMinimumCostCombinations(1);
    const auto& results = finder->CombinationResults();
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        for (const auto& store : results[i]->StoreIds()) {
            const std::string name = "lists/result-0" + std::to_string(i + 1) + "-store-" +
                                     std::to_string(store.ID()) + ".xml";
            EXPECT_EQ(FileText(name), results[i]->CreateWantedListXml(store.ID(), 0)) << name;
        }
    }
}

TEST_F(FindCheapestTest, ExitsWithThreeWhenNoCombinationCoversTheList) {
    // Eight bricks: no North American store has more than four.
    const std::string path = WriteWantedList({{'P', "3001", "Brick 2 x 4", 11, 8}}, "eight.bsx");

    const Outcome outcome = Run({"--stores", "1", path});

    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("\n* Minimum required stores: 2\n"));
    EXPECT_THAT(outcome.err, HasSubstr("\n* Distinct purchases kept: 0\n"));
    EXPECT_THAT(outcome.err,
                HasSubstr("\nfind-cheapest: no combination of 1 store covers the whole wanted "
                          "list; --stores sets the stores per combination\n"));
}

TEST_F(FindCheapestTest, ExitsWithOneAndTheStepsMessageWhenTheRunFails) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    std::ofstream("broken.xml") << "<INVENTORY><ITEM>";
    server.Serve(k3003Path,
                 TestSupport::Response::Raw("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    const Case cases[] = {
        {"unreadable list", {"broken.xml"}, "Error: Unable to read items from file :(\n"},
        {"missing price guide",
         {"wanted.bsx"},
         "Error: Unable to retrieve price guide data for all items!  Aborting.\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.name;
    }
}

TEST_F(FindCheapestTest, ExitsWithOneWhenNoStoreIsInTheRegions) {
    const Outcome outcome = Run({"--region", "Asia", listPath});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("\nError: No possible combinations.\nTry removing rare "
                                       "parts from the wanted list or selecting more regions to "
                                       "ship from.\n"));
}

TEST_F(FindCheapestTest, ExitsWithOneWhenTheResultsCannotBeWritten) {
    const Outcome results = Run({"--stores", "2", listPath}, "/dev/full");
    EXPECT_EQ(results.status, 1);
    EXPECT_THAT(results.err,
                HasSubstr("\nfind-cheapest: cannot write the results to standard output\n"));

    const Outcome version = Run({"--version"}, "/dev/full");
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.err, "find-cheapest: cannot write to standard output\n");
}

TEST_F(FindCheapestTest, ExitsWithOneWhenAWantedListFileCannotBeWritten) {
    std::filesystem::create_directories("lists/result-01-store-1003.xml");

    const Outcome outcome = Run({"--stores", "2", "--xml", "lists", listPath});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.err,
                HasSubstr("\nfind-cheapest: cannot write \"lists/result-01-store-1003.xml\"\n"));
}

// An error that the run does not expect, here a database that cannot be
// opened, ends the program with its text.
TEST_F(FindCheapestTest, ExitsWithOneAndTheErrorTextWhenTheLibraryThrows) {
    std::filesystem::create_directory("Quorvantine.sqlite");
    std::string expected;
    try {
        Quorvantine::IPreferencesManager::GetInstance();
    } catch (const std::exception& error) {
        expected = error.what();
    }
    ASSERT_NE(expected, "");

    const Outcome outcome = Run({listPath});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("find-cheapest: " + expected + "\n"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string problem;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageErrorTest : public FindCheapestTest, public ::testing::WithParamInterface<UsageCase> {};

// Each bad value ends the program with status 2 and a message that names it,
// before anything is downloaded.
TEST_P(UsageErrorTest, ExitsWithTwoBeforeAnyRequest) {
    std::filesystem::create_directory("folder");

    const Outcome outcome = Run(GetParam().arguments);

    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "find-cheapest: " + GetParam().problem + "\n" + kHint);
    EXPECT_THAT(server.Requests(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    BadValues, UsageErrorTest,
    ::testing::Values(
        UsageCase{
            "NoStores", {"--stores", "0", "wanted.bsx"}, "--stores must be from 1 to 11, not 0"},
        UsageCase{
            "TwelveStores", {"--stores=12", "wanted.bsx"}, "--stores must be from 1 to 11, not 12"},
        UsageCase{"StoresNotANumber",
                  {"-s", "three", "wanted.bsx"},
                  "the argument ('three') for option '--stores' is invalid"},
        UsageCase{
            "NoThreads", {"--threads", "0", "wanted.bsx"}, "--threads must be at least 1, not 0"},
        UsageCase{"TooManyResults",
                  {"--results", "26", "wanted.bsx"},
                  "--results must be from 1 to 25, not 26"},
        UsageCase{"UnknownCountry",
                  {"--country", "usa", "wanted.bsx"},
                  "unknown country \"usa\"; --list-countries shows the valid names"},
        UsageCase{"CurrencyCode",
                  {"--currency", "USD", "wanted.bsx"},
                  "unknown currency \"USD\"; --list-currencies shows the valid names"},
        UsageCase{"UnknownRegion",
                  {"--region", "Europe", "-r", "Atlantis", "wanted.bsx"},
                  "unknown region \"Atlantis\"; --list-regions shows the valid names"},
        UsageCase{"NoWantedList", {"--stores", "2"}, "no wanted list given"},
        UsageCase{
            "MissingWantedList", {"missing.xml"}, "the wanted list \"missing.xml\" does not exist"},
        UsageCase{"DirectoryAsWantedList", {"folder"}, "the wanted list \"folder\" is a directory"},
        UsageCase{"FileAsXmlDirectory",
                  {"--xml", "wanted.bsx", "wanted.bsx"},
                  "--xml \"wanted.bsx\" is not a directory"},
        UsageCase{
            "EmptyXmlDirectory", {"--xml", "", "wanted.bsx"}, "--xml \"\" is not a directory"},
        UsageCase{
            "UnknownOption", {"--colour", "5", "wanted.bsx"}, "unrecognised option '--colour'"},
        UsageCase{"TwoWantedLists",
                  {"wanted.bsx", "wanted.bsx"},
                  "too many positional options have been specified on the command line"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name + "\n";
    }
    return text;
}

TEST_F(FindCheapestTest, ListsTheNamesOfTheReferenceTables) {
    std::vector<std::string> countries;
    for (const auto& country : Quorvantine::BrickLink::ValidCountries()) {
        countries.push_back(country.name);
    }
    std::vector<std::string> currencies;
    for (const auto& currency : Quorvantine::BrickLink::ValidCurrencies()) {
        currencies.push_back(currency.name);
    }
    std::vector<std::string> regions;
    for (const auto& region : Quorvantine::BrickLink::RegionIds) {
        regions.push_back(region.first);
    }

    const Outcome countryList = Run({"--list-countries"});
    EXPECT_EQ(countryList.status, 0);
    EXPECT_EQ(countryList.out, NameList(countries));
    const Outcome currencyList = Run({"--list-currencies"});
    EXPECT_EQ(currencyList.status, 0);
    EXPECT_EQ(currencyList.out, NameList(currencies));
    const Outcome regionList = Run({"--list-regions"});
    EXPECT_EQ(regionList.status, 0);
    EXPECT_EQ(regionList.out, NameList(regions));
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(FindCheapestTest, PrintsTheProjectVersionAndTheHelp) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("find-cheapest ") + QUORVANTINE_VERSION + "\n");

    const Outcome help = Run({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, HasSubstr("Usage: find-cheapest [options] WANTED_LIST\n"));
    EXPECT_THAT(help.out, HasSubstr("\nExit status:\n  0  results were found\n"
                                    "  1  the run failed (its message says why)\n"));
    EXPECT_THAT(help.out, HasSubstr("  3  the run completed, but no combination of K stores "
                                    "covers the wanted list\n"));
}

}  // namespace
