// Money amounts as the user sees them.
//
// An amount is printed in one currency, with that currency's symbol, decimal
// point and thousands separator from the currency table, while the sizes of
// the digit groups come from the user's default locale. Amounts are already in
// that currency (the price guides are requested in it); nothing is converted.
#ifndef QUORVANTINE_MODEL_CURRENCY_FORMAT_H_
#define QUORVANTINE_MODEL_CURRENCY_FORMAT_H_

#include <locale>
#include <string>

#include "model/reference_tables.h"

namespace Utilities {

// The formatting of one currency, made once and used for every amount of a
// run: the user's locale is read when it is made, never again.
//
// Texts are UTF-8: the symbol and then the amount when the currency's symbol
// stands first ("$1,234.50", "kr 1.234,50"), else the amount, one blank and
// the symbol ("1'234.50 Fr."). A negative amount keeps its minus sign
// directly before its digits ("$-3.46").
//
// Thread safety: the methods are const and share nothing that changes; calls
// from several threads do not interfere.
class CurrencyFormat {
public:
    // The digit grouping is that of the user's default locale; when the
    // environment names a locale that cannot be made (one that is not
    // installed), that of the classic locale, which groups nothing.
    // REQUIRES: `currency` is a row of the currency table (it is not copied).
    explicit CurrencyFormat(const Quorvantine::BrickLink::Currency& currency);

    // The format of `currency` shared by the whole process, made on the
    // first call for that currency; calls from several threads are safe.
    // REQUIRES: `currency` is a row of the currency table.
    static const CurrencyFormat& Of(const Quorvantine::BrickLink::Currency& currency);

    // The amount with exactly two decimals: "$1,234.50".
    std::string Amount(double amount) const;

    // The amount with the decimals of the marketplace's unit prices, two to
    // four: rounded to four decimals, without the trailing zeros of the third
    // and fourth ("$0.05", "$0.125", "$0.0259").
    std::string PreciseAmount(double amount) const;

private:
    std::string Text(double amount, int decimals) const;

    const Quorvantine::BrickLink::Currency& currency;
    const std::locale locale;
};

}  // namespace Utilities

#endif  // QUORVANTINE_MODEL_CURRENCY_FORMAT_H_
