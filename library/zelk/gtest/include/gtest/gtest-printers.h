#pragma once
/// How the front end shows a value in a report: PrintToString, UniversalPrint, and the
/// form every check's message uses.

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "zelk/printing.hpp"

namespace testing {

namespace internal {

/// A value as the reports show it: the harness's diagnostic form (zelk/printing.hpp),
/// which honours a zelk::Printer specialisation first, then the type's own PrintTo,
/// found next to it as GoogleTest finds it, then texts quoted, operator<<, containers
/// in brackets. The native checks show operands the same way.
template <class T>
std::string print_value(const T& value) {
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        // A function's address, as GoogleTest prints it (not its conversion to bool).
        std::ostringstream out;
        out << reinterpret_cast<const void*>(value);
        return out.str();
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
