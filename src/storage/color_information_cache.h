// The colour cache: the marketplace's colour list, kept in the database for
// one month.
//
// Two tables: "ColorInformation" holds one row per colour (id, name, RGB
// value); "ColorInformationTimestamp" one row per stored list with the time of
// storing. The list expires as a whole: when a cache is created, timestamp
// rows older than one month are removed, and once no timestamp row is left the
// colour table is emptied, in one transaction. A cache is used on the
// pipeline's thread before the combination search starts (the colour registry
// has no lock); other processes may use the same tables at the same time.
#ifndef QUORVANTINE_STORAGE_COLOR_INFORMATION_CACHE_H_
#define QUORVANTINE_STORAGE_COLOR_INFORMATION_CACHE_H_

#include <memory>
#include <vector>

#include "model/registries.h"

namespace Quorvantine {
namespace BrickLink {

class IColorInformationCache {
public:
    virtual ~IColorInformationCache() = default;

    // Registers every cached colour in the colour registry (an id already
    // registered gets the cached name and value). True when at least one
    // colour was read; false, with nothing registered, when none is cached.
    // Throws std::runtime_error when the query fails.
    virtual bool Load() = 0;

    // Registers and stores every entry, with one new timestamp row, in one
    // transaction. The entries replace the colours stored before (by this or
    // another process, which may have downloaded the same list meanwhile). An
    // id twice in `entries` makes it throw std::runtime_error, and then
    // nothing of this call is in the database (the colours registered before
    // the failure stay registered).
    virtual void Store(const std::vector<ColorEntry>& entries) = 0;

    // Opens the cache's connection, creates the tables when missing and
    // applies the expiry. Throws std::runtime_error when any of that fails.
    static std::unique_ptr<IColorInformationCache> GetInstance();
};

}  // namespace BrickLink
}  // namespace Quorvantine

#endif  // QUORVANTINE_STORAGE_COLOR_INFORMATION_CACHE_H_
