// The downloader against a real HTTP server on the loopback interface.
#include "downloader/file_downloader.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_recorder.h"
#include "fake_marketplace/loopback_http_server.h"

namespace Quorvantine {
namespace FileDownloader {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using TestSupport::Response;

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
        EXPECT_EQ(FinalReportOf(recorder).message, "Success!");
        const std::vector<TestSupport::Request> requests = Server().Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, c.request);
    }
}

// The header text includes its own line end, so it can be put into the request as it is. The last
// cookie gets a semicolon too, and no blank follows the one between two cookies.
TEST_F(FileDownloaderTest, CookieHeaderEndsEveryCookieWithSemicolon) {
    EXPECT_EQ(FileDownloader::BuildCookieHeader({{"isCountryID", "US"}}),
              "Cookie: isCountryID=US;\r\n");
    EXPECT_EQ(FileDownloader::BuildCookieHeader({{"a", "1"}, {"b", "2"}}), "Cookie: a=1;b=2;\r\n");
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
         "Error downloading 127.0.0.1/page; "
         "Error: Response returned with status code:  \"404\"",
         ""},
        {"redirect not followed", "HTTP/1.0 301 Moved\r\nLocation: /elsewhere\r\n\r\n",
         "Error downloading 127.0.0.1/page; "
         "Error: Response returned with status code:  \"301\"",
         ""},
        {"nothing sent", "", "Status line error: End of file", ""},
        {"status line beyond the buffer", longLine, "Status line error: Element not found", ""},
        {"header block beyond the buffer",
         "HTTP/1.0 200 OK\r\nX-Long: " + longLine + "\r\n\r\nbody",
         "Headers error: Element not found", ""},
        {"closed inside the headers", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n",
         "Headers error: End of file", ""},
        {"no header lines", "HTTP/1.0 200 OK\r\n\r\nbody without a blank line", "Success!",
         "body without a blank line"},
        {"no header lines, a body beyond the buffer",
         "HTTP/1.0 200 OK\r\n\r\n" + std::string(20000, 'b'), "Success!", std::string(20000, 'b')},
        {"length in lower case, body cut short",
         "HTTP/1.0 200 OK\r\ncontent-length: 903\r\n\r\n" + std::string(746, 'p'),
         "Content error: body ended after 746 of 903 bytes", std::string(746, 'p')},
        {"a longer name ending in Content-Length",
         "HTTP/1.0 200 OK\r\nX-Original-Content-Length: 99999\r\n\r\npage", "Success!", "page"},
        {"Content-Length inside a cookie",
         "HTTP/1.0 200 OK\r\nSet-Cookie: x=Content-Length:9\r\n\r\npage", "Success!", "page"},
        {"a length that is not a number", "HTTP/1.0 200 OK\r\nContent-Length: 4x\r\n\r\npage",
         "Headers error: Content-Length is not a whole number", ""},
        {"two lengths that disagree",
         "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 9\r\n\r\npage",
         "Headers error: Content-Length values disagree", ""},
        {"a blank before the colon",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n4\r\npage\r\n0\r\n\r\n",
         "Headers error: malformed header line", ""},
        {"a folded header line",
         "HTTP/1.0 200 OK\r\nX-Note: a\r\n Transfer-Encoding: chunked\r\n\r\npage",
         "Headers error: folded header line", ""},
        {"a gzip body",
         "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\n\x1f\x8b",
         "Headers error: unsupported Content-Encoding \"gzip\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(Response::Raw(c.response), recorder);
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.message, c.message);
        EXPECT_TRUE(final.hasMessage);
        EXPECT_EQ(final.error, c.message != "Success!");
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

TEST_F(FileDownloaderTest, BodyArrivingWithTheHeadersGivesNoProgressReport) {
    Recorder recorder;
    FetchResponse(Response::Ok("<html>colours</html>"), recorder);
    const Report final = FinalReportOf(recorder);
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
        bool lengthKnown;
        std::string message;  // of the final report
    };
    const Case cases[] = {
        {"length announced", "Content-Length: 40000\r\n", true, "Success!"},
        {"length absent", "Server: loopback\r\n", false, "Success!"},
        {"length in lower case", "content-length: 40000\r\n", true, "Success!"},
        {"body shorter than announced", "Content-Length: 50000\r\n", true,
         "Content error: body ended after 40000 of 50000 bytes"},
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
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.message, c.message);
        EXPECT_EQ(final.error, c.message != "Success!");
        EXPECT_EQ(recorder.body.str(), body);

        const std::vector<Report> progress = ProgressReports(recorder);
        ASSERT_GE(progress.size(), 2u);
        double previous = 0.0;
        for (const Report& report : progress) {
            EXPECT_TRUE(report.inProgress);
            EXPECT_FALSE(report.hasMessage);
            if (c.lengthKnown) {
                EXPECT_GT(report.percent, previous);
                EXPECT_LT(report.percent, 1.0);
                previous = report.percent;
            } else {
                EXPECT_TRUE(std::isinf(report.percent)) << report.percent;
            }
        }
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
    const Report final = FinalReportOf(recorder);
    EXPECT_EQ(final.message, "Success!");
    EXPECT_EQ(final.percent, 1.0);
    EXPECT_EQ(recorder.body.str(), body);
    EXPECT_TRUE(ProgressReports(recorder).empty());
}

// After a reset the socket is no longer connected: its shutdown is no error.
// The failure itself is left to the caller to log.
TEST_F(FileDownloaderTest, ResetDuringTheBodyIsAContentErrorAndKeepsTheBytesSoFar) {
    Recorder recorder;
    ::testing::internal::CaptureStdout();
    FetchResponse(Response()
                      .Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst part")
                      .Pause(std::chrono::milliseconds(300))
                      .ResetConnection(),
                  recorder);
    const std::string log = ::testing::internal::GetCapturedStdout();
    const Report final = FinalReportOf(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_EQ(final.message, "Content error: Connection reset by peer");
    EXPECT_EQ(recorder.body.str(), "first part");
    EXPECT_THAT(log, Not(HasSubstr("[error]")));
}

// Where a reply's own framing ends the download. A chunked reply ends at its
// last chunk, even when the server then stays silent.
TEST_F(FileDownloaderTest, EndsAsTheReplyFramingSays) {
    const std::string chunked = "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string name;
        Response response;
        std::string message;
        std::string body;
    };
    const Case cases[] = {
        {"body ends before its length", Response::Truncated("0123456789", 6),
         "Content error: body ended after 6 of 10 bytes", "012345"},
        {"nothing of the announced body", Response::Truncated("0123456789", 0),
         "Content error: body ended after 0 of 10 bytes", ""},
        {"chunked, a boundary inside a price", Response::Chunked({"<B>US $0.1", "5</B>"}),
         "Success!", "<B>US $0.15</B>"},
        {"chunked, then silence", Response::Chunked({"whole"}).StaySilent(), "Success!", "whole"},
        {"chunked, cut before its last chunk",
         Response().Send(chunked + "5\r\nhello\r\n").Send("3\r\nwor"),
         "Content error: chunked body ended before its last chunk", "hellowor"},
        {"chunked, size not hexadecimal", Response::Raw(chunked + "5\r\nhello\r\nzz\r\n"),
         "Content error: malformed chunked body", "hello"},
        {"another transfer coding",
         Response::Raw("HTTP/1.0 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                       "3\r\nabc\r\n0\r\n\r\n"),
         "Headers error: unsupported Transfer-Encoding \"gzip, chunked\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(c.response, recorder);
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.message, c.message);
        EXPECT_EQ(final.error, c.message != "Success!");
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

// A socket that never connected has nothing to shut down: no record.
TEST_F(FileDownloaderTest, RefusedConnectionIsAConnectError) {
    // The whole of 127/8 is loopback, but the server listens on 127.0.0.1
    // alone, so its port is closed on 127.0.0.2.
    Recorder recorder;
    ::testing::internal::CaptureStdout();
    {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Url{"127.0.0.2", "page"}, recorder.body, recorder.Callback());
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    const Report final = FinalReportOf(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_EQ(final.message, "Connect error: Connection refused");
    EXPECT_THAT(log, Not(HasSubstr("[error]")));
}

// The final report says as a value what ended the download, and the status
// code of an error status.
TEST_F(FileDownloaderTest, TheFinalReportCarriesWhatEndedTheDownload) {
    struct Case {
        std::string name;
        Response response;
        DownloadEnd end;
        std::uint32_t statusCode;
    };
    const Case cases[] = {
        {"whole reply", Response::Ok("page"), DownloadEnd::Success, 0},
        {"status 404", Response::Raw("HTTP/1.0 404 Not Found\r\n\r\n"), DownloadEnd::ErrorStatus,
         404},
        {"status 503", Response::Raw("HTTP/1.0 503 Busy\r\nRetry-After: 9\r\n\r\n"),
         DownloadEnd::ErrorStatus, 503},
        {"closed before the status line", Response(), DownloadEnd::NoReply, 0},
        {"cut inside the status line", Response::Raw("HTTP/1.0 20"), DownloadEnd::NoReply, 0},
        {"status line beyond the buffer", Response::Raw(std::string(20000, 'A')),
         DownloadEnd::NoReply, 0},
        {"unreadable status line", Response::Raw("ICY 200 OK\r\n\r\n"), DownloadEnd::Unusable, 0},
        {"cut inside the headers", Response::Raw("HTTP/1.0 200 OK\r\nServer: x\r\n"),
         DownloadEnd::Unusable, 0},
        {"body cut short", Response::Truncated("0123456789", 4), DownloadEnd::Unusable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(c.response, recorder);
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.end, c.end);
        EXPECT_EQ(final.statusCode, c.statusCode);
    }
    Recorder refused;
    {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Url{"127.0.0.2", "page"}, refused.body, refused.Callback());
    }
    EXPECT_EQ(FinalReportOf(refused).end, DownloadEnd::NoReply);
}

TEST_F(FileDownloaderTest, UnknownHostIsAResolveError) {
    Recorder recorder;
    {
        std::unique_ptr<IFileDownloader> downloader = IFileDownloader::GetInstance();
        downloader->Download(Url{"no-such-host.invalid", "page"}, recorder.body,
                             recorder.Callback());
    }
    const Report final = FinalReportOf(recorder);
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
    EXPECT_EQ(FinalReportOf(first).message, "Success!");
    EXPECT_EQ(first.body.str(), "slow body");
    downloader.reset();
    EXPECT_EQ(FinalReportOf(second).message, "Success!");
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
    EXPECT_EQ(FinalReportOf(recorder).message, "Success!");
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
    EXPECT_EQ(FinalReportOf(missing).message,
              "Error downloading 127.0.0.1/store.asp?sID=43; "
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
