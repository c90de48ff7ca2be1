// One page download through the real downloader, waiting for its final
// report.
#include "marketplace/page_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "marketplace_test_fixture.h"

namespace Quorvantine {
namespace BrickLink {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class DownloadPageTest : public Testing::MarketplaceTest {
protected:
    std::unique_ptr<FileDownloader::IFileDownloader> downloader =
        FileDownloader::IFileDownloader::GetInstance();
    const FileDownloader::Url url{Utilities::Settings::MarketplaceHost(), "page"};
};

// The page comes in three writes: the progress reports write their fractions
// and do not end the wait; the whole page is there when it ends.
TEST_F(DownloadPageTest, WaitsForTheWholePageAndWritesOneRecordPerReport) {
    const std::string page(40000, 'p');
    server.Serve("page", TestSupport::Response()
                             .Send("HTTP/1.0 200 OK\r\nContent-Length: 40000\r\n\r\n")
                             .Pause(std::chrono::milliseconds(50))
                             .Send(page.substr(0, 20000))
                             .Pause(std::chrono::milliseconds(50))
                             .Send(page.substr(20000)));
    Testing::LogCapture log;

    const PageDownload download = DownloadPage(*downloader, url, {{"a", "1"}});

    EXPECT_TRUE(download.downloaded);
    EXPECT_EQ(download.page, page);
    EXPECT_EQ(download.failure, "");
    EXPECT_EQ(server.Requests().at(0).Header("Cookie"), "a=1;");
    // The downloader's own steps are traced too; this call adds the
    // progress fractions at debug and the success at trace.
    int progressRecords = 0;
    for (const Testing::LogCapture::Record& record : log.Records()) {
        if (record.first == boost::log::trivial::debug) {
            EXPECT_EQ(record.second.back(), '%') << record.second;
            ++progressRecords;
        }
    }
    EXPECT_GE(progressRecords, 1);
    EXPECT_EQ(log.Count(boost::log::trivial::trace, "Success!"), 1);
    EXPECT_THAT(log.Records().back(), Pair(boost::log::trivial::trace, "Success!"));
}

// A failure is left to the caller to log: LogDownloadFailure writes its one
// record.
TEST_F(DownloadPageTest, AFailureGivesItsTextAndNoRecord) {
    server.Serve("page", TestSupport::Response::Raw("HTTP/1.0 503 Busy\r\n\r\n"));
    const std::string failure = "Error downloading " + url.host +
                                "/page; Error: Response returned with status code:  \"503\"";
    Testing::LogCapture log;

    const PageDownload download = DownloadPage(*downloader, url);

    EXPECT_FALSE(download.downloaded);
    EXPECT_EQ(download.page, "");
    EXPECT_EQ(download.failure, failure);
    EXPECT_THAT(ErrorRecords(log), IsEmpty());
    LogDownloadFailure(url, download.failure);
    EXPECT_THAT(ErrorRecords(log),
                ElementsAre("Error retrieving " + url.host + "/page (" + failure + ")"));
}

// The marketplace did not serve a page when no reply came, or when it
// answered with a server error (5xx) or too many requests (429); a page that
// is gone (404, 410), any other status and a reply that came but cannot be
// used are answers.
TEST_F(DownloadPageTest, TellsAPageNotServedFromAnAnswer) {
    const struct {
        std::string name;
        TestSupport::Response response;
        bool notServed;
    } cases[] = {
        {"whole page", TestSupport::Response::Ok("page"), false},
        {"no reply", TestSupport::Response(), true},
        {"body cut short", TestSupport::Response::Truncated("page", 2), false},
        {"unreadable status line", TestSupport::Response::Raw("ICY 200 OK\r\n\r\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("page", c.response);
        EXPECT_EQ(DownloadPage(*downloader, url).NotServed(), c.notServed);
    }
    for (const int code : {301, 404, 410, 428, 429, 430, 499, 500, 502, 503, 599, 600}) {
        SCOPED_TRACE(code);
        server.Serve("page", TestSupport::Response::Raw("HTTP/1.0 " + std::to_string(code) +
                                                        " Status\r\n\r\n"));
        const PageDownload download = DownloadPage(*downloader, url);
        EXPECT_EQ(download.statusCode, static_cast<std::uint32_t>(code));
        EXPECT_EQ(download.NotServed(), code == 429 || (code >= 500 && code <= 599));
    }
}

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
