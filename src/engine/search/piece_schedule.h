// The schedule of a search: its pieces, taken by its threads as they become
// free.
#ifndef QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_
#define QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/search/search_stop.h"
#include "engine/search/search_tables.h"

namespace Quorvantine {
namespace BrickLink {

// A run of consecutive combinations in lexicographic order, searched by one
// thread: either every combination whose smallest index lies in
// [first, last], or, when `split`, those whose smallest index is `first` and
// whose second lies in [secondFrom, secondTo].
struct Piece {
    std::uint32_t first;
    std::uint32_t last;
    bool split;
    std::uint32_t secondFrom;
    std::uint32_t secondTo;
};

// The pieces of all B(n, K) combinations of the tables, in lexicographic
// order, each of about B(n, K) / (threads * 64) combinations but no fewer
// than 65,536: a thread that ends its pieces early finds more, while the
// pieces stay large enough that taking one costs nothing that shows, and a
// large block is split among few threads (each thread works out again what
// a block's stores could save).
class PieceSchedule {
public:
    PieceSchedule(const SearchTables& tables, std::uint32_t threads);

    // The next piece not yet taken, or null when none is left. Safe to call
    // from several threads.
    const Piece* Take();

private:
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
