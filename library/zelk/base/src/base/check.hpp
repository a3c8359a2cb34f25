#pragma once
/// Checks of the harness's own invariants, apart from the failures a test raises:
/// a broken one is a fault of the harness, not of the tests, so it is reported on
/// standard error with its place and condition, and the process aborts.

namespace zelk::detail {

/// Writes "zelk: internal check failed at FILE:LINE: CONDITION" to standard error and
/// aborts.
[[noreturn]] void internal_check_failed(const char* condition, const char* file, int line);

} // namespace zelk::detail

/// Aborts through internal_check_failed when the condition is false. Only for what
/// the harness itself guarantees; never for anything a test or its user can cause.
#define ZELK_INTERNAL_CHECK(condition)                                                             \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::zelk::detail::internal_check_failed(#condition, __FILE__, __LINE__))
