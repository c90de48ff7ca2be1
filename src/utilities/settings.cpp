#include "utilities/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/log/trivial.hpp>

namespace Utilities {
namespace Settings {
namespace {

// A setting's value with the way to read it, kept for the rest of the
// process so that ReloadForTesting can read it again in place: the accessors
// hold references to the values.
class StoredSetting {
public:
    virtual ~StoredSetting() = default;
    virtual void Reload() = 0;
};

template <typename T>
class StoredValue final : public StoredSetting {
public:
    explicit StoredValue(std::function<T()> read) : read_(std::move(read)), value_(read_()) {}
    const T& Value() const { return value_; }
    void Reload() override { value_ = read_(); }

private:
    const std::function<T()> read_;
    T value_;
};

// Every setting read so far. Made on first use and never destroyed, so that
// a setting read during the start or the end of the process stays valid.
struct StoredSettings {
    std::mutex mutex;
    std::vector<std::unique_ptr<StoredSetting>> settings;
};

StoredSettings& AllSettings() {
    static StoredSettings* const stored = new StoredSettings;
    return *stored;
}

// Reads a value now with `read` and keeps it, with `read`, until the process
// ends; ReloadForTesting reads it again, in place. Each accessor binds its
// static to the reference:
//   static const unsigned& seconds = Reloadable([] { return ...; });
template <typename Read>
const std::invoke_result_t<Read>& Reloadable(Read read) {
    using T = std::invoke_result_t<Read>;
    auto setting = std::make_unique<StoredValue<T>>(std::move(read));
    const T& value = setting->Value();
    StoredSettings& all = AllSettings();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.settings.push_back(std::move(setting));
    return value;
}

std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

bool DigitsOnly(const char* value) {
    return std::strspn(value, "0123456789") == std::strlen(value);
}

// The decimal value of `value` when it is a whole number from 1 to `maximum`,
// else nothing, after one warning record that names the variable, the value
// and `fallback`, which is used instead.
// REQUIRES: value is not empty; maximum < ULLONG_MAX.
std::optional<unsigned long long> Positive(const char* variable, const char* value,
                                           unsigned long long maximum,
                                           const std::string& fallback) {
    // strtoull would skip blanks and take a minus sign (wrapping the value),
    // so only a text of digits alone is read.
    const bool digitsOnly = DigitsOnly(value);
    errno = 0;
    const unsigned long long parsed = digitsOnly ? std::strtoull(value, nullptr, 10) : 0;
    if (!digitsOnly || errno == ERANGE || parsed == 0 || parsed > maximum) {
        BOOST_LOG_TRIVIAL(warning)
            << variable << " \"" << value << "\" is not a whole number from 1 to " << maximum
            << "; using " << fallback;
        return std::nullopt;
    }
    return parsed;
}

// The variable's decimal value when it is a whole number from 1 to
// `maximum`, else `fallback`. A value that is set but cannot be used is
// named in one warning record with the value used instead; an unset or
// empty variable keeps the fallback without a word.
// REQUIRES: maximum < ULLONG_MAX.
unsigned long long PositiveFromEnvironment(const char* variable, unsigned long long fallback,
                                           unsigned long long maximum) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    return Positive(variable, value, maximum, std::to_string(fallback)).value_or(fallback);
}

// The marketplace service: a service name as it is, or a port number from 1
// to 65535; any other number is refused like any unusable numeric setting.
std::string ServiceFromEnvironment() {
    const char* const variable = "QUORVANTINE_MARKETPLACE_SERVICE";
    const std::string fallback = "http";
    const std::string service = FromEnvironment(variable, fallback.c_str());
    if (!DigitsOnly(service.c_str())) {
        return service;
    }
    return Positive(variable, service.c_str(), 65535, fallback) ? service : fallback;
}

}  // namespace

const std::string& MarketplaceHost() {
    static const std::string& host = Reloadable(
        [] { return FromEnvironment("QUORVANTINE_MARKETPLACE_HOST", "www.bricklink.com"); });
    return host;
}

const std::string& MarketplaceDomain() {
    static const std::string& domain = Reloadable(
        [] { return FromEnvironment("QUORVANTINE_MARKETPLACE_DOMAIN", "BrickLink.com"); });
    return domain;
}

const std::string& MarketplaceService() {
    static const std::string& service = Reloadable(ServiceFromEnvironment);
    return service;
}

unsigned DownloadTimeoutSeconds() {
    static const unsigned& seconds = Reloadable([] {
        return static_cast<unsigned>(
            PositiveFromEnvironment("QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS", 60, 86400));
    });
    return seconds;
}

unsigned DownloadDeadlineSeconds() {
    static const unsigned& seconds = Reloadable([] {
        return static_cast<unsigned>(
            PositiveFromEnvironment("QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS", 300, 86400));
    });
    return seconds;
}

unsigned MaxPageBytes() {
    static const unsigned& bytes = Reloadable([] {
        return static_cast<unsigned>(PositiveFromEnvironment(
            "QUORVANTINE_MAX_PAGE_BYTES", 32u << 20, std::numeric_limits<unsigned>::max()));
    });
    return bytes;
}

unsigned DatabaseBusyTimeoutMilliseconds() {
    static const unsigned& milliseconds = Reloadable([] {
        return static_cast<unsigned>(
            PositiveFromEnvironment("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", 5000, 86400000));
    });
    return milliseconds;
}

unsigned long long MaxWantedListBytes() {
    static const unsigned long long& bytes = Reloadable([] {
        return PositiveFromEnvironment("QUORVANTINE_MAX_WANTED_LIST_BYTES", 64ull << 20,
                                       1ull << 40);
    });
    return bytes;
}

void ReloadForTesting() {
    StoredSettings& all = AllSettings();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const std::unique_ptr<StoredSetting>& setting : all.settings) {
        setting->Reload();
    }
}

}  // namespace Settings
}  // namespace Utilities
