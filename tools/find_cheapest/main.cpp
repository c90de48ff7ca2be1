// find-cheapest: runs the cost finder once from the command line and prints
// what a front end would show: the step announcements, the messages of the
// current step, the statistic lines and, at the end, the cheapest
// combinations with the lots to buy in each. The database file
// Quorvantine.sqlite is kept in the current directory; the marketplace is
// reached through the usual settings (QUORVANTINE_MARKETPLACE_HOST and
// QUORVANTINE_MARKETPLACE_SERVICE point it at a fake marketplace).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "costfinder/cost_finder.h"
#include "utilities/currency_format.h"
#include "utilities/logging.h"
#include "utilities/status_update.h"

namespace {

const char kUsage[] =
    "Usage: find-cheapest [options] WANTED_LIST\n"
    "\n"
    "Finds the cheapest combinations of stores that sell every item of the\n"
    "wanted list (BrickLink wanted-list XML or BrickStore XML).\n"
    "\n"
    "Options:\n"
    "  --stores K         stores per combination (default 3)\n"
    "  --country NAME     the buyer's country as the marketplace names it\n"
    "                     (default USA)\n"
    "  --currency NAME    the currency's name (default \"US Dollar\")\n"
    "  --region NAME      a region to buy from; repeat for more (default\n"
    "                     \"North America\")\n"
    "  --threads N        at most N search threads (default: all cores)\n";

int Usage(const std::string& problem) {
    std::cerr << "find-cheapest: " << problem << "\n\n" << kUsage;
    return 2;
}

// A decimal number of at most 32 bits, or false.
bool ParseCount(const std::string& text, std::uint32_t& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || number > 0xFFFFFFFFul) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

void PrintResults(const Quorvantine::ICostFinder& finder) {
    const auto& results = finder.CombinationResults();
    std::cout << "\n" << results.size() << " combination(s), cheapest first:\n";
    std::size_t number = 1;
    for (const auto& result : results) {
        std::cout << "\n#" << number++ << "  " << Utilities::CurrencyToString(result->TotalCost())
                  << "\n";
        for (const auto& store : result->StoreIds()) {
            std::cout << "  " << store.Name() << " (" << store.Country().name << ", " << store.Url()
                      << ")\n";
            for (auto lot = result->LotsBegin(store.ID()); lot != result->LotsEnd(store.ID());
                 ++lot) {
                std::cout << "    " << lot->quantity << " x " << lot->item->Name();
                if (lot->item->Color().colorId != 0) {
                    std::cout << ", " << lot->item->Color().Name();
                }
                std::cout << " (" << Quorvantine::ToString(lot->item->Condition()) << ") at "
                          << Utilities::CurrencyToString(lot->unitPrice) << "\n";
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Quorvantine::Preferences preferences;
    preferences.storesPerCombination = 3;
    preferences.country = "USA";
    preferences.currency = "US Dollar";
    std::uint32_t threads = std::thread::hardware_concurrency();
    std::string wantedListPath;

    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const bool takesValue = argument == "--stores" || argument == "--country" ||
                                argument == "--currency" || argument == "--region" ||
                                argument == "--threads";
        if (takesValue) {
            if (i + 1 == argc) {
                return Usage(argument + " needs a value");
            }
            const std::string value = argv[++i];
            if (argument == "--stores") {
                if (!ParseCount(value, preferences.storesPerCombination)) {
                    return Usage("not a number of stores: " + value);
                }
            } else if (argument == "--threads") {
                if (!ParseCount(value, threads)) {
                    return Usage("not a number of threads: " + value);
                }
            } else if (argument == "--country") {
                preferences.country = value;
            } else if (argument == "--currency") {
                preferences.currency = value;
            } else {
                preferences.regions.push_back(value);
            }
        } else if (wantedListPath.empty() && !argument.empty() && argument[0] != '-') {
            wantedListPath = argument;
        } else {
            return Usage("unexpected argument: " + argument);
        }
    }
    if (wantedListPath.empty()) {
        return Usage("no wanted list given");
    }
    if (preferences.regions.empty()) {
        preferences.regions.push_back("North America");
    }

    // Diagnostic records from warnings up, as a front end shows them.
    Utilities::InitializeBoostLog(3);

    bool failed = false;
    try {
        auto finder = Quorvantine::ICostFinder::TryGetInstance(
            wantedListPath, preferences,
            [&failed](const Utilities::IStatusUpdate& status) {
                if (status.Error()) {
                    failed = true;
                    std::cout << "Error: " << status.Message() << std::endl;
                } else if (status.HasMessage()) {
                    std::cout << "== " << status.Message() << std::endl;
                }
            },
            [](const Utilities::IStatusUpdate& status) {
                // During the search this runs on a search thread, one call
                // at a time, while the run's thread waits for the search.
                if (status.HasMessage() && !status.Message().empty()) {
                    std::cout << "   " << status.Message() << std::endl;
                }
            },
            [](const std::string& line) { std::cout << "   * " << line << std::endl; });
        finder->FindMinimumCostCombinations(threads);
        if (!failed) {
            PrintResults(*finder);
        }
    } catch (const std::exception& error) {
        std::cerr << "find-cheapest: " << error.what() << "\n";
        return 1;
    }
    return failed ? 1 : 0;
}
