#pragma once
/// How the front end shows a value in a report, in GoogleTest's own forms: PrintToString,
/// UniversalPrint, UniversalPrinter<T>, the PrintTo customisation point and the form
/// a comparison's operands take in its failure message.
///
/// A value is shown by the first of these that applies:
/// 1. a specialisation of zelk::Printer<T> (the harness's own customisation point, so
///    that a type shows the same in native and GoogleTest checks);
/// 2. a PrintTo(const T&, std::ostream*) of the type's own, found next to it by
///    argument-dependent lookup, or one of the overloads below for the standard types
///    (characters with their codes, texts quoted and escaped, C texts with their
///    address, smart pointers, tuples, pairs, optionals, variants);
/// 3. otherwise, in this order: a container as `{ a, b }` (at most 32 elements), a
///    pointer as its address (`NULL` when null), the type's operator<< (found next to
///    the type), a protocol buffer's ShortDebugString, a conversion to an integer or
///    to a std::string_view, and last the object's bytes (`4-byte object <01-00 00-00>`).

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "zelk/printing.hpp"
#include "gtest/internal/gtest-port.h"

namespace testing {

namespace internal {

template <class T>
class UniversalPrinter;
template <class T>
void UniversalPrint(const T& value, std::ostream* os);

/// A type's name as GoogleTest writes it: demangled, with a leading standard library
/// inline namespace left out ("std::basic_string<...>" for "std::__cxx11::basic_string<...>").
std::string printed_type_name(const std::type_info& type);

template <class T>
std::string printed_type_name() {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
    return printed_type_name(typeid(T));
#else
    return "<type>";
#endif
}

/// `count` bytes from `bytes` as `N-byte object <XX-XX XX-XX ...>`.
void PrintBytesInObjectTo(const unsigned char* bytes, std::size_t count, std::ostream* os);

/// Whether a text with escaped bytes is also shown as UTF-8 (--gtest_print_utf8).
bool print_texts_as_utf8();

// ---------------------------------------------------------------------------------
// The last resorts, for a type without a PrintTo: tried in the order of
// print_with_fallback below.

/// What GoogleTest takes for a container: const begin() and end(), an iterator that
/// can be advanced and read, and a const_iterator type.
template <class C>
concept PrintableContainer = requires(const C& c) {
    typename C::const_iterator;
    c.end();
    *c.begin();
    ++std::declval<decltype(c.begin())&>();
};

/// A container whose elements are containers of its own type (std::filesystem::path):
/// printed element by element it would never end.
template <class C>
constexpr bool is_recursive_container() {
    if constexpr (PrintableContainer<C>) {
        return std::is_same_v<
            std::remove_cvref_t<decltype(*std::declval<typename C::const_iterator>())>, C>;
    } else {
        return false;
    }
}

namespace stream_lookup {
// Only an operator<< found next to the value's type (or a member of the stream) is
// taken: this one, which the unqualified name finds here, hides any other in the
// enclosing namespaces.
struct Blocker {};
void operator<<(Blocker, Blocker);

template <class T>
concept Streamable = !std::is_member_pointer_v<T> && requires(std::ostream & os, const T& value) {
    os << value;
};

template <class T>
void stream(const T& value, std::ostream* os) {
    *os << value;
}
} // namespace stream_lookup

template <class T>
concept ProtocolBuffer = requires(const T& message) {
    { message.DebugString() } -> std::convertible_to<std::string>;
    { message.ShortDebugString() } -> std::convertible_to<std::string>;
};

template <class T>
concept Complete = requires {
    sizeof(T);
};

template <class T>
void print_container(const T& container, std::ostream* os) {
    constexpr std::size_t most = 32;
    *os << '{';
    std::size_t count = 0;
    for (auto&& element : container) {
        if (count > 0) {
            *os << ',';
            if (count == most) {
                *os << " ...";
                break;
            }
        }
        *os << ' ';
        UniversalPrint(element, os);
        ++count;
    }
    if (count > 0) {
        *os << ' ';
    }
    *os << '}';
}

template <class T>
void print_with_fallback(const T& value, std::ostream* os) {
    if constexpr (PrintableContainer<T> && !is_recursive_container<T>()) {
        print_container(value, os);
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        if (value == nullptr) {
            *os << "NULL";
        } else {
            *os << reinterpret_cast<const void*>(value);
        }
    } else if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) {
            *os << "NULL";
        } else {
            *os << value;
        }
    } else if constexpr (stream_lookup::Streamable<T>) {
        stream_lookup::stream(value, os);
    } else if constexpr (ProtocolBuffer<T>) {
        constexpr std::size_t one_line = 50;
        std::string text = value.ShortDebugString();
        if (text.length() > one_line) {
            text = "\n" + value.DebugString();
        }
        *os << ("<" + text + ">");
    } else if constexpr (std::is_convertible_v<const T&, long long>) {
        *os << static_cast<long long>(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        UniversalPrint(std::string_view(value), os);
    } else if constexpr (Complete<T>) {
        PrintBytesInObjectTo(
            static_cast<const unsigned char*>(reinterpret_cast<const void*>(std::addressof(value))),
            sizeof(value), os);
    } else {
        *os << "(incomplete type)";
    }
}

// ---------------------------------------------------------------------------------
// PrintTo: the catch-all, and the overloads for the standard types. A type's own
// PrintTo, found by argument-dependent lookup, wins over the catch-all.

template <class T>
void PrintTo(const T& value, std::ostream* os) {
    print_with_fallback(value, os);
}

void PrintTo(unsigned char c, std::ostream* os);
void PrintTo(signed char c, std::ostream* os);
inline void PrintTo(char c, std::ostream* os) {
    // A char is shown with its code as an unsigned byte, whatever char's signedness.
    PrintTo(static_cast<unsigned char>(c), os);
}
inline void PrintTo(bool value, std::ostream* os) {
    *os << (value ? "true" : "false");
}
void PrintTo(wchar_t c, std::ostream* os);
void PrintTo(char32_t c, std::ostream* os);
inline void PrintTo(char16_t c, std::ostream* os) {
    PrintTo(static_cast<char32_t>(c), os);
}
#ifdef __cpp_char8_t
inline void PrintTo(char8_t c, std::ostream* os) {
    PrintTo(static_cast<char32_t>(c), os);
}
#endif
#if defined(__SIZEOF_INT128__)
void PrintTo(__uint128_t value, std::ostream* os);
void PrintTo(__int128_t value, std::ostream* os);
#endif

// C texts: their address and what they point to. Pointers to signed or unsigned bytes
// are addresses alone.
void PrintTo(const char* text, std::ostream* os);
inline void PrintTo(char* text, std::ostream* os) {
    PrintTo(static_cast<const char*>(text), os);
}
inline void PrintTo(const signed char* p, std::ostream* os) {
    PrintTo(static_cast<const void*>(p), os);
}
inline void PrintTo(signed char* p, std::ostream* os) {
    PrintTo(static_cast<const void*>(p), os);
}
inline void PrintTo(const unsigned char* p, std::ostream* os) {
    PrintTo(static_cast<const void*>(p), os);
}
inline void PrintTo(unsigned char* p, std::ostream* os) {
    PrintTo(static_cast<const void*>(p), os);
}
#ifdef __cpp_char8_t
void PrintTo(const char8_t* text, std::ostream* os);
inline void PrintTo(char8_t* text, std::ostream* os) {
    PrintTo(static_cast<const char8_t*>(text), os);
}
#endif
void PrintTo(const char16_t* text, std::ostream* os);
inline void PrintTo(char16_t* text, std::ostream* os) {
    PrintTo(static_cast<const char16_t*>(text), os);
}
void PrintTo(const char32_t* text, std::ostream* os);
inline void PrintTo(char32_t* text, std::ostream* os) {
    PrintTo(static_cast<const char32_t*>(text), os);
}
void PrintTo(const wchar_t* text, std::ostream* os);
inline void PrintTo(wchar_t* text, std::ostream* os) {
    PrintTo(static_cast<const wchar_t*>(text), os);
}

// Texts, quoted with C's escapes.
void PrintStringTo(const std::string& text, std::ostream* os);
inline void PrintTo(const std::string& text, std::ostream* os) {
    PrintStringTo(text, os);
}
#ifdef __cpp_char8_t
void PrintU8StringTo(const std::u8string& text, std::ostream* os);
inline void PrintTo(const std::u8string& text, std::ostream* os) {
    PrintU8StringTo(text, os);
}
#endif
void PrintU16StringTo(const std::u16string& text, std::ostream* os);
inline void PrintTo(const std::u16string& text, std::ostream* os) {
    PrintU16StringTo(text, os);
}
void PrintU32StringTo(const std::u32string& text, std::ostream* os);
inline void PrintTo(const std::u32string& text, std::ostream* os) {
    PrintU32StringTo(text, os);
}
void PrintWideStringTo(const std::wstring& text, std::ostream* os);
inline void PrintTo(const std::wstring& text, std::ostream* os) {
    PrintWideStringTo(text, os);
}
inline void PrintTo(std::string_view text, std::ostream* os) {
    PrintTo(std::string(text), os);
}

inline void PrintTo(std::nullptr_t, std::ostream* os) {
    *os << "(nullptr)";
}

#if defined(__GXX_RTTI) || defined(_CPPRTTI)
inline void PrintTo(const std::type_info& type, std::ostream* os) {
    *os << printed_type_name(type);
}
#endif

template <class T>
void PrintTo(std::reference_wrapper<T> ref, std::ostream* os) {
    UniversalPrinter<T&>::Print(ref.get(), os);
}

/// A smart pointer: its address and what it points to, or its address alone where
/// the pointee cannot be printed (void, arrays).
template <class T, class Pointer>
void print_smart_pointer(const Pointer& pointer, std::ostream* os) {
    if (pointer == nullptr) {
        *os << "(nullptr)";
        return;
    }
    const volatile void* address = pointer.get();
    if constexpr (std::is_void_v<T> || std::is_array_v<T>) {
        *os << "(" << const_cast<const void*>(address) << ")";
    } else {
        *os << "(ptr = " << const_cast<const void*>(address) << ", value = ";
        UniversalPrinter<T>::Print(*pointer, os);
        *os << ")";
    }
}

template <class T, class D>
void PrintTo(const std::unique_ptr<T, D>& pointer, std::ostream* os) {
    print_smart_pointer<T>(pointer, os);
}

template <class T>
void PrintTo(const std::shared_ptr<T>& pointer, std::ostream* os) {
    print_smart_pointer<T>(pointer, os);
}

template <class... Types>
void PrintTo(const std::tuple<Types...>& tuple, std::ostream* os) {
    *os << "(";
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((*os << (I == 0 ? "" : ", "),
          UniversalPrinter<std::tuple_element_t<I, std::tuple<Types...>>>::Print(std::get<I>(tuple),
                                                                                 os)),
         ...);
    }
    (std::index_sequence_for<Types...>{});
    *os << ")";
}

template <class T1, class T2>
void PrintTo(const std::pair<T1, T2>& pair, std::ostream* os) {
    *os << '(';
    UniversalPrinter<T1>::Print(pair.first, os);
    *os << ", ";
    UniversalPrinter<T2>::Print(pair.second, os);
    *os << ')';
}

// ---------------------------------------------------------------------------------
// UniversalPrinter<T>: what every printer calls for a value of type T.

/// Whether zelk::Printer<T> has a specialisation of the user's (the primary template
/// names itself primary_printer).
template <class T>
concept HasZelkPrinter = !requires {
    typename ::zelk::Printer<T>::primary_printer;
};

template <class T>
class UniversalPrinter {
public:
    static void Print(const T& value, std::ostream* os) {
        if constexpr (HasZelkPrinter<T>) {
            *os << ::zelk::Printer<T>::show(value);
        } else {
            PrintTo(value, os);
        }
    }
};

template <class T>
class UniversalPrinter<const T> : public UniversalPrinter<T> {};

template <>
class UniversalPrinter<std::any> {
public:
    static void Print(const std::any& value, std::ostream* os) {
        if (value.has_value()) {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
            *os << "value of type " << printed_type_name(value.type());
#else
            *os << "value of type <unknown_type>";
#endif
        } else {
            *os << "no value";
        }
    }
};

template <class T>
class UniversalPrinter<std::optional<T>> {
public:
    static void Print(const std::optional<T>& value, std::ostream* os) {
        *os << '(';
        if (value) {
            UniversalPrint(*value, os);
        } else {
            *os << "nullopt";
        }
        *os << ')';
    }
};

template <>
class UniversalPrinter<std::nullopt_t> {
public:
    static void Print(std::nullopt_t, std::ostream* os) { *os << "(nullopt)"; }
};

template <class... T>
class UniversalPrinter<std::variant<T...>> {
public:
    static void Print(const std::variant<T...>& value, std::ostream* os) {
        *os << '(';
        std::visit(
            [&](const auto& alternative) {
                *os << "'" << printed_type_name<std::remove_cvref_t<decltype(alternative)>>()
                    << "(index = " << value.index() << ")' with value ";
                UniversalPrint(alternative, os);
            },
            value);
        *os << ')';
    }
};

template <class T>
void PrintRawArrayTo(const T* elements, std::size_t count, std::ostream* os) {
    UniversalPrint(elements[0], os);
    for (std::size_t i = 1; i != count; ++i) {
        *os << ", ";
        UniversalPrint(elements[i], os);
    }
}

/// An array: its elements in braces, the first and last eight of a long one.
template <class T>
void UniversalPrintArray(const T* elements, std::size_t count, std::ostream* os) {
    if (count == 0) {
        *os << "{}";
        return;
    }
    constexpr std::size_t most = 18;
    constexpr std::size_t chunk = 8;
    *os << "{ ";
    if (count <= most) {
        PrintRawArrayTo(elements, count, os);
    } else {
        PrintRawArrayTo(elements, chunk, os);
        *os << ", ..., ";
        PrintRawArrayTo(elements + count - chunk, chunk, os);
    }
    *os << " }";
}

// Arrays of characters: a text, without the terminating NUL.
void UniversalPrintArray(const char* elements, std::size_t count, std::ostream* os);
#ifdef __cpp_char8_t
void UniversalPrintArray(const char8_t* elements, std::size_t count, std::ostream* os);
#endif
void UniversalPrintArray(const char16_t* elements, std::size_t count, std::ostream* os);
void UniversalPrintArray(const char32_t* elements, std::size_t count, std::ostream* os);
void UniversalPrintArray(const wchar_t* elements, std::size_t count, std::ostream* os);

template <class T, std::size_t N>
class UniversalPrinter<T[N]> {
public:
    static void Print(const T (&elements)[N], std::ostream* os) {
        UniversalPrintArray(elements, N, os);
    }
};

/// A reference: the address it refers to, then the value.
template <class T>
class UniversalPrinter<T&> {
public:
    static void Print(const T& value, std::ostream* os) {
        *os << "@" << reinterpret_cast<const void*>(&value) << " ";
        UniversalPrint(value, os);
    }
};

template <class T>
void UniversalPrint(const T& value, std::ostream* os) {
    UniversalPrinter<T>::Print(value, os);
}

// ---------------------------------------------------------------------------------
// The terse form PrintToString gives: references as their values, C texts as their
// texts alone.

template <class T>
class UniversalTersePrinter {
public:
    static void Print(const T& value, std::ostream* os) { UniversalPrint(value, os); }
};

template <class T>
class UniversalTersePrinter<T&> {
public:
    static void Print(const T& value, std::ostream* os) { UniversalPrint(value, os); }
};

template <class T, std::size_t N>
class UniversalTersePrinter<T[N]> {
public:
    static void Print(const T (&value)[N], std::ostream* os) {
        UniversalPrinter<T[N]>::Print(value, os);
    }
};

/// A C text of `Char`: "NULL", or the text it points to as a string of its own.
template <class Char, class Text>
class TerseTextPrinter {
public:
    static void Print(const Char* text, std::ostream* os) {
        if (text == nullptr) {
            *os << "NULL";
        } else {
            UniversalPrint(Text(text), os);
        }
    }
};

template <>
class UniversalTersePrinter<const char*> : public TerseTextPrinter<char, std::string> {};
template <>
class UniversalTersePrinter<char*> : public TerseTextPrinter<char, std::string> {};
#ifdef __cpp_char8_t
template <>
class UniversalTersePrinter<const char8_t*> : public TerseTextPrinter<char8_t, std::u8string> {};
template <>
class UniversalTersePrinter<char8_t*> : public TerseTextPrinter<char8_t, std::u8string> {};
#endif
template <>
class UniversalTersePrinter<const char16_t*> : public TerseTextPrinter<char16_t, std::u16string> {};
template <>
class UniversalTersePrinter<char16_t*> : public TerseTextPrinter<char16_t, std::u16string> {};
template <>
class UniversalTersePrinter<const char32_t*> : public TerseTextPrinter<char32_t, std::u32string> {};
template <>
class UniversalTersePrinter<char32_t*> : public TerseTextPrinter<char32_t, std::u32string> {};
template <>
class UniversalTersePrinter<const wchar_t*> : public TerseTextPrinter<wchar_t, std::wstring> {};
template <>
class UniversalTersePrinter<wchar_t*> : public TerseTextPrinter<wchar_t, std::wstring> {};

template <class T>
void UniversalTersePrint(const T& value, std::ostream* os) {
    UniversalTersePrinter<T>::Print(value, os);
}

using Strings = std::vector<std::string>;

/// Each field of a tuple in its terse form.
template <class Tuple>
Strings UniversalTersePrintTupleFieldsToStrings(const Tuple& tuple) {
    Strings fields;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    std::ostringstream out;
                    UniversalTersePrint(field, &out);
                    fields.push_back(out.str());
                }(),
                ...);
        },
        tuple);
    return fields;
}

/// A value in the form a report shows it (gMock's "Actual: ..."): UniversalPrint's.
template <class T>
std::string print_value(const T& value) {
    std::ostringstream out;
    UniversalPrint(value, &out);
    return out.str();
}

// ---------------------------------------------------------------------------------
// A comparison's operand in its failure message: as PrintToString shows it, except
// that a C text compared with anything but a string of its characters is shown as
// the pointer it is.

template <class T>
std::string terse_text(const T& value) {
    std::ostringstream out;
    UniversalTersePrinter<T>::Print(value, &out);
    return out.str();
}

template <class T>
constexpr bool is_character_v =
    std::is_same_v<std::remove_cv_t<T>, char> || std::is_same_v<std::remove_cv_t<T>, wchar_t> ||
#ifdef __cpp_char8_t
    std::is_same_v<std::remove_cv_t<T>, char8_t> ||
#endif
    std::is_same_v<std::remove_cv_t<T>, char16_t> || std::is_same_v<std::remove_cv_t<T>, char32_t>;

template <class T1, class T2>
std::string FormatForComparisonFailureMessage(const T1& value, const T2& /*other*/) {
    using Shown = std::conditional_t<std::is_array_v<T1>, const std::remove_extent_t<T1>*, T1>;
    if constexpr (std::is_pointer_v<Shown> && is_character_v<std::remove_pointer_t<Shown>>) {
        using Char = std::remove_cv_t<std::remove_pointer_t<Shown>>;
        const Shown pointer = value;
        if constexpr (std::is_same_v<T2, std::basic_string<Char>>) {
            return terse_text(pointer);
        } else {
            return terse_text(static_cast<const void*>(pointer));
        }
    } else if constexpr (std::is_array_v<T1>) {
        return terse_text(static_cast<Shown>(value));
    } else {
        return terse_text(value);
    }
}

} // namespace internal

/// The value as GoogleTest's reports show it.
template <class T>
std::string PrintToString(const T& value) {
    return internal::terse_text(value);
}

using internal::UniversalPrint;

} // namespace testing
