#include "model/currency_format.h"

#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Utilities {

namespace {

// The currency's decimal point and separator with a given digit grouping.
// Everything else is the classic locale's.
class CurrencyNumpunct : public std::numpunct<char> {
public:
    CurrencyNumpunct(char decimalPoint, char thousandsSeparator, std::string grouping)
        : decimalPoint(decimalPoint),
          thousandsSeparator(thousandsSeparator),
          grouping(std::move(grouping)) {}

protected:
    char do_decimal_point() const override { return decimalPoint; }
    char do_thousands_sep() const override { return thousandsSeparator; }
    std::string do_grouping() const override { return grouping; }

private:
    const char decimalPoint;
    const char thousandsSeparator;
    const std::string grouping;
};

// The digit grouping of the user's default locale. The locale's constructor
// refuses a name that the system does not know (LANG=fr_FR.UTF-8 where it is
// not installed, LC_CTYPE=UTF-8); the amounts are then grouped as the classic
// locale groups them, not at all.
std::string DefaultGrouping() {
    try {
        return std::use_facet<std::numpunct<char>>(std::locale("")).grouping();
    } catch (const std::runtime_error&) {
        return std::use_facet<std::numpunct<char>>(std::locale::classic()).grouping();
    }
}

// The decimals an amount needs to show its ten-thousandths: 4, 3 or at
// least 2.
int PreciseDecimals(double amount) {
    // The fraction alone, which any amount has exactly (a large one has none).
    const auto tenThousandths =
        static_cast<int>(std::lround(std::fabs(amount - std::trunc(amount)) * 10000.0));
    if (tenThousandths % 10 != 0) {
        return 4;
    }
    return tenThousandths % 100 != 0 ? 3 : 2;
}

}  // namespace

CurrencyFormat::CurrencyFormat(const Quorvantine::BrickLink::Currency& currency)
    : currency(currency),
      // The locale takes ownership of the facet.
      locale(std::locale::classic(),
             new CurrencyNumpunct(currency.decimalPoint, currency.thousandsSeparator,
                                  DefaultGrouping())) {}

std::string CurrencyFormat::Amount(double amount) const { return Text(amount, 2); }

std::string CurrencyFormat::PreciseAmount(double amount) const {
    return Text(amount, PreciseDecimals(amount));
}

std::string CurrencyFormat::Text(double amount, int decimals) const {
    std::ostringstream stream;
    stream.imbue(locale);
    stream << std::fixed << std::setprecision(decimals);
    // Symbols that stand first and need a blank carry it themselves ("kr ").
    if (currency.symbolAfter == 0) {
        stream << currency.symbol << amount;
    } else {
        stream << amount << " " << currency.symbol;
    }
    return stream.str();
}

const CurrencyFormat& CurrencyFormat::Of(const Quorvantine::BrickLink::Currency& currency) {
    static std::mutex mutex;
    static std::map<const Quorvantine::BrickLink::Currency*, std::unique_ptr<CurrencyFormat>>
        formats;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CurrencyFormat>& format = formats[&currency];
    if (!format) format = std::make_unique<CurrencyFormat>(currency);
    return *format;
}

}  // namespace Utilities
