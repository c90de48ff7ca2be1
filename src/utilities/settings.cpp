#include "utilities/settings.h"

#include <cstdlib>
#include <string>

namespace Utilities {
namespace Settings {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// The decimal number of `variable` when it is from 1 to `maximum`, else
// `fallback`.
unsigned long long PositiveFromEnvironment(const char* variable, unsigned long long fallback,
                                           unsigned long long maximum) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    if (end == value || *end != '\0' || parsed == 0 || parsed > maximum) {
        return fallback;
    }
    return parsed;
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
    static const auto seconds = static_cast<unsigned>(
        PositiveFromEnvironment("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", 60, 86400));
    return seconds;
}

unsigned long long MaxWantedListBytes() {
    static const unsigned long long bytes =
        PositiveFromEnvironment("QUORVANTINE_MAX_WANTED_LIST_BYTES", 64ull << 20, 1ull << 40);
    return bytes;
}

}  // namespace Settings
}  // namespace Utilities
