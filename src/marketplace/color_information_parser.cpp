#include "marketplace/color_information_parser.h"

#include <boost/log/trivial.hpp>
#include <boost/regex.hpp>

#include "marketplace/number_conversion.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// A colour row: the id cell's digits, the next attribute value (its "#" left
// out) and the text after the next "\"2\">" up to "&".
const boost::regex& ColorRowExpression() {
    static const boost::regex expression(
        ">([0-9]+)&nbsp;</TD>.*?=\\\"#?(.*?)\\\">.*?\\\"2\\\">(.*?)&",
        boost::regex::ECMAScript | boost::regex::no_mod_s);
    return expression;
}

}  // namespace

std::unique_ptr<IColorInformationParser> IColorInformationParser::GetInstance() {
    return std::make_unique<ColorInformationParser>();
}

std::vector<ColorEntry> ColorInformationParser::Parse(const std::string& page) {
    std::vector<ColorEntry> colors;
    const boost::sregex_iterator last;
    for (boost::sregex_iterator it(page.begin(), page.end(), ColorRowExpression()); it != last;
         ++it) {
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
