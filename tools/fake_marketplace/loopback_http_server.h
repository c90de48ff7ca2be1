// A real HTTP server on the loopback interface, for tests that download and
// for the fake marketplace.
//
// The server listens on 127.0.0.1 on an ephemeral port and answers every
// connection with a scripted response: a list of steps (send these raw
// bytes, pause, stay silent, reset the connection) played in order, after
// which the server closes its side of the connection. Because the steps send
// raw bytes, a script can send anything a broken peer could: a malformed
// status line or header block, a body in pieces with pauses between them, a
// response larger than any receive buffer, a body that arrives in the same
// write as the headers, a body shorter than announced, a chunked body, a
// steady trickle, a body without end, an early close, a reset, or nothing at
// all. The
// server records the bytes of every request it receives.
//
// Which response a request gets is decided by its path (the request target
// without its leading "/", query included, exactly as sent):
//   1. a response registered for that exact path with Serve(path, response);
//   2. otherwise the handler given to SetHandler, called with the request;
//   3. otherwise a "404 Not Found" response with an empty body.
//
// Pointing the system at the server: the marketplace host and service are
// process-wide settings, so a process uses one server for all its tests.
// ForThisProcess() starts that server on first use, sets
// QUORVANTINE_MARKETPLACE_HOST to "127.0.0.1" and
// QUORVANTINE_MARKETPLACE_SERVICE to its port and has the settings read
// again. Each test then registers the
// pages it needs and calls Clear() if the process may run further tests:
//
//   TestSupport::LoopbackHttpServer& server =
//       TestSupport::LoopbackHttpServer::ForThisProcess();
//   server.Clear();
//   server.Serve("catalogColors.asp", TestSupport::Response::Ok(colourPage));
//   server.SetHandler([](const TestSupport::Request& request) {
//       if (request.path.rfind("store.asp?sID=", 0) == 0)
//           return TestSupport::Response::Ok(StorePage(request.path.substr(14)));
//       return TestSupport::Response::Raw("HTTP/1.0 500 Oops\r\n\r\n");
//   });
//   ... run the code under test ...
//   for (const TestSupport::Request& request : server.Requests())
//       ... request.path, request.Header("Cookie"), request.raw ...
//
// Thread safety: every method may be called from any thread while the server
// runs. Connections are served one event at a time on the server's own
// thread, which is where a handler runs (it may call the server's methods;
// while it runs no other connection moves on). A request is recorded before any byte of its
// response is sent, so a client that has seen the response finds its request in Requests().
#ifndef QUORVANTINE_TOOLS_FAKE_MARKETPLACE_LOOPBACK_HTTP_SERVER_H_
#define QUORVANTINE_TOOLS_FAKE_MARKETPLACE_LOOPBACK_HTTP_SERVER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// One request as the server received it.
struct Request {
    // Every byte received up to and including the blank line that ends the
    // header block; when the client closed before that blank line, what it
    // sent until then.
    std::string raw;
    // The first word of the request line ("GET").
    std::string method;
    // The request target without its leading "/": "catalogPG.asp?itemSeq=1".
    std::string path;
    // The header lines in order, names as sent, values without the blanks
    // after the colon and without the line end.
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header whose name equals `name` ignoring case,
    // or "" when there is none. Header("Cookie") gives the cookie line's
    // value, such as "isCountryID=US;viewCurrencyID=1;".
    std::string Header(const std::string& name) const;
};

// A scripted response: steps played in order once the request has been read,
// followed by the server closing its side of the connection (unless the
// script ends in StaySilent). Copyable, so one response can serve many
// requests.
class Response {
public:
    // An empty script: the server closes the connection without sending.
    Response() = default;

    // "HTTP/1.0 200 OK", a Content-Length header with the body's size, the
    // blank line and the body, all in one write.
    static Response Ok(const std::string& body);

    // Exactly these bytes in one write, then the close. Use it for malformed
    // responses, responses without a Content-Length and early closes.
    static Response Raw(const std::string& bytes);

    // "HTTP/1.0 200 OK" and a Content-Length header with the whole body's
    // size, then only the first `sent` bytes of the body, then the close: a
    // body cut short.
    static Response Truncated(const std::string& body, std::size_t sent);

    // "HTTP/1.0 200 OK", "Transfer-Encoding: chunked" and the blank line,
    // then each of `chunks` as one chunk (its size in hexadecimal, "\r\n",
    // the data, "\r\n") in a write of its own, then the last chunk
    // "0\r\n\r\n". The chunks joined are the body; where they are cut
    // decides where the chunk boundaries fall, for instance inside a number.
    static Response Chunked(const std::vector<std::string>& chunks);

    // Exactly these bytes, `piece` bytes per write with a pause of
    // `interval` before every write but the first, then the close: a steady
    // slow server.
    static Response Trickle(const std::string& bytes, std::size_t piece,
                            std::chrono::milliseconds interval);

    // Appends a write of exactly these bytes.
    Response& Send(const std::string& bytes);

    // Appends writes of these bytes, over and over, until the client closes
    // the connection: a body without end. Steps appended after it are never
    // played.
    Response& SendForever(const std::string& bytes);

    // Appends a pause: nothing is sent for `duration`.
    Response& Pause(std::chrono::milliseconds duration);

    // Ends the script without closing: the server sends nothing more and
    // holds the connection open until the client closes it or the server is
    // destroyed. Steps appended after it are never played.
    Response& StaySilent();

    // Ends the script with an abortive close: the client's next read fails
    // with "Connection reset by peer" instead of seeing the end of the
    // stream. Steps appended after it are never played.
    Response& ResetConnection();

    struct Step {
        enum class Kind { Send, SendForever, Pause, StaySilent, ResetConnection };
        Kind kind;
        std::string bytes;                   // Send, SendForever
        std::chrono::milliseconds duration;  // Pause
    };
    const std::vector<Step>& Steps() const { return steps; }

private:
    std::vector<Step> steps;
};

// The server. It listens from construction to destruction, on 127.0.0.1
// only: on another loopback address such as 127.0.0.2 its port is closed,
// which gives tests a refused connection under the same service setting.
class LoopbackHttpServer {
public:
    // Starts listening on 127.0.0.1 on `port`, or on a port the system
    // chooses when it is 0. Throws boost::system::system_error when the port
    // cannot be bound.
    explicit LoopbackHttpServer(std::uint16_t port = 0);

    // Stops listening, drops every open connection and joins the server's
    // thread.
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The process-wide server: made on the first call, which also sets the
    // environment variables QUORVANTINE_MARKETPLACE_HOST ("127.0.0.1") and
    // QUORVANTINE_MARKETPLACE_SERVICE (its port), overwriting them, and
    // reloads the settings. It lives until the process exits.
    static LoopbackHttpServer& ForThisProcess();

    // The port the server listens on, as a number and as decimal text.
    std::uint16_t Port() const;
    std::string PortText() const;

    // Answers every later request for exactly `path` (no leading "/") with
    // `response`, replacing an earlier one for that path.
    void Serve(const std::string& path, const Response& response);

    // Answers every later request whose path has no response of its own
    // with what `handler` returns for it. The handler runs on the server's
    // thread. An empty function removes the handler.
    void SetHandler(std::function<Response(const Request&)> handler);

    // The requests received so far, in the order their reading ended.
    std::vector<Request> Requests() const;

    // Forgets every registered path, the handler and the recorded requests.
    // Connections already being answered play on.
    void Clear();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace TestSupport

#endif  // QUORVANTINE_TOOLS_FAKE_MARKETPLACE_LOOPBACK_HTTP_SERVER_H_
