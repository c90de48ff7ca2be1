// What the downloader tests share: a recorder of one download's reports and
// a fixture that serves pages on the process's loopback server.
#ifndef QUORVANTINE_TESTS_DOWNLOADER_DOWNLOAD_RECORDER_H_
#define QUORVANTINE_TESTS_DOWNLOADER_DOWNLOAD_RECORDER_H_

#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "downloader/file_downloader.h"
#include "fake_marketplace/loopback_http_server.h"

namespace Quorvantine {
namespace FileDownloader {

using TestSupport::LoopbackHttpServer;
using TestSupport::Response;

// One report as the callback saw it, with the stream's contents at that
// moment.
struct Report {
    bool error;
    bool complete;
    bool inProgress;
    bool hasMessage;
    std::string message;
    double percent;
    std::string bodySoFar;
    // What ended the download, on the final report.
    std::optional<DownloadEnd> end;
    std::uint32_t statusCode;
};

// Collects the reports of one download. The callback runs on the download
// thread while the test may look from its own.
class Recorder {
public:
    StatusCallback Callback() {
        return [this](const Utilities::IStatusUpdate& status) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto* final = dynamic_cast<const FinalReport*>(&status);
            reports.push_back(
                Report{status.Error(), status.Complete(), status.InProgress(), status.HasMessage(),
                       status.Message(), status.PercentComplete(), body.str(),
                       final ? std::optional<DownloadEnd>(final->End()) : std::nullopt,
                       final ? final->StatusCode() : 0});
        };
    }

    std::vector<Report> Reports() const {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

    // Written only on the download thread; read after the download ended.
    std::ostringstream body;

private:
    mutable std::mutex mutex;
    std::vector<Report> reports;
};

// Checks that the download delivered exactly one final report, as its last
// one, and that the stream already held every body byte when it came.
// Returns it, or a blank report after a failed check.
inline Report FinalReportOf(const Recorder& recorder) {
    const std::vector<Report> reports = recorder.Reports();
    int finals = 0;
    for (const Report& report : reports) {
        finals += report.complete ? 1 : 0;
    }
    EXPECT_EQ(finals, 1);
    if (reports.empty() || !reports.back().complete) {
        ADD_FAILURE() << "the last report is not the final one";
        return Report{};
    }
    EXPECT_EQ(reports.back().bodySoFar, recorder.body.str());
    EXPECT_TRUE(reports.back().end) << "the final report says nothing of its end";
    return reports.back();
}

inline std::vector<Report> ProgressReports(const Recorder& recorder) {
    std::vector<Report> progress;
    for (const Report& report : recorder.Reports()) {
        if (!report.complete) {
            progress.push_back(report);
        }
    }
    return progress;
}

class FileDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override { Server().Clear(); }

    static LoopbackHttpServer& Server() { return LoopbackHttpServer::ForThisProcess(); }

    static Url Page(const std::string& path) { return Url{"127.0.0.1", path}; }

    // Downloads `path` to its end: the downloader's destructor waits for it.
    static void Fetch(const std::string& path, Recorder& recorder,
                      const CookieList& cookies = CookieList()) {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Page(path), cookies, recorder.body, recorder.Callback());
    }

    // Serves `response` for one page and downloads it.
    static void FetchResponse(const Response& response, Recorder& recorder) {
        Server().Serve("page", response);
        Fetch("page", recorder);
    }
};

}  // namespace FileDownloader
}  // namespace Quorvantine

#endif  // QUORVANTINE_TESTS_DOWNLOADER_DOWNLOAD_RECORDER_H_
