// Errors that refuse one argument of a call and name its parameter beside
// their text, so that an interface can tell its caller which argument it
// refused (a managed caller's ParamName) without parsing the text.
//
//   throw Utilities::ParameterError<std::out_of_range>(
//       "storesPerCombination", "storesPerCombination must be from 1 to 11");
//
// A handler that catches the standard type finds the name with ParameterOf.
#ifndef QUORVANTINE_UTILITIES_PARAMETER_ERROR_H_
#define QUORVANTINE_UTILITIES_PARAMETER_ERROR_H_

#include <exception>
#include <string>

namespace Utilities {

// The name of a refused parameter, carried beside the standard error.
class NamedParameter {
public:
    explicit NamedParameter(const char* parameter) : parameter(parameter) {}
    virtual ~NamedParameter() = default;

    const char* Parameter() const { return parameter; }

private:
    const char* parameter;  // a literal: lives as long as the process
};

// `Error` (std::invalid_argument, std::out_of_range) with the text `what`,
// refusing the argument of `parameter`.
template <typename Error>
class ParameterError : public Error, public NamedParameter {
public:
    ParameterError(const char* parameter, const std::string& what)
        : Error(what), NamedParameter(parameter) {}
};

// The parameter that `error` refuses; empty when it names none.
inline const char* ParameterOf(const std::exception& error) {
    const auto* named = dynamic_cast<const NamedParameter*>(&error);
    return named != nullptr ? named->Parameter() : "";
}

}  // namespace Utilities

#endif  // QUORVANTINE_UTILITIES_PARAMETER_ERROR_H_
