// Texts that the page parsers take from the marketplace's pages (store
// names, country ids, colour names, the texts of refused lots), made fit to
// keep and to show.
//
// A page may write any text as character references, and a page that comes
// over plain HTTP may carry any byte: a NUL would cut the text where the
// database or a C caller reads it, and an escape sequence would reach the
// user's terminal. So the references are decoded and every control character
// but tab is removed, the decoded ones included.
#ifndef QUORVANTINE_MARKETPLACE_PAGE_TEXT_H_
#define QUORVANTINE_MARKETPLACE_PAGE_TEXT_H_

#include <string>

namespace Quorvantine {
namespace BrickLink {

// `raw` with the references "&amp;", "&lt;", "&gt;", "&quot;", "&#NN;" and
// "&#xHH;" (decimal and hexadecimal code points, written in UTF-8) decoded,
// and without control characters: the bytes 0 to 31 but tab (9) and 127, the
// UTF-8 forms of U+0080 to U+009F, and references to any of these. Any
// other "&" (another name, a code point beyond U+10FFFF or in the UTF-16
// surrogates, no ";") stays as it is. Other bytes pass unchanged.
std::string PageText(const std::string& raw);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_PAGE_TEXT_H_
