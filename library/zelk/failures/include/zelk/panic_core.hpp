#pragma once
/// Panics: the exception type that carries a failure payload and the functions that
/// raise one (writing the failure report first). zelk/panic.hpp adds the assertions.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "zelk/printing.hpp"
#include "zelk/source_location.hpp"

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

} // namespace zelk
