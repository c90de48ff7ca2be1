/*
 * Holds the marketplace's region, country and currency data as constant tables and finds single
 * rows by exact text. The country and currency tables are private to this source file; callers
 * either get a whole table by const reference or ask for one row through a lookup function. Each
 * lookup passes its table and the text column to compare to one shared linear search, then turns a
 * miss into an exception with its own message. Found rows are returned by reference into the
 * tables, so nothing is copied and the tables must keep their elements in place for as long as the
 * program runs.
 */
#include "model/reference_tables.h"

#include <cstring>
#include <stdexcept>

namespace Quorvantine {
namespace BrickLink {

// The header's extern declaration gives this const map external linkage; without that include it
// would be local to this source file. The country rows below write region ids as plain numbers and
// nothing checks them against this map, so a changed id must be changed in those rows too.
// Iteration follows the keys' byte order, which here also yields the ids 1 to 8 in ascending
// order.
const std::map<std::string, int> RegionIds = {
    {"Africa", 1},         {"Asia", 2},        {"Australia & Oceania", 3}, {"Europe", 4},
    {"European Union", 5}, {"Middle East", 6}, {"North America", 7},       {"South America", 8},
};

namespace {

// The marketplace's country table, grouped by ascending region (there are no
// rows of region 5, "European Union": member countries carry it as their
// secondary region). The United States is "USA" and the United Kingdom's id is
// "UK", as the marketplace has them.
const std::vector<Country> kCountries = {
    // Africa
    {"Algeria", "DZ", 1, 0},
    {"Angola", "AO", 1, 0},
    {"Burkina Faso", "BF", 1, 0},
    {"Burundi", "BI", 1, 0},
    {"Cape Verde", "CV", 1, 0},
    {"Cote D'Ivoire", "CI", 1, 0},
    {"Djibouti", "DJ", 1, 0},
    {"Egypt", "EG", 1, 0},
    {"Guinea", "GN", 1, 0},
    {"Guinea-Bissau", "GW", 1, 0},
    {"Kenya", "KE", 1, 0},
    {"Mauritius", "MU", 1, 0},
    {"Morocco", "MA", 1, 0},
    {"Namibia", "NA", 1, 0},
    {"Niger", "NE", 1, 0},
    {"Senegal", "SN", 1, 0},
    {"Seychelles", "SC", 1, 0},
    {"Somalia", "SO", 1, 0},
    {"South Africa", "ZA", 1, 0},
    {"Swaziland", "SZ", 1, 0},
    {"Tunisia", "TN", 1, 0},
    {"Zimbabwe", "ZW", 1, 0},
    // Asia
    {"Afghanistan", "AF", 2, 0},
    {"Armenia", "AM", 2, 0},
    {"Azerbaijan", "AZ", 2, 0},
    {"Bangladesh", "BD", 2, 0},
    {"Bhutan", "BT", 2, 0},
    {"Brunei", "BN", 2, 0},
    {"Cambodia", "KH", 2, 0},
    {"China", "CN", 2, 0},
    {"East Timor", "TL", 2, 0},
    {"Hong Kong", "HK", 2, 0},
    {"India", "IN", 2, 0},
    {"Indonesia", "ID", 2, 0},
    {"Japan", "JP", 2, 0},
    {"Kazakhstan", "KZ", 2, 0},
    {"Kyrgyzstan", "KG", 2, 0},
    {"Laos", "LA", 2, 0},
    {"Macau", "MO", 2, 0},
    {"Malaysia", "MY", 2, 0},
    {"Maldives", "MV", 2, 0},
    {"Nepal", "NP", 2, 0},
    {"Pakistan", "PK", 2, 0},
    {"Philippines", "PH", 2, 0},
    {"Singapore", "SG", 2, 0},
    {"South Korea", "KR", 2, 0},
    {"Sri Lanka", "LK", 2, 0},
    {"Taiwan", "TW", 2, 0},
    {"Tajikistan", "TJ", 2, 0},
    {"Thailand", "TH", 2, 0},
    {"Uzbekistan", "UZ", 2, 0},
    {"Vietnam", "VN", 2, 0},
    // Australia & Oceania
    {"Australia", "AU", 3, 0},
    {"Fiji", "FJ", 3, 0},
    {"French Polynesia", "PF", 3, 0},
    {"Marshall Islands", "MH", 3, 0},
    {"New Caledonia", "NC", 3, 0},
    {"New Zealand", "NZ", 3, 0},
    {"Palau", "PW", 3, 0},
    {"Pitcairn Islands", "PN", 3, 0},
    {"Vanuatu", "VU", 3, 0},
    // Europe
    {"Albania", "AL", 4, 0},
    {"Andorra", "AD", 4, 0},
    {"Austria", "AT", 4, 5},
    {"Belarus", "BY", 4, 0},
    {"Belgium", "BE", 4, 5},
    {"Bosnia and Herzegovina", "BA", 4, 0},
    {"Bulgaria", "BG", 4, 5},
    {"Croatia", "HR", 4, 5},
    {"Czech Republic", "CZ", 4, 5},
    {"Denmark", "DK", 4, 5},
    {"Estonia", "EE", 4, 5},
    {"Faroe Islands", "FO", 4, 0},
    {"Finland", "FI", 4, 5},
    {"France", "FR", 4, 5},
    {"Georgia", "GE", 4, 0},
    {"Germany", "DE", 4, 5},
    {"Gibraltar", "GI", 4, 0},
    {"Greece", "GR", 4, 5},
    {"Hungary", "HU", 4, 5},
    {"Iceland", "IS", 4, 0},
    {"Ireland", "IE", 4, 5},
    {"Italy", "IT", 4, 5},
    {"Latvia", "LV", 4, 5},
    {"Liechtenstein", "LI", 4, 0},
    {"Lithuania", "LT", 4, 5},
    {"Luxembourg", "LU", 4, 5},
    {"Macedonia", "MK", 4, 0},
    {"Malta", "MT", 4, 5},
    {"Moldova", "MD", 4, 0},
    {"Monaco", "MC", 4, 0},
    {"Montenegro", "ME", 4, 0},
    {"Netherlands", "NL", 4, 5},
    {"Norway", "NO", 4, 0},
    {"Poland", "PL", 4, 5},
    {"Portugal", "PT", 4, 5},
    {"Romania", "RO", 4, 5},
    {"Russia", "RU", 4, 0},
    {"San Marino", "SM", 4, 0},
    {"Serbia", "RS", 4, 0},
    {"Slovakia", "SK", 4, 5},
    {"Slovenia", "SI", 4, 5},
    {"Spain", "ES", 4, 5},
    {"Svalbard and Jan Mayen", "SJ", 4, 0},
    {"Sweden", "SE", 4, 5},
    {"Switzerland", "CH", 4, 0},
    {"Ukraine", "UA", 4, 0},
    {"United Kingdom", "UK", 4, 5},
    {"Vatican City State", "VA", 4, 0},
    // Middle East
    {"Bahrain", "BH", 6, 0},
    {"Cyprus", "CY", 6, 0},
    {"Iran", "IR", 6, 0},
    {"Israel", "IL", 6, 0},
    {"Jordan", "JO", 6, 0},
    {"Kuwait", "KW", 6, 0},
    {"Lebanon", "LB", 6, 0},
    {"Oman", "OM", 6, 0},
    {"Qatar", "QA", 6, 0},
    {"Saudi Arabia", "SA", 6, 0},
    {"Syria", "SY", 6, 0},
    {"Turkey", "TR", 6, 0},
    {"United Arab Emirates", "AE", 6, 0},
    // North America
    {"Anguilla", "AI", 7, 0},
    {"Aruba", "AW", 7, 0},
    {"Bahamas", "BS", 7, 0},
    {"Barbados", "BB", 7, 0},
    {"Belize", "BZ", 7, 0},
    {"Bermuda", "BM", 7, 0},
    {"Canada", "CA", 7, 0},
    {"Cayman Islands", "KY", 7, 0},
    {"Costa Rica", "CR", 7, 0},
    {"Dominica", "DM", 7, 0},
    {"Dominican Republic", "DO", 7, 0},
    {"El Salvador", "SV", 7, 0},
    {"Greenland", "GL", 7, 0},
    {"Guatemala", "GT", 7, 0},
    {"Jamaica", "JM", 7, 0},
    {"Mexico", "MX", 7, 0},
    {"Montserrat", "MS", 7, 0},
    {"Netherlands Antilles", "AN", 7, 0},
    {"Panama", "PA", 7, 0},
    {"St. Lucia", "LC", 7, 0},
    {"St. Pierre and Miquelon", "PM", 7, 0},
    {"Trinidad and Tobago", "TT", 7, 0},
    {"USA", "US", 7, 0},
    {"Virgin Islands (British)", "VG", 7, 0},
    {"Virgin Islands (US)", "VI", 7, 0},
    // South America
    {"Argentina", "AR", 8, 0},
    {"Bolivia", "BO", 8, 0},
    {"Brazil", "BR", 8, 0},
    {"Chile", "CL", 8, 0},
    {"Colombia", "CO", 8, 0},
    {"Ecuador", "EC", 8, 0},
    {"Falkland Islands (Islas Malvinas)", "FK", 8, 0},
    {"Paraguay", "PY", 8, 0},
    {"Peru", "PE", 8, 0},
    {"Suriname", "SR", 8, 0},
    {"Uruguay", "UY", 8, 0},
    {"Venezuela", "VE", 8, 0},
};

// Symbols are written as UTF-8 bytes, so the table does not depend on the
// source character set.
const std::vector<Currency> kCurrencies = {
    {"Argentine Peso", 173, "ARS", "$", ',', '.', 0},
    {"Australian Dollar", 14, "AUD", "$", '.', ' ', 0},
    {"Brazilian Real", 26, "BRL", "R$", ',', '.', 0},
    {"Bulgarian Lev", 172, "BGN", "\xd0\xbb\xd0\xb2", ',', ' ', 1},
    {"Canadian Dollar", 32, "CAD", "$", '.', ',', 0},
    {"Chinese Yuan", 36, "CNY", "\xc2\xa5", '.', ',', 0},
    {"Croatian Kuna", 40, "HRK", "kn", ',', '.', 1},
    {"Czech Koruna", 43, "CZK", "K\xc4\x8d", ',', '.', 1},
    {"Danish Krone", 45, "DKK", "kr ", ',', '.', 0},
    {"Estonian Kroon", 168, "EEK", "kr", '.', ' ', 1},
    {"Euro", 2, "EUR", "\xe2\x82\xac", ',', '.', 0},
    {"Hong Kong Dollar", 65, "HKD", "$", '.', ',', 0},
    {"Hungarian Forint", 66, "HUF", "Ft", ',', '.', 1},
    {"Indian Rupee", 164, "INR", "\xe2\x82\xb9", ',', '.', 0},
    {"Indonesian Rupiah", 69, "IDR", "Rp ", '.', ',', 0},
    {"Israeli New Shekel", 72, "ILS", "\xe2\x82\xaa", '.', ',', 1},
    {"Japanese Yen", 74, "JPY", "\xc2\xa5", '.', ',', 0},
    {"Latvian Lats", 167, "LVL", "Ls ", ',', ' ', 0},
    {"Lithuanian Litai", 166, "LTL", "Lt", ',', ' ', 1},
    {"Macau Pataca", 171, "MOP", "MOP$", '.', ',', 0},
    {"Malaysian Ringgit", 90, "MYR", "RM ", '.', ',', 0},
    {"Mexican Peso", 95, "MXN", "$", '.', ',', 0},
    {"New Zealand Dollar", 102, "NZD", "$", '.', ',', 0},
    {"Norwegian Kroner", 106, "NOK", "kr ", ',', '.', 0},
    {"Philippine Peso", 113, "PHP", "\xe2\x82\xb1", '.', ',', 0},
    {"Polish Zloty", 114, "PLN", "z\xc5\x82", ',', ' ', 1},
    {"Pound Sterling", 27, "GBP", "\xc2\xa3", '.', ',', 0},
    {"Romanian New Lei", 116, "ROL", "lei", ',', '.', 1},
    {"Russian Rouble", 117, "RUB", "\xd1\x80\xd1\x83\xd0\xb1 ", ',', ' ', 0},
    {"Serbian Dinar", 162, "RSD", "\xd0\x94\xd0\xb8\xd0\xbd.", ',', '.', 1},
    {"Singapore Dollar", 123, "SGD", "$", '.', ',', 0},
    {"South African Rand", 170, "ZAR", "R ", '.', ',', 0},
    {"South Korean Won", 78, "KRW", "\xe2\x82\xa9", '.', ',', 1},
    {"Swedish Krona", 135, "SEK", "kr", '.', ' ', 1},
    {"Swiss Franc", 136, "CHF", "Fr.", '.', '\'', 1},
    {"Taiwan New Dollar", 138, "TWD", "NT$", '.', ',', 0},
    {"Thai Baht", 169, "THB", "\xe0\xb8\xbf", '.', ',', 0},
    {"Turkish Lira", 144, "TRY", "\xe2\x82\xba", ',', '.', 1},
    {"Ukraine Hryvnia", 146, "UAH", "\xe2\x82\xb4", ',', ' ', 1},
    {"US Dollar", 1, "USD", "$", '.', ',', 0},
};

// The first row whose field, as picked by `field`, equals `text` byte for
// byte; nullptr when there is none.
template <typename Row, typename Field>
const Row* FindRow(const std::vector<Row>& table, Field field, const std::string& text) {
    // A plain scan is needed because neither table is sorted for every lookup: countries are
    // grouped by region, so "Zimbabwe" precedes "Afghanistan", and "Ukraine Hryvnia" precedes "US
    // Dollar" although 'S' sorts before 'k'. A miss visits every row. Should two rows ever hold
    // equal text, the earlier one hides the later.
    for (const Row& row : table) {
        // `field` is a pointer to member, so one template serves both row types and any of their
        // text columns. A numeric column such as Country::region would not compile here. The
        // column must be a non-null, NUL-terminated string in every row, because strlen reads it
        // unchecked.
        const char* value = row.*field;
        // Compared with the length, so that text with an embedded NUL never
        // matches a shorter row.
        if (std::strlen(value) == text.size() && text.compare(value) == 0) {
            // The loop variable is a reference, so this is the address of the table's own element.
            // Were `row` a copy, the pointer would dangle as soon as the function returned.
            return &row;
        }
    }
    // Empty text also ends here, since no row has an empty name or id. The callers must test for
    // null before dereferencing.
    return nullptr;
}

}  // namespace

// The vectors are filled during this source file's dynamic initialisation, whose order relative to
// other source files the language leaves open. Call this and the functions below only once static
// initialisation is done, not from another file's namespace-scope initialisers.
const std::vector<Country>& ValidCountries() { return kCountries; }

const std::vector<Currency>& ValidCurrencies() { return kCurrencies; }

// StoreInformation::Country relies on this to turn a registered country id into a row. For
// example, "UK" gives the United Kingdom's row with region 4 and secondary region 5, while "GB"
// and "uk" match nothing and throw.
const Country& CountryFromId(const std::string& id) {
    const Country* country = FindRow(kCountries, &Country::id, id);
    if (country == nullptr) {
        // std::invalid_argument derives from std::logic_error, not std::runtime_error. A caller of
        // StoreInformation::Country that catches only std::runtime_error therefore handles an
        // unregistered store but not an unknown country id.
        throw std::invalid_argument("Unknown country ID");
    }
    return *country;
}

// Searches the same table as CountryFromId but by the name column, so the spelling must be the
// table's: "USA" finds region 7, whereas "United States" or "US" throws.
const Country& CountryFromName(const std::string& name) {
    const Country* country = FindRow(kCountries, &Country::name, name);
    if (country == nullptr) {
        throw std::invalid_argument("Unknown country name");
    }
    return *country;
}

// The currency table makes the template work on Currency rows. "Euro" gives id 2 and code "EUR";
// passing "EUR" itself throws, because the code column is not searched.
const Currency& CurrencyFromName(const std::string& name) {
    const Currency* currency = FindRow(kCurrencies, &Currency::name, name);
    if (currency == nullptr) {
        throw std::invalid_argument("Unknown currency name");
    }
    // Reached only with a non-null pointer, as the throw above leaves the function. The reference
    // stays usable after the call because it names the table's row, not a temporary.
    return *currency;
}

}  // namespace BrickLink
}  // namespace Quorvantine
