// Regular expressions whose searches give up after work proportional to the
// searched text. Private to the page parsers of this folder.
//
// Boost.Regex already refuses "eternal" searches with a std::runtime_error,
// but its bound grows with the square of the expression's length times the
// text's length: on a crafted one-megabyte line (a marker repeated without
// the rest of its row) the price-guide expressions would search for minutes
// before giving up, and the pages arrive over plain HTTP. On every real page
// the parsers' expressions need a handful of states per character (at most
// about 8, on a store page whose title and link are a megabyte apart), so a
// search here gives up after 32 states per character, plus a constant for
// short texts, with the engine's own error. A page that trips the bound is
// treated like any other page the engine cannot search.
//
// The bound replaces the matcher's estimate for the traits type below only;
// every other expression of the process keeps Boost's own.
#ifndef QUORVANTINE_MARKETPLACE_BOUNDED_REGEX_H_
#define QUORVANTINE_MARKETPLACE_BOUNDED_REGEX_H_

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

#include <boost/regex.hpp>
#include <boost/version.hpp>

// The specialisation below replaces a member of Boost's matcher; check it
// against the matcher of any other Boost version before building with it.
static_assert(BOOST_VERSION / 100 == 1074, "bounded_regex.h is written for Boost 1.74");

namespace Quorvantine {
namespace BrickLink {

// Boost's traits for char, as a type of its own to hang the bound on.
struct BoundedRegexTraits : boost::regex_traits<char> {};

using BoundedRegex = boost::basic_regex<char, BoundedRegexTraits>;
using BoundedIterator =
    boost::regex_iterator<std::string::const_iterator, char, BoundedRegexTraits>;

// ECMAScript, with a dot that matches no line end. The page expressions do
// not use the dot for "any character but a line end", though: Boost's dot
// also refuses a form feed (and the other separators of its traits), so they
// write [^\r\n], which refuses only CR and LF.
constexpr auto kBoundedRegexSyntax = boost::regex::ECMAScript | boost::regex::no_mod_s;

}  // namespace BrickLink
}  // namespace Quorvantine

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

template <>
inline void perl_matcher<std::string::const_iterator,
                         std::allocator<boost::sub_match<std::string::const_iterator>>,
                         Quorvantine::BrickLink::BoundedRegexTraits>::
    estimate_max_state_count(std::random_access_iterator_tag*) {
    const std::ptrdiff_t length = last - base;
    max_state_count = 100000 + 32 * length;
}

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost

#endif  // QUORVANTINE_MARKETPLACE_BOUNDED_REGEX_H_
