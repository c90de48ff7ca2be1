// Settings of the marketplace connection.
//
// The marketplace's web host, its domain name as its page titles write it,
// the service (a name or a port number) that downloads connect to and the
// download time-out, and the largest wanted-list file the system reads. Each
// has a default and can be overridden by an environment variable, read once
// per process on first use:
//
//   QUORVANTINE_MARKETPLACE_HOST             default "www.bricklink.com"
//   QUORVANTINE_MARKETPLACE_DOMAIN           default "BrickLink.com"
//   QUORVANTINE_MARKETPLACE_SERVICE          default "http"
//   QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS     default 60
//   QUORVANTINE_MAX_WANTED_LIST_BYTES        default 67108864 (64 MiB)
//
// This module is the only place that reads the environment. The values are
// fixed for the life of the process; tests that need other values set the
// variables before the first call, or run in a process of their own.
#ifndef QUORVANTINE_UTILITIES_SETTINGS_H_
#define QUORVANTINE_UTILITIES_SETTINGS_H_

#include <string>

namespace Utilities {
namespace Settings {

// The host name requests go to, and that the Host header names.
const std::string& MarketplaceHost();

// The marketplace's name as its page titles write it (store pages).
const std::string& MarketplaceDomain();

// The service name or port number that downloads connect to.
const std::string& MarketplaceService();

// Seconds a download may go without receiving anything before it fails.
// An unset, non-numeric, zero or over-a-day override keeps the default.
unsigned DownloadTimeoutSeconds();

// The size in bytes above which a wanted-list file is refused unread. Real
// lists are a few megabytes; reading one takes several times its size in
// memory. An unset, non-numeric, zero or over-a-tebibyte override keeps the
// default.
unsigned long long MaxWantedListBytes();

}  // namespace Settings
}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_SETTINGS_H_
