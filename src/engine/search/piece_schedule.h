// The schedule of a search: its pieces, taken by its threads as they become
// free.
#ifndef QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_
#define QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "combinations/combination_generator.h"
#include "engine/search/search_stop.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {

// A run of consecutive combinations in lexicographic order, searched by one
// thread: every combination whose first `level` stores are
// prefix[0 .. level) and whose next store lies in [from, last].
struct Piece {
    std::array<std::uint32_t, Combinations::kLargestK> prefix;
    std::uint32_t level;
    std::uint32_t from;
    std::uint32_t last;
};

// The pieces of all B(n, K) combinations of the tables, in lexicographic
// order, each of about B(n, K) / (threads * 64) combinations but no fewer
// than 65,536, or a single block of one prefix that cannot be split further
// (its combinations differ only in their last store): a thread that ends its
// pieces early finds more, and a block larger than a piece is split by the
// store that follows its prefix, level after level. The search walks the
// stores that save most first, so that the work concentrates under the first
// few: those blocks are the largest and split the finest.
class PieceSchedule {
public:
    PieceSchedule(const SearchTables& tables, std::uint32_t threads);

    // The next piece not yet taken, or null when none is left. Safe to call
    // from several threads.
    const Piece* Take();

    // The combinations of one piece.
    std::uint64_t Combinations(const Piece& piece) const;

private:
    void Split(Piece block);

    const SearchTables& tables;
    const std::uint64_t target;
    std::vector<Piece> pieces;
    alignas(64) std::atomic<std::size_t> next{0};
};

// Runs work(t) for t = 0 .. threads - 1, each on a thread of its own (on the
// calling thread when threads is 1), and returns when all have ended. What a
// work throws, or a failure to start a thread, goes to `stop`; the caller
// throws it again.
void RunOnThreads(std::uint32_t threads, SearchStop& stop,
                  const std::function<void(std::uint32_t)>& work);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_
