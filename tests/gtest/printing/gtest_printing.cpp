// How values are printed, built against real GoogleTest and gMock and against the
// front end. Every test fails on purpose: each check shows a value, either as the
// "Actual:" of a predicate that never holds (UniversalPrint's form) or as the text
// PrintToString gives (its terse form), and compare_failures.py checks that both builds
// show every value with the same text. Addresses are masked by the comparison. The
// tests are defined in name order, the order in which the front end runs them too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace shapes {

struct Point {
    int x;
    int y;
};
// Found by argument-dependent lookup, so it has to stay in the namespace of Point. It also serves
// for a Point inside a container or a variant.
void PrintTo(const Point& p, std::ostream* os) {
    *os << "Point(" << p.x << ", " << p.y << ")";
}

struct Metres {
    double value;
};
// With no PrintTo for Metres, GoogleTest falls back on this operator: Metres{1.5} shows as 1.5 m.
std::ostream& operator<<(std::ostream& os, const Metres& m) {
    return os << m.value << " m";
}

/// Both a PrintTo and an operator<<: PrintTo wins.
struct Both {
    int value;
};
std::ostream& operator<<(std::ostream& os, const Both&) {
    return os << "streamed";
}
void PrintTo(const Both&, std::ostream* os) {
    *os << "PrintTo of Both";
}

/// No printer at all: its bytes.
struct Pair32 {
    std::int32_t first;
    std::int32_t second;
};

/// An operator<< in the global namespace only, which argument-dependent lookup does
/// not reach: its bytes too.
struct Hidden {
    std::int16_t value;
};

// The three enums take different ways: Plain turns into an integer by itself, so kTwo shows as 2;
// Scoped does not and has no printer, so its bytes are shown; Named has its own operator<<.
enum Plain { kZero, kOne, kTwo };
enum class Scoped : std::int32_t { kA = 1, kB = 258 };
enum class Named : unsigned char { kRed = 3 };
std::ostream& operator<<(std::ostream& os, Named) {
    return os << "Named::kRed";
}

/// A container with an operator<<: printed as a container.
struct Bag {
    using const_iterator = std::vector<int>::const_iterator;
    std::vector<int> items;
    // Const begin and end together with the const_iterator type are what make GoogleTest take a
    // class for a container. Without any of them the operator<< below would be used.
    const_iterator begin() const { return items.begin(); }
    const_iterator end() const { return items.end(); }
};
std::ostream& operator<<(std::ostream& os, const Bag&) {
    return os << "a bag";
}

/// Implicitly an integer, or a text.
struct Count {
    // A conversion alone gives the stream several equally good integer overloads, so streaming is
    // ambiguous and GoogleTest converts to an integer itself.
    operator long long() const { return 42; } // NOLINT(google-explicit-constructor)
};
struct Label {
    operator std::string_view() const { return "label"; } // NOLINT(google-explicit-constructor)
};

// At 150 bytes it is too long for a full dump, so GoogleTest leaves out bytes from the middle.
struct Large {
    unsigned char bytes[150];
};

} // namespace shapes

std::ostream& operator<<(std::ostream& os, const shapes::Hidden&) {
    return os << "never used";
}

namespace {

using ::testing::Eq;
using ::testing::PrintToString;
using ::testing::Truly;

// A predicate that never holds: its failure shows the value as UniversalPrint does.
const auto never = [](const auto&) { return false; };

int add_one(int n) {
    return n + 1;
}

TEST(PrintCTexts, Fails) {
    const char* text = "abc";
    const char* null_text = nullptr;
    char writable[] = "mutable";
    const char array[] = "array";
    // No terminating NUL, so the printer has to go by the array's length, and must not read on as
    // it would from a pointer.
    const char unterminated[] = {'n', 'o'};
    const wchar_t* wide = L"wide";
    const char16_t* sixteen = u"u16";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    EXPECT_THAT(text, Truly(never));
    EXPECT_THAT(null_text, Truly(never));
    // The cast makes it a pointer, which is shown with its address and text; array below keeps its
    // array type and is shown as text alone.
    EXPECT_THAT(static_cast<char*>(writable), Truly(never));
    EXPECT_THAT(array, Truly(never));
    EXPECT_THAT(unterminated, Truly(never));
    EXPECT_THAT(wide, Truly(never));
    EXPECT_THAT(sixteen, Truly(never));
    EXPECT_THAT(bytes, Truly(never));
    // A real comparison this time, failing on the last character: "abc" against "abd".
    EXPECT_THAT(text, Eq(std::string("abd")));
    // PrintToString never gives an empty text for these values, so comparing with "" always fails
    // and puts the terse form into the message.
    EXPECT_THAT(PrintToString(text), Eq(""));
    EXPECT_THAT(PrintToString(null_text), Eq(""));
    EXPECT_THAT(PrintToString(wide), Eq(""));
    EXPECT_THAT(PrintToString(array), Eq(""));
    EXPECT_THAT(PrintToString(unterminated), Eq(""));
}

TEST(PrintCharacters, Fails) {
    EXPECT_THAT('a', Truly(never));
    EXPECT_THAT('\n', Truly(never));
    EXPECT_THAT('\0', Truly(never));
    EXPECT_THAT('\x05', Truly(never));
    // The two quotes are a pair of cases: in a character literal the single quote needs escaping
    // and the double quote does not, the reverse of a string.
    EXPECT_THAT('\'', Truly(never));
    EXPECT_THAT('"', Truly(never));
    // Where char is signed, 200 becomes -56, the same value as the signed char below, while the
    // unsigned char further down stays 200.
    EXPECT_THAT(static_cast<char>(200), Truly(never));
    EXPECT_THAT(static_cast<signed char>(-56), Truly(never));
    EXPECT_THAT(static_cast<signed char>(65), Truly(never));
    EXPECT_THAT(static_cast<unsigned char>(200), Truly(never));
    EXPECT_THAT(static_cast<unsigned char>(127), Truly(never));
    EXPECT_THAT(L'w', Truly(never));
    EXPECT_THAT(static_cast<wchar_t>(0x100), Truly(never));
    EXPECT_THAT(u'a', Truly(never));
    // Beyond 16 bits, so only a 32-bit character type holds it in one unit.
    EXPECT_THAT(U'\x1F600', Truly(never));
    EXPECT_THAT(u8'z', Truly(never));
    EXPECT_THAT(PrintToString('x'), Eq(""));
    EXPECT_THAT(PrintToString(L'\t'), Eq(""));
}

TEST(PrintContainers, Fails) {
    // Longer than the 32 elements GoogleTest shows of a container, so the output stops after 31
    // and ends in dots.
    std::vector<int> many(40);
    for (int i = 0; i < 40; ++i) {
        many[static_cast<std::size_t>(i)] = i;
    }
    int raw[3] = {1, 2, 3};
    int long_raw[20] = {};
    // Raw arrays are shortened in another way: of these 20 elements the first eight, 0 to 70, and
    // the last eight, 120 to 190, are shown.
    for (int i = 0; i < 20; ++i) {
        long_raw[i] = i * 10;
    }
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments; the same holds for the other bracketed values.
    EXPECT_THAT((std::vector<int>{1, 2}), Truly(never));
    EXPECT_THAT(std::vector<int>(), Truly(never));
    EXPECT_THAT(many, Truly(never));
    EXPECT_THAT((std::vector<std::vector<int>>{{1}, {}, {2, 3}}), Truly(never));
    EXPECT_THAT((std::map<int, std::string>{{1, "one"}, {2, "two"}}), Truly(never));
    EXPECT_THAT((std::set<char>{'a', 'b'}), Truly(never));
    EXPECT_THAT((std::list<double>{0.5, 2.0}), Truly(never));
    EXPECT_THAT((std::array<int, 3>{4, 5, 6}), Truly(never));
    EXPECT_THAT((std::vector<std::string>{"x", "y"}), Truly(never));
    // The elements of vector<bool> are proxy objects and not real bools, so they need to be
    // printed by value.
    EXPECT_THAT((std::vector<bool>{true, false}), Truly(never));
    EXPECT_THAT(raw, Truly(never));
    EXPECT_THAT(long_raw, Truly(never));
    EXPECT_THAT((std::vector<shapes::Point>{{1, 2}, {3, 4}}), Truly(never));
    EXPECT_THAT((shapes::Bag{{7, 8}}), Truly(never));
    EXPECT_THAT(PrintToString(std::vector<int>{9}), Eq(""));
    EXPECT_THAT(PrintToString(raw), Eq(""));
}

TEST(PrintNumbers, Fails) {
    EXPECT_THAT(7, Truly(never));
    EXPECT_THAT(-5L, Truly(never));
    EXPECT_THAT(4000000000U, Truly(never));
    // The lowest value has no positive counterpart in its type, so a printer that negated it
    // before writing the digits would overflow.
    EXPECT_THAT(std::numeric_limits<long long>::min(), Truly(never));
    EXPECT_THAT(std::numeric_limits<std::uint64_t>::max(), Truly(never));
    EXPECT_THAT(true, Truly(never));
    EXPECT_THAT(false, Truly(never));
    EXPECT_THAT(1.5, Truly(never));
    EXPECT_THAT(0.1, Truly(never));
    EXPECT_THAT(1e20, Truly(never));
    EXPECT_THAT(3.14159265358979, Truly(never));
    // The same literal as the double above, but a float holds fewer correct digits, so the two
    // types need their own precision.
    EXPECT_THAT(0.1F, Truly(never));
    EXPECT_THAT(-0.0, Truly(never));
    EXPECT_THAT(std::nan(""), Truly(never));
    EXPECT_THAT(std::numeric_limits<double>::infinity(), Truly(never));
    EXPECT_THAT(static_cast<long double>(2.5), Truly(never));
#if defined(__SIZEOF_INT128__)
    // The shift is done on a positive 1 and the sign multiplied in, as shifting a negative value
    // left is undefined before C++20. The result, minus 2 to the power of 100, does not fit in 64
    // bits.
    EXPECT_THAT(static_cast<__int128_t>(-1) * (static_cast<__int128_t>(1) << 100), Truly(never));
    EXPECT_THAT(static_cast<__uint128_t>(12345), Truly(never));
#endif
}

TEST(PrintPointers, Fails) {
    int value = 3;
    int* pointer = &value;
    int* null_pointer = nullptr;
    const void* untyped = &value;
    int (*function)(int) = &add_one;
    int (*null_function)(int) = nullptr;
    std::nullptr_t null = nullptr;
    // A pointer to member does not convert to void*, so it cannot be printed as an ordinary
    // address. y lies after x, so its offset is not zero.
    int shapes::Point::*member = &shapes::Point::y;
    EXPECT_THAT(pointer, Truly(never));
    EXPECT_THAT(null_pointer, Truly(never));
    EXPECT_THAT(untyped, Truly(never));
    EXPECT_THAT(function, Truly(never));
    EXPECT_THAT(null_function, Truly(never));
    EXPECT_THAT(null, Truly(never));
    EXPECT_THAT(member, Truly(never));
    EXPECT_THAT(PrintToString(null_pointer), Eq(""));
    EXPECT_THAT(PrintToString(nullptr), Eq(""));
}

TEST(PrintTexts, Fails) {
    EXPECT_THAT(std::string("abc"), Truly(never));
    // Inside a string the double quote and the backslash need escaping, the single quote does not.
    EXPECT_THAT(std::string("a\"b'c\\d"), Truly(never));
    EXPECT_THAT(std::string("tab\tline\nend\r\a\b\f\v"), Truly(never));
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, \x02 and 3 would be read as one escape. Printed text meets the same problem.
    EXPECT_THAT(std::string("\x01\x02"
                            "3"),
                Truly(never));
    // The two escaped bytes are valid UTF-8 for one character, whereas the \xff in the next line
    // can never occur in UTF-8.
    EXPECT_THAT(std::string("caf\xc3\xa9"), Truly(never));
    EXPECT_THAT(std::string("bad \xff byte"), Truly(never));
    EXPECT_THAT(std::string("\x7f del"), Truly(never));
    // The length is given because the constructor would otherwise stop at the embedded NUL: 4
    // characters, the NUL and 3 more make 8.
    EXPECT_THAT(std::string("with\0nul", 8), Truly(never));
    EXPECT_THAT(std::string(), Truly(never));
    EXPECT_THAT(std::string_view("view"), Truly(never));
    EXPECT_THAT(std::wstring(L"wide \x263A"), Truly(never));
    EXPECT_THAT(std::u16string(u"sixteen \x00E9"), Truly(never));
    EXPECT_THAT(std::u32string(U"thirty-two"), Truly(never));
    EXPECT_THAT(PrintToString(std::string("\x80")), Eq(""));
}

TEST(PrintTuples, Fails) {
    EXPECT_THAT((std::pair<int, std::string>{1, "a"}), Truly(never));
    EXPECT_THAT((std::tuple<int, char, double>{1, 'c', 2.5}), Truly(never));
    EXPECT_THAT(std::tuple<>(), Truly(never));
    EXPECT_THAT((std::tuple<std::pair<int, int>, std::vector<int>>{{1, 2}, {3}}), Truly(never));
    EXPECT_THAT(PrintToString(std::make_pair('k', 2)), Eq(""));
}

TEST(PrintUserTypes, Fails) {
    EXPECT_THAT((shapes::Point{1, 2}), Truly(never));
    EXPECT_THAT(shapes::Metres{1.5}, Truly(never));
    EXPECT_THAT(shapes::Both{1}, Truly(never));
    // The second number is 258, or 0x0102, so its two low bytes differ and the dump shows their
    // order: 02-01 on a little-endian machine.
    EXPECT_THAT((shapes::Pair32{1, 258}), Truly(never));
    EXPECT_THAT(shapes::Hidden{-2}, Truly(never));
    EXPECT_THAT(shapes::kTwo, Truly(never));
    EXPECT_THAT(shapes::Scoped::kB, Truly(never));
    EXPECT_THAT(shapes::Named::kRed, Truly(never));
    EXPECT_THAT(shapes::Count{}, Truly(never));
    EXPECT_THAT(shapes::Label{}, Truly(never));
    shapes::Large large{};
    // Each byte holds its own index, so the shortened dump shows which bytes were kept.
    for (std::size_t i = 0; i < sizeof large.bytes; ++i) {
        large.bytes[i] = static_cast<unsigned char>(i);
    }
    EXPECT_THAT(large, Truly(never));
    EXPECT_THAT(PrintToString(typeid(std::string)), Eq(""));
    EXPECT_THAT(PrintToString((shapes::Point{3, 4})), Eq(""));
}

TEST(PrintWrappers, Fails) {
    int referred = 5;
    EXPECT_THAT(std::optional<int>(3), Truly(never));
    EXPECT_THAT(std::optional<int>(), Truly(never));
    EXPECT_THAT(std::optional<std::string>("text"), Truly(never));
    EXPECT_THAT(std::nullopt, Truly(never));
    // The variants cover both alternatives of the same type, as the printed form names the one
    // that is held along with its value.
    EXPECT_THAT((std::variant<int, std::string>(1)), Truly(never));
    EXPECT_THAT((std::variant<int, std::string>("two")), Truly(never));
    EXPECT_THAT((std::variant<shapes::Point, double>(2.5)), Truly(never));
    // std::any gives no access to its value without naming the type, so a printer can show the
    // type at most.
    EXPECT_THAT(std::any(1), Truly(never));
    EXPECT_THAT(std::any(), Truly(never));
    EXPECT_THAT(std::make_unique<int>(5), Truly(never));
    EXPECT_THAT(std::unique_ptr<int>(), Truly(never));
    EXPECT_THAT(std::make_shared<std::string>("shared"), Truly(never));
    // Nothing can be read through a pointer to void, so only the address can be shown. The array
    // pointer below does not know its length and is in the same position.
    EXPECT_THAT(std::shared_ptr<void>(std::make_shared<int>(1)), Truly(never));
    EXPECT_THAT(std::unique_ptr<int[]>(new int[2]()), Truly(never));
    // Reference wrappers are shown through the object they refer to, so referred has to be alive
    // while the checks run.
    EXPECT_THAT(std::ref(referred), Truly(never));
    EXPECT_THAT(std::cref(referred), Truly(never));
    EXPECT_THAT(PrintToString(std::optional<char>('q')), Eq(""));
    EXPECT_THAT(PrintToString(std::shared_ptr<int>()), Eq(""));
}

} // namespace
