#include "engine/search/piece_schedule.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace Quorvantine {
namespace BrickLink {

namespace {

constexpr std::uint64_t kPiecesPerThread = 256;
constexpr std::uint64_t kSmallestPiece = 65536;

}  // namespace

PieceSchedule::PieceSchedule(const SearchTables& tables, std::uint32_t threads)
    : tables(tables),
      target(std::max(tables.Choose(tables.storeCount, tables.k) / (threads * kPiecesPerThread),
                      kSmallestPiece)) {
    if (tables.k == 0 || tables.k > tables.storeCount) return;
    Piece all{};
    all.level = 0;
    all.from = 0;
    all.last = tables.storeCount - tables.k;
    Split(all);
}

// Cuts `block` into runs of its next store's blocks of at least `target`
// combinations together, in order; a next store whose own block is larger
// is split the same way one level further down, unless its combinations
// differ only in their last store, whose runs are cut by count alone.
void PieceSchedule::Split(Piece block) {
    const std::uint32_t n = tables.storeCount;
    const std::uint32_t later = tables.k - block.level - 1;  // the places after the next store
    if (later == 0) {
        for (std::uint32_t from = block.from; from <= block.last;) {
            const std::uint32_t last = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(block.last, from + target - 1));
            Piece piece = block;
            piece.from = from;
            piece.last = last;
            pieces.push_back(piece);
            from = last + 1;
        }
        return;
    }
    Piece run = block;
    std::uint64_t size = 0;
    for (std::uint32_t store = block.from; store <= block.last; ++store) {
        const std::uint64_t own = tables.Choose(n - store - 1, later);
        if (own > target) {
            if (size > 0) {
                run.last = store - 1;
                pieces.push_back(run);
                size = 0;
            }
            Piece inner = block;
            inner.prefix[block.level] = store;
            inner.level = block.level + 1;
            inner.from = store + 1;
            inner.last = n - later;
            Split(inner);
            continue;
        }
        if (size == 0) run.from = store;
        size += own;
        if (size >= target) {
            run.last = store;
            pieces.push_back(run);
            size = 0;
        }
    }
    if (size > 0) {
        run.last = block.last;
        pieces.push_back(run);
    }
}

std::uint64_t PieceSchedule::Combinations(const Piece& piece) const {
    const std::uint32_t n = tables.storeCount;
    const std::uint32_t places = tables.k - piece.level;
    return tables.Choose(n - piece.from, places) - tables.Choose(n - piece.last - 1, places);
}

bool PieceSchedule::Take(Piece& piece) {
    const std::size_t taken = next.fetch_add(1, std::memory_order_relaxed);
    if (taken < pieces.size()) {
        piece = pieces[taken];
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    --walking;
    ++waiting;
    UpdateWanted();
    changed.wait(lock, [this] { return !given.empty() || walking == 0; });
    --waiting;
    if (given.empty()) {
        ended = true;
        UpdateWanted();
        changed.notify_all();
        return false;
    }
    piece = given.back();
    given.pop_back();
    ++walking;
    UpdateWanted();
    return true;
}

void PieceSchedule::Give(const Piece& piece) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        given.push_back(piece);
        UpdateWanted();
    }
    changed.notify_one();
}

void PieceSchedule::Leave() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        --walking;
        ended = walking == 0 && given.empty();
    }
    changed.notify_all();
}

bool PieceSchedule::Join(const std::atomic<double>& bound, std::chrono::microseconds patience) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, patience, [&] {
        return ended ||
               bound.load(std::memory_order_relaxed) < std::numeric_limits<double>::infinity();
    });
    if (ended) return false;
    ++walking;
    return true;
}

void PieceSchedule::BoundKnown() {
    { std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
}

void PieceSchedule::UpdateWanted() {
    wanted.store(waiting > given.size() ? waiting - static_cast<std::uint32_t>(given.size()) : 0,
                 std::memory_order_relaxed);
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
