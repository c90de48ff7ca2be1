// Taking a download's reports and waiting for its final one.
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
#include <string>
#include <thread>

#include <boost/log/trivial.hpp>

#include "utilities/status_update.h"

namespace Quorvantine {
namespace BrickLink {

// Takes one report of a retriever's download, on the download's thread. A
// progress report writes its fraction, then "%", at debug and changes
// nothing. The final report sets `success` (true unless it is an error),
// writes "Success!" at trace or calls `logError` with the error's message,
// and only then sets `done`, so that a waiter that sees `done` sees the final
// `success` too.
template <class LogError>
void TakeDownloadReport(const Utilities::IStatusUpdate& status, std::atomic<bool>& done,
                        std::atomic<bool>& success, LogError logError) {
    if (!status.Complete()) {
        BOOST_LOG_TRIVIAL(debug) << status.PercentComplete() << "%";
        return;
    }
    success = !status.Error();
    if (success) {
        BOOST_LOG_TRIVIAL(trace) << "Success!";
    } else {
        logError(status.Message());
    }
    done = true;
}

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
