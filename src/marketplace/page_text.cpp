#include "marketplace/page_text.h"

#include <cstddef>
#include <cstdint>

#include "utilities/number_conversion.h"
#include "utilities/printable_text.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

void AppendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The code point of the numeric reference whose digits start at `at` ("65;"
// or, with `base` 16, "41;"), with `end` set just past its ";". False when
// there is no digit, no ";" right after them or no such character.
bool ReadCodePoint(const std::string& raw, std::size_t at, int base, std::uint32_t& codePoint,
                   std::size_t& end) {
    codePoint = 0;
    const std::size_t first = at;
    for (int digit = 0;
         at < raw.size() && (digit = NumberConversionDetail::DigitValue(raw[at], base)) >= 0;
         ++at) {
        codePoint =
            codePoint * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        if (codePoint > 0x10FFFF) return false;
    }
    if (at == first || at == raw.size() || raw[at] != ';') return false;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    end = at + 1;
    return true;
}

// The character of the reference at `at` (which holds "&"), with `end` set
// just past it; false when no reference that this file decodes starts there.
bool ReadReference(const std::string& raw, std::size_t at, std::uint32_t& codePoint,
                   std::size_t& end) {
    static const struct {
        const char* text;
        char character;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    for (const auto& named : kNamed) {
        if (raw.compare(at, std::char_traits<char>::length(named.text), named.text) == 0) {
            codePoint = static_cast<unsigned char>(named.character);
            end = at + std::char_traits<char>::length(named.text);
            return true;
        }
    }
    if (raw.compare(at, 3, "&#x") == 0 || raw.compare(at, 3, "&#X") == 0) {
        return ReadCodePoint(raw, at + 3, 16, codePoint, end);
    }
    return raw.compare(at, 2, "&#") == 0 && ReadCodePoint(raw, at + 2, 10, codePoint, end);
}

}  // namespace

std::string PageText(const std::string& raw) {
    // The references decoded, then every control character dropped: those
    // written as bytes and those that references give alike.
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        std::uint32_t codePoint = 0;
        std::size_t end = 0;
        if (raw[at] == '&' && ReadReference(raw, at, codePoint, end)) {
            AppendUtf8(decoded, codePoint);
            at = end;
        } else {
            decoded += raw[at];
            ++at;
        }
    }
    return Utilities::PrintableText(decoded);
}

}  // namespace BrickLink
}  // namespace Quorvantine
