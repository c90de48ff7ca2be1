#include "marketplace/color_information_parser.h"

#include <boost/log/trivial.hpp>

#include "marketplace/bounded_regex.h"
#include "marketplace/number_conversion.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A colour row: the id cell's digits, the next attribute value (its "#" left
// out) and the text after the next "\"2\">" up to "&".
const BoundedRegex& ColorRowExpression() {
    static const BoundedRegex expression(
        ">([0-9]+)&nbsp;</TD>.*?=\\\"#?(.*?)\\\">.*?\\\"2\\\">(.*?)&", kBoundedRegexSyntax);
    return expression;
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
        for (const auto& sub : match) BOOST_LOG_TRIVIAL(trace) << "Match: " << sub.str();
        const ColorInformation color(StringToUnsigned32(match[1].str()));
        ColorInformation::ColorData data;
        data.rgbValue = StringToUnsigned32(match[2].str(), 16);
        data.name = match[3].str();
        colors.emplace_back(color, data);
    }
    return colors;
}

}  // namespace BrickLink
}  // namespace Quorvantine
