#include "command_line.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/program_options.hpp>

#include "combinations/combination_generator.h"
#include "engine/store_combination_validator.h"
#include "model/reference_tables.h"

namespace FindCheapest {
namespace {

namespace po = boost::program_options;

// Country and currency are handed to the option parser as its defaults. The region is instead
// added after parsing, when no --region was given.
const char kDefaultCountry[] = "USA";
const char kDefaultCurrency[] = "US Dollar";
const char kDefaultRegion[] = "North America";

// The values as the options parser fills them, before they are checked.
struct RawOptions {
    int stores = 3;
    // The 0 in threads and results is no default for the search: these fields are read only when
    // their option was given.
    int threads = 0;
    int results = 0;
    std::string country;
    std::string currency;
    std::vector<std::string> regions;
    std::string xmlDirectory;
    std::string wantedListPath;
};

// The returned description keeps pointers into raw, so raw must outlive it and its parse. It is
// built separately from the wanted-list option, which is positional, so that the help text does
// not show that one as an option.
po::options_description VisibleOptions(RawOptions& raw) {
    po::options_description options("Options");
    // clang-format off
    options.add_options()
        ("stores,s", po::value<int>(&raw.stores)->value_name("K")->default_value(raw.stores),
         "stores per combination, 1 to 11")
        ("country,c",
         po::value<std::string>(&raw.country)->value_name("NAME")->default_value(kDefaultCountry),
         "the buyer's country as the marketplace names it (see --list-countries)")
        ("currency",
         po::value<std::string>(&raw.currency)->value_name("NAME")
             ->default_value(kDefaultCurrency, "\"US Dollar\""),
         "the currency to pay in (see --list-currencies)")
        ("region,r", po::value<std::vector<std::string>>(&raw.regions)->value_name("NAME"),
         "a region to buy from; repeat for more (default \"North America\"; see --list-regions)")
        ("threads,t", po::value<int>(&raw.threads)->value_name("N"),
         "at most N search threads (default: one per hardware thread)")
        ("results,n", po::value<int>(&raw.results)->value_name("N"),
         "show the N cheapest results, 1 to 25 (default: all the search kept, at most 25)")
        ("xml", po::value<std::string>(&raw.xmlDirectory)->value_name("DIR"),
         "write the wanted-list XML of every shown result and store into DIR (made if "
         "missing), as result-<result>-store-<store id>.xml")
        ("list-countries", "print the country names and exit")
        ("list-currencies", "print the currency names and exit")
        ("list-regions", "print the region names and exit")
        ("help,h", "print this help and exit")
        ("version", "print the version and exit");
    // clang-format on
    return options;
}

// Both ends are allowed. With --stores 12 the message reads "--stores must be from 1 to 11, not
// 12".
void CheckRange(const char* option, int value, int lowest, int highest) {
    if (value < lowest || value > highest) {
        throw UsageError(std::string(option) + " must be from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not " + std::to_string(value));
    }
}

// Whether the reference tables' own lookup, the one the library uses, knows
// `name`.
template <typename Lookup>
bool Known(Lookup lookup, const std::string& name) {
    // The lookup is called only to see whether it throws std::invalid_argument; its result is
    // dropped. Other exceptions pass through and are not taken for an unknown name.
    try {
        lookup(name);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// Takes the answer and not the lookup, because countries and currencies are tested through Known()
// and regions by a search in their table.
void CheckName(bool known, const char* kind, const std::string& name, const char* listOption) {
    if (!known) {
        throw UsageError("unknown " + std::string(kind) + " \"" + name + "\"; " + listOption +
                         " shows the valid names");
    }
}

void CheckWantedList(const std::string& path) {
    if (path.empty()) {
        throw UsageError("no wanted list given");
    }
    std::error_code error;
    // This overload reports a failure through the error code instead of throwing, so the user gets
    // the usage message below and not a filesystem_error. Whatever exists and is not a directory
    // passes; the contents are not looked at here.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        throw UsageError("the wanted list \"" + path + "\" does not exist");
    }
    if (std::filesystem::is_directory(status)) {
        throw UsageError("the wanted list \"" + path + "\" is a directory");
    }
}

// `path` when it exists, else the nearest of its parents that does: where
// the directory is made.
std::filesystem::path NearestExisting(std::filesystem::path path) {
    std::error_code error;
    while (!std::filesystem::exists(path, error)) {
        path = path.parent_path();
        if (path.empty()) {
            return ".";
        }
    }
    return path;
}

// The directory may still be made; that it can be written in is checked
// here, not after the search.
void CheckXmlDirectory(const std::string& path) {
    if (path.empty()) {
        throw UsageError("--xml \"\" is not a directory");
    }
    const std::filesystem::path existing = NearestExisting(path);
    std::error_code error;
    if (!std::filesystem::is_directory(existing, error)) {
        throw UsageError("--xml \"" + path + "\" is not a directory");
    }
    if (access(existing.c_str(), W_OK | X_OK) != 0) {
        throw UsageError("--xml \"" + path + "\" cannot be written: no permission to write in \"" +
                         existing.string() + "\"");
    }
}

RunOptions CheckedRunOptions(const RawOptions& raw, const po::variables_map& given) {
    CheckRange("--stores", raw.stores, 1, static_cast<int>(Combinations::kLargestK));
    RunOptions run;
    run.preferences.storesPerCombination = static_cast<std::uint32_t>(raw.stores);
    if (given.count("threads")) {
        if (raw.threads < 1) {
            throw UsageError("--threads must be at least 1, not " + std::to_string(raw.threads));
        }
        run.threads = static_cast<std::uint32_t>(raw.threads);
    } else {
        run.threads = std::max(1u, std::thread::hardware_concurrency());
    }
    if (given.count("results")) {
        CheckRange("--results", raw.results, 1,
                   static_cast<int>(Quorvantine::BrickLink::kKeptPurchases));
        run.shownResults = static_cast<std::size_t>(raw.results);
    }
    CheckName(Known(Quorvantine::BrickLink::CountryFromName, raw.country), "country", raw.country,
              "--list-countries");
    CheckName(Known(Quorvantine::BrickLink::CurrencyFromName, raw.currency), "currency",
              raw.currency, "--list-currencies");
    run.preferences.country = raw.country;
    run.preferences.currency = raw.currency;
    run.preferences.regions = raw.regions;
    if (run.preferences.regions.empty()) {
        run.preferences.regions.push_back(kDefaultRegion);
    }
    for (const std::string& region : run.preferences.regions) {
        CheckName(Quorvantine::BrickLink::RegionIds.count(region) > 0, "region", region,
                  "--list-regions");
    }
    CheckWantedList(raw.wantedListPath);
    run.wantedListPath = raw.wantedListPath;
    if (given.count("xml")) {
        CheckXmlDirectory(raw.xmlDirectory);
        run.xmlDirectory = raw.xmlDirectory;
    }
    return run;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const argv[]) {
    RawOptions raw;
    po::options_description options = VisibleOptions(raw);
    // Added after the visible options, so the parser knows the name although the help does not
    // list it.
    options.add_options()("wanted-list", po::value<std::string>(&raw.wantedListPath));
    po::positional_options_description positional;
    // One positional argument at most; a second one makes the parser throw, which becomes a usage
    // error below.
    positional.add("wanted-list", 1);

    po::variables_map given;
    try {
        po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(),
                  given);
        // store() only collects the values; notify() writes them and the defaults into raw, so raw
        // must not be read before this call.
        po::notify(given);
    } catch (const po::error& error) {
        // Callers then have one exception type to handle for parser errors and for failed checks
        // alike.
        throw UsageError(error.what());
    }

    CommandLine commandLine;
    // The order is the precedence: --help together with --version prints the help. An unknown
    // option on the same line is still an error, because parsing came first.
    if (given.count("help")) {
        commandLine.request = Request::Help;
    } else if (given.count("version")) {
        commandLine.request = Request::Version;
    } else if (given.count("list-countries")) {
        commandLine.request = Request::ListCountries;
    } else if (given.count("list-currencies")) {
        commandLine.request = Request::ListCurrencies;
    } else if (given.count("list-regions")) {
        commandLine.request = Request::ListRegions;
    } else {
        // The checks run only here. The request keeps its initial value, which stands for a normal
        // run.
        commandLine.run = CheckedRunOptions(raw, given);
    }
    return commandLine;
}

std::string HelpText() {
    RawOptions raw;
    std::ostringstream text;
    text << "Usage: find-cheapest [options] WANTED_LIST\n"
            "\n"
            "Finds the cheapest combinations of K stores of the marketplace that together sell\n"
            "every item of the wanted list (BrickLink wanted-list XML or BrickStore XML) and\n"
            "prints them, cheapest first, with each store's subtotal and lots, on standard\n"
            "output (the lots' prices only: no shipping costs, minimum orders or fees).\n"
            "Steps, progress, statistics, log records and errors go to standard\n"
            "error. The database Quorvantine.sqlite is kept in the current directory.\n"
            "\n"
         << VisibleOptions(raw)
         << "\n"
            "Exit status:\n"
            "  0  results were found\n"
            "  1  the run failed (its message says why)\n"
            "  2  a usage error: a bad option or value, a wanted list that does not exist,\n"
            "     is a directory or holds no wanted item, or an --xml directory that\n"
            "     cannot be written\n"
            "  3  no combination of K stores covers the wanted list; when no number of\n"
            "     stores can, standard error names the items that the stores of the\n"
            "     selected regions cannot supply\n"
            "\n"
            "Settings (environment variables, with their defaults):\n"
            "  QUORVANTINE_MARKETPLACE_HOST           the marketplace's host (www.bricklink.com)\n"
            "  QUORVANTINE_MARKETPLACE_SERVICE        its port or service name (http)\n"
            "  QUORVANTINE_MARKETPLACE_DOMAIN         its name in page titles (BrickLink.com)\n"
            "  QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS   how long a download may stall (60)\n"
            "  QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS  how long one download may take (300)\n"
            "  QUORVANTINE_MAX_PAGE_BYTES             the largest page downloaded (33554432)\n"
            "  QUORVANTINE_MAX_WANTED_LIST_BYTES      the largest wanted list read (67108864)\n"
            "  QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS   how long to wait for another process's\n"
            "                                         lock on the database (5000)\n"
            "With QUORVANTINE_MARKETPLACE_HOST=127.0.0.1 and QUORVANTINE_MARKETPLACE_SERVICE set\n"
            "to its port, the search runs against fake-marketplace (tools/fake_marketplace).\n";
    return text.str();
}

// Gives one name per line, in the order of the table. A request that is not for a list gives an
// empty string.
std::string ListText(Request request) {
    std::string text;
    if (request == Request::ListCountries) {
        for (const auto& country : Quorvantine::BrickLink::ValidCountries()) {
            text += std::string(country.name) + "\n";
        }
    } else if (request == Request::ListCurrencies) {
        for (const auto& currency : Quorvantine::BrickLink::ValidCurrencies()) {
            text += std::string(currency.name) + "\n";
        }
    } else if (request == Request::ListRegions) {
        // The same table that --region values are checked against, so each name printed here is
        // accepted there.
        for (const auto& region : Quorvantine::BrickLink::RegionIds) {
            text += region.first + "\n";
        }
    }
    return text;
}

}  // namespace FindCheapest
