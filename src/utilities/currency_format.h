// Money amounts as the user sees them.
//
// An amount is printed in the currency that the user's stored preferences
// name, with that currency's symbol, decimal point and thousands separator
// from the currency table, while the sizes of the digit groups come from the
// user's default locale. Amounts are already in that currency (the price
// guides are requested in it); nothing is converted.
#ifndef QUORVANTINE_UTILITIES_CURRENCY_FORMAT_H_
#define QUORVANTINE_UTILITIES_CURRENCY_FORMAT_H_

#include <string>

namespace Utilities {

// The amount with exactly two decimals as UTF-8 text: the symbol and then the
// amount when the currency's symbol stands first ("$1,234.50", "kr 1.234,50"),
// else the amount, one blank and the symbol ("1'234.50 Fr."). A negative
// amount keeps its minus sign directly before its digits ("$-3.46").
//
// Every call reads the stored preferences anew through its own database
// connection, so a change of the preferred currency shows at the next call.
// Calls share no state and may run on several threads.
//
// Throws std::invalid_argument("Unknown currency name") when the preferred
// currency is not a name of the currency table (a code such as "USD", or an
// empty name), and whatever opening the preferences throws.
std::string CurrencyToString(double amount);

}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_CURRENCY_FORMAT_H_
