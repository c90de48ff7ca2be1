#include "marketplace/store_information_parser.h"

#include <cstring>

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/page_text.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// The domain as the pages write it, as literal text: every character that
// the expression grammar gives a meaning is escaped, so that no setting can
// break the expression or widen what it matches.
std::string DomainPattern() {
    std::string pattern;
    for (const char c : Utilities::Settings::MarketplaceDomain()) {
        if (std::strchr("\\^$.|?*+()[]{}/", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// [^\r\n] is any character but a line end (see bounded_regex.h). Between the
// title and "uID=" the text may span lines; from "uID=" on, the link must lie
// on one line. Built for each page, from the setting as it is then: a store
// page takes far longer to download than its expression to build.
BoundedRegex StorePageExpression() {
    return BoundedRegex(
        "<TITLE>([^\\r\\n]*?) - " + DomainPattern() +
            "(?:[^\\r\\n]|\r|\n)*?"
            "uID=([^\\r\\n]*?)&[^\\r\\n]*?&c=([^\\r\\n]*?)&[^\\r\\n]*?&cn=([^\\r\\n]*?)&",
        kBoundedRegexSyntax);
}

}  // namespace

std::unique_ptr<IStoreInformationParser> IStoreInformationParser::GetInstance() {
    return std::make_unique<StoreInformationParser>();
}

StoreMetadata StoreInformationParser::Parse(const std::string& page) {
    boost::smatch match;
    const bool matched = boost::regex_search(page, match, StorePageExpression());
    const std::size_t count = matched ? match.size() : 0;
    BOOST_LOG_TRIVIAL(trace) << "Match count: " << count;
    for (std::size_t i = 0; i < count; ++i) {
        BOOST_LOG_TRIVIAL(trace) << "Match: \"" << PageText(match[i].str()) << "\"";
    }
    StoreMetadata metadata;
    if (count == 5) {
        metadata.name = PageText(match[1].str());
        metadata.countryId = PageText(match[3].str());
    }
    return metadata;
}

}  // namespace BrickLink
}  // namespace Quorvantine
