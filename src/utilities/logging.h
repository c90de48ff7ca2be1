// Logging set-up and count formatting.
//
// Every part of the engine writes its diagnostic records on Boost.Log's
// trivial logger, the one global severity logger of the process:
//
//   #include <boost/log/trivial.hpp>
//   BOOST_LOG_TRIVIAL(error) << "text";
//
// No sink, formatter or attribute is ever added, so each record that passes
// the filter is printed by Boost.Log's default output as one line on standard
// output: "[date time.microseconds] [thread id] [label] message". The labels
// are nine characters wide: "[trace]  ", "[debug]  ", "[info]   ",
// "[warning]", "[error]  ", "[fatal]  ".
//
// Until InitializeBoostLog is called every record is printed, unless
// SendEarlyRecordsToStandardError has been called (the shared library of the
// C interface does so when it is loaded).
#ifndef QUORVANTINE_UTILITIES_LOGGING_H_
#define QUORVANTINE_UTILITIES_LOGGING_H_

#include <cstdint>
#include <string>

namespace Utilities {

// Installs the process's one logging filter: from then on a record passes
// exactly when it has a "Severity" attribute whose value, as a signed
// integer, is at least `minimumSeverity` (0 trace ... 5 fatal; 6 drops all).
// The filter is installed once per process; every later call only writes the
// error record "Boost::Log already initialized!" and leaves it unchanged.
// REQUIRES: not called from two threads at the same time.
void InitializeBoostLog(int minimumSeverity);

// Keeps standard output free of records until InitializeBoostLog: records
// of severity warning and above go to standard error instead, one line each,
// the nine-character label, a blank and the message ("[warning] text"), and
// every other record is dropped. InitializeBoostLog ends this, so records
// that pass its filter reach standard output as above. A program that
// embeds the engine thus keeps its standard output to itself until it sets
// the log up. REQUIRES: InitializeBoostLog has not been called yet.
void SendEarlyRecordsToStandardError();

// For tests: removes the filter and the standard error output, so that every
// record is printed on standard output again and the next InitializeBoostLog
// installs a filter anew.
// REQUIRES: no other thread uses the logger meanwhile.
void ResetBoostLogForTesting();

// The count in decimal with the digit grouping of the user's default locale
// (no decimal part). Sets the C library's global locale to the user's default
// on every call. When the default locale's name is shorter than two
// characters (the classic locale "C"), it formats with "en_US.UTF-8" instead
// and writes a debug record naming it; where that locale is not installed, it
// falls back to the classic locale (no grouping).
// REQUIRES: called only from one thread (it changes process-wide state).
std::string FormatCount(std::uint64_t count);

}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_LOGGING_H_
