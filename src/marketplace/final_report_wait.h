// Waiting for a download's final report.
//
// A retriever starts a download, which runs on the downloader's thread, and
// then blocks on its own thread until the download's status callback has set
// the retriever's `done` flag on the final report (the only report whose
// Complete() is true). The flag is polled rather than waited on with a
// condition variable, so the callback only ever stores atomics.
#ifndef QUORVANTINE_MARKETPLACE_FINAL_REPORT_WAIT_H_
#define QUORVANTINE_MARKETPLACE_FINAL_REPORT_WAIT_H_

#include <atomic>
#include <chrono>
#include <thread>

namespace Quorvantine {
namespace BrickLink {

// Returns once `done` is true: looks once at once, then after every sleep of
// `interval`.
inline void WaitForFinalReport(const std::atomic<bool>& done, std::chrono::milliseconds interval) {
    while (!done.load()) {
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_FINAL_REPORT_WAIT_H_
