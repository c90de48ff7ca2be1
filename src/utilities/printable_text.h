// Texts from outside the system (the marketplace's pages, the user's wanted
// list) made fit to keep and to show.
//
// Such a text may carry any byte: a NUL would cut it where the database or a
// C caller reads it, a line end would let it forge lines of the results or
// of the log, and an escape sequence would reach the user's terminal.
#ifndef QUORVANTINE_UTILITIES_PRINTABLE_TEXT_H_
#define QUORVANTINE_UTILITIES_PRINTABLE_TEXT_H_

#include <string>

namespace Utilities {

// `raw` without its control characters: the bytes 0 to 31 but tab, 127, and
// the UTF-8 forms of U+0080 to U+009F. Other bytes pass unchanged.
std::string PrintableText(const std::string& raw);

}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_PRINTABLE_TEXT_H_
