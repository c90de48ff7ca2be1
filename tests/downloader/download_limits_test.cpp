// The downloader's time-out and page bound against the loopback server.
//
// The settings are read once per process, so these cases live in a binary of
// their own, which sets a time-out of one second and a page bound of 1000
// bytes before anything reads them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download_recorder.h"
#include "fake_marketplace/loopback_http_server.h"
#include "support/scoped_environment.h"
#include "utilities/settings.h"

namespace Quorvantine {
namespace FileDownloader {
namespace {

using TestSupport::Response;

const bool kLimitsSet = [] {
    setenv("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "1", 1);
    setenv("QUORVANTINE_MAX_PAGE_BYTES", "1000", 1);
    return true;
}();

class DownloadLimitsTest : public FileDownloaderTest {
protected:
    void SetUp() override {
        FileDownloaderTest::SetUp();
        ASSERT_TRUE(kLimitsSet);
        ASSERT_EQ(Utilities::Settings::DownloadTimeoutSeconds(), 1u);
        ASSERT_EQ(Utilities::Settings::MaxPageBytes(), 1000u);
    }
};

TEST_F(DownloadLimitsTest, SilentPeerEndsInATimeoutError) {
    const std::string expected = "Timeout error: no data received for 1 seconds";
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
        const Report final = FinalReportOf(recorder);
        EXPECT_TRUE(final.error);
        EXPECT_EQ(final.message, expected);
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

// A steady server outlasts the time-out: one byte every 50 ms, about three
// seconds for the whole reply, status line and headers included.
TEST_F(DownloadLimitsTest, SteadyTrickleOutlastsTheTimeout) {
    const std::string body = "a page that arrives slowly";
    Recorder recorder;
    FetchResponse(Response::Trickle("HTTP/1.0 200 OK\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body,
                                    1, std::chrono::milliseconds(50)),
                  recorder);
    const Report final = FinalReportOf(recorder);
    EXPECT_EQ(final.message, "Success!");
    EXPECT_EQ(recorder.body.str(), body);
    // Every byte of the body after the first read is a report of its own.
    EXPECT_GE(ProgressReports(recorder).size(), body.size() / 2);
}

// A server that sends steadily, well within the time-out, is still cut off
// by the deadline of the whole download.
TEST_F(DownloadLimitsTest, SteadyTrickleEndsAtTheDeadline) {
    const Testing::ScopedEnvironment deadline("QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS", "1");
    // One byte every 100 ms: about six seconds for the whole reply.
    Recorder recorder;
    FetchResponse(
        Response::Trickle("HTTP/1.0 200 OK\r\nServer: loopback\r\n\r\n" + std::string(20, 'x'), 1,
                          std::chrono::milliseconds(100)),
        recorder);
    const Report final = FinalReportOf(recorder);
    EXPECT_TRUE(final.error);
    EXPECT_EQ(final.message, "Timeout error: download took longer than 1 seconds");
}

// A Content-Length ends the body: bytes after it are not part of the page,
// and the download ends once the announced bytes have come, however long the
// server then keeps the connection open (past the time-out of one second).
TEST_F(DownloadLimitsTest, TheAnnouncedLengthEndsTheBody) {
    const std::string extraRow = "<TR><TD>/store.asp?sID=9&box16Y</TD><TD>1000</TD></TR>";
    struct Case {
        std::string name;
        Response response;
        std::string body;
    };
    const Case cases[] = {
        {"bytes after the length, in the same write",
         Response::Raw("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\npage" + extraRow), "page"},
        {"bytes after the length, later",
         Response()
             .Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\npa")
             .Pause(std::chrono::milliseconds(20))
             .Send("ge" + extraRow),
         "page"},
        {"connection held open after the body",
         Response::Raw("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\npage").StaySilent(), "page"},
        {"an empty body held open",
         Response::Raw("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n").StaySilent(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(c.response, recorder);
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.message, "Success!");
        EXPECT_EQ(recorder.body.str(), c.body);
    }
}

// A body past the page bound ends the download as soon as it passes it; a
// server that would send forever, or that announces too much and then waits,
// does not hold it.
TEST_F(DownloadLimitsTest, BodyAboveThePageBoundFailsAndStopsTheTransfer) {
    const unsigned bound = 1000;
    const std::string tooLarge = "Content error: body larger than 1000 bytes";
    char chunkSize[32];
    std::snprintf(chunkSize, sizeof chunkSize, "%x\r\n", bound + 1);
    struct Case {
        std::string name;
        Response response;
        std::string message;
        std::size_t bodySize;
    };
    const Case cases[] = {
        {"exactly the bound", Response::Ok(std::string(bound, 'x')), "Success!", bound},
        {"a body without end",
         Response()
             .Send("HTTP/1.0 200 OK\r\nServer: loopback\r\n\r\n")
             .SendForever(std::string(4096, 'x')),
         tooLarge, bound},
        {"a length above the bound, then silence",
         Response()
             .Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bound + 1ull) +
                   "\r\n\r\n")
             .StaySilent(),
         tooLarge, 0},
        {"a chunk above the bound, then silence",
         Response()
             .Send("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(chunkSize))
             .StaySilent(),
         tooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        FetchResponse(c.response, recorder);
        const Report final = FinalReportOf(recorder);
        EXPECT_EQ(final.message, c.message);
        EXPECT_EQ(recorder.body.str().size(), c.bodySize);
    }
}

}  // namespace
}  // namespace FileDownloader
}  // namespace Quorvantine
