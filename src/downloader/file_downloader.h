// The HTTP/1.0 file downloader.
//
// A downloader fetches one page at a time from the marketplace's web host
// with a GET request and streams the response body into a stream the caller
// supplies, reporting progress and the outcome to a status callback. Every
// download runs on a thread of its own, which runs that download's own
// Boost.Asio event loop until the final report; Download() returns at once.
// Name resolution uses the host of the Url and the marketplace service
// setting (a service name or a port number; the Host header names the bare
// host). Nothing is retried and no redirect is followed.
//
// What the callback receives, always on the download thread, one report at a
// time:
//   - zero or more progress reports while the body arrives, built from
//     (bytes received, announced length): state InProgress, no message;
//     without an announced length the fraction is infinite;
//   - exactly one final report, the last one and the only one whose
//     Complete() is true: (Complete, "Success!") at the end of the reply,
//     or state Error with one of the failure texts below. It is a
//     FinalReport, which says as a value what ended the download. When it arrives
//     every body byte has been written to the stream and flushed, nothing is
//     written afterwards, the socket is closed and the event loop stopped.
// Body bytes are written only for a response with status 200. The reply is
// read by a ReplyReader (downloader/reply_reader.h), which decodes a chunked
// body, bounds the body by the page-size setting and refuses a body shorter
// than its announced length. A chunked body ends the download at its last
// chunk, a body with a Content-Length once that many bytes have come (later
// bytes are ignored, with a debug record), any other at the end of the
// stream.
//
// Failure texts ("message" is the networking library's text for the error):
//   "Resolve error: " message         the host did not resolve
//   "Connect error: " message         no address accepted the connection
//   "Request error: " message         sending the request failed
//   "Status line error: " message     reading the status line failed
//   "Headers error: " message         reading the headers failed
//   "Content error: " message         reading the body failed other than by
//                                     the end of the stream
//   every failure text of ReplyReader, for what the reply itself holds
//   "Timeout error: no data received for N seconds"
//                                     nothing arrived for the time-out
//                                     setting (N seconds)
//   "Timeout error: download took longer than N seconds"
//                                     the download, from its start to its
//                                     end, took longer than the deadline
//                                     setting (N seconds)
// A failure is logged at trace only: the caller logs it once, naming what
// the page was for.
#ifndef QUORVANTINE_DOWNLOADER_FILE_DOWNLOADER_H_
#define QUORVANTINE_DOWNLOADER_FILE_DOWNLOADER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "downloader/reply_reader.h"
#include "utilities/status_update.h"

namespace Quorvantine {
namespace FileDownloader {

// The page to fetch.
struct Url {
    std::string host;  // resolved, and sent in the Host header
    std::string path;  // path and query without the leading "/", sent unchanged
};

// One (name, value) pair per cookie, sent in this order.
typedef std::vector<std::pair<std::string, std::string>> CookieList;

typedef std::function<void(const Utilities::IStatusUpdate&)> StatusCallback;

class IFileDownloader {
public:
    // Waits for a running download to end.
    virtual ~IFileDownloader() {}

    // Starts downloading `url` with `cookies` into `out` and returns at once.
    // Waits first for the previous download of this downloader to end.
    // REQUIRES: `out` stays alive until the final report; `callback` is not
    // empty and does not throw; called from one thread at a time and never
    // from inside a status callback of this downloader.
    virtual void Download(const Url& url, const CookieList& cookies, std::ostream& out,
                          const StatusCallback& callback) = 0;

    // The same without cookies.
    virtual void Download(const Url& url, std::ostream& out, const StatusCallback& callback) = 0;

    // A new FileDownloader.
    static std::unique_ptr<IFileDownloader> GetInstance();
};

// What ended a download.
enum class DownloadEnd {
    Success,      // the whole body arrived
    NoReply,      // no reply began: the host did not resolve, no address
                  // accepted the connection, the request could not be sent,
                  // no status line came, or a time-out ended the download
    ErrorStatus,  // the reply's status code was not 200
    Unusable,     // a reply came but could not be used (malformed, cut off,
                  // too large), or the downloader could not start
};

// The final report of a download: the status record, with what ended the
// download and, for ErrorStatus, the reply's status code as values.
class FinalReport : public Utilities::StatusUpdate {
public:
    // (Complete, "Success!") for Success, else (Error, `message`).
    FinalReport(DownloadEnd end, const std::string& message, std::uint32_t statusCode = 0);

    DownloadEnd End() const { return end; }

    // The status code of an ErrorStatus ending, else 0.
    std::uint32_t StatusCode() const { return statusCode; }

private:
    DownloadEnd end;
    std::uint32_t statusCode;
};

class FileDownloader : public IFileDownloader {
public:
    enum State : std::int32_t {
        Constructed = 0,  // made, no download yet
        Ready = 1,        // networking objects freshly made by Reset
        Busy = 2,         // a download is in flight, from its request to its clean-up
        Finished = 3,     // the last download has been cleaned up
    };

    FileDownloader();
    ~FileDownloader() override;

    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    void Download(const Url& url, const CookieList& cookies, std::ostream& out,
                  const StatusCallback& callback) override;
    void Download(const Url& url, std::ostream& out, const StatusCallback& callback) override;

    // The Cookie header line: "Cookie: " then name "=" value ";" for every
    // cookie in order (a ";" after the last too), then "\r\n".
    // REQUIRES: `cookies` is not empty.
    static std::string BuildCookieHeader(const CookieList& cookies);

private:
    void RunDownload(Url url, CookieList cookies, std::ostream& out, StatusCallback callback);
    void Reset();
    void PrepareRequest(const std::string& host, const std::string& path,
                        const CookieList& cookies);

    void HandleResolve(const boost::system::error_code& error,
                       const boost::asio::ip::tcp::resolver::results_type& endpoints);
    void HandleConnect(const boost::system::error_code& error);
    void HandleWrite(const boost::system::error_code& error);
    // Reads whatever has arrived into `response` and hands it to `reply`.
    void ReadSome();
    void HandleRead(const boost::system::error_code& error, std::size_t size);
    // The failure prefix of a read error in the reply's current step.
    std::string StepErrorPrefix() const;
    // The final report for a reply that is Complete or Failed.
    void FinishWith(ReplyReader::Step step);

    // The time-out measures silence: every completed step and every byte
    // received count as progress; the timer ends the download once nothing
    // has happened for the time-out setting.
    void NoteProgress();
    void WaitForTimeout();
    void HandleTimeout(const boost::system::error_code& error);
    // The deadline bounds the whole download, however steadily bytes come.
    void HandleDeadline(const boost::system::error_code& error);

    // Writes `body` to `out` and flushes it.
    void WriteToOut(const std::string& body);

    // Logs an error, cleans up, then delivers `report`.
    void ReportStatus(const FinalReport& report);
    void Cleanup();

    std::string target;  // host "/" path of the current download
    std::int32_t state;
    StatusCallback statusCallback;
    std::thread worker;
    std::shared_ptr<boost::asio::io_context> ioService;
    std::shared_ptr<boost::asio::ip::tcp::resolver> resolver;
    std::shared_ptr<boost::asio::ip::tcp::socket> socket;
    std::string request;         // must outlive its sending
    std::vector<char> response;  // the receive buffer
    std::unique_ptr<ReplyReader> reply;
    std::ostream* out;
    std::uint32_t contentLength;
    std::uint64_t bytesReceived;
    std::shared_ptr<boost::asio::steady_timer> timer;
    std::shared_ptr<boost::asio::steady_timer> deadline;
    std::chrono::steady_clock::time_point lastProgress;
};

}  // namespace FileDownloader
}  // namespace Quorvantine

#endif  // QUORVANTINE_DOWNLOADER_FILE_DOWNLOADER_H_
