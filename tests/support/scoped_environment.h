// Environment variables for the length of a test. The settings are read from
// the environment once and kept, so the variable is set and the settings read
// again, and at the end both are restored: the next test of the same process
// sees the environment and the settings as they were.
#ifndef QUORVANTINE_TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_
#define QUORVANTINE_TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_

#include <stdlib.h>

#include <optional>
#include <string>

#include "utilities/settings.h"

namespace Testing {

class ScopedEnvironment {
public:
    // Sets `variable` to `value`, or unsets it for a null `value`.
    ScopedEnvironment(const char* variable, const char* value) : variable(variable) {
        if (const char* old = getenv(variable)) {
            previous = old;
        }
        Set(value);
    }
    ~ScopedEnvironment() { Set(previous ? previous->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(variable.c_str(), value, 1);
        } else {
            unsetenv(variable.c_str());
        }
        Utilities::Settings::ReloadForTesting();
    }

    const std::string variable;
    std::optional<std::string> previous;
};

// A busy time-out of 100 ms for the connections opened while it lives: a
// test that meets another connection's lock on purpose need not wait out the
// default one.
class ShortBusyTimeout {
public:
    ShortBusyTimeout() : timeout("QUORVANTINE_DATABASE_BUSY_TIMEOUT_MS", "100") {}

private:
    ScopedEnvironment timeout;
};

}  // namespace Testing

#endif  // QUORVANTINE_TESTS_SUPPORT_SCOPED_ENVIRONMENT_H_
