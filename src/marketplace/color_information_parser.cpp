#include "marketplace/color_information_parser.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/page_text.h"
#include "utilities/number_conversion.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A colour row: the id cell's digits, the next attribute value (its "#" left
// out) and the text after the next "\"2\">" up to "&". [^\r\n] is any
// character but a line end (see bounded_regex.h).
const BoundedRegex& ColorRowExpression() {
    static const BoundedRegex expression(
        ">([0-9]+)&nbsp;</TD>[^\\r\\n]*?=\\\"#?([^\\r\\n]*?)\\\">"
        "[^\\r\\n]*?\\\"2\\\">([^\\r\\n]*?)&",
        kBoundedRegexSyntax);
    return expression;
}

// The number of a row's `field` ("color id", "RGB value"), with the field's
// name put before the conversion's message.
std::uint32_t RowNumber(const char* field, const std::string& text, int base) {
    try {
        return StringToUnsigned32(text, base);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(field) + " " + e.what());
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(std::string(field) + " " + e.what());
    }
}

}  // namespace

std::unique_ptr<IColorInformationParser> IColorInformationParser::GetInstance() {
    return std::make_unique<ColorInformationParser>();
}

std::vector<ColorEntry> ColorInformationParser::Parse(const std::string& page) {
    std::vector<ColorEntry> colors;
    const BoundedIterator last;
    for (BoundedIterator it(page.begin(), page.end(), ColorRowExpression()); it != last; ++it) {
        const boost::smatch& match = *it;
        BOOST_LOG_TRIVIAL(trace) << "Color matches:";
        for (const auto& sub : match) {
            BOOST_LOG_TRIVIAL(trace) << "Match: " << PageText(sub.str());
        }
        const ColorInformation color(RowNumber("color id", match[1].str(), 10));
        ColorInformation::ColorData data;
        data.rgbValue = RowNumber("RGB value", match[2].str(), 16);
        data.name = PageText(match[3].str());
        colors.emplace_back(color, data);
    }
    return colors;
}

}  // namespace BrickLink
}  // namespace Quorvantine
