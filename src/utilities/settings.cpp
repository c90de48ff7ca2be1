#include "utilities/settings.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace Utilities {
namespace Settings {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// The variable's decimal value when it is a whole number from 1 to
// `maximum`, else `fallback`. A minus sign makes strtoul wrap beyond any
// maximum, and an overflow gives ULONG_MAX, so both keep the fallback.
unsigned PositiveFromEnvironment(const char* variable, unsigned fallback, unsigned maximum) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(value, &end, 10);
    if (end == value || *end != '\0' || parsed == 0 || parsed > maximum) {
        return fallback;
    }
    return static_cast<unsigned>(parsed);
}

}  // namespace

const std::string& MarketplaceHost() {
    static const std::string host =
        FromEnvironment("QUORVANTINE_MARKETPLACE_HOST", "www.bricklink.com");
    return host;
}

const std::string& MarketplaceDomain() {
    static const std::string domain =
        FromEnvironment("QUORVANTINE_MARKETPLACE_DOMAIN", "BrickLink.com");
    return domain;
}

const std::string& MarketplaceService() {
    static const std::string service = FromEnvironment("QUORVANTINE_MARKETPLACE_SERVICE", "http");
    return service;
}

unsigned DownloadTimeoutSeconds() {
    static const unsigned seconds =
        PositiveFromEnvironment("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", 60, 86400);
    return seconds;
}

unsigned MaxPageBytes() {
    static const unsigned bytes = PositiveFromEnvironment("QUORVANTINE_MAX_PAGE_BYTES", 32u << 20,
                                                          std::numeric_limits<unsigned>::max());
    return bytes;
}

unsigned DatabaseBusyTimeoutMilliseconds() {
    static const unsigned milliseconds =
        PositiveFromEnvironment("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", 5000, 86400000);
    return milliseconds;
}

}  // namespace Settings
}  // namespace Utilities
