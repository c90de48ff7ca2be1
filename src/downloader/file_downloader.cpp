#include "downloader/file_downloader.h"

#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/log/trivial.hpp>

#include "utilities/settings.h"

namespace Quorvantine {
namespace FileDownloader {
namespace {

using boost::asio::ip::tcp;

// The receive buffer's size: each read takes what has arrived, up to this.
constexpr std::size_t kResponseBufferSize = 16384;

// The failure prefixes of the steps before a reply begins, and of the two
// time-outs.
const char kResolveError[] = "Resolve error: ";
const char kConnectError[] = "Connect error: ";
const char kRequestError[] = "Request error: ";
const char kStatusLineError[] = "Status line error: ";
const char kTimeoutError[] = "Timeout error: ";

}  // namespace

FinalReport::FinalReport(DownloadEnd end, const std::string& message, std::uint32_t statusCode)
    : Utilities::StatusUpdate(end == DownloadEnd::Success ? Utilities::Complete : Utilities::Error,
                              message),
      end(end),
      statusCode(statusCode) {}

std::unique_ptr<IFileDownloader> IFileDownloader::GetInstance() {
    return std::unique_ptr<IFileDownloader>(new FileDownloader());
}

// The networking objects stay null until the first download's Reset, so Cleanup tests them before
// use.
FileDownloader::FileDownloader()
    : state(Constructed), out(nullptr), contentLength(0), bytesReceived(0) {
    BOOST_LOG_TRIVIAL(trace) << "FileDownloader constructor!";
}

// Blocks until a running download has ended: its handlers hold this, so the worker must be gone
// before the members are.
FileDownloader::~FileDownloader() {
    if (worker.joinable()) {
        worker.join();
    }
    Cleanup();
    BOOST_LOG_TRIVIAL(trace) << "FileDownloader destructor!";
    // The members go in reverse order of declaration: every networking
    // object before the event loop it was made on.
}

void FileDownloader::Download(const Url& url, const CookieList& cookies, std::ostream& out,
                              const StatusCallback& callback) {
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // terminates the program. The join also makes a second call wait for the first download. The
    // callback runs on the worker, so it must not call Download: the thread would be joining
    // itself.
    if (worker.joinable()) {
        worker.join();
    }
    // The thread gets its own copies of the address, cookies and callback, but only a reference to
    // the stream, which must outlive the download.
    worker = std::thread(&FileDownloader::RunDownload, this, url, cookies, std::ref(out), callback);
}

void FileDownloader::Download(const Url& url, std::ostream& out, const StatusCallback& callback) {
    Download(url, CookieList(), out, callback);
}

// Cookies a=1 and b=2 give "Cookie: a=1;b=2;" and a line end. An empty list would give a header
// without a value, so PrepareRequest leaves the call out then.
std::string FileDownloader::BuildCookieHeader(const CookieList& cookies) {
    std::string header = "Cookie: ";
    for (const auto& cookie : cookies) {
        header += cookie.first + "=" + cookie.second + ";";
    }
    return header + "\r\n";
}

void FileDownloader::RunDownload(Url url, CookieList cookies, std::ostream& out,
                                 StatusCallback callback) {
    target = url.host + "/" + url.path;
    if (state == Busy) {
        callback(FinalReport(DownloadEnd::Unusable, "Error: File downloader is busy"));
        return;
    }
    if (state < Constructed || state > Finished) {
        callback(FinalReport(DownloadEnd::Unusable, "Error: Unknown FileDownloader state"));
        return;
    }
    Reset();
    state = Busy;
    statusCallback = callback;
    PrepareRequest(url.host, url.path, cookies);
    this->out = &out;

    resolver->async_resolve(
        url.host, Utilities::Settings::MarketplaceService(), tcp::resolver::address_configured,
        [this](const boost::system::error_code& error,
               const tcp::resolver::results_type& endpoints) { HandleResolve(error, endpoints); });
    NoteProgress();
    WaitForTimeout();
    deadline->expires_after(std::chrono::seconds(Utilities::Settings::DownloadDeadlineSeconds()));
    deadline->async_wait([this](const boost::system::error_code& error) { HandleDeadline(error); });
    ioService->run();
}

void FileDownloader::Reset() {
    contentLength = 0;
    bytesReceived = 0;
    // Everything made on the old event loop goes before it does.
    deadline.reset();
    timer.reset();
    socket.reset();
    resolver.reset();
    // Cleanup stopped the old loop, and run() on a stopped io_context returns at once. A new one
    // also starts without the handlers left over from the last download.
    ioService = std::make_shared<boost::asio::io_context>();
    resolver = std::make_shared<tcp::resolver>(*ioService);
    socket = std::make_shared<tcp::socket>(*ioService);
    // Filled to its full size because asio takes the room for a read from the container's size; an
    // empty one would receive nothing.
    response.assign(kResponseBufferSize, '\0');
    reply = std::make_unique<ReplyReader>(target, Utilities::Settings::MaxPageBytes());
    timer = std::make_shared<boost::asio::steady_timer>(*ioService);
    deadline = std::make_shared<boost::asio::steady_timer>(*ioService);
    state = Ready;
}

// The path comes without its leading slash, which is added here: "a/b" is requested as "/a/b".
// HTTP/1.0 has no chunked coding, so the body arrives as plain bytes.
void FileDownloader::PrepareRequest(const std::string& host, const std::string& path,
                                    const CookieList& cookies) {
    request = "GET /" + path + " HTTP/1.0\r\n";
    request += "Host: " + host + "\r\n";
    request += "Accept: */*\r\n";
    if (!cookies.empty()) {
        request += BuildCookieHeader(cookies);
    }
    request += "Connection: close\r\n\r\n";
    BOOST_LOG_TRIVIAL(trace) << "Prepared request: " << request;
}

void FileDownloader::HandleResolve(const boost::system::error_code& error,
                                   const tcp::resolver::results_type& endpoints) {
    BOOST_LOG_TRIVIAL(trace) << "Resolving endpoint...";
    if (error) {
        ReportStatus(FinalReport(DownloadEnd::NoReply, kResolveError + error.message()));
        return;
    }
    NoteProgress();
    BOOST_LOG_TRIVIAL(trace) << "Resolve successful.";
    BOOST_LOG_TRIVIAL(trace) << "Attempting to connect to endpoint...";
    boost::asio::async_connect(
        *socket, endpoints, [this](const boost::system::error_code& error, const tcp::endpoint&) {
            HandleConnect(error);
        });
}

void FileDownloader::HandleConnect(const boost::system::error_code& error) {
    if (error) {
        ReportStatus(FinalReport(DownloadEnd::NoReply, kConnectError + error.message()));
        return;
    }
    NoteProgress();
    BOOST_LOG_TRIVIAL(trace) << "Connection successful.";
    BOOST_LOG_TRIVIAL(trace) << "Sending request...";
    boost::asio::async_write(
        *socket, boost::asio::buffer(request),
        [this](const boost::system::error_code& error, std::size_t) { HandleWrite(error); });
}

void FileDownloader::HandleWrite(const boost::system::error_code& error) {
    if (error) {
        ReportStatus(FinalReport(DownloadEnd::NoReply, kRequestError + error.message()));
        return;
    }
    NoteProgress();
    BOOST_LOG_TRIVIAL(trace) << "Request successful";
    BOOST_LOG_TRIVIAL(trace) << "Reading status line...";
    ReadSome();
}

void FileDownloader::ReadSome() {
    socket->async_read_some(boost::asio::buffer(response),
                            [this](const boost::system::error_code& error, std::size_t size) {
                                HandleRead(error, size);
                            });
}

void FileDownloader::HandleRead(const boost::system::error_code& error, std::size_t size) {
    if (error == boost::asio::error::eof) {
        FinishWith(reply->EndOfStream());
        return;
    }
    if (error) {
        // A read error before the status line means no reply began.
        const DownloadEnd end =
            reply->StatusLineCame() ? DownloadEnd::Unusable : DownloadEnd::NoReply;
        ReportStatus(FinalReport(end, StepErrorPrefix() + error.message()));
        return;
    }
    NoteProgress();
    const ReplyReader::Step before = reply->CurrentStep();
    std::string body;
    const ReplyReader::Step after = reply->Read(response.data(), size, body);
    const bool headersRead =
        (before == ReplyReader::Step::StatusLine || before == ReplyReader::Step::Headers) &&
        (after == ReplyReader::Step::Body || after == ReplyReader::Step::Complete);
    if (headersRead) {
        BOOST_LOG_TRIVIAL(trace) << "Headers follow: ";
    }
    // The reader bounds the length by the page-size setting, a 32-bit value.
    contentLength = static_cast<std::uint32_t>(reply->AnnouncedLength());
    bytesReceived = reply->BodyBytes();
    // Body bytes that came with the headers get no report of their own.
    const std::uint32_t received = static_cast<std::uint32_t>(bytesReceived);
    if (before == ReplyReader::Step::Body && !body.empty() && received != contentLength &&
        after == ReplyReader::Step::Body) {
        statusCallback(Utilities::StatusUpdate(received, contentLength));
    }
    WriteToOut(body);
    if (after == ReplyReader::Step::Complete || after == ReplyReader::Step::Failed) {
        FinishWith(after);
        return;
    }
    ReadSome();
}

std::string FileDownloader::StepErrorPrefix() const {
    switch (reply->CurrentStep()) {
        case ReplyReader::Step::StatusLine:
            return kStatusLineError;
        case ReplyReader::Step::Headers:
            return "Headers error: ";
        default:
            return "Content error: ";
    }
}

void FileDownloader::FinishWith(ReplyReader::Step step) {
    if (step == ReplyReader::Step::Complete) {
        BOOST_LOG_TRIVIAL(trace) << "\nReached the end of the file";
        if (reply->IgnoredBytes() > 0) {
            BOOST_LOG_TRIVIAL(debug) << "Ignored " << reply->IgnoredBytes()
                                     << " bytes after the end of the reply from " << target;
        }
        ReportStatus(FinalReport(DownloadEnd::Success, "Success!"));
    } else if (reply->StatusCode() != 0 && reply->StatusCode() != 200) {
        ReportStatus(
            FinalReport(DownloadEnd::ErrorStatus, reply->FailureText(), reply->StatusCode()));
    } else {
        const DownloadEnd end =
            reply->StatusLineCame() ? DownloadEnd::Unusable : DownloadEnd::NoReply;
        ReportStatus(FinalReport(end, reply->FailureText()));
    }
}

void FileDownloader::NoteProgress() { lastProgress = std::chrono::steady_clock::now(); }

// Progress doesn't touch the running timer; HandleTimeout makes up for it. With a 30-second limit
// and the last data at second 20, the timer fires at 30, finds the limit now lies at 50 and waits
// until then.
void FileDownloader::WaitForTimeout() {
    timer->expires_at(lastProgress +
                      std::chrono::seconds(Utilities::Settings::DownloadTimeoutSeconds()));
    timer->async_wait([this](const boost::system::error_code& error) { HandleTimeout(error); });
}

void FileDownloader::HandleTimeout(const boost::system::error_code& error) {
    if (error) {
        return;  // the timer was cancelled with its download
    }
    const unsigned seconds = Utilities::Settings::DownloadTimeoutSeconds();
    if (std::chrono::steady_clock::now() < lastProgress + std::chrono::seconds(seconds)) {
        WaitForTimeout();  // progress since the wait began: wait out the new deadline
        return;
    }
    ReportStatus(FinalReport(
        DownloadEnd::NoReply,
        kTimeoutError + ("no data received for " + std::to_string(seconds) + " seconds")));
}

void FileDownloader::HandleDeadline(const boost::system::error_code& error) {
    if (error) {
        return;  // the timer was cancelled with its download
    }
    ReportStatus(FinalReport(
        DownloadEnd::NoReply,
        kTimeoutError +
            ("download took longer than " +
             std::to_string(Utilities::Settings::DownloadDeadlineSeconds()) + " seconds")));
}

void FileDownloader::WriteToOut(const std::string& body) {
    if (!body.empty()) {
        out->write(body.data(), static_cast<std::streamsize>(body.size()));
        out->flush();
    }
}

void FileDownloader::ReportStatus(const FinalReport& report) {
    // A failure is logged once, by the caller, which knows what the page was
    // for.
    if (report.Error()) {
        BOOST_LOG_TRIVIAL(trace) << report.Message();
    }
    Cleanup();
    statusCallback(report);
}

// Can be repeated, as when the destructor follows a finished download: a closed socket is skipped
// and stopping a stopped loop does nothing.
void FileDownloader::Cleanup() {
    if (socket && socket->is_open()) {
        boost::system::error_code error;
        socket->shutdown(tcp::socket::shutdown_both, error);
        // A socket that never connected, or whose peer reset the connection,
        // has nothing to shut down.
        if (error && error != boost::asio::error::not_connected) {
            BOOST_LOG_TRIVIAL(error) << "Error cleaning up FileDownloader: " << error.message();
        }
        socket->close(error);
        if (error) {
            BOOST_LOG_TRIVIAL(error) << "Error cleaning up FileDownloader: " << error.message();
        }
    }
    if (ioService) {
        // Handlers still queued won't run after this; the current one finishes and run() returns
        // on the worker.
        ioService->stop();
    }
    state = Finished;
}

}  // namespace FileDownloader
}  // namespace Quorvantine
