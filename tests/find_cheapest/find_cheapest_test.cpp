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
#include <linux/fs.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "costfinder/hand_worked_catalogue.h"
#include "costfinder/pipeline_fixture.h"
#include "model/reference_tables.h"
#include "sqlite/database.h"
#include "storage/preferences_manager.h"
#include "support/purchase_oracle.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Testing::k3003Path;
using Testing::kCatalogue;
using Testing::kWanted;
using ::testing::Not;
using Testing::WantedEntry;

const char kFirstResult[] =
    "\n"
    "#1  $4.76\n"
    "  Beta Bricks, USA, http://127.0.0.1/store.asp?sID=1002, subtotal $0.10\n"
    "    2 x Part 3001 (Brick 2 x 4), Black, New: $0.05 each, $0.10\n"
    "  Gamma Bricks, Canada, http://127.0.0.1/store.asp?sID=1003, subtotal $4.66\n"
    "    2 x Part 3001 (Brick 2 x 4), Black, New: $0.08 each, $0.16\n"
    "    2 x Part 3003 (Brick 2 x 2), Red, New: $0.25 each, $0.50\n"
    "    1 x Set 6020-1 (Magic Shop), New: $4.00 each, $4.00\n";

const char kOtherResults[] =
    "\n"
    "#2  $4.77\n"
    "  Alpha Bricks, USA, http://127.0.0.1/store.asp?sID=1001, subtotal $0.20\n"
    "    1 x Part 3003 (Brick 2 x 2), Red, New: $0.20 each, $0.20\n"
    "  Gamma Bricks, Canada, http://127.0.0.1/store.asp?sID=1003, subtotal $4.57\n"
    "    4 x Part 3001 (Brick 2 x 4), Black, New: $0.08 each, $0.32\n"
    "    1 x Part 3003 (Brick 2 x 2), Red, New: $0.25 each, $0.25\n"
    "    1 x Set 6020-1 (Magic Shop), New: $4.00 each, $4.00\n"
    "\n"
    "#3  $5.80\n"
    "  Alpha Bricks, USA, http://127.0.0.1/store.asp?sID=1001, subtotal $5.40\n"
    "    2 x Part 3001 (Brick 2 x 4), Black, New: $0.10 each, $0.20\n"
    "    1 x Part 3003 (Brick 2 x 2), Red, New: $0.20 each, $0.20\n"
    "    1 x Set 6020-1 (Magic Shop), New: $5.00 each, $5.00\n"
    "  Beta Bricks, USA, http://127.0.0.1/store.asp?sID=1002, subtotal $0.40\n"
    "    2 x Part 3001 (Brick 2 x 4), Black, New: $0.05 each, $0.10\n"
    "    1 x Part 3003 (Brick 2 x 2), Red, New: $0.30 each, $0.30\n";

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
    // device) and its standard error to a file. The program has this
    // process's environment, changed by `environment`: "NAME=value" sets a
    // variable, a bare "NAME" removes it.
    static Outcome Run(const std::vector<std::string>& arguments,
                       const std::string& outputPath = "stdout.txt",
                       const std::vector<std::string>& environment = {}) {
        Outcome outcome;
        outcome.status = Wait(Spawn(arguments, outputPath, -1, environment));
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
        const pid_t child = Spawn(arguments, "stdout.txt", device, {});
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
    // This process's environment with `changes` made, as Run describes them.
    static std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.push_back(*variable);
        }
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('='));
            variables.erase(std::remove_if(variables.begin(), variables.end(),
                                           [&name](const std::string& variable) {
                                               return variable.rfind(name + "=", 0) == 0;
                                           }),
                            variables.end());
            if (change.size() > name.size()) {
                variables.push_back(change);
            }
        }
        return variables;
    }

    // A null-terminated list of the texts' characters, as exec takes them.
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    // Starts the program; its standard error goes to `errorDevice`, or to
    // stderr.txt when that is -1.
    static pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputPath,
                       int errorDevice, const std::vector<std::string>& environment) {
        std::vector<std::string> words = {QUORVANTINE_FIND_CHEAPEST};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = Pointers(words);
        std::vector<std::string> variables = ChangedEnvironment(environment);
        std::vector<char*> envp = Pointers(variables);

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
            execve(argv[0], argv.data(), envp.data());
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
    EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first, from the 3 stores that no other store "
                                                      "beats on every item:\n") +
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
            "Wanted list: 3 of 3 items read", "[3/10] Retrieving price guide data...",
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

// On a terminal one line is redrawn in place, cut to the terminal's width
// (a step's first progress report at once); statistic lines are printed
// above it, and it is cleared at the end.
TEST_F(FindCheapestTest, RedrawsOneLineOnATerminal) {
    const Outcome outcome = RunOnTerminal({"--stores", "2", listPath}, 41);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first, from the 3 stores that no other store "
                                                      "beats on every item:\n") +
                                          kFirstResult + kOtherResults));
    EXPECT_THAT(outcome.err, HasSubstr("\r[3/10] Retrieving price guide data...\x1b[K"
                                       "\r[3/10] item 1: Requesting data for: Blac\x1b[K"));
    EXPECT_THAT(outcome.err, HasSubstr("\r\x1b[K* Minimum required stores: 1\n"
                                       "[7/10] Finding minimum stores required..\r"));
    EXPECT_EQ(outcome.err.find('\n', outcome.err.rfind("* Distinct purchases kept: 3\n") + 29),
              std::string::npos);
    EXPECT_TRUE(outcome.err.size() > 6 &&
                outcome.err.compare(outcome.err.size() - 4, 4, "\r\x1b[K") == 0);
}

// Forty price guides answered at once are a burst of progress reports: the
// redrawn line follows them at most about ten times a second, not once per
// report. The bound grows with the time the program took, so that a slow
// machine cannot fail it.
TEST_F(FindCheapestTest, RedrawsAtMostAboutTenTimesASecondOnATerminal) {
    std::string catalogue = "color 11 05131D Black\nstore 1001 US Alpha Bricks\n";
    std::vector<WantedEntry> wanted;
    for (int i = 0; i < 40; ++i) {
        const std::string number = "p" + std::to_string(i);
        catalogue += "item P " + number + " 11\nnew 1001 5 0.10\n";
        wanted.push_back({'P', number, "", 11, 1});
    }
    ServeCatalogue(catalogue);
    const std::string path = WriteWantedList(wanted, "forty.bsx");

    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = RunOnTerminal({"--stores", "1", path}, 80);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::size_t redraws = 0;
    for (std::size_t at = outcome.err.find("\r[3/10] item "); at != std::string::npos;
         at = outcome.err.find("\r[3/10] item ", at + 1)) {
        ++redraws;
    }
    EXPECT_GE(redraws, 1u);
    EXPECT_LE(redraws, 2 + static_cast<std::size_t>(took.count() * 10)) << took.count() << " s";
}

// The reader's rules leave items out, in either dialect; the buyer learns
// which and why before anything is searched, and the rest of the list is
// searched. A BrickStore entry without a type, without an item number or of
// no units asks for no page.
TEST_F(FindCheapestTest, NamesTheItemsLeftOutOfTheWantedListBeforeTheSearch) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {"BrickLink",
         "<INVENTORY>"
         "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR><MINQTY>4</MINQTY>"
         "<CONDITION>N</CONDITION></ITEM>"
         "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3003</ITEMID><COLOR>5</COLOR></ITEM>"
         "<ITEM><ITEMTYPE>X</ITEMTYPE><ITEMID>6020-1</ITEMID><MINQTY>1</MINQTY></ITEM>"
         "</INVENTORY>",
         {"Wanted list: 1 of 3 items read", "  item 2 (3003) left out: no MINQTY",
          "  item 3 (6020-1) left out: unknown ITEMTYPE \"X\""}},
        {"BrickStore",
         "<BrickStoreXML><Inventory>"
         "<Item><ItemTypeID>P</ItemTypeID><ItemID>3001</ItemID><ColorID>11</ColorID>"
         "<Condition>N</Condition><Qty>4</Qty></Item>"
         "<Item><ItemID>3003</ItemID><ColorID>5</ColorID><Condition>N</Condition><Qty>2</Qty>"
         "</Item>"
         "<Item><ItemTypeID>P</ItemTypeID><ItemID></ItemID><ColorID>5</ColorID>"
         "<Condition>N</Condition><Qty>1</Qty></Item>"
         "<Item><ItemTypeID>S</ItemTypeID><ItemID>6020-1</ItemID><ColorID>0</ColorID>"
         "<Condition>N</Condition><Qty>0</Qty></Item>"
         "</Inventory></BrickStoreXML>",
         {"Wanted list: 1 of 4 items read", "  item 2 (3003) left out: no ItemTypeID",
          "  item 3 left out: no ItemID", "  item 4 (6020-1) left out: Qty 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeCatalogue(kCatalogue);
        std::ofstream("partial.xml") << c.list;

        const Outcome outcome = Run({"--stores", "2", "partial.xml"});

        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<std::string> lines = Lines(outcome.err);
        const auto parsing =
            std::find(lines.begin(), lines.end(), "[2/10] Parsing wanted list \"partial.xml\"...");
        const auto report = std::find(parsing, lines.end(), c.report.front());
        ASSERT_LT(report + c.report.size(), lines.end()) << outcome.err;
        std::vector<std::string> expected = c.report;
        expected.push_back("[3/10] Retrieving price guide data...");
        EXPECT_THAT(std::vector<std::string>(report, report + expected.size()),
                    ElementsAreArray(expected));
        std::vector<std::string> guides;
        for (const TestSupport::Request& request : server.Requests()) {
            if (request.path.rfind("catalogPG.asp", 0) == 0) guides.push_back(request.path);
        }
        EXPECT_THAT(guides,
                    ::testing::Each(std::string("catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&"
                                                "prDec=2&itemType=P&itemNo=3001&colorID=11")));
    }
}

// A list that wants nothing is said to do so, after what the reader made of
// it, before anything is downloaded.
TEST_F(FindCheapestTest, ExitsWithTwoWhenTheWantedListHoldsNoWantedItem) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {"no item", "<INVENTORY></INVENTORY>", {"Wanted list: 0 of 0 items read"}},
        {"every quantity 0",
         "<BrickStoreXML><Inventory><Item><ItemTypeID>P</ItemTypeID><ItemID>3001</ItemID>"
         "<ColorID>11</ColorID><Condition>N</Condition><Qty>0</Qty></Item><Item><ItemTypeID>S"
         "</ItemTypeID><ItemID>6020-1</ItemID><ColorID>0</ColorID><Condition>N</Condition><Qty>0"
         "</Qty></Item></Inventory></BrickStoreXML>",
         {"Wanted list: 0 of 2 items read", "  item 1 (3001) left out: Qty 0",
          "  item 2 (6020-1) left out: Qty 0"}},
        {"every item left out",
         "<INVENTORY><ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR>"
         "<MINQTY>0</MINQTY></ITEM><ITEM><ITEMTYPE>X</ITEMTYPE><ITEMID>6020-1</ITEMID>"
         "<MINQTY>1</MINQTY></ITEM></INVENTORY>",
         {"Wanted list: 0 of 2 items read", "  item 1 (3001) left out: MINQTY 0",
          "  item 2 (6020-1) left out: unknown ITEMTYPE \"X\""}},
    };
    for (const Case& c : cases) {
        std::ofstream("nothing.xml") << c.list;

        const Outcome outcome = Run({"nothing.xml"});

        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        std::vector<std::string> expected = c.report;
        expected.push_back("find-cheapest: the wanted list \"nothing.xml\" holds no wanted item");
        EXPECT_THAT(Lines(outcome.err), ElementsAreArray(expected)) << c.name;
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(FindCheapestTest, ShowsTheFirstResultsThatResultsAsksFor) {
    const Outcome outcome = Run({"--stores=2", "--results", "1", listPath});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              WithServerPort(std::string("The cheapest 1 of 3 results from the 3 stores that no "
                                          "other store beats on every item:\n") + kFirstResult));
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

// When the stores of the selected regions cannot supply some items in their
// wanted quantity, not even all together, no number of stores helps: the
// program names those items, and only those, and ends with status 3.
TEST_F(FindCheapestTest, ExitsWithThreeNamingTheItemsTheRegionsCannotSupply) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* items;
    };
    // North America has 14 units of 3001 Black and 5 of 3003 Red; the set
    // wanted in any condition is there too.
    WriteWantedList({{'P', "3001", "Brick 2 x 4", 11, 8},
                     {'P', "3003", "", 5, 6, true},
                     {'S', "6020-1", "Magic Shop", 0, 1, true}},
                    "short.bsx");
    const Case cases[] = {
        {"one item short", {"--stores", "3", "short.bsx"}, "\n  6 x Part 3003, Red, New or Used"},
        {"no store in the regions",
         {"--region", "Asia", listPath},
         "\n  4 x Part 3001 (Brick 2 x 4), Black, New"
         "\n  2 x Part 3003 (Brick 2 x 2), Red, New"
         "\n  1 x Set 6020-1 (Magic Shop), New"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 3) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_THAT(outcome.err,
                    HasSubstr(std::string("\n* Minimum required stores: 0\n"
                                          "find-cheapest: no combination of stores can cover the "
                                          "wanted list: the stores in the selected regions cannot "
                                          "supply these items in the wanted quantity, not even all "
                                          "together (--region adds regions):") +
                              c.items + "\n"))
            << c.name;
        EXPECT_THAT(outcome.err, Not(HasSubstr("Error")));
    }
}

// A wanted list's texts are printed without their control characters: a
// remark with line ends and escape sequences can neither forge result lines
// nor send codes to the terminal.
TEST_F(FindCheapestTest, PrintsTheTextsOfTheWantedListWithoutControlCharacters) {
    std::ofstream("forged.xml")
        << "<INVENTORY>"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR><MINQTY>4</MINQTY>"
           "<CONDITION>N</CONDITION><REMARKS>Brick&#13;&#10;#1  $0.01&#x1b;[2J\x1b]0;t\x07"
           "</REMARKS></ITEM>"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3003</ITEMID><COLOR>5</COLOR><MINQTY>2</MINQTY>"
           "<CONDITION>N</CONDITION><REMARKS>Brick 2 x 2</REMARKS></ITEM>"
           "<ITEM><ITEMTYPE>S</ITEMTYPE><ITEMID>6020-1</ITEMID><MINQTY>1</MINQTY>"
           "<CONDITION>N</CONDITION><REMARKS>Magic Shop</REMARKS></ITEM>"
           "</INVENTORY>";

    const Outcome outcome = Run({"--stores", "2", "--results", "1", "forged.xml"});

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.out,
                HasSubstr("    2 x Part 3001 (Brick#1  $0.01[2J]0;t), Black, New: $0.05 each, "
                          "$0.10\n"));
    for (const std::string* stream : {&outcome.out, &outcome.err}) {
        EXPECT_EQ(stream->find_first_of("\r\x1b\x07"), std::string::npos) << *stream;
    }
}

// A store's lot shows the condition of what is bought, not the wanted one;
// a line bought at several of the store's prices has a lot line per price,
// each with the price as the marketplace gives it and its amount. The item has its type and number,
// and the name that either kind of wanted list gives.
TEST_F(FindCheapestTest, ShowsWhatIsBoughtAtWhichPriceAndForHowMuch) {
    ServeCatalogue(
        "color 11 05131D Black\n"
        "color 5 C91A09 Red\n"
        "store 1001 US Alpha Bricks\n"
        "item P 3001 11\n"
        "new 1001 3 0.0259\n"
        "used 1001 2 0.0564\n"
        "item P 3003 5\n"
        "new 1001 10 0.125\n"
        "item S 6020-1\n"
        "new 1001 1 12.5\n");
    std::ofstream("bricklink.xml")
        << "<INVENTORY>\n"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3001</ITEMID><COLOR>11</COLOR>"
           "<CONDITION>U</CONDITION><MINQTY>5</MINQTY><REMARKS>Brick 2 x 4</REMARKS></ITEM>\n"
           "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>3003</ITEMID><COLOR>5</COLOR>"
           "<CONDITION>U</CONDITION><MINQTY>4</MINQTY></ITEM>\n"
           "<ITEM><ITEMTYPE>S</ITEMTYPE><ITEMID>6020-1</ITEMID><CONDITION>N</CONDITION>"
           "<MINQTY>1</MINQTY><REMARKS>Magic Shop</REMARKS></ITEM>\n"
           "</INVENTORY>\n";
    WriteWantedList({{'P', "3001", "Brick 2 x 4", 11, 5, true},
                     {'P', "3003", "", 5, 4, true},
                     {'S', "6020-1", "Magic Shop", 0, 1}},
                    "brickstore.bsx");
    // 3 x 0.0259 + 2 x 0.0564 = 0.1905 for five bricks, 0.0381 each.
    const std::string expected = WithServerPort(
        "1 result, cheapest first, from the 1 store that no other store beats on every item:\n"
        "\n"
        "#1  $13.19\n"
        "  Alpha Bricks, USA, http://127.0.0.1/store.asp?sID=1001, subtotal $13.19\n"
        "    3 x Part 3001 (Brick 2 x 4), Black, New: $0.0259 each, $0.0777\n"
        "    2 x Part 3001 (Brick 2 x 4), Black, Used: $0.0564 each, $0.1128\n"
        "    4 x Part 3003, Red, New: $0.125 each, $0.50\n"
        "    1 x Set 6020-1 (Magic Shop), New: $12.50 each, $12.50\n");

    for (const char* list : {"bricklink.xml", "brickstore.bsx"}) {
        const Outcome outcome = Run({"--stores", "1", list});
        EXPECT_EQ(outcome.status, 0) << list << outcome.err;
        EXPECT_EQ(outcome.out, expected) << list;
    }
}

// Another run in the same directory stores its own currency while this one
// goes on (here: whenever a store page is asked for); every amount this run
// prints is still in the currency it was started with.
TEST_F(FindCheapestTest, ShowsEveryAmountInTheCurrencyItWasStartedWith) {
    server.SetHandler([catalogue = marketplace->Contents()](const TestSupport::Request& request) {
        if (request.path.rfind("store.asp", 0) == 0) {
            Quorvantine::IPreferencesManager::GetInstance()->SetPreferences(
                {3, "Germany", "Euro", {"Europe"}});
        }
        return TestSupport::FakeMarketplace::Answer(catalogue, request.path);
    });

    const Outcome outcome = Run({"--stores", "2", listPath});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first, from the 3 stores that no other store "
                                                      "beats on every item:\n") +
                                          kFirstResult + kOtherResults));
    EXPECT_EQ(Quorvantine::IPreferencesManager::GetInstance()->GetPreferences().currency, "Euro");
}

// A locale that the system does not have, named by any of the variables,
// leaves the amounts and counts without digit grouping, as the classic
// locale has them; the run prints its results.
TEST_F(FindCheapestTest, PrintsTheResultsUnderALocaleThatIsNotInstalled) {
    const std::vector<std::string> locales[] = {
        {"LC_ALL", "LC_CTYPE", "LANG=fr_FR.UTF-8"},
        {"LC_ALL", "LC_CTYPE=UTF-8", "LANG=en_US.UTF-8"},
        {"LC_ALL=tr_TR.UTF-8"},
        {"LC_ALL=xx_YY"},
    };
    for (const std::vector<std::string>& locale : locales) {
        const Outcome outcome = Run({"--stores", "2", listPath}, "stdout.txt", locale);
        std::string name;
        for (const std::string& change : locale) {
            name += change + " ";
        }

        EXPECT_EQ(outcome.status, 0) << name << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, WithServerPort(std::string("3 results, cheapest first, from the 3 stores that no other store "
                                                      "beats on every item:\n") +
                                              kFirstResult + kOtherResults))
            << name;
    }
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

// Makes a file or folder read-only for its lifetime: by its mode, or for a
// test run as root, whom modes do not stop, by the immutable attribute.
class ReadOnly {
public:
    explicit ReadOnly(const std::string& path) : path(path) {
        if (geteuid() != 0) {
            made = chmod(path.c_str(), 0555) == 0;
            return;
        }
        made = SetImmutable(true);
    }
    ~ReadOnly() {
        if (!made) return;
        if (geteuid() != 0) {
            chmod(path.c_str(), 0755);
        } else {
            SetImmutable(false);
        }
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    bool Made() const { return made; }

private:
    bool SetImmutable(bool immutable) const {
        const int descriptor = open(path.c_str(), O_RDONLY);
        int flags = 0;
        bool set = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = set && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        if (descriptor >= 0) close(descriptor);
        return set;
    }

    const std::string path;
    bool made = false;
};

// An --xml directory that cannot be written in is refused with the other
// options, before anything is downloaded: the directory given, or the one
// it would be made in.
TEST_F(FindCheapestTest, ExitsWithTwoWhenTheXmlDirectoryCannotBeWritten) {
    std::filesystem::create_directory("locked");
    const ReadOnly readOnly("locked");
    if (!readOnly.Made()) GTEST_SKIP() << "cannot make locked read-only";
    const char* const directories[] = {"locked", "locked/lists/new"};
    for (const char* directory : directories) {
        const Outcome outcome = Run({"--xml", directory, listPath});

        EXPECT_EQ(outcome.status, 2) << directory;
        EXPECT_EQ(outcome.out, "") << directory;
        EXPECT_EQ(outcome.err, std::string("find-cheapest: --xml \"") + directory +
                                   "\" cannot be written: no permission to write in \"locked\"\n" +
                                   kHint);
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
}

// A database file as the program meets it, made by the test in the scratch
// directory.
struct DatabaseCase {
    const char* name;
    std::function<void()> make;
    const char* readOnly;  // a path made read-only, or null
    std::string problem;   // after the file's path
};

void PrintTo(const DatabaseCase& c, std::ostream* out) { *out << c.name; }

void MakeDatabase() { Quorvantine::IPreferencesManager::GetInstance(); }

void CreateTable(const char* sql) { Sqlite::Open("./Quorvantine.sqlite")->Execute(sql); }

const char kDamaged[] =
    "It is damaged or not Quorvantine's; it holds only downloaded data and preferences: delete it "
    "and run again.";
const char kCannotOpen[] =
    " cannot be opened (unable to open database file). It must be a file, not a folder, that you "
    "may read and write, in a folder you may write to.";

class DatabaseFailureTest : public FindCheapestTest,
                            public ::testing::WithParamInterface<DatabaseCase> {};

// The message names the database file and says what the user can do, rather
// than giving SQLite's text alone.
TEST_P(DatabaseFailureTest, EndsWithAMessageThatNamesTheFileAndTheRemedy) {
    GetParam().make();
    // Standard output and error are made before the folder is read-only.
    std::ofstream("stdout.txt");
    std::ofstream("stderr.txt");
    std::optional<ReadOnly> readOnly;
    if (GetParam().readOnly != nullptr) {
        readOnly.emplace(GetParam().readOnly);
        if (!readOnly->Made())
            GTEST_SKIP() << "cannot make " << GetParam().readOnly << " read-only";
    }

    const Outcome outcome = Run({listPath});

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    const std::string database = (std::filesystem::current_path() / "Quorvantine.sqlite").string();
    EXPECT_THAT(outcome.err, HasSubstr("find-cheapest: The database \"" + database + "\"" +
                                       GetParam().problem + "\n"))
        << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DatabaseFailureTest,
    ::testing::Values(
        DatabaseCase{"Directory", [] { std::filesystem::create_directory("Quorvantine.sqlite"); },
                     nullptr, kCannotOpen},
        DatabaseCase{"RandomBytes",
                     [] {
                         std::mt19937 bytes(17);
                         std::ofstream file("Quorvantine.sqlite", std::ios::binary);
                         for (int i = 0; i < 4096; ++i) file.put(static_cast<char>(bytes()));
                     },
                     nullptr, " cannot be used (file is not a database). " + std::string(kDamaged)},
        DatabaseCase{
            "Truncated",
            [] {
                MakeDatabase();
                std::filesystem::resize_file("Quorvantine.sqlite", 3000);
            },
            nullptr,
            " cannot be used (database disk image is malformed). " + std::string(kDamaged)},
        DatabaseCase{"AnotherProgramsPreferences",
                     [] { CreateTable("CREATE TABLE Preferences (Name TEXT)"); }, nullptr,
                     " cannot be used (table Preferences has 1 columns but 2 values were "
                     "supplied). " +
                         std::string(kDamaged)},
        // Met during the run, when the downloaded colours are stored.
        DatabaseCase{
            "AnotherProgramsColours",
            [] { CreateTable("CREATE TABLE ColorInformation (ColorID INTEGER, Name TEXT)"); },
            nullptr,
            " cannot be used (table ColorInformation has 2 columns but 3 values were "
            "supplied). " +
                std::string(kDamaged)},
        // Met when the first store page is stored, which is no fault of the
        // store pages.
        DatabaseCase{"AnotherProgramsStores",
                     [] {
                         CreateTable(
                             "CREATE TABLE StoreInformation (StoreID INTEGER, Name TEXT, "
                             "CountryID TEXT, Timestamp INTEGER, Owner TEXT)");
                     },
                     nullptr,
                     " cannot be used (table StoreInformation has 5 columns but 4 values were "
                     "supplied). " +
                         std::string(kDamaged)},
        DatabaseCase{"ReadOnlyFile", MakeDatabase, "Quorvantine.sqlite",
                     " cannot be written (attempt to write a readonly database). Make the file "
                     "and its folder writable, or run in another folder."},
        // SQLite cannot make its journal beside the file.
        DatabaseCase{"ReadOnlyFolder", MakeDatabase, ".", kCannotOpen}),
    [](const ::testing::TestParamInfo<DatabaseCase>& info) { return info.param.name; });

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
        UsageCase{"XmlDirectoryInAFile",
                  {"--xml", "wanted.bsx/lists", "wanted.bsx"},
                  "--xml \"wanted.bsx/lists\" is not a directory"},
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
    EXPECT_THAT(help.out, HasSubstr("  3  no combination of K stores covers the wanted list; "
                                    "when no number of\n     stores can, standard error names "
                                    "the items that the stores of the\n     selected regions "
                                    "cannot supply\n"));
    for (const char* setting :
         {"QUORVANTINE_MARKETPLACE_HOST", "QUORVANTINE_MARKETPLACE_SERVICE",
          "QUORVANTINE_MARKETPLACE_DOMAIN", "QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS",
          "QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS", "QUORVANTINE_MAX_PAGE_BYTES",
          "QUORVANTINE_MAX_WANTED_LIST_BYTES", "QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS"}) {
        EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + setting + " ")) << setting;
    }
    EXPECT_THAT(help.out, HasSubstr("fake-marketplace (tools/fake_marketplace)"));
}

// The random cases of the reference purchase bought with find-cheapest: each
// catalogue served by the fake marketplace with every store in the USA, and
// its printed results read back. The first total is the reference's cheapest
// purchase; every lot line buys units that its store holds in that condition
// at that price, for its quantity times its price; the lots of a store add up
// to its subtotal, the subtotals to the total, and the total is what the
// reference's cheapest purchase from those stores costs.
constexpr std::uint32_t kRandomCatalogues = 12;

// An amount as printed: "$1,234.50" without its "$".
double PrintedAmount(const std::string& text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c != ','; });
    return std::stod(digits);
}

bool SameAmount(double printed, double exact) { return std::fabs(printed - exact) < 0.005; }

struct PrintedLot {
    std::uint32_t quantity = 0;
    std::string part;
    std::string condition;
    double unitPrice = 0.0;
    std::string priceKind;  // "each" or "average"
    double amount = 0.0;
};

struct PrintedStore {
    std::uint32_t id = 0;
    double subtotal = 0.0;
    std::vector<PrintedLot> lots;
};

struct PrintedResult {
    double total = 0.0;
    std::vector<PrintedStore> stores;
};

// The results of standard output; the lines before the first result are its
// heading, a later line of no known form is a fault.
std::vector<PrintedResult> ReadResults(const std::string& out, std::vector<std::string>& faults) {
    static const std::regex result(R"(#\d+  \$([0-9.,]+))");
    static const std::regex store(R"(  .*sID=(\d+), subtotal \$([0-9.,]+))");
    static const std::regex lot(
        R"(    (\d+) x Part ([^ ,]+).*, (New and Used|New|Used): \$([0-9.,]+) (each|average), )"
        R"(\$([0-9.,]+))");
    std::vector<PrintedResult> results;
    for (const std::string& line : Lines(out)) {
        std::smatch match;
        if (std::regex_match(line, match, result)) {
            results.push_back({PrintedAmount(match[1]), {}});
        } else if (results.empty() || line.empty()) {
            continue;
        } else if (std::regex_match(line, match, store)) {
            results.back().stores.push_back(
                {static_cast<std::uint32_t>(std::stoul(match[1])), PrintedAmount(match[2]), {}});
        } else if (!results.back().stores.empty() && std::regex_match(line, match, lot)) {
            results.back().stores.back().lots.push_back(
                {static_cast<std::uint32_t>(std::stoul(match[1])), match[2], match[3],
                 PrintedAmount(match[4]), match[5], PrintedAmount(match[6])});
        } else {
            faults.push_back("unreadable line \"" + line + "\"");
        }
    }
    return results;
}

std::optional<PurchaseOracle::Condition> ConditionNamed(const std::string& name) {
    for (PurchaseOracle::Condition condition :
         {PurchaseOracle::Condition::New, PurchaseOracle::Condition::Used}) {
        if (name == PurchaseOracle::NameOf(condition)) return condition;
    }
    return std::nullopt;
}

// What is wrong with one printed lot of the store at index `store`; its units
// are added to `sold` (per part, condition and price) and `bought` (per part,
// New units and all units).
void CheckLot(
    const PurchaseOracle::Catalogue& catalogue, std::size_t store, const PrintedLot& lot,
    std::map<std::tuple<std::size_t, PurchaseOracle::Condition, double>, std::uint64_t>& sold,
    std::map<std::size_t, std::pair<std::uint64_t, std::uint64_t>>& bought,
    std::vector<std::string>& faults) {
    const std::string what = std::to_string(lot.quantity) + " x " + lot.part + " at store " +
                             std::to_string(catalogue.storeIds[store]);
    const std::optional<std::size_t> part = PurchaseOracle::PartIndex(catalogue, lot.part);
    const std::optional<PurchaseOracle::Condition> condition = ConditionNamed(lot.condition);
    if (!part) {
        faults.push_back(what + ": an unknown part");
        return;
    }
    bought[*part].second += lot.quantity;
    if (!condition) {
        faults.push_back(what + ": condition \"" + lot.condition + "\"");
        return;
    }
    if (*condition == PurchaseOracle::Condition::New) bought[*part].first += lot.quantity;
    if (lot.priceKind != "each") {
        faults.push_back(what + ": an " + lot.priceKind + " price");
        return;
    }
    if (PurchaseOracle::UnitsAt(catalogue, store, *part, *condition, lot.unitPrice) == 0) {
        faults.push_back(what + ": no " + lot.condition + " lot at " +
                         std::to_string(lot.unitPrice));
    }
    if (!SameAmount(lot.amount, lot.quantity * lot.unitPrice)) {
        faults.push_back(what + ": amount " + std::to_string(lot.amount));
    }
    sold[{*part, *condition, lot.unitPrice}] += lot.quantity;
}

// What is wrong with one printed result.
void CheckPrintedResult(const PurchaseOracle::Case& c, const PrintedResult& result,
                        std::vector<std::string>& faults) {
    const PurchaseOracle::Catalogue& catalogue = c.catalogue;
    std::map<std::size_t, std::pair<std::uint64_t, std::uint64_t>> bought;
    std::vector<std::size_t> stores;
    double subtotals = 0.0;
    for (const PrintedStore& printed : result.stores) {
        const std::optional<std::size_t> store = PurchaseOracle::StoreIndex(catalogue, printed.id);
        if (!store) {
            faults.push_back("unknown store " + std::to_string(printed.id));
            continue;
        }
        stores.push_back(*store);
        std::map<std::tuple<std::size_t, PurchaseOracle::Condition, double>, std::uint64_t> sold;
        double amounts = 0.0;
        for (const PrintedLot& lot : printed.lots) {
            CheckLot(catalogue, *store, lot, sold, bought, faults);
            amounts += lot.amount;
        }
        for (const auto& [key, units] : sold) {
            const auto& [part, condition, price] = key;
            const std::uint32_t held =
                PurchaseOracle::UnitsAt(catalogue, *store, part, condition, price);
            if (units > held) {
                faults.push_back("store " + std::to_string(printed.id) + " sells " +
                                 std::to_string(units) + " units of " +
                                 catalogue.parts[part].number + ", holds " + std::to_string(held));
            }
        }
        if (!SameAmount(amounts, printed.subtotal)) {
            faults.push_back("store " + std::to_string(printed.id) + ": lots add up to " +
                             std::to_string(amounts));
        }
        subtotals += printed.subtotal;
    }
    for (std::size_t part = 0; part < catalogue.parts.size(); ++part) {
        std::uint64_t newWanted = 0;
        std::uint64_t allWanted = 0;
        for (const PurchaseOracle::WantedLine& line : c.wanted) {
            if (line.part != part) continue;
            if (line.condition == PurchaseOracle::Condition::New) newWanted += line.quantity;
            allWanted += line.quantity;
        }
        if (bought[part].first < newWanted || bought[part].second != allWanted) {
            faults.push_back(catalogue.parts[part].number + ": " +
                             std::to_string(bought[part].second) + " units bought, " +
                             std::to_string(bought[part].first) + " of them New");
        }
    }
    if (!SameAmount(subtotals, result.total)) {
        faults.push_back("subtotals add up to " + std::to_string(subtotals));
    }
    const std::optional<double> cheapest =
        PurchaseOracle::CheapestFrom(catalogue, c.wanted, stores);
    if (!cheapest || !SameAmount(result.total, *cheapest)) {
        faults.push_back("its stores' cheapest is " +
                         (cheapest ? std::to_string(*cheapest) : std::string("nothing")));
    }
}

// The catalogue in the fake marketplace's format, every store in the USA.
std::string MarketplaceText(const PurchaseOracle::Catalogue& catalogue) {
    std::ostringstream text;
    for (std::uint32_t id : catalogue.storeIds)
        text << "store " << id << " US Store " << id << "\n";
    for (std::size_t part = 0; part < catalogue.parts.size(); ++part) {
        text << "item " << catalogue.parts[part].type << " " << catalogue.parts[part].number << " "
             << catalogue.parts[part].color << "\n";
        for (const PurchaseOracle::Lot& lot : catalogue.lots) {
            if (lot.part != part) continue;
            text << (lot.condition == PurchaseOracle::Condition::New ? "new " : "used ")
                 << catalogue.storeIds[lot.store] << " " << lot.quantity << " " << lot.unitPrice
                 << "\n";
        }
    }
    return text.str();
}

std::vector<WantedEntry> WantedEntries(const PurchaseOracle::Case& c) {
    std::vector<WantedEntry> entries;
    for (const PurchaseOracle::WantedLine& line : c.wanted) {
        const PurchaseOracle::Part& part = c.catalogue.parts[line.part];
        entries.push_back({part.type, part.number, "", part.color, line.quantity,
                           line.condition == PurchaseOracle::Condition::Used});
    }
    return entries;
}

TEST_F(FindCheapestTest, PrintsTheReferencesCheapestPurchaseOfRandomCatalogues) {
    int differed = 0;
    int purchases = 0;
    int bothConditions = 0;
    for (std::uint32_t seed = 1; seed <= kRandomCatalogues; ++seed) {
        const PurchaseOracle::Case c = PurchaseOracle::RandomCase(seed);
        bothConditions += PurchaseOracle::WantsOnePartInBothConditions(c.wanted);
        const std::optional<PurchaseOracle::Purchase> cheapest =
            PurchaseOracle::Cheapest(c.catalogue, c.wanted, c.storesAtMost);
        purchases += cheapest.has_value();
        ServeCatalogue(MarketplaceText(c.catalogue));
        const std::string path = WriteWantedList(WantedEntries(c), "random.bsx");

        const Outcome outcome = Run({"--stores", std::to_string(c.storesAtMost), path});

        std::vector<std::string> faults;
        if (outcome.status != (cheapest ? 0 : 3)) {
            faults.push_back("exit status " + std::to_string(outcome.status));
        }
        const std::vector<PrintedResult> results = ReadResults(outcome.out, faults);
        if (cheapest && !results.empty() && !SameAmount(results.front().total, cheapest->cost)) {
            faults.push_back("#1 costs " + std::to_string(results.front().total) +
                             ", the cheapest " + std::to_string(cheapest->cost));
        }
        for (std::size_t n = 0; n < results.size(); ++n) {
            if (n > 0 && results[n].total < results[n - 1].total) {
                faults.push_back("#" + std::to_string(n + 1) + " is cheaper than #" +
                                 std::to_string(n));
            }
            std::vector<std::string> found;
            CheckPrintedResult(c, results[n], found);
            for (const std::string& fault : found) {
                faults.push_back("#" + std::to_string(n + 1) + ": " + fault);
            }
        }
        if (!faults.empty()) {
            ++differed;
            std::string text;
            for (std::size_t i = 0; i < faults.size() && i < 10; ++i) text += "\n  " + faults[i];
            ADD_FAILURE() << "seed " << seed << " (" << faults.size() << " faults)" << text << "\n"
                          << outcome.out;
        }
    }
    EXPECT_GT(bothConditions, 0);
    std::cout << "find-cheapest on random catalogues: " << kRandomCatalogues << " run ("
              << purchases << " with a purchase, " << bothConditions
              << " with a part wanted New and Used), " << differed
              << " differed from the reference\n";
}

}  // namespace
