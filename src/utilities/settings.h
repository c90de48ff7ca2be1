// Settings of the marketplace connection and the database.
//
// The marketplace's web host, its domain name as its page titles write it,
// the service (a name or a port number) that downloads connect to, the
// download time-out, the bound on a page's size, how long a database
// statement waits for a lock that another connection (of this or another
// process) holds, and the largest wanted-list file the system reads. Each has
// a default and can be overridden by an environment variable, read once per
// process on first use:
//
//   QUORVANTINE_MARKETPLACE_HOST             default "www.bricklink.com"
//   QUORVANTINE_MARKETPLACE_DOMAIN           default "BrickLink.com"
//   QUORVANTINE_MARKETPLACE_SERVICE          default "http"
//   QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS     default 60
//   QUORVANTINE_DOWNLOAD_DEADLINE_SECONDS    default 300
//   QUORVANTINE_MAX_PAGE_BYTES               default 33554432 (32 MiB)
//   QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS     default 5000
//   QUORVANTINE_MAX_WANTED_LIST_BYTES        default 67108864 (64 MiB)
//
// A numeric override that cannot be used (not a whole number, zero, or
// beyond the setting's largest value) keeps the default, with one warning
// record that names the variable, its text and the value used instead:
//   QUORVANTINE_DOWNLOAD_TIMEOUT_SECONDS "abc" is not a whole number from 1
//   to 86400; using 60
// (on one line). An empty variable counts as unset.
//
// This module is the only place that reads the environment. The values are
// fixed for the life of the process, except that tests may have them read
// again (ReloadForTesting).
#ifndef QUORVANTINE_UTILITIES_SETTINGS_H_
#define QUORVANTINE_UTILITIES_SETTINGS_H_

#include <string>

namespace Utilities {
namespace Settings {

// The host name requests go to, and that the Host header names.
const std::string& MarketplaceHost();

// The marketplace's name as its page titles write it (store pages).
const std::string& MarketplaceDomain();

// The service name or port number that downloads connect to. A number that
// is no port (0, above 65535) is refused like an unusable numeric setting:
// "http" with a warning record.
const std::string& MarketplaceService();

// Seconds a download may go without receiving anything before it fails.
// Largest value: a day.
unsigned DownloadTimeoutSeconds();

// Seconds one download may take from its start to its end, however steadily
// its bytes come, before it fails. Largest value: a day.
unsigned DownloadDeadlineSeconds();

// The most body bytes a download accepts; a larger page is a failed
// download. Marketplace pages are well under 2 MB. Largest value: 2^32 - 1.
unsigned MaxPageBytes();

// Milliseconds a database statement keeps retrying while another connection
// holds the lock it needs, before it fails with "database is locked".
// Largest value: a day.
unsigned DatabaseBusyTimeoutMilliseconds();

// The size in bytes above which a wanted-list file is refused unread. Real
// lists are a few megabytes; reading one takes several times its size in
// memory. Largest value: a tebibyte.
unsigned long long MaxWantedListBytes();

// For tests: reads every setting read so far again from the environment, so
// that a test can set a variable, reload, and restore both afterwards. The
// references handed out stay valid and show the new values.
// REQUIRES: no other thread uses a setting meanwhile.
void ReloadForTesting();

}  // namespace Settings
}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_SETTINGS_H_
