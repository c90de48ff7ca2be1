#include "utilities/logging.h"

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

namespace Utilities {
namespace {

// Whether the filter has been installed. A plain flag: the one caller (the
// creation of a cost finder) never runs on two threads at once.
bool boostLogInitialized = false;

// The locale used when the user's default locale is the classic one, whose
// numbers carry no grouping at all.
const char* const kFallbackLocaleName = "en_US.UTF-8";

using boost::log::trivial::severity_level;

// A filter that passes a record exactly when its severity, compared as a
// signed integer, is at least `minimumSeverity`: 6 and above drop every
// level, 0 and below pass every level. A record without a severity is
// dropped.
auto SeverityAtLeast(int minimumSeverity) {
    return [minimumSeverity](const boost::log::attribute_value_set& attributes) {
        const auto severity = attributes["Severity"].extract<severity_level>();
        return severity && static_cast<int>(*severity) >= minimumSeverity;
    };
}

// Writes each record as one line on standard error: "[label]" padded to nine
// characters, a blank and the message, in one write so that lines of
// several threads do not mix.
class StandardErrorBackend
    : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
public:
    void consume(const boost::log::record_view& record) {
        const auto severity = boost::log::extract<severity_level>("Severity", record);
        const char* level = severity ? boost::log::trivial::to_string(*severity) : nullptr;
        std::string line = std::string("[") + (level != nullptr ? level : "-") + "]";
        line.resize(9, ' ');
        line += ' ';
        const auto message = record[boost::log::expressions::smessage];
        if (message) {
            line += *message;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

using StandardErrorSink = boost::log::sinks::synchronous_sink<StandardErrorBackend>;

// The standard error output while it is in place, else null.
boost::shared_ptr<StandardErrorSink> earlySink;

void RemoveEarlySink() {
    if (earlySink) {
        boost::log::core::get()->remove_sink(earlySink);
        earlySink.reset();
    }
}

}  // namespace

void SendEarlyRecordsToStandardError() {
    earlySink = boost::make_shared<StandardErrorSink>();
    earlySink->set_filter(SeverityAtLeast(boost::log::trivial::warning));
    boost::log::core::get()->add_sink(earlySink);
}

void InitializeBoostLog(int minimumSeverity) {
    if (boostLogInitialized) {
        BOOST_LOG_TRIVIAL(error) << "Boost::Log already initialized!";
        return;
    }
    boost::log::core::get()->set_filter(SeverityAtLeast(minimumSeverity));
    // With no sink left, records reach Boost.Log's default output again.
    RemoveEarlySink();
    boostLogInitialized = true;
}

void ResetBoostLogForTesting() {
    boost::log::core::get()->reset_filter();
    RemoveEarlySink();
    boostLogInitialized = false;
}

std::string FormatCount(std::uint64_t count) {
    // setlocale answers NULL when the environment names a locale that does
    // not exist; that is treated like the classic locale.
    const char* defaultName = std::setlocale(LC_ALL, "");
    std::locale locale = defaultName != nullptr ? std::locale(defaultName) : std::locale::classic();
    if (locale.name().size() < 2) {
        try {
            locale = std::locale(kFallbackLocaleName);
        } catch (const std::runtime_error&) {
            // Not installed here: the classic locale still gives the digits.
            locale = std::locale::classic();
        }
        BOOST_LOG_TRIVIAL(debug) << "Hardcoding locale to: " << locale.name()
                                 << " due to OS bugs :(";
    }
    std::ostringstream text;
    text.imbue(locale);
    text << std::fixed << count;
    return text.str();
}

}  // namespace Utilities
