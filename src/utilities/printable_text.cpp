#include "utilities/printable_text.h"

#include <cstddef>

namespace Utilities {
namespace {

bool IsControlByte(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

}  // namespace

std::string PrintableText(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const auto byte = static_cast<unsigned char>(raw[at]);
        if (byte == 0xC2 && at + 1 < raw.size() &&
            static_cast<unsigned char>(raw[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(raw[at + 1]) <= 0x9F) {
            ++at;  // the UTF-8 form of U+0080 to U+009F
        } else if (!IsControlByte(byte)) {
            text += raw[at];
        }
    }
    return text;
}

}  // namespace Utilities
