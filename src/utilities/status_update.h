// Status records.
//
// A status record is the one value every status callback of the system
// receives: the downloader reports the progress and the end of a transfer
// with it, and the cost-finding pipeline reports its steps and the progress
// inside each step. Callbacks take it as `const IStatusUpdate&`; StatusUpdate
// is the only implementation.
//
// A record is immutable once constructed. It is built on the reporting thread,
// handed to a callback synchronously and destroyed when the callback returns;
// a receiver that needs a value later copies it during the call and never
// keeps the reference.
#ifndef QUORVANTINE_UTILITIES_STATUS_UPDATE_H_
#define QUORVANTINE_UTILITIES_STATUS_UPDATE_H_

#include <cstdint>
#include <string>

namespace Utilities {

// The state of a status record. The constructors that take a state accept
// any integer: values outside 0 to 3 are kept unchanged and none of the state
// predicates is true for them.
enum StatusState : std::int32_t {
    Idle = 0,        // a plain report without progress (a step's announcement, a reset)
    Error = 1,       // the operation failed; the message says why
    Complete = 2,    // the operation finished
    InProgress = 3,  // the operation is under way
};

// What a receiver of a status record can ask of it.
class IStatusUpdate {
public:
    virtual ~IStatusUpdate() {}

    // True for an error report.
    virtual bool Error() const = 0;

    // True when the operation has ended: finished or failed.
    virtual bool Complete() const = 0;

    // True while the operation is under way.
    virtual bool InProgress() const = 0;

    // True when the record was built with a message (even an empty one).
    virtual bool HasMessage() const = 0;

    // The message; empty when there is none. Valid while the record lives.
    virtual const std::string& Message() const = 0;

    // True when the progress cannot be told (a negative fraction).
    virtual bool Indeterminate() const = 0;

    // The completed fraction from 0.0 to 1.0, negative when indeterminate.
    // A record built from counts or a fraction keeps the quotient exactly as
    // the division gave it, NaN and infinity included.
    virtual double PercentComplete() const = 0;
};

// The status record. The message, where given, is copied.
class StatusUpdate : public IStatusUpdate {
public:
    // A report of `state` without a message. The fraction is 0.0 for Idle
    // and Error, 1.0 for Complete and -1.0 (indeterminate) for any other
    // value, InProgress included.
    explicit StatusUpdate(int state);

    // The same with a message.
    StatusUpdate(int state, const std::string& message);

    // Progress by counts: Complete when `current` equals `total`, else
    // InProgress, with the fraction current / total.
    StatusUpdate(std::uint32_t current, std::uint32_t total, const std::string& message);
    StatusUpdate(std::uint32_t current, std::uint32_t total);

    // Progress by fraction: Complete when `percent` is exactly 1.0, else
    // InProgress (also for a NaN), keeping `percent` as given.
    explicit StatusUpdate(double percent);
    StatusUpdate(double percent, const std::string& message);

    bool Error() const override;
    bool Complete() const override;
    bool InProgress() const override;
    bool HasMessage() const override;
    const std::string& Message() const override;
    bool Indeterminate() const override;
    double PercentComplete() const override;

private:
    std::int32_t state;  // a StatusState value, or any other integer given
    bool hasMessage;
    std::string message;
    double percentComplete;
};

}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_STATUS_UPDATE_H_
