// Visiting the set bits of a bit set held in 64-bit words.
#ifndef QUORVANTINE_ENGINE_SEARCH_BIT_SCAN_H_
#define QUORVANTINE_ENGINE_SEARCH_BIT_SCAN_H_

#include <cstdint>

namespace Quorvantine {
namespace BrickLink {

// Calls visit(bit) for each set bit of `word`, lowest first, `bit` counted
// from `base` (the number of the word's lowest bit). Stops at the first visit
// that returns false and returns false then, true otherwise.
template <class Visit>
inline bool ForEachSetBit(std::uint64_t word, std::uint32_t base, Visit&& visit) {
    for (; word != 0; word &= word - 1) {
        if (!visit(base + static_cast<std::uint32_t>(__builtin_ctzll(word)))) return false;
    }
    return true;
}

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_BIT_SCAN_H_
