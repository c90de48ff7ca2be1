#include "utilities/status_update.h"

namespace Utilities {
namespace {

// The fraction a report built from a bare state carries: nothing done yet for
// a plain report or a failure, all of it for a completion, and "cannot tell"
// for work under way (or any state this system does not define).
double PercentOfState(int state) {
    switch (state) {
        case StatusState::Idle:
        case StatusState::Error:
            return 0.0;
        case StatusState::Complete:
            return 1.0;
        default:
            return -1.0;
    }
}

// Counts are unsigned and converted exactly, so counts above the signed
// 32-bit range never read as negative; 0 of 0 stays the NaN the division
// gives and n of 0 its infinity.
double Fraction(std::uint32_t current, std::uint32_t total) {
    return static_cast<double>(current) / static_cast<double>(total);
}

}  // namespace

StatusUpdate::StatusUpdate(int state)
    : state(state), hasMessage(false), percentComplete(PercentOfState(state)) {}

StatusUpdate::StatusUpdate(int state, const std::string& message)
    : state(state), hasMessage(true), message(message), percentComplete(PercentOfState(state)) {}

StatusUpdate::StatusUpdate(std::uint32_t current, std::uint32_t total, const std::string& message)
    : state(current == total ? StatusState::Complete : StatusState::InProgress),
      hasMessage(true),
      message(message),
      percentComplete(Fraction(current, total)) {}

StatusUpdate::StatusUpdate(std::uint32_t current, std::uint32_t total)
    : state(current == total ? StatusState::Complete : StatusState::InProgress),
      hasMessage(false),
      percentComplete(Fraction(current, total)) {}

StatusUpdate::StatusUpdate(double percent)
    : state(percent == 1.0 ? StatusState::Complete : StatusState::InProgress),
      hasMessage(false),
      percentComplete(percent) {}

StatusUpdate::StatusUpdate(double percent, const std::string& message)
    : state(percent == 1.0 ? StatusState::Complete : StatusState::InProgress),
      hasMessage(true),
      message(message),
      percentComplete(percent) {}

bool StatusUpdate::Error() const { return state == StatusState::Error; }

// A failure ends the operation too, so it counts as complete.
bool StatusUpdate::Complete() const {
    return state == StatusState::Error || state == StatusState::Complete;
}

bool StatusUpdate::InProgress() const { return state == StatusState::InProgress; }

bool StatusUpdate::HasMessage() const { return hasMessage; }

const std::string& StatusUpdate::Message() const { return message; }

// False for a NaN: only a negative fraction means "cannot tell".
bool StatusUpdate::Indeterminate() const { return percentComplete < 0.0; }

double StatusUpdate::PercentComplete() const { return percentComplete; }

}  // namespace Utilities
