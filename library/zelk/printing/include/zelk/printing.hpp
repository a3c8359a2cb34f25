#pragma once
/// How a value is shown in a failure report: the quoted form of texts, the readable
/// names of types, and debug_form, the diagnostic form of any value, with its
/// customisation point zelk::Printer<T> (docs/WRITING_TESTS.md, "How values are shown").

#include <concepts>
#include <cstdint>
// The whole stream class, not only its declaration: whether a value has an operator<<
// decides how it is shown, and that answer must be the same in every file, whatever
// else the file includes (a pointer or an unscoped enumeration is streamed through the
// stream's own members).
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace zelk {

/// The quoted diagnostic form of a text: double quotes around it, with backslash,
/// double quote, tab, carriage return, line feed and NUL escaped, and non-printable
/// or grapheme-extending characters written as \u{...}. Invalid UTF-8 bytes are
/// written as \x.. escapes.
std::string quoted(std::string_view text);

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
template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
    os << v;
};

/// The shortest decimal text that reads back as the same number ("0.1", "1e+20", "nan").
std::string floating_form(double value);
std::string floating_form(float value);
/// (debug_form streams a long double, as operator<< shows it: six digits.)
std::string floating_form(long double value);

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
/// operator<< or PrintTo (the stream lives in the library: no <sstream> in every test
/// file).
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

namespace print_to_lookup {
// Only a PrintTo found by argument-dependent lookup, next to the value's type, is
// taken: this one, which the unqualified name finds here, takes nothing a value is.
struct Unprintable {};
void PrintTo(Unprintable, std::ostream*);

template <class T>
concept HasPrintTo = requires(const T& value, std::ostream* os) {
    PrintTo(value, os);
};

template <class T>
std::string print_to_text(const T& value) {
    StreamText out;
    PrintTo(value, &out.stream());
    return out.text();
}
} // namespace print_to_lookup

template <class T>
std::string builtin_form(const T& value);
} // namespace detail

/// How values of type T are shown in failure reports. Specialise it for a type of
/// your own (in namespace zelk) with a `static std::string show(const T&)`:
///
///     template <> struct zelk::Printer<money::Amount> {
///         static std::string show(const money::Amount& a) { return a.text() + " EUR"; }
///     };
///
/// The primary template shows a value by the rules of debug_form below.
template <class T>
struct Printer {
    /// Marks the primary template: a specialisation of the user's has no such member.
    using primary_printer = void;
    static std::string show(const T& value) { return detail::builtin_form(value); }
};

/// The diagnostic form used by assertion messages, decided in this order:
///
/// 1. a specialisation of zelk::Printer<T>;
/// 2. a `PrintTo(const T&, std::ostream*)` found by argument-dependent lookup (as
///    GoogleTest's own printer finds it);
/// 3. for the basic values, the harness's own forms, before any operator<<: texts
///    quoted, booleans as true/false, characters quoted, numbers in decimal
///    (floating-point ones in the shortest form that reads back as the same value), a
///    null character pointer as null and the null pointer constant as nullptr;
/// 4. the type's operator<<;
/// 5. optionals as Some(...)/None, lists in brackets with ", " between elements,
///    pairs and tuples in parentheses, enumerations as Type(value), anything else as
///    "<value of type Type>".
///
/// The elements of optionals, lists and tuples are shown by the same rules, so a
/// Printer or PrintTo of an element's type is used there too.
template <class T>
std::string debug_form(const T& value) {
    return Printer<T>::show(value);
}

namespace detail {

template <class T>
std::string builtin_form(const T& value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return "nullptr";
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return value == nullptr ? std::string("null") : quoted(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return quoted(std::string_view(&value, 1));
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return floating_form(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        // As a standard output stream writes `+value`.
        if constexpr (std::is_floating_point_v<T>) {
            return number_text(static_cast<long double>(value));
        } else if constexpr (std::is_signed_v<decltype(+value)>) {
            return number_text(static_cast<long long>(+value));
        } else {
            return number_text(static_cast<unsigned long long>(+value));
        }
    } else if constexpr (print_to_lookup::HasPrintTo<T>) {
        return print_to_lookup::print_to_text(value);
    } else if constexpr (TextLike<T>) {
        return quoted(std::string_view(value));
    } else if constexpr (Streamable<T>) {
        return streamed_text(value);
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return value.has_value() ? "Some(" + debug_form(*value) + ")" : std::string("None");
    } else if constexpr (Walkable<T>) {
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
    } else if constexpr (TupleLike<T>) {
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

} // namespace detail

} // namespace zelk
