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

}  // namespace
}  // namespace BrickLink
}  // namespace Quorvantine
