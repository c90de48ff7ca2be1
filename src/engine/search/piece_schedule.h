// The schedule of a search: its pieces, taken by its threads as they become
// free.
#ifndef QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_
#define QUORVANTINE_ENGINE_SEARCH_PIECE_SCHEDULE_H_

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
// order, each of about B(n, K) / (threads * 256) combinations but no fewer
// than 65,536, or a single block of one prefix that cannot be split further
// (its combinations differ only in their last store): a block larger than a
// piece is split by the store that follows its prefix, level after level.
//
// One thread walks from the start; the others join it (Join) once a bound
// on the cost of use is known, or after a little while, so that a short
// search stays on one thread and no thread walks long before the bound can
// skip anything.
//
// The search walks the stores that save most first, so that its work
// concentrates under the first few, in pieces that no count foresees: a
// thread that finds no piece left waits, and busy threads, seeing it wait,
// give it the rest of a run they walk. The schedule ends when no thread
// walks and no given piece is left.
class PieceSchedule {
public:
    PieceSchedule(const SearchTables& tables, std::uint32_t threads);

    // Puts the next piece not yet taken in `piece`, waiting for one to be
    // given while another thread walks; false when the schedule has ended,
    // the caller then having left it. Safe to call from several threads.
    bool Take(Piece& piece);

    // Whether a thread waits for a piece that no one has given yet: cheap
    // enough to ask at every store of a walk's leading levels.
    bool Wanted() const { return wanted.load(std::memory_order_relaxed) > 0; }

    // Hands `piece`, cut from the caller's own, to a waiting thread.
    void Give(const Piece& piece);

    // The calling thread takes no more pieces (it stops).
    void Leave();

    // Waits until `bound` is finite or `patience` has passed, then lets the
    // calling thread take pieces, as one more walking thread, unless the
    // schedule has ended meanwhile: false then.
    bool Join(const std::atomic<double>& bound, std::chrono::microseconds patience);

    // Wakes the threads that wait to join: the bound has become finite.
    void BoundKnown();

    // The combinations of one piece.
    std::uint64_t Combinations(const Piece& piece) const;

private:
    void Split(Piece block);
    void UpdateWanted();  // REQUIRES: mutex held

    const SearchTables& tables;
    const std::uint64_t target;
    std::vector<Piece> pieces;
    alignas(64) std::atomic<std::size_t> next{0};
    alignas(64) std::atomic<std::uint32_t> wanted{0};
    alignas(64) std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    std::vector<Piece> given;
    std::uint32_t walking = 1;  // the threads that walk: not waiting, not left
    std::uint32_t waiting = 0;
    bool ended = false;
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
