#include "utilities/currency_format.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "model/reference_tables.h"
#include "storage/preferences_manager.h"

namespace Utilities {

namespace {

// The currency's decimal point and separator with the digit grouping of the
// user's default locale. Everything else is the classic locale's.
class CurrencyNumpunct : public std::numpunct<char> {
public:
    CurrencyNumpunct(char decimalPoint, char thousandsSeparator)
        : decimalPoint(decimalPoint),
          thousandsSeparator(thousandsSeparator),
          grouping(std::use_facet<std::numpunct<char>>(std::locale("")).grouping()) {}

protected:
    char do_decimal_point() const override { return decimalPoint; }
    char do_thousands_sep() const override { return thousandsSeparator; }
    std::string do_grouping() const override { return grouping; }

private:
    const char decimalPoint;
    const char thousandsSeparator;
    const std::string grouping;
};

}  // namespace

std::string CurrencyToString(double amount) {
    const Quorvantine::Preferences preferences =
        Quorvantine::IPreferencesManager::GetInstance()->GetPreferences();
    const Quorvantine::BrickLink::Currency& currency =
        Quorvantine::BrickLink::CurrencyFromName(preferences.currency);

    // The locale takes ownership of the facet.
    std::ostringstream stream;
    stream.imbue(std::locale(
        std::locale(""), new CurrencyNumpunct(currency.decimalPoint, currency.thousandsSeparator)));
    stream << std::fixed << std::setprecision(2);
    // Symbols that stand first and need a blank carry it themselves ("kr ").
    if (currency.symbolAfter == 0) {
        stream << currency.symbol << amount;
    } else {
        stream << amount << " " << currency.symbol;
    }
    return stream.str();
}

}  // namespace Utilities
