#pragma once
/// How the front end shows a value in a report: PrintToString, UniversalPrint, and the
/// form every check's message uses.

#include <ostream>
#include <sstream>
#include <string>

#include "zelk/panic.hpp"

namespace testing {

namespace internal {

namespace printing {
// Only a PrintTo found by argument-dependent lookup is taken; this one is never viable.
struct NotPrintable {};
void PrintTo(NotPrintable, std::ostream*);
template <class T>
concept HasPrintTo = requires(const T& value, std::ostream* os) {
    PrintTo(value, os);
};
template <class T>
std::string with_print_to(const T& value) {
    std::ostringstream os;
    PrintTo(value, &os);
    return os.str();
}
} // namespace printing

/// A value as the reports show it: the type's own PrintTo when it has one, else the
/// harness's diagnostic form (texts quoted, containers in brackets, operator<<).
template <class T>
std::string print_value(const T& value) {
    if constexpr (printing::HasPrintTo<T>) {
        return printing::with_print_to(value);
    } else {
        return ::zelk::debug_form(value);
    }
}

} // namespace internal

template <class T>
std::string PrintToString(const T& value) {
    return internal::print_value(value);
}

template <class T>
void UniversalPrint(const T& value, std::ostream* os) {
    *os << internal::print_value(value);
}

} // namespace testing
