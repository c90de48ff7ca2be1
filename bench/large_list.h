// A buyer's large list and a marketplace for it, made the same on every run.
//
// 200 wanted parts (50 part numbers in 4 colours each, all wanted New, 1 to
// 40 of each) over 1,500 stores in the USA, Canada and Mexico. Every tenth
// store is large: it carries four fifths of the items, often close to the
// wanted quantity; the others carry 15 items each, a few units of each.
// A store holds 1 to 3 lots of each item it carries, at prices around the
// item's own, so that a cell is often the mean of lots at different
// prices: about 90,000 lots in all. No combination of 3 stores covers the
// list.
#ifndef QUORVANTINE_BENCH_LARGE_LIST_H_
#define QUORVANTINE_BENCH_LARGE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace Bench {

struct LargeList {
    // In the catalogue format of tools/fake_marketplace/fake_marketplace.h.
    std::string catalogue;
    // A BrickLink wanted list (XML) of the catalogue's items, in its order.
    std::string wantedList;
    // The wanted quantity of each item, in catalogue order.
    std::vector<std::uint32_t> wanted;
};

// The one large list: the same text on every call.
LargeList MakeLargeList();

}  // namespace Bench

#endif  // QUORVANTINE_BENCH_LARGE_LIST_H_
