#include "fake_marketplace/loopback_http_server.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio.hpp>

#include "utilities/settings.h"

namespace TestSupport {
namespace {

using boost::asio::ip::tcp;

// The longest request the server reads before it answers anyway.
constexpr std::size_t kMaximumRequestSize = 1 << 20;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Splits the received bytes into request line and header lines.
Request ParseRequest(std::string raw) {
    Request request;
    request.raw = std::move(raw);
    std::size_t lineStart = 0;
    bool firstLine = true;
    while (lineStart < request.raw.size()) {
        std::size_t lineEnd = request.raw.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = request.raw.size();
        }
        std::string line = request.raw.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (firstLine) {
            firstLine = false;
            const std::size_t methodEnd = line.find(' ');
            request.method = line.substr(0, methodEnd);
            if (methodEnd != std::string::npos) {
                const std::size_t targetEnd = line.find(' ', methodEnd + 1);
                std::string target = line.substr(methodEnd + 1, targetEnd == std::string::npos
                                                                    ? std::string::npos
                                                                    : targetEnd - methodEnd - 1);
                request.path = !target.empty() && target[0] == '/' ? target.substr(1) : target;
            }
            continue;
        }
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            request.headers.emplace_back(line, "");
            continue;
        }
        const std::size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos
                                                                ? std::string()
                                                                : line.substr(valueStart));
    }
    return request;
}

}  // namespace

std::string Request::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (EqualIgnoringCase(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

Response Response::Ok(const std::string& body) {
    return Raw("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body);
}

Response Response::Raw(const std::string& bytes) {
    Response response;
    response.Send(bytes);
    return response;
}

Response Response::Truncated(const std::string& body, std::size_t sent) {
    return Raw("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body.substr(0, sent));
}

Response Response::Chunked(const std::vector<std::string>& chunks) {
    Response response;
    response.Send("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (const std::string& chunk : chunks) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        response.Send(size + chunk + "\r\n");
    }
    return response.Send("0\r\n\r\n");
}

Response Response::Trickle(const std::string& bytes, std::size_t piece,
                           std::chrono::milliseconds interval) {
    Response response;
    for (std::size_t start = 0; start < bytes.size(); start += piece) {
        if (start > 0) {
            response.Pause(interval);
        }
        response.Send(bytes.substr(start, piece));
    }
    return response;
}

Response& Response::Send(const std::string& bytes) {
    steps.push_back(Step{Step::Kind::Send, bytes, std::chrono::milliseconds(0)});
    return *this;
}

Response& Response::SendForever(const std::string& bytes) {
    steps.push_back(Step{Step::Kind::SendForever, bytes, std::chrono::milliseconds(0)});
    return *this;
}

Response& Response::Pause(std::chrono::milliseconds duration) {
    steps.push_back(Step{Step::Kind::Pause, std::string(), duration});
    return *this;
}

Response& Response::StaySilent() {
    steps.push_back(Step{Step::Kind::StaySilent, std::string(), std::chrono::milliseconds(0)});
    return *this;
}

Response& Response::ResetConnection() {
    steps.push_back(Step{Step::Kind::ResetConnection, std::string(), std::chrono::milliseconds(0)});
    return *this;
}

class LoopbackHttpServer::Impl {
public:
    explicit Impl(std::uint16_t port)
        : acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port)) {
        Accept();
        thread = std::thread([this] { context.run(); });
    }

    ~Impl() {
        // Stopping the loop and then destroying it drops every connection:
        // their sockets live only in the handlers the loop still holds.
        context.stop();
        thread.join();
    }

    std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

    void Serve(const std::string& path, const Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        routes[path] = response;
    }

    void SetHandler(std::function<Response(const Request&)> newHandler) {
        std::lock_guard<std::mutex> lock(mutex);
        handler = std::move(newHandler);
    }

    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        routes.clear();
        handler = nullptr;
        requests.clear();
    }

    // Records the request and picks its response.
    Response Answer(Request request) {
        std::function<Response(const Request&)> chosenHandler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(request);
            const auto route = routes.find(request.path);
            if (route != routes.end()) {
                return route->second;
            }
            chosenHandler = handler;
        }
        if (chosenHandler) {
            return chosenHandler(request);
        }
        return Response::Raw("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }

private:
    class Connection;

    void Accept();

    boost::asio::io_context context;
    tcp::acceptor acceptor;
    std::thread thread;

    mutable std::mutex mutex;  // guards the three members below
    std::map<std::string, Response> routes;
    std::function<Response(const Request&)> handler;
    std::vector<Request> requests;
};

// One accepted connection: reads the request, then plays its response. Every
// pending operation holds the connection alive through shared_from_this.
class LoopbackHttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket)
        : server(server),
          socket(std::move(socket)),
          received(kMaximumRequestSize),
          timer(this->socket.get_executor()) {}

    void Start() {
        auto self = shared_from_this();
        boost::asio::async_read_until(
            socket, received, "\r\n\r\n",
            [this, self](const boost::system::error_code& error, std::size_t length) {
                if (error && error != boost::asio::error::eof &&
                    error != boost::asio::error::not_found) {
                    return;
                }
                // On success `length` ends just after the blank line; the
                // client sends nothing after it. Otherwise keep what came.
                const std::size_t kept = error ? received.size() : length;
                std::string raw(boost::asio::buffers_begin(received.data()),
                                boost::asio::buffers_begin(received.data()) + kept);
                Response response = server.Answer(ParseRequest(std::move(raw)));
                if (error == boost::asio::error::eof) {
                    return;  // the client has gone; nobody would read the answer
                }
                steps = response.Steps();
                PlayStep(0);
            });
    }

private:
    void PlayStep(std::size_t index) {
        auto self = shared_from_this();
        if (index == steps.size()) {
            // Half-close, then wait for the client's close: closing at once
            // could turn unread client bytes into a reset.
            boost::system::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            DrainUntilClosed();
            return;
        }
        const Response::Step& step = steps[index];
        switch (step.kind) {
            case Response::Step::Kind::Send:
                boost::asio::async_write(
                    socket, boost::asio::buffer(step.bytes),
                    [this, self, index](const boost::system::error_code& error, std::size_t) {
                        if (!error) {
                            PlayStep(index + 1);
                        }
                    });
                return;
            case Response::Step::Kind::SendForever:
                // The same step again until a write fails: the client has
                // closed, and the connection ends with this handler.
                boost::asio::async_write(
                    socket, boost::asio::buffer(step.bytes),
                    [this, self, index](const boost::system::error_code& error, std::size_t) {
                        if (!error) {
                            PlayStep(index);
                        }
                    });
                return;
            case Response::Step::Kind::Pause:
                timer.expires_after(step.duration);
                timer.async_wait([this, self, index](const boost::system::error_code& error) {
                    if (!error) {
                        PlayStep(index + 1);
                    }
                });
                return;
            case Response::Step::Kind::StaySilent:
                DrainUntilClosed();
                return;
            case Response::Step::Kind::ResetConnection: {
                // Closing with a zero linger time sends a reset, not a FIN.
                boost::system::error_code ignored;
                socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
                socket.close(ignored);
                return;
            }
        }
    }

    // Reads and discards until the client closes or the connection fails.
    void DrainUntilClosed() {
        auto self = shared_from_this();
        socket.async_read_some(boost::asio::buffer(scratch),
                               [this, self](const boost::system::error_code& error, std::size_t) {
                                   if (!error) {
                                       DrainUntilClosed();
                                   }
                               });
    }

    Impl& server;
    tcp::socket socket;
    boost::asio::streambuf received;
    boost::asio::steady_timer timer;
    std::vector<Response::Step> steps;
    char scratch[4096];
};

void LoopbackHttpServer::Impl::Accept() {
    acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            std::make_shared<Connection>(*this, std::move(socket))->Start();
        }
        Accept();
    });
}

LoopbackHttpServer::LoopbackHttpServer(std::uint16_t port) : impl(new Impl(port)) {}

LoopbackHttpServer::~LoopbackHttpServer() = default;

LoopbackHttpServer& LoopbackHttpServer::ForThisProcess() {
    static LoopbackHttpServer server;
    static const bool pointed = [] {
        setenv("QUORVANTINE_MARKETPLACE_HOST", "127.0.0.1", 1);
        setenv("QUORVANTINE_MARKETPLACE_SERVICE", server.PortText().c_str(), 1);
        Utilities::Settings::ReloadForTesting();
        return true;
    }();
    static_cast<void>(pointed);
    return server;
}

std::uint16_t LoopbackHttpServer::Port() const { return impl->Port(); }

std::string LoopbackHttpServer::PortText() const { return std::to_string(Port()); }

void LoopbackHttpServer::Serve(const std::string& path, const Response& response) {
    impl->Serve(path, response);
}

void LoopbackHttpServer::SetHandler(std::function<Response(const Request&)> handler) {
    impl->SetHandler(std::move(handler));
}

std::vector<Request> LoopbackHttpServer::Requests() const { return impl->Requests(); }

void LoopbackHttpServer::Clear() { impl->Clear(); }

}  // namespace TestSupport
