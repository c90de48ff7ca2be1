// find-cheapest: finds the cheapest combinations of stores for a wanted list
// with the cost finder and prints them, a front end for the command line.
//
// Standard output carries the results only (or what --help, --version and
// the --list options print). Everything the run says on the way goes to
// standard error: the steps and their progress, the statistic lines, the
// error message, and the library's log records, which Boost.Log's default
// output prints on the process's standard output; so the tool keeps the
// original standard output for itself and points descriptor 1 at standard
// error before anything is printed. `find-cheapest list.xml > result.txt`
// thus leaves just the result in the file.
//
// The database Quorvantine.sqlite is kept in the current directory; the
// marketplace is reached through the usual settings.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/log/core.hpp>

#include "command_line.h"
#include "costfinder/cost_finder.h"
#include "progress_display.h"
#include "result_output.h"
#include "utilities/logging.h"

namespace {

using FindCheapest::CommandLine;
using FindCheapest::ProgressDisplay;
using FindCheapest::Request;
using FindCheapest::Results;
using FindCheapest::RunOptions;
using FindCheapest::UsageError;

enum ExitStatus { kFound = 0, kFailed = 1, kUsage = 2, kNothingFound = 3 };

// The original standard output as a stream of its own; descriptor 1 then
// refers to standard error. Null when there was no standard output.
std::FILE* TakeStandardOutput() {
    const int results = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return results < 0 ? nullptr : fdopen(results, "w");
}

// Writes `text` to the results stream; false when it could not be written.
bool Emit(std::FILE* results, const std::string& text) {
    return results != nullptr && std::fputs(text.c_str(), results) >= 0 &&
           std::fflush(results) == 0;
}

// The width of the terminal that standard error shows on, or 0 when it is
// not a terminal.
std::size_t TerminalColumns() {
    if (!isatty(STDERR_FILENO)) {
        return 0;
    }
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

std::string NothingFoundText(std::uint32_t storesPerCombination) {
    return "find-cheapest: no combination of " + std::to_string(storesPerCombination) +
           (storesPerCombination == 1 ? " store" : " stores") +
           " covers the whole wanted list; --stores sets the stores per combination";
}

// What the reader made of the wanted list, as lines: how many of its items
// were read, then each one left out and why.
std::vector<std::string> WantedListReportLines(const Quorvantine::BrickStore::ReadReport& report) {
    std::vector<std::string> lines = {
        "Wanted list: " + std::to_string(report.entries - report.leftOut.size()) + " of " +
        std::to_string(report.entries) + " items read"};
    for (const Quorvantine::BrickStore::LeftOutItem& item : report.leftOut) {
        std::string line = "  item " + std::to_string(item.position);
        if (!item.itemId.empty()) line += " (" + item.itemId + ")";
        lines.push_back(line + " left out: " + item.reason);
    }
    return lines;
}

// No log record is written while it lives.
class LogHeldBack {
public:
    LogHeldBack() { boost::log::core::get()->set_logging_enabled(false); }
    ~LogHeldBack() { boost::log::core::get()->set_logging_enabled(true); }

    LogHeldBack(const LogHeldBack&) = delete;
    LogHeldBack& operator=(const LogHeldBack&) = delete;
};

// The reader's report of the wanted list at `path` when the reader
// understands the list but finds no item wanted in it (none, or each with a
// quantity of 0); nothing otherwise, and the run reads the list again and
// says what it makes of it. The reader's log records are held back here,
// since that read writes them again.
std::optional<Quorvantine::BrickStore::ReadReport> ReportOfListWantingNothing(
    const std::string& path) {
    Quorvantine::BrickStore::ReadReport report;
    std::unique_ptr<std::vector<Quorvantine::Item>> items;
    {
        const LogHeldBack quiet;
        items = Quorvantine::BrickStore::IXmlParser::GetInstance()->Parse(path.c_str(), report);
    }
    if (!items || std::any_of(items->begin(), items->end(),
                              [](const Quorvantine::Item& item) { return item.Quantity() > 0; })) {
        return std::nullopt;
    }
    return report;
}

int Search(const RunOptions& options, std::FILE* results, ProgressDisplay& display) {
    // A list that wants nothing is said to do so before anything is
    // downloaded.
    if (const auto report = ReportOfListWantingNothing(options.wantedListPath)) {
        for (const std::string& line : WantedListReportLines(*report)) {
            display.Print(line);
        }
        display.Print("find-cheapest: the wanted list \"" + options.wantedListPath +
                      "\" holds no wanted item");
        return kUsage;
    }

    // The report is shown once, with the first step announced after the
    // wanted list was read, before anything is searched.
    const Quorvantine::ICostFinder* running = nullptr;
    bool reportShown = false;
    auto highLevel = [&](const Utilities::IStatusUpdate& status) {
        if (!reportShown && running != nullptr && running->WantedListReport() != nullptr) {
            reportShown = true;
            for (const std::string& line : WantedListReportLines(*running->WantedListReport())) {
                display.Print(line);
            }
        }
        display.HighLevel(status);
    };
    auto finder = Quorvantine::ICostFinder::TryGetInstance(
        options.wantedListPath, options.preferences, highLevel,
        [&display](const Utilities::IStatusUpdate& status) { display.LowLevel(status); },
        [&display](const std::string& line) { display.Statistic(line); });
    running = finder.get();
    finder->FindMinimumCostCombinations(options.threads);
    if (!finder->UnsuppliedItems().empty()) {
        display.Print(FindCheapest::UnsuppliedItemsText(finder->UnsuppliedItems()));
        return kNothingFound;
    }
    if (display.RunFailed()) {
        display.Print("Error: " + display.ErrorMessage());
        return kFailed;
    }
    const Results& found = finder->CombinationResults();
    if (found.empty()) {
        display.Print(NothingFoundText(options.preferences.storesPerCombination));
        return kNothingFound;
    }
    if (!Emit(results, FindCheapest::ResultsText(found, options.shownResults,
                                                 finder->SearchedStoreCount()))) {
        display.Print("find-cheapest: cannot write the results to standard output");
        return kFailed;
    }
    if (!options.xmlDirectory.empty()) {
        const std::size_t files =
            FindCheapest::WriteWantedLists(found, options.shownResults, options.xmlDirectory);
        display.Print("Wrote " + std::to_string(files) +
                      " wanted-list files (result-<result>-store-<store id>.xml) to \"" +
                      options.xmlDirectory + "\"");
    }
    return kFound;
}

// The search run with its display; an error that the run does not expect
// ends it with its text.
int Run(const RunOptions& options, std::FILE* results) {
    // Records from warnings up, as a front end shows them.
    Utilities::InitializeBoostLog(3);
    ProgressDisplay display(std::cerr, TerminalColumns());
    try {
        return Search(options, results, display);
    } catch (const std::exception& error) {
        display.Print(std::string("find-cheapest: ") + error.what());
        return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* results = TakeStandardOutput();
    CommandLine commandLine;
    try {
        commandLine = FindCheapest::ParseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "find-cheapest: " << error.what()
                  << "\nRun 'find-cheapest --help' to see the options.\n";
        return kUsage;
    }

    std::string text;
    switch (commandLine.request) {
        case Request::Help:
            text = FindCheapest::HelpText();
            break;
        case Request::Version:
            text = std::string("find-cheapest ") + QUORVANTINE_VERSION + "\n";
            break;
        case Request::ListCountries:
        case Request::ListCurrencies:
        case Request::ListRegions:
            text = FindCheapest::ListText(commandLine.request);
            break;
        case Request::Run:
            return Run(commandLine.run, results);
    }
    if (!Emit(results, text)) {
        std::cerr << "find-cheapest: cannot write to standard output\n";
        return kFailed;
    }
    return kFound;
}
