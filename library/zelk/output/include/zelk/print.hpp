#pragma once
/// Print helpers that honour the calling thread's output capture.

#include <string_view>

namespace zelk {

/// Writes the bytes to standard output, or to the test's captured output while capture is on.
void print(std::string_view bytes);
/// Writes the bytes and a line break.
void println(std::string_view bytes);
/// Writes the bytes to standard error, or to the test's captured output while capture is on.
void eprint(std::string_view bytes);
void eprintln(std::string_view bytes);

} // namespace zelk
