/*
 * Cuts the combinations of a search into pieces and runs work on threads that can take them. The
 * constructor lists the pieces once, grouping small blocks and splitting large ones by second
 * index; after that the list stays fixed and Take merely advances a counter. RunOnThreads starts
 * the threads, passes failures to the stop and waits for all of them.
 */
#include "engine/search/piece_schedule.h"

#include <algorithm>
#include <thread>

namespace Quorvantine {
namespace BrickLink {

namespace {

constexpr std::uint64_t kPiecesPerThread = 64;
constexpr std::uint64_t kSmallestPiece = 65536;

}  // namespace

PieceSchedule::PieceSchedule(const SearchTables& tables, std::uint32_t threads) {
    const std::uint32_t n = tables.storeCount;
    const std::uint32_t k = tables.k;
    const std::uint64_t total = tables.Choose(n, k);
    // With 8 threads, 1,000,000,000 combinations give a target of 1,953,125; 10,000,000 would give
    // 19,531, which is raised to 65,536. The number of threads must not be 0, as it divides.
    const std::uint64_t target = std::max(total / (threads * kPiecesPerThread), kSmallestPiece);
    // Runs of whole blocks of one smallest index each, or a large block's
    // second indices in runs.
    std::uint32_t groupFirst = 0;
    std::uint64_t groupSize = 0;
    for (std::uint32_t a = 0; a + k <= n; ++a) {
        const std::uint64_t block = tables.Choose(n - a - 1, k - 1);
        if (k >= 2 && block > target) {
            // The open group must be closed before this block is split, or the pieces would leave
            // lexicographic order. A nonzero groupSize means an earlier block exists, so a - 1
            // cannot wrap.
            if (groupSize > 0) pieces.push_back(Piece{groupFirst, a - 1, false, 0, 0});
            std::uint32_t secondFrom = a + 1;
            std::uint64_t size = 0;
            for (std::uint32_t b = a + 1; b <= n - k + 1; ++b) {
                if (k == 2) {
                    // Each second index is one combination: no need to walk
                    // them one by one.
                    const auto step =
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(target, n - b) - 1);
                    // With a = 0, a target of 65,536 and enough stores, b jumps from 1 to 65,536
                    // and size gains 65,535; the Choose below adds the last one, so the piece
                    // covers [1, 65,536].
                    b += step;
                    size += step;
                }
                size += tables.Choose(n - b - 1, k - 2);
                if (size >= target || b == n - k + 1) {
                    pieces.push_back(Piece{a, a, true, secondFrom, b});
                    secondFrom = b + 1;
                    size = 0;
                }
            }
            groupFirst = a + 1;
            groupSize = 0;
            continue;
        }
        groupSize += block;
        if (groupSize >= target) {
            pieces.push_back(Piece{groupFirst, a, false, 0, 0});
            groupFirst = a + 1;
            groupSize = 0;
        }
    }
    if (groupSize > 0) pieces.push_back(Piece{groupFirst, n - k, false, 0, 0});
}

const Piece* PieceSchedule::Take() {
    // The atomic increment gives each caller a different index, and relaxed order is enough
    // because the pieces no longer change.
    const std::size_t taken = next.fetch_add(1, std::memory_order_relaxed);
    return taken < pieces.size() ? &pieces[taken] : nullptr;
}

void RunOnThreads(std::uint32_t threads, SearchStop& stop,
                  const std::function<void(std::uint32_t)>& work) {
    // An exception that left a thread's function would end the process, so it is caught here and
    // handed to the stop.
    auto guarded = [&stop, &work](std::uint32_t t) {
        try {
            work(t);
        } catch (...) {
            stop.Fail(std::current_exception());
        }
    };
    if (threads == 1) {
        guarded(0);
        return;
    }
    std::vector<std::thread> workers;
    try {
        for (std::uint32_t t = 0; t < threads; ++t) workers.emplace_back(guarded, t);
    } catch (...) {
        stop.Fail(std::current_exception());
    }
    // Threads that did start are joined even when a later one failed to, because destroying a
    // joinable thread ends the process.
    for (std::thread& worker : workers) worker.join();
}

}  // namespace BrickLink
}  // namespace Quorvantine
