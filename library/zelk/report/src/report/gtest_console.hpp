#pragma once
/// GoogleTest's console report: the pieces of text the writer (make_gtest_console_writer
/// in report/formats.hpp) is made of, named here for its tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::detail {

/// The suite of a test by its full name: the part before the first '.'
/// ("Prefix/Suite.Name/0" is in "Prefix/Suite"), else before the last "::" (the
/// harness's "Suite::Name"), else the whole name.
std::string_view gtest_suite_of(std::string_view name);

/// The name GoogleTest prints: "Suite.Name" whichever of the two forms `name` has.
std::string gtest_display_name(std::string_view name);

/// Appends a test's captured output with each of the harness's failure reports
/// ("thread 'T' (N) panicked at FILE:LINE:COLUMN:" after an empty line) laid out as
/// GoogleTest's ("FILE:LINE: Failure"); the message lines after it stay as they are.
void append_gtest_output(std::string& text, std::string_view output);

/// "1 test", "N tests" (and the same for "test suite").
std::string gtest_count(std::uint64_t count, std::string_view noun);

} // namespace zelk::detail
