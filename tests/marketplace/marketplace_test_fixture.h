// What the retriever tests share: a fresh directory for the database, empty
// registries, the process's loopback server pointed at by the host and
// service settings, a fake marketplace serving a catalogue on it, and
// scripted download failures.
#ifndef QUORVANTINE_TESTS_MARKETPLACE_MARKETPLACE_TEST_FIXTURE_H_
#define QUORVANTINE_TESTS_MARKETPLACE_MARKETPLACE_TEST_FIXTURE_H_

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/log/trivial.hpp>

#include "combinations/log_capture.h"
#include "fake_marketplace/fake_marketplace.h"
#include "fake_marketplace/loopback_http_server.h"
#include "sqlite/scratch_directory.h"
#include "support/fresh_registries.h"
#include "support/scoped_environment.h"
#include "utilities/settings.h"

namespace Testing {

// The ways a download fails in these tests.
enum class Failure {
    NotFound,          // the server answers 404
    Gone,              // the server answers 410
    Unavailable,       // the server answers 503: the marketplace is overloaded
    TooManyRequests,   // the server answers 429
    ClosedConnection,  // the server closes the connection without answering
    Silence,           // the server accepts and never answers: the time-out ends it
    ShortBody,         // the server closes after 60 % of the page it announced
    GzipBody,          // the server sends the page compressed, which cannot be read
};

struct FailureCase {
    const char* name;
    Failure failure;
};

inline void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

inline const FailureCase kFailureCases[] = {
    {"NotFound", Failure::NotFound},
    {"Gone", Failure::Gone},
    {"Unavailable", Failure::Unavailable},
    {"TooManyRequests", Failure::TooManyRequests},
    {"ClosedConnection", Failure::ClosedConnection},
    {"Silence", Failure::Silence},
    {"ShortBody", Failure::ShortBody},
    {"GzipBody", Failure::GzipBody},
};

// Whether the marketplace did not serve the page: no reply, or a reply that
// says it could not serve it now.
inline bool NotServed(Failure failure) {
    return failure == Failure::Unavailable || failure == Failure::TooManyRequests ||
           failure == Failure::ClosedConnection || failure == Failure::Silence;
}

inline std::string FailureName(const ::testing::TestParamInfo<FailureCase>& info) {
    return info.param.name;
}

class MarketplaceTest : public ScratchDirectoryTest {
protected:
    MarketplaceTest() : server(TestSupport::LoopbackHttpServer::ForThisProcess()) {}

    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        server.Clear();
    }

    // Serves the pages of `catalogueText` from now on, forgetting every
    // scripted response and recorded request.
    void ServeCatalogue(const std::string& catalogueText) {
        marketplace.reset();
        server.Clear();
        std::istringstream text(catalogueText);
        marketplace = std::make_unique<TestSupport::FakeMarketplace>(
            server, TestSupport::Catalogue::Parse(text));
    }

    // The page the marketplace serves for `path`, without the status line and
    // headers of its reply.
    // REQUIRES: a catalogue is served.
    std::string PageText(const std::string& path) const {
        const std::string reply =
            TestSupport::FakeMarketplace::Answer(marketplace->Contents(), path).Steps()[0].bytes;
        return reply.substr(reply.find("\r\n\r\n") + 4);
    }

    // Makes the download of `path` fail as `failure` says and returns the
    // downloader's message for it. For Silence it sets the download time-out
    // to one second for the rest of the test.
    // REQUIRES: for ShortBody, a catalogue is served that has the page.
    std::string ScriptFailure(const std::string& path, Failure failure) {
        const auto status = [&](const std::string& code, const std::string& reason) {
            server.Serve(path, TestSupport::Response::Raw("HTTP/1.0 " + code + " " + reason +
                                                          "\r\nContent-Length: 0\r\n\r\n"));
            return "Error downloading " + Utilities::Settings::MarketplaceHost() + "/" + path +
                   "; Error: Response returned with status code:  \"" + code + "\"";
        };
        switch (failure) {
            case Failure::NotFound:
                return status("404", "Not Found");
            case Failure::Gone:
                return status("410", "Gone");
            case Failure::Unavailable:
                return status("503", "Service Unavailable");
            case Failure::TooManyRequests:
                return status("429", "Too Many Requests");
            case Failure::ClosedConnection:
                server.Serve(path, TestSupport::Response());
                return "Status line error: End of file";
            case Failure::Silence:
                shortTimeout.emplace("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", "1");
                server.Serve(path, TestSupport::Response().StaySilent());
                return "Timeout error: no data received for 1 seconds";
            case Failure::ShortBody: {
                const std::string page = PageText(path);
                const std::size_t sent = page.size() * 6 / 10;
                server.Serve(path, TestSupport::Response::Truncated(page, sent));
                return "Content error: body ended after " + std::to_string(sent) + " of " +
                       std::to_string(page.size()) + " bytes";
            }
            case Failure::GzipBody:
                // The first bytes of a gzip stream.
                server.Serve(
                    path, TestSupport::Response::Raw("HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n"
                                                     "Content-Length: 4\r\n\r\n\x1f\x8b\x08\x00"));
                return "Headers error: unsupported Content-Encoding \"gzip\"";
        }
        return std::string();
    }

    std::vector<TestSupport::MarketplaceRequest> Requests() const {
        return marketplace ? marketplace->Requests()
                           : std::vector<TestSupport::MarketplaceRequest>();
    }

    // The paths requested so far, in order.
    std::vector<std::string> RequestedPaths() const {
        std::vector<std::string> paths;
        for (const TestSupport::Request& request : server.Requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    static std::vector<std::string> ErrorRecords(const LogCapture& log) {
        std::vector<std::string> errors;
        for (const LogCapture::Record& record : log.Records()) {
            if (record.first == boost::log::trivial::error) {
                errors.push_back(record.second);
            }
        }
        return errors;
    }

    TestSupport::LoopbackHttpServer& server;
    std::unique_ptr<TestSupport::FakeMarketplace> marketplace;
    FreshRegistries registries;

private:
    std::optional<ScopedEnvironment> shortTimeout;
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_MARKETPLACE_MARKETPLACE_TEST_FIXTURE_H_
