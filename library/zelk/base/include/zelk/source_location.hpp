#pragma once
/// The caller's source position, captured through a default argument.
///
/// std::source_location is not usable with every supported compiler and standard
/// library pairing (Clang 14 over GCC 12's library lacks the builtin it needs), so the
/// harness uses this equivalent built on the intrinsics both compilers provide.

#include <cstdint>

#if !__has_builtin(__builtin_COLUMN)
#include <source_location>
#endif

namespace zelk {

class SourceLocation {
public:
    /// The position of the call that evaluates this default argument.
#if __has_builtin(__builtin_COLUMN)
    static constexpr SourceLocation
    current(const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
            std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        return SourceLocation(file, line, column);
    }
#else
    static constexpr SourceLocation
    current(std::source_location here = std::source_location::current()) noexcept {
        return SourceLocation(here.file_name(), here.line(), here.column());
    }
#endif

    /// A position given explicitly (a front end passing on another framework's
    /// `__FILE__` and `__LINE__`, a test of code that reads positions).
    static constexpr SourceLocation at(const char* file, std::uint_least32_t line,
                                       std::uint_least32_t column = 0) noexcept {
        return SourceLocation(file, line, column);
    }

    constexpr SourceLocation() noexcept = default;
    constexpr const char* file_name() const noexcept {
        return file_;
    }
    constexpr std::uint_least32_t line() const noexcept {
        return line_;
    }
    constexpr std::uint_least32_t column() const noexcept {
        return column_;
    }

private:
    constexpr SourceLocation(const char* file, std::uint_least32_t line,
                             std::uint_least32_t column) noexcept
        : file_(file), line_(line), column_(column) {}

    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};

} // namespace zelk
