// The number conversions of the texts read from the marketplace's pages and
// from wanted-list files.
//
// They follow the standard string-to-number conversions (strtoul, strtod):
// leading white space is skipped, the longest valid leading number is
// converted and the rest of the text is ignored. A text without a number
// throws std::invalid_argument, a value beyond the target's range
// std::out_of_range; both are logic errors. Their messages quote the whole
// text and say what is wrong with it ("\"x1\" is not a number", "\"4294967296\"
// is out of range"), so that a caller can put them after the name of what it
// was reading.
//
// Two things differ from calling the C library directly, on purpose:
//   - the unsigned result is 32 bits wide on every platform (a minus sign
//     negates it modulo 2^32, so "-1" gives 4294967295, and a magnitude above
//     4294967295 is a range error, as strtoul does where unsigned long has
//     32 bits);
//   - the decimal point is always ".", whatever the process's C locale says.
//     Utilities::FormatCount switches the C locale to the user's default
//     during a run, and a locale whose decimal point is a comma would
//     otherwise read the price 12.50 as 12.
// Header-only: the page parsers and the wanted-list reader share it.
#ifndef QUORVANTINE_UTILITIES_NUMBER_CONVERSION_H_
#define QUORVANTINE_UTILITIES_NUMBER_CONVERSION_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Quorvantine {

namespace NumberConversionDetail {

// The white space of the classic locale, which strtoul and strtod skip.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline int DigitValue(char c, int base) {
    int value = base;  // not a digit in any base
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace NumberConversionDetail

// The errors of the conversions below, also for callers that check a
// converted value further.
[[noreturn]] inline void ThrowNotANumber(const std::string& text) {
    throw std::invalid_argument("\"" + text + "\" is not a number");
}

[[noreturn]] inline void ThrowOutOfRange(const std::string& text) {
    throw std::out_of_range("\"" + text + "\" is out of range");
}

// The unsigned 32-bit value at the start of `text` in `base` (10 or 16; in
// base 16 an optional "0x" or "0X" follows the sign).
// Throws std::invalid_argument when no digit follows the blanks and the sign,
// std::out_of_range when the magnitude exceeds 4294967295.
// REQUIRES: base is 10 or 16.
inline std::uint32_t StringToUnsigned32(const std::string& text, int base = 10) {
    using NumberConversionDetail::DigitValue;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && NumberConversionDetail::IsBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hexadecimal digit follows it: "0xg" reads
    // as the number 0 followed by other text.
    if (base == 16 && end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(p[2], 16) >= 0) {
        p += 2;
    }
    if (p == end || DigitValue(*p, base) < 0) ThrowNotANumber(text);
    std::uint64_t value = 0;
    bool tooLarge = false;
    // Every digit is consumed even after the value is out of range, as strtoul
    // does; the flag keeps the accumulator from overflowing.
    for (; p != end && DigitValue(*p, base) >= 0; ++p) {
        if (!tooLarge) {
            value = value * static_cast<std::uint64_t>(base) +
                    static_cast<std::uint64_t>(DigitValue(*p, base));
            tooLarge = value > UINT32_MAX;
        }
    }
    if (tooLarge) ThrowOutOfRange(text);
    const auto magnitude = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

// The double at the start of `text`, with "." as the decimal point ("1,234"
// gives 1.0: the comma ends the number).
// Throws std::invalid_argument when no number follows the blanks,
// std::out_of_range when the value is beyond the range of a double.
inline double StringToDouble(const std::string& text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && NumberConversionDetail::IsBlank(*p)) ++p;
    // std::from_chars takes a minus sign but not a plus sign.
    if (p != end && *p == '+') {
        ++p;
        if (p != end && *p == '-') ThrowNotANumber(text);
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, value);
    if (result.ec == std::errc::invalid_argument) ThrowNotANumber(text);
    if (result.ec == std::errc::result_out_of_range) ThrowOutOfRange(text);
    return value;
}

// The decimal value at the start of `text`, as StringToUnsigned32 reads it,
// for a number that cannot be negative (a quantity, an id): a minus sign
// before a value other than 0 throws std::out_of_range("\"-5\" is negative")
// instead of wrapping the value around.
inline std::uint32_t StringToNonNegative32(const std::string& text) {
    const std::uint32_t value = StringToUnsigned32(text);
    std::size_t sign = 0;
    while (NumberConversionDetail::IsBlank(text[sign])) ++sign;
    if (value != 0 && text[sign] == '-') {
        throw std::out_of_range("\"" + text + "\" is negative");
    }
    return value;
}

// Whether `text` is wholly a decimal number: after the blanks and the sign
// that the conversions above skip, one or more digits with, when `fraction`
// is true, at most one decimal point among or around them, and nothing else
// (no exponent, prefix or other text). For the cells that must hold a number
// and nothing more, whereas the conversions read "1001abc" as 1001, "0x10"
// as 0 and "1e2" as 100.
inline bool IsWholeDecimal(const std::string& text, bool fraction) {
    std::size_t at = 0;
    while (at < text.size() && NumberConversionDetail::IsBlank(text[at])) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digit = false;
    bool point = false;
    for (const char c : text.substr(at)) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// `text` without the commas that group the digits of its leading number in
// threes: "1,234.56" gives "1234.56", "2,000 pcs" "2000 pcs". The number is
// the stretch of digits, commas and one decimal point after the blanks and
// the sign; the rest of the text is left as it is. A comma of that stretch is
// a separator only between a digit and exactly three digits before the
// decimal point; any other comma ("0,05", "1,2345", "5,", "1.234,56") makes
// the text no number: it throws std::invalid_argument("\"0,05\" is not a
// number").
inline std::string WithoutDigitGrouping(const std::string& text) {
    const auto digit = [&text](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    std::size_t at = 0;
    while (at < text.size() && NumberConversionDetail::IsBlank(text[at])) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::string plain = text.substr(0, at);
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ',') {
            const bool separator = !point && digit(at - 1) && digit(at + 1) && digit(at + 2) &&
                                   digit(at + 3) && !digit(at + 4);
            if (!separator) ThrowNotANumber(text);
            continue;
        }
        if (!digit(at) && (c != '.' || point)) break;
        point = point || c == '.';
        plain += c;
    }
    return plain + text.substr(at);
}

// The number at the start of `text` as `convert` (one of the conversions
// above) reads it once WithoutDigitGrouping has taken its separators out.
// Every error quotes `text` itself: "\"-2,000\" is negative".
template <typename Convert>
auto GroupedNumber(const std::string& text, Convert convert) {
    const std::string plain = WithoutDigitGrouping(text);
    if (plain.size() == text.size()) return convert(text);
    // The conversions' messages begin with the quoted text they were given.
    const auto requoted = [&](const char* message) {
        return "\"" + text + "\"" + std::string(message + plain.size() + 2);
    };
    try {
        return convert(plain);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(requoted(e.what()));
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(requoted(e.what()));
    }
}

}  // namespace Quorvantine

#endif  // QUORVANTINE_UTILITIES_NUMBER_CONVERSION_H_
