#pragma once
/// Panics: the exception type that carries a failure payload, the
/// functions that raise one (writing the failure report first) and the
/// assertion helpers built on them.

#include "zelk/source_location.hpp"
#include <any>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace zelk {

/// A 128-bit identity of a C++ type, derived from its mangled name.
struct TypeIdentity {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    /// "TypeId(0x" + 32 lowercase hexadecimal digits + ")".
    std::string to_string() const;
    friend bool operator==(const TypeIdentity&, const TypeIdentity&) = default;
};

/// The identity of the type with the given mangled name (as typeid(T).name()).
TypeIdentity type_identity_from_name(std::string_view mangled_name);

namespace detail {
/// This function's signature as the compiler writes it, which names T. A build
/// without RTTI (-fno-rtti) reads types' names from it.
template <class T>
constexpr std::string_view signature_naming() {
#if defined(_MSC_VER) && !defined(__clang__)
    return __FUNCSIG__;
#else
    return __PRETTY_FUNCTION__;
#endif
}

/// The type a signature_naming<T>() text names, as the compiler spells it: "my::Point",
/// "(anonymous namespace)::Tag", "int". The compiler may leave a template's default
/// arguments out ("std::vector<int>").
std::string type_name_in_signature(std::string_view signature);

/// T's name where typeid is not available: static, so that it can be handed out as
/// a C string.
template <class T>
const std::string& signature_type_name() {
    static const std::string name = type_name_in_signature(signature_naming<T>());
    return name;
}
} // namespace detail

/// With RTTI, the identity is derived from the mangled name; without RTTI, from the
/// readable name (detail::signature_type_name), so the two kinds of build give one
/// type different identities.
template <class T>
TypeIdentity type_identity_of() {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
    return type_identity_from_name(typeid(T).name());
#else
    return type_identity_from_name(detail::signature_type_name<T>());
#endif
}

/// What a panic carries: owned text, static text, or any other value.
class PanicPayload {
public:
    enum class Kind : std::uint8_t { OwnedText, StaticText, Other };

    static PanicPayload owned(std::string text);
    static PanicPayload static_text(const char* text);
    static PanicPayload other(std::any value, TypeIdentity type);

    Kind kind() const { return kind_; }
    /// The text of an owned or static text payload (checked in that order); nothing otherwise.
    std::optional<std::string_view> text() const;
    /// The identity of the payload's type (text payloads included).
    TypeIdentity type() const { return type_; }
    const std::any& value() const { return value_; }

private:
    Kind kind_ = Kind::OwnedText;
    std::string owned_{};
    const char* static_{nullptr};
    std::any value_{};
    TypeIdentity type_{};
};

/// The exception that a panic travels as. It deliberately does not derive
/// from std::exception, so a test's `catch (const std::exception&)` cannot swallow
/// an assertion failure.
class Panic {
public:
    explicit Panic(PanicPayload payload) : payload_(std::move(payload)) {}
    const PanicPayload& payload() const { return payload_; }
    PanicPayload& payload() { return payload_; }

private:
    PanicPayload payload_;
};

/// Writes the failure report for `message` at `location` to the current thread's
/// standard error (its capture buffer while one is installed):
/// "\nthread '{name}' ({os thread id}) panicked at {file}:{line}:{column}:\n{message}\n".
void write_failure_report(std::string_view message, std::string_view file, std::uint64_t line,
                          std::uint64_t column);

/// Panics with the owned text `message` as the payload.
[[noreturn]] void panic(std::string message,
                        zelk::SourceLocation location = zelk::SourceLocation::current());

/// Panics with static text as the payload; `message` must live for the whole process.
[[noreturn]] void panic_static(const char* message,
                               zelk::SourceLocation location = zelk::SourceLocation::current());

/// Panics with any other value as the payload.
[[noreturn]] void panic_with_value(std::any value, TypeIdentity type, std::string_view description,
                                   zelk::SourceLocation location);

template <class T>
[[noreturn]] void panic_any(T value,
                            zelk::SourceLocation location = zelk::SourceLocation::current()) {
    panic_with_value(std::any(std::move(value)), type_identity_of<T>(),
                     "explicit panic with a non-text payload", location);
}

/// Turns the exception being handled into a failure payload: a Panic gives its own
/// payload, a std::exception owned text (its what()), anything else a non-text payload
/// identified by the thrown type. Call only inside a catch block.
PanicPayload payload_from_current_exception();

/// The quoted diagnostic form of a text: double quotes around it, with backslash,
/// double quote, tab, carriage return, line feed and NUL escaped, and non-printable
/// or grapheme-extending characters written as \u{...}. Invalid UTF-8 bytes are
/// written as \x.. escapes.
std::string quoted(std::string_view text);

namespace detail {
template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
    os << v;
};
} // namespace detail

/// The readable name of the type whose typeid(...).name() is `name`, such as
/// "my::Point" (demangled where the compiler mangles it); a name that is not mangled
/// comes back as it is.
std::string readable_type_name(const char* name);

/// T's readable name. Without RTTI it is the compiler's spelling in a signature, which
/// may leave out a template's default arguments.
template <class T>
std::string type_name() {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
    return readable_type_name(typeid(T).name());
#else
    return detail::signature_type_name<T>();
#endif
}

namespace detail {
/// The shortest decimal text that reads back as the same number ("0.1", "1e+20", "nan").
std::string floating_form(double value);
std::string floating_form(float value);

template <class T>
concept TupleLike = requires {
    std::tuple_size<T>::value;
};

/// What a range-for over a `const T&` can walk: an array, or a type with begin() and
/// end() (members, or found next to the type). <string> brings std::begin and std::end.
template <class T>
concept Walkable = requires(const T& value) {
    std::begin(value);
    std::end(value);
}
|| requires(const T& value) {
    begin(value);
    end(value);
};

/// The decimal text of a number as a standard output stream writes it.
std::string number_text(long long value);
std::string number_text(unsigned long long value);
std::string number_text(long double value);

/// A standard output stream writing into a text, for values shown through their own
/// operator<< (the stream lives in the library: no <sstream> in every test file).
class StreamText {
public:
    StreamText();
    StreamText(const StreamText&) = delete;
    StreamText& operator=(const StreamText&) = delete;
    ~StreamText();
    std::ostream& stream() { return *stream_; }
    /// What was written so far.
    std::string text() const;

private:
    std::ostream* stream_;
};

/// The text `value << ...` writes to a fresh standard output stream.
template <class T>
std::string streamed_text(const T& value) {
    StreamText out;
    out.stream() << value;
    return out.text();
}
} // namespace detail

/// The diagnostic form used by assertion messages: texts quoted, booleans as
/// true/false, numbers in decimal (floating-point ones in the shortest form that reads
/// back as the same value), then a type's own operator<< when it has one, optionals as
/// Some(...)/None, lists in brackets with ", " between elements, pairs and tuples in
/// parentheses, enumerations as Type(value), and anything else as
/// "<value of type Type>". A null character pointer, which points at no text, is
/// written as null, and the null pointer constant itself as nullptr.
template <class T>
std::string debug_form(const T& value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return "nullptr";
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return value == nullptr ? std::string("null") : quoted(std::string_view(value));
    } else if constexpr (detail::TextLike<T>) {
        return quoted(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return quoted(std::string_view(&value, 1));
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return detail::floating_form(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        // As a standard output stream writes `+value`.
        if constexpr (std::is_floating_point_v<T>) {
            return detail::number_text(static_cast<long double>(value));
        } else if constexpr (std::is_signed_v<decltype(+value)>) {
            return detail::number_text(static_cast<long long>(+value));
        } else {
            return detail::number_text(static_cast<unsigned long long>(+value));
        }
    } else if constexpr (detail::Streamable<T>) {
        return detail::streamed_text(value);
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return value.has_value() ? "Some(" + debug_form(*value) + ")" : std::string("None");
    } else if constexpr (detail::Walkable<T>) {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += debug_form(element);
        }
        out += "]";
        return out;
    } else if constexpr (detail::TupleLike<T>) {
        return std::apply(
            [](const auto&... element) {
                std::string out = "(";
                bool first = true;
                static_cast<void>(first); // unused for the empty tuple
                ((out += (first ? "" : ", ") + debug_form(element), first = false), ...);
                out += ")";
                return out;
            },
            value);
    } else if constexpr (std::is_enum_v<T>) {
        return type_name<T>() + "(" + debug_form(+static_cast<std::underlying_type_t<T>>(value)) +
               ")";
    } else {
        return "<value of type " + type_name<T>() + ">";
    }
}

/// Raises "assertion failed: {expression}".
[[noreturn]] void assertion_failed(std::string_view expression,
                                   zelk::SourceLocation location = zelk::SourceLocation::current());

/// Raises the equality-assertion failure unless `left == right`.
template <class L, class R>
void assert_eq(const L& left, const R& right,
               zelk::SourceLocation location = zelk::SourceLocation::current()) {
    if (!(left == right)) {
        panic("assertion `left == right` failed\n  left: " + debug_form(left) +
                  "\n right: " + debug_form(right),
              location);
    }
}

/// Raises the inequality-assertion failure unless `left != right`.
template <class L, class R>
void assert_ne(const L& left, const R& right,
               zelk::SourceLocation location = zelk::SourceLocation::current()) {
    if (!(left != right)) {
        panic("assertion `left != right` failed\n  left: " + debug_form(left) +
                  "\n right: " + debug_form(right),
              location);
    }
}

} // namespace zelk

// The assertion and check macros (ZELK_ASSERT, ZELK_ASSERT_EQ, ZELK_CHECK_EQ, ...).
#include "zelk/assertions.hpp"
