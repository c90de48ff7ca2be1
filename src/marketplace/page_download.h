// One page download, from its start to its final report.
//
// The retrievers download a page into a buffer, wait on the pipeline's thread
// for the download's final report (the only report whose Complete() is true),
// and then read the buffer. DownloadPage does all three: the download's
// status callback, on the downloader's thread, wakes the waiting call when
// the final report arrives.
#ifndef QUORVANTINE_MARKETPLACE_PAGE_DOWNLOAD_H_
#define QUORVANTINE_MARKETPLACE_PAGE_DOWNLOAD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "downloader/file_downloader.h"

namespace Quorvantine {
namespace BrickLink {

// The most downloaded pages that a retriever stores in the cache in one
// transaction: each commit waits for the disk, so a step's pages go in few
// of them, while a run killed during a step loses no more than these.
constexpr std::size_t kPagesPerTransaction = 50;

// What one download gave.
struct PageDownload {
    bool downloaded = false;  // the final report was no error
    std::string page;         // the whole body, when downloaded
    std::string failure;      // the final report's message, when not
    FileDownloader::DownloadEnd end = FileDownloader::DownloadEnd::Unusable;
    std::uint32_t statusCode = 0;  // the reply's status code for ErrorStatus

    // Whether the marketplace did not serve the page: no reply came, or the
    // reply was a server error (5xx) or a refusal for too many requests
    // (429). A run cannot go on without the page then, and must not take
    // its absence for the marketplace's answer.
    bool NotServed() const;
};

// Downloads `url` with `cookies` through `downloader` and returns once the
// final report has arrived. Every progress report writes its fraction, then
// "%", at debug; a successful end writes "Success!" at trace. A failure is
// not logged here: the caller writes the one record of it, naming the page.
PageDownload DownloadPage(FileDownloader::IFileDownloader& downloader,
                          const FileDownloader::Url& url,
                          const FileDownloader::CookieList& cookies = FileDownloader::CookieList());

// Writes the one record of a failed download at error:
//   Error retrieving <host>/<path> (<failure>)
void LogDownloadFailure(const FileDownloader::Url& url, const std::string& failure);

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_MARKETPLACE_PAGE_DOWNLOAD_H_
