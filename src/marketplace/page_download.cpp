#include "marketplace/page_download.h"

#include <condition_variable>
#include <mutex>
#include <sstream>

#include <boost/log/trivial.hpp>

#include "utilities/status_update.h"

namespace Quorvantine {
namespace BrickLink {

namespace {

// The final report as the download's thread hands it to the waiting one.
class FinalReport {
public:
    // On the download's thread.
    void Take(const Utilities::IStatusUpdate& status) {
        if (!status.Complete()) {
            BOOST_LOG_TRIVIAL(debug) << status.PercentComplete() << "%";
            return;
        }
        if (!status.Error()) {
            BOOST_LOG_TRIVIAL(trace) << "Success!";
        }
        // Notified under the lock: once the waiter sees `arrived` it may
        // destroy this object, and the download's thread touches it no more.
        const std::lock_guard<std::mutex> lock(mutex);
        downloaded = !status.Error();
        failure = downloaded ? std::string() : status.Message();
        // The downloader's final report says what ended the download.
        if (const auto* final = dynamic_cast<const FileDownloader::FinalReport*>(&status)) {
            end = final->End();
            statusCode = final->StatusCode();
        }
        arrived = true;
        wake.notify_one();
    }

    // Returns once Take has had the final report.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return arrived; });
    }

    bool downloaded = false;
    std::string failure;
    FileDownloader::DownloadEnd end = FileDownloader::DownloadEnd::Unusable;
    std::uint32_t statusCode = 0;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool arrived = false;
};

}  // namespace

PageDownload DownloadPage(FileDownloader::IFileDownloader& downloader,
                          const FileDownloader::Url& url,
                          const FileDownloader::CookieList& cookies) {
    // The buffer and the report belong to the download until its final
    // report; the wait keeps them alive that long, and the downloader
    // neither writes nor reports afterwards.
    std::ostringstream buffer;
    FinalReport report;
    downloader.Download(url, cookies, buffer,
                        [&report](const Utilities::IStatusUpdate& status) { report.Take(status); });
    report.Wait();
    PageDownload result;
    result.downloaded = report.downloaded;
    result.failure = report.failure;
    result.end = report.end;
    result.statusCode = report.statusCode;
    if (result.downloaded) {
        result.page = buffer.str();
    }
    return result;
}

bool PageDownload::NotServed() const {
    return end == FileDownloader::DownloadEnd::NoReply ||
           (end == FileDownloader::DownloadEnd::ErrorStatus &&
            (statusCode == 429 || (statusCode >= 500 && statusCode <= 599)));
}

void LogDownloadFailure(const FileDownloader::Url& url, const std::string& failure) {
    BOOST_LOG_TRIVIAL(error) << "Error retrieving " << url.host << "/" << url.path << " ("
                             << failure << ")";
}

}  // namespace BrickLink
}  // namespace Quorvantine
