// Helpers shared by the page parser tests: fixture pages, quieting the trace
// records of big pages, and timing a parse.
#ifndef QUORVANTINE_TESTS_MARKETPLACE_PAGE_READING_H_
#define QUORVANTINE_TESTS_MARKETPLACE_PAGE_READING_H_

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/trivial.hpp>

namespace Testing {

// The text of a file of tests/fixtures.
inline std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(QUORVANTINE_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs `parse` with records below warning dropped (a big page writes one
// trace record per match), prints how long it took and records it as the
// test's property "seconds". Speed is reported, never asserted.
template <typename Parse>
void TimeParse(const std::string& what, Parse parse) {
    boost::log::core::get()->set_filter(boost::log::trivial::severity >=
                                        boost::log::trivial::warning);
    const auto started = std::chrono::steady_clock::now();
    parse();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    boost::log::core::get()->reset_filter();
    std::cout << what << ": " << elapsed.count() << " s\n";
    ::testing::Test::RecordProperty("seconds", std::to_string(elapsed.count()));
}

// What the expression engine says when it gives up on a search.
constexpr char kEngineGivesUp[] =
    "The complexity of matching the regular expression exceeded predefined bounds.  Try "
    "refactoring the regular expression to make each choice made by the state machine "
    "unambiguous.  This exception is thrown to prevent \"eternal\" matches that take an "
    "indefinite period time to locate.";

// `text` with every `from` replaced by `to`.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `unit` repeated until the text is at least `size` bytes long.
inline std::string Repeat(const std::string& unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text;
}

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_MARKETPLACE_PAGE_READING_H_
