// Empty colour and store registries for the length of a test. The registries
// are process-wide: a fixture that holds a FreshRegistries starts with them
// empty and leaves them empty for the next test of the same process.
#ifndef QUORVANTINE_TESTS_SUPPORT_FRESH_REGISTRIES_H_
#define QUORVANTINE_TESTS_SUPPORT_FRESH_REGISTRIES_H_

#include "model/registries.h"

namespace Testing {

class FreshRegistries {
public:
    FreshRegistries() { Clear(); }
    ~FreshRegistries() { Clear(); }
    FreshRegistries(const FreshRegistries&) = delete;
    FreshRegistries& operator=(const FreshRegistries&) = delete;

private:
    static void Clear() {
        Quorvantine::BrickLink::ColorRegistry.clear();
        Quorvantine::BrickLink::StoreRegistry.clear();
    }
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_SUPPORT_FRESH_REGISTRIES_H_
