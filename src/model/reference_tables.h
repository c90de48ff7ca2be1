// The marketplace's fixed reference data: region ids, the countries it knows
// and the currencies it can show prices in.
//
// The tables are built during static initialisation, never change afterwards
// and may be read from any thread without a lock. Their row order is the
// order in which the front end lists the names. Text fields point to string
// literals, so rows can be copied freely and references to rows stay valid for
// the life of the process.
#ifndef QUORVANTINE_MODEL_REFERENCE_TABLES_H_
#define QUORVANTINE_MODEL_REFERENCE_TABLES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Quorvantine {
namespace BrickLink {

// Region name to region id: "Africa" 1, "Asia" 2, "Australia & Oceania" 3,
// "Europe" 4, "European Union" 5, "Middle East" 6, "North America" 7,
// "South America" 8. Read-only: look names up with find() or count().
extern const std::map<std::string, int> RegionIds;

// One row of the country table.
struct Country {
    const char* name;               // as the marketplace spells it ("USA")
    const char* id;                 // the marketplace's two-letter id ("UK", not "GB")
    std::uint32_t region;           // region id 1 to 8, never 5
    std::uint32_t secondaryRegion;  // 5 for the European Union members, else 0
};

// One row of the currency table.
struct Currency {
    const char* name;           // "US Dollar"
    std::uint32_t id;           // the marketplace's numeric currency id
    const char* code;           // "USD"
    const char* symbol;         // UTF-8, some with a trailing blank ("kr ")
    char decimalPoint;          // used when printing amounts in this currency
    char thousandsSeparator;    // likewise, between digit groups
    std::uint32_t symbolAfter;  // non-zero when the symbol follows the amount
};

// The 159 countries, grouped by ascending region, from "Algeria" to "Venezuela".
const std::vector<Country>& ValidCountries();

// The 40 currencies, from "Argentine Peso" to "US Dollar".
const std::vector<Currency>& ValidCurrencies();

// The lookups compare the whole argument byte by byte (case-sensitive, no
// trimming) and return the first equal row.

// The country whose `id` is `id`.
// Throws std::invalid_argument("Unknown country ID") when there is none.
const Country& CountryFromId(const std::string& id);

// The country whose `name` is `name`.
// Throws std::invalid_argument("Unknown country name") when there is none.
const Country& CountryFromName(const std::string& name);

// The currency whose `name` is `name` (a name, not a code).
// Throws std::invalid_argument("Unknown currency name") when there is none.
const Currency& CurrencyFromName(const std::string& name);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MODEL_REFERENCE_TABLES_H_
