#include "utilities/logging.h"

#include <clocale>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/trivial.hpp>

namespace Utilities {
namespace {

// Whether the filter has been installed. A plain flag: the one caller (the
// creation of a cost finder) never runs on two threads at once.
bool boostLogInitialized = false;

// The locale used when the user's default locale is the classic one, whose
// numbers carry no grouping at all.
const char* const kFallbackLocaleName = "en_US.UTF-8";

}  // namespace

void InitializeBoostLog(int minimumSeverity) {
    if (boostLogInitialized) {
        BOOST_LOG_TRIVIAL(error) << "Boost::Log already initialized!";
        return;
    }
    // Compared as signed integers, so any threshold works: 6 and above drop
    // every level, 0 and below pass every level. A record without a
    // severity is dropped.
    boost::log::core::get()->set_filter([minimumSeverity](
                                            const boost::log::attribute_value_set& attributes) {
        const auto severity = attributes["Severity"].extract<boost::log::trivial::severity_level>();
        return severity && static_cast<int>(*severity) >= minimumSeverity;
    });
    boostLogInitialized = true;
}

void ResetBoostLogForTesting() {
    boost::log::core::get()->reset_filter();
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
