// The downloader against a real HTTP server on the loopback interface.
#include "downloader/file_downloader.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/loopback_http_server.h"
#include "support/scoped_environment.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace FileDownloader {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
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
};

// Collects the reports of one download. The callback runs on the download
// thread while the test may look from its own.
class Recorder {
public:
    StatusCallback Callback() {
        return [this](const Utilities::IStatusUpdate& status) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(Report{status.Error(), status.Complete(), status.InProgress(),
                                     status.HasMessage(), status.Message(),
                                     status.PercentComplete(), body.str()});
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
Report FinalReport(const Recorder& recorder) {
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
    return reports.back();
}

std::vector<Report> ProgressReports(const Recorder& recorder) {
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

TEST_F(FileDownloaderTest, SendsExactlyTheRequestText) {
    struct Case {
        std::string path;
        CookieList cookies;
        std::string request;
    };
    const Case cases[] = {
        {"catalogColors.asp",
         {},
         "GET /catalogColors.asp HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
         "Connection: close\r\n\r\n"},
        {"catalogPG.asp?itemSeq=1&v=P",
         {{"a", "1"}, {"b", "2"}},
         "GET /catalogPG.asp?itemSeq=1&v=P HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
         "Cookie: a=1;b=2;\r\nConnection: close\r\n\r\n"},
        {"", {}, "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Server().Clear();
        Server().Serve(c.path, Response::Ok("x"));
        Recorder recorder;
        Fetch(c.path, recorder, c.cookies);
        EXPECT_EQ(FinalReport(recorder).message, "Success!");
        const std::vector<TestSupport::Request> requests = Server().Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, c.request);
    }
}

TEST_F(FileDownloaderTest, CookieHeaderEndsEveryCookieWithSemicolon) {
    EXPECT_EQ(FileDownloader::BuildCookieHeader({{"isCountryID", "US"}}),
              "Cookie: isCountryID=US;\r\n");
    EXPECT_EQ(FileDownloader::BuildCookieHeader({{"a", "1"}, {"b", "2"}}), "Cookie: a=1;b=2;\r\n");
}

TEST_F(FileDownloaderTest, ParsesOnlyAnExactContentLengthThatFitsIn32Bits) {
    struct Case {
        std::string headers;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"Content-Length: 42\r", 42},
        {"Server: x\rContent-Length:7\rX-Other: 9\r", 7},
        {"Content-Length: \t 12abc\r", 12},
        {"Content-Length: 4294967295\r", 4294967295u},
        {"content-length: 42\r", 0},
        {"CONTENT-LENGTH: 42\r", 0},
        {"", 0},
        {"Content-Length: none\r", 0},
        {"Content-Length:\r", 0},
        {"Content-Length: 4294967296\r", 0},
        {"Content-Length: 123456789012345678901234567890\r", 0},
        {"Content-Length: -5\r", 0},
        {"Content-Length: 3\rContent-Length: 4\r", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileDownloader::ParseContentLength(c.headers), c.length) << c.headers;
    }
}

TEST_F(FileDownloaderTest, EndsWithTheFailureTextOfTheStatusLineAndHeaders) {
    const std::string longLine(20000, 'A');
    struct Case {
        std::string name;
        std::string response;
        std::string message;
        std::string body;
    };
    const Case cases[] = {
        {"HTTP/1.1 accepted", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", "Success!", "hi"},
        {"ICY version", "ICY 200 OK\r\n\r\nhi", "Error: Invalid response", ""},
        {"version without slash", "HTTP 200 OK\r\n\r\nhi", "Error: Invalid response", ""},
        {"short version word", "HTT 200 OK\r\n\r\nhi", "Error: Invalid response", ""},
        {"code not a number", "HTTP/1.0 OK 200\r\n\r\nhi", "Error: Invalid response", ""},
        {"status 404", "HTTP/1.0 404 Not Found\r\n\r\nmissing",
         "Error downloading 127.0.0.1/page\n"
         "Error: Response returned with status code:  \"404\"",
         ""},
        {"redirect not followed", "HTTP/1.0 301 Moved\r\nLocation: /elsewhere\r\n\r\n",
         "Error downloading 127.0.0.1/page\n"
         "Error: Response returned with status code:  \"301\"",
         ""},
        {"nothing sent", "", "Status line error: End of file", ""},
        {"status line beyond the buffer", longLine, "Status line error: Element not found", ""},
        {"header block beyond the buffer",
         "HTTP/1.0 200 OK\r\nX-Long: " + longLine + "\r\n\r\nbody",
         "Headers error: Element not found", ""},
        {"closed inside the headers", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n",
         "Headers error: End of file", ""},
        {"no header lines", "HTTP/1.0 200 OK\r\n\r\nbody without a blank line",
         "Headers error: End of file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(Response::Raw(c.response), recorder);
        const Report final = FinalReport(recorder);
        EXPECT_EQ(final.message, c.message);
        EXPECT_TRUE(final.hasMessage);
        EXPECT_EQ(final.error, c.message != "Success!");
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

TEST_F(FileDownloaderTest, ResponseWithoutHeaderLinesFailsWhenTheBufferFills) {
    Recorder recorder;
    FetchResponse(Response::Raw("HTTP/1.0 200 OK\r\n\r\n" + std::string(20000, 'b')), recorder);
    EXPECT_EQ(FinalReport(recorder).message, "Headers error: Element not found");
    EXPECT_EQ(recorder.body.str(), "");
}

TEST_F(FileDownloaderTest, BodyArrivingWithTheHeadersGivesNoProgressReport) {
    Recorder recorder;
    FetchResponse(Response::Ok("<html>colours</html>"), recorder);
    const Report final = FinalReport(recorder);
    EXPECT_EQ(final.message, "Success!");
    EXPECT_FALSE(final.error);
    EXPECT_EQ(final.percent, 1.0);
    EXPECT_EQ(recorder.body.str(), "<html>colours</html>");
    EXPECT_TRUE(ProgressReports(recorder).empty());
}

// A body of 40000 bytes in three chunks; the receive buffer holds 16384, so
// at least two reads report progress whatever the timing.
TEST_F(FileDownloaderTest, ReportsProgressAgainstTheAnnouncedLength) {
    std::string body;
    for (int i = 0; i < 40000; ++i) {
        body += static_cast<char>('a' + i % 26);
    }
    struct Case {
        std::string name;
        std::string headers;
        bool fractionAboveOne;  // some report passes 1.0
    };
    const Case cases[] = {
        {"length announced", "Content-Length: 40000\r\n", false},
        {"length absent", "Server: loopback\r\n", false},
        {"length in lower case", "content-length: 40000\r\n", false},
        {"body shorter than announced", "Content-Length: 50000\r\n", false},
        {"body longer than announced", "Content-Length: 1000\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(Response()
                          .Send("HTTP/1.0 200 OK\r\n" + c.headers + "\r\n" + body.substr(0, 100))
                          .Pause(std::chrono::milliseconds(20))
                          .Send(body.substr(100, 20000))
                          .Pause(std::chrono::milliseconds(20))
                          .Send(body.substr(20100)),
                      recorder);
        const Report final = FinalReport(recorder);
        EXPECT_EQ(final.message, "Success!");
        EXPECT_FALSE(final.error);
        EXPECT_EQ(recorder.body.str(), body);

        const bool lengthKnown = c.headers.rfind("Content-Length:", 0) == 0;
        const std::vector<Report> progress = ProgressReports(recorder);
        ASSERT_GE(progress.size(), 2u);
        bool aboveOne = false;
        double previous = 0.0;
        for (const Report& report : progress) {
            EXPECT_TRUE(report.inProgress);
            EXPECT_FALSE(report.hasMessage);
            if (lengthKnown) {
                EXPECT_GT(report.percent, previous);
                EXPECT_NE(report.percent, 1.0);
                previous = report.percent;
                aboveOne = aboveOne || report.percent > 1.0;
            } else {
                EXPECT_TRUE(std::isinf(report.percent)) << report.percent;
            }
        }
        EXPECT_EQ(aboveOne, c.fractionAboveOne);
    }
}

// The body comes in one write after the headers and the close comes later,
// so the read that completes the announced length is not the end of the
// stream; it gives no report of its own.
TEST_F(FileDownloaderTest, BodyReachingTheLengthBeforeTheEndGivesNoReportForTheLastChunk) {
    const std::string body(100, 'z');
    Recorder recorder;
    FetchResponse(Response()
                      .Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n")
                      .Pause(std::chrono::milliseconds(50))
                      .Send(body)
                      .Pause(std::chrono::milliseconds(100)),
                  recorder);
    const Report final = FinalReport(recorder);
    EXPECT_EQ(final.message, "Success!");
    EXPECT_EQ(final.percent, 1.0);
    EXPECT_EQ(recorder.body.str(), body);
    EXPECT_TRUE(ProgressReports(recorder).empty());
}

// After a reset the socket's shutdown fails too; that failure is logged and
// the final report still comes.
TEST_F(FileDownloaderTest, ResetDuringTheBodyIsAContentErrorAndKeepsTheBytesSoFar) {
    Recorder recorder;
    ::testing::internal::CaptureStdout();
    FetchResponse(Response()
                      .Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst part")
                      .Pause(std::chrono::milliseconds(300))
                      .ResetConnection(),
                  recorder);
    const std::string log = ::testing::internal::GetCapturedStdout();
    const Report final = FinalReport(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_EQ(final.message, "Content error: Connection reset by peer");
    EXPECT_EQ(recorder.body.str(), "first part");
    EXPECT_THAT(log, HasSubstr("[error]   Content error: Connection reset by peer\n"));
    EXPECT_THAT(log, HasSubstr("[error]   Error cleaning up FileDownloader: "));
}

TEST_F(FileDownloaderTest, SilentPeerEndsInATimeoutError) {
    const Testing::ScopedEnvironment timeout("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "1");
    const std::string expected = "Timeout error: no data received for " +
                                 std::to_string(Utilities::Settings::DownloadTimeoutSeconds()) +
                                 " seconds";
    struct Case {
        std::string name;
        Response response;
        std::string body;
    };
    const Case cases[] = {
        {"silent after the request", Response().StaySilent(), ""},
        {"silent inside the body",
         Response().Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst").StaySilent(),
         "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(c.response, recorder);
        const Report final = FinalReport(recorder);
        EXPECT_TRUE(final.error);
        EXPECT_EQ(final.message, expected);
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

TEST_F(FileDownloaderTest, RefusedConnectionIsAConnectError) {
    // The whole of 127/8 is loopback, but the server listens on 127.0.0.1
    // alone, so its port is closed on 127.0.0.2.
    Recorder recorder;
    {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Url{"127.0.0.2", "page"}, recorder.body, recorder.Callback());
    }
    const Report final = FinalReport(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_EQ(final.message, "Connect error: Connection refused");
}

TEST_F(FileDownloaderTest, UnknownHostIsAResolveError) {
    Recorder recorder;
    {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Url{"no-such-host.invalid", "page"}, recorder.body,
                             recorder.Callback());
    }
    const Report final = FinalReport(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_THAT(final.message, StartsWith("Resolve error: "));
    EXPECT_GT(final.message.size(), std::string("Resolve error: ").size());
    EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(FileDownloaderTest, SecondDownloadWaitsForTheFirst) {
    Server().Serve("slow", Response()
                               .Send("HTTP/1.0 200 OK\r\nServer: loopback\r\n\r\nslow ")
                               .Pause(std::chrono::milliseconds(200))
                               .Send("body"));
    Server().Serve("fast", Response::Ok("fast body"));
    Recorder first;
    Recorder second;
    std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
    downloader->Download(Page("slow"), first.body, first.Callback());
    downloader->Download(Page("fast"), second.body, second.Callback());
    // The second call returned only after the first download had ended.
    EXPECT_EQ(FinalReport(first).message, "Success!");
    EXPECT_EQ(first.body.str(), "slow body");
    downloader.reset();
    EXPECT_EQ(FinalReport(second).message, "Success!");
    EXPECT_EQ(second.body.str(), "fast body");
}

TEST_F(FileDownloaderTest, DestroyingTheDownloaderWaitsForTheDownload) {
    Server().Serve("slow", Response()
                               .Send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nslow ")
                               .Pause(std::chrono::milliseconds(200))
                               .Send("body"));
    Recorder recorder;
    std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
    downloader->Download(Page("slow"), recorder.body, recorder.Callback());
    downloader.reset();
    EXPECT_EQ(FinalReport(recorder).message, "Success!");
    EXPECT_EQ(recorder.body.str(), "slow body");
}

TEST_F(FileDownloaderTest, ServerAnswersByPathThenHandlerThenNotFound) {
    Server().Serve("catalogColors.asp", Response::Ok("colours"));
    Server().SetHandler([](const TestSupport::Request& request) {
        return Response::Ok("handled " + request.path + " " + request.Header("cookie"));
    });
    Recorder routed;
    Fetch("catalogColors.asp", routed);
    EXPECT_EQ(routed.body.str(), "colours");
    Recorder handled;
    Fetch("store.asp?sID=42", handled, {{"isCountryID", "US"}});
    EXPECT_EQ(handled.body.str(), "handled store.asp?sID=42 isCountryID=US;");

    Server().SetHandler(nullptr);
    Recorder missing;
    Fetch("store.asp?sID=43", missing);
    EXPECT_EQ(FinalReport(missing).message,
              "Error downloading 127.0.0.1/store.asp?sID=43\n"
              "Error: Response returned with status code:  \"404\"");
    const std::vector<TestSupport::Request> requests = Server().Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "store.asp?sID=42");
    EXPECT_EQ(requests[1].Header("Host"), "127.0.0.1");
}

}  // namespace
}  // namespace FileDownloader
}  // namespace Quorvantine
