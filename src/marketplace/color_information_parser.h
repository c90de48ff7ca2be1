// The colour-list parser.
//
// Turns the marketplace's colour page into ColorEntry records (colour id,
// name, RGB value) in page order, one per colour row. A row is found by the
// colour row expression, compiled once per process; duplicate or implausible
// colours are not rejected here (the colour cache refuses a list with
// duplicate ids).
//
// The parser holds no state. It is called from one thread at a time.
#ifndef QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_PARSER_H_
#define QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_PARSER_H_

#include <memory>
#include <string>
#include <vector>

#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

class IColorInformationParser {
public:
    virtual ~IColorInformationParser() = default;

    // Returns a new ColorInformationParser.
    static std::unique_ptr<IColorInformationParser> GetInstance();

    // The colours of every row of `page`, in page order; empty when the page
    // has no colour row. A row's id is its decimal digits before
    // "&nbsp;</TD>", its RGB value the next attribute value (hexadecimal,
    // without an optional "#"), its name the text after the next "\"2\">" up
    // to "&", without its control characters (PageText).
    // Throws std::invalid_argument or std::out_of_range when an id or an RGB
    // value does not convert (an empty RGB value, say), with a message that
    // names the value and quotes its text ("color id \"4294967296\" is out of
    // range", "RGB value \"\" is not a number"), and the expression engine's
    // std::runtime_error when it gives up on the page.
    virtual std::vector<ColorEntry> Parse(const std::string& page) = 0;
};

class ColorInformationParser : public IColorInformationParser {
public:
    std::vector<ColorEntry> Parse(const std::string& page) override;
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_COLOR_INFORMATION_PARSER_H_
