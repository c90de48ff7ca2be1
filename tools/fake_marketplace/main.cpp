// fake-marketplace: serves the pages of a catalogue file as the marketplace,
// on 127.0.0.1 at a given port, until it receives SIGINT or SIGTERM. Every
// request is printed on standard output as it is answered, unless --quiet
// is given. Point the system
// at it with QUORVANTINE_MARKETPLACE_HOST=127.0.0.1 and
// QUORVANTINE_MARKETPLACE_SERVICE=<port>. The catalogue format is described
// in fake_marketplace.h and printed by --help.
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fake_marketplace/fake_marketplace.h"
#include "fake_marketplace/loopback_http_server.h"

namespace {

const char kUsage[] =
    "Usage: fake-marketplace [--port PORT] [--quiet] CATALOGUE\n"
    "\n"
    "Serves the marketplace pages of the catalogue file CATALOGUE on\n"
    "http://127.0.0.1:PORT/ until interrupted (Ctrl-C). PORT 0, the default,\n"
    "lets the system choose a free port; the port in use is printed. Every\n"
    "request is printed as it is answered; --quiet (-q) prints none. Point\n"
    "the system at it with\n"
    "  QUORVANTINE_MARKETPLACE_HOST=127.0.0.1 QUORVANTINE_MARKETPLACE_SERVICE=PORT\n"
    "\n"
    "Pages: catalogColors.asp, catalogPG.asp?itemSeq=1&v=P&priceGroup=Y&prDec=2\n"
    "&itemType=T&itemNo=N[&colorID=C] (the colour for parts only) and\n"
    "store.asp?sID=S; anything else is answered with 404. Store page titles end\n"
    "in QUORVANTINE_MARKETPLACE_DOMAIN (default BrickLink.com).\n"
    "\n"
    "Catalogue format: one entry per line, fields separated by blanks, a name\n"
    "running to the end of its line; lines starting with # and blank lines are\n"
    "skipped.\n"
    "  color <colour id> <RRGGBB> <name>\n"
    "  store <store id> <country id> <name>\n"
    "  item <type letter S|P|M|B|G|C|I|O> <item number> [<colour id>]\n"
    "  new <store id> <quantity> <unit price> [noship]\n"
    "  used <store id> <quantity> <unit price> [noship]\n"
    "A new or used line adds a lot to the item above it. Item numbers are made\n"
    "of letters, digits and -._~; only parts (P) have a colour (default 0);\n"
    "noship marks a lot whose store does not ship to the buyer. A lot may name\n"
    "a store without a store line (its page is a 404).\n"
    "Example:\n"
    "  color 11 05131D Black\n"
    "  store 1001 US Bricks & Co\n"
    "  item P 3001 11\n"
    "  new 1001 25 0.0512\n"
    "  used 1001 4 0.03 noship\n";

// Returns the exit status 2 so that main can return the call directly. Status 1 is kept for a
// catalogue or server that fails after the arguments were accepted.
int Usage(const std::string& problem) {
    std::cerr << "fake-marketplace: " << problem << "\n\n" << kUsage;
    return 2;
}

// Gives one line per request: the path behind a slash, then each cookie as " name=value" in the
// order received.
std::string Describe(const TestSupport::MarketplaceRequest& request) {
    std::string line = "GET /" + request.path;
    for (const auto& cookie : request.cookies) {
        line += " " + cookie.first + "=" + cookie.second;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cataloguePath;
    unsigned long port = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--quiet" || argument == "-q") {
            quiet = true;
        } else if (argument == "--port") {
            if (i + 1 == argc) {
                return Usage("--port needs a value");
            }
            const std::string value = argv[++i];
            char* end = nullptr;
            errno = 0;
            port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || port > 65535) {
                return Usage("not a port number: " + value);
            }
        } else if (cataloguePath.empty() && (argument.empty() || argument[0] != '-')) {
            cataloguePath = argument;
        } else {
            return Usage("unexpected argument: " + argument);
        }
    }
    if (cataloguePath.empty()) {
        return Usage("no catalogue file given");
    }

    TestSupport::Catalogue catalogue;
    try {
        std::ifstream file(cataloguePath);
        if (!file) {
            std::cerr << "fake-marketplace: cannot open " << cataloguePath << "\n";
            return 1;
        }
        catalogue = TestSupport::Catalogue::Parse(file);
    } catch (const std::runtime_error& error) {
        std::cerr << "fake-marketplace: " << cataloguePath << ": " << error.what() << "\n";
        return 1;
    }

    // Block the stop signals before the server starts its thread, so that
    // they reach only the sigtimedwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        TestSupport::LoopbackHttpServer server(static_cast<std::uint16_t>(port));
        TestSupport::FakeMarketplace marketplace(server, std::move(catalogue));
        std::cout << "Serving " << cataloguePath << " on http://127.0.0.1:" << server.PortText()
                  << "/ (" << marketplace.Contents().colors.size() << " colours, "
                  << marketplace.Contents().items.size() << " items, "
                  << marketplace.Contents().stores.size() << " stores)" << std::endl;
        std::size_t printed = 0;
        const timespec pollInterval{0, 200 * 1000 * 1000};
        while (sigtimedwait(&stopSignals, nullptr, &pollInterval) < 0) {
            const std::vector<TestSupport::MarketplaceRequest> requests = marketplace.Requests();
            for (; printed < requests.size() && !quiet; ++printed) {
                std::cout << Describe(requests[printed]) << std::endl;
            }
        }
        std::cout << "Stopped." << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "fake-marketplace: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
