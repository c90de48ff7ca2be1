// The command line of find-cheapest: its options, and the checks that every
// value passes before anything is downloaded.
#ifndef QUORVANTINE_TOOLS_FIND_CHEAPEST_COMMAND_LINE_H_
#define QUORVANTINE_TOOLS_FIND_CHEAPEST_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "storage/preferences_manager.h"

namespace FindCheapest {

// What the command line asks for.
enum class Request { Run, Help, Version, ListCountries, ListCurrencies, ListRegions };

// The settings of one search run.
struct RunOptions {
    Quorvantine::Preferences preferences;  // K, country, currency, regions
    std::uint32_t threads = 0;             // at most this many search threads
    std::string wantedListPath;
    std::string xmlDirectory;      // empty: no wanted-list files are written
    std::size_t shownResults = 0;  // how many results to show; 0: all
};

struct CommandLine {
    Request request = Request::Run;
    RunOptions run;  // meaningful for Request::Run only
};

// A command line that cannot be used; what() says why, naming the value.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line (argv[0] is the program). For a run it also checks,
// without any download: K from 1 to 11, at least one thread, 1 to 25 shown
// results, the country, currency and region names against the reference
// tables, a wanted list that exists and is not a directory, and an --xml
// path (not empty) that is a directory one may write in, or does not exist
// yet and has as its nearest existing parent such a directory. Throws
// UsageError.
CommandLine ParseCommandLine(int argc, const char* const argv[]);

// The text of --help: usage, options, exit statuses and settings.
std::string HelpText();

// The names --list-countries, --list-currencies and --list-regions print, one
// per line, in the order of the reference tables.
std::string ListText(Request request);

}  // namespace FindCheapest

#endif  // QUORVANTINE_TOOLS_FIND_CHEAPEST_COMMAND_LINE_H_
