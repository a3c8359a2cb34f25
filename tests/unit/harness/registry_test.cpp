// The registry's pieces: full names read from compilers' signature texts, the column
// of a declared name, the shown paths, the order of names, and tests registered at run
// time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "harness/registry_build.hpp"
#include "harness/registry_names.hpp"
#include "zelk/registry.hpp"

// Types named as the declaration macros name the type beside a test, whose mangled
// names the qualifier cache reads (no test is declared: the registry of this program
// holds only what RuntimeRegistrationsAreSortedAndRun registers).
namespace shop {
struct zelk_scope_a {};
struct zelk_scope_b {};
namespace tax {
struct zelk_scope_c {};
struct zelk_scope_d {};
} // namespace tax
namespace {
struct zelk_scope_e {};
} // namespace
template <class T>
struct zelk_scope_t {};
} // namespace shop
namespace shopping {
struct zelk_scope_f {};
} // namespace shopping
struct zelk_scope_g {};
struct zelk_scope_h {};

namespace {

using zelk::detail::qualifier_from_signature;

struct SignatureCase {
    const char* signature;
    const char* qualifier;
};

TEST(Registry, QualifierComesFromEachCompilersSignature) {
    const SignatureCase cases[] = {
        // GCC
        {"const char* shop::tax::zelk_scope_text_rounds()", "shop::tax::"},
        {"const char* shop::{anonymous}::zelk_scope_text_rounds()", "shop::"},
        {"const char* {anonymous}::zelk_scope_text_rounds()", ""},
        {"const char* zelk_scope_text_rounds()", ""},
        // Clang
        {"const char *shop::tax::zelk_scope_text_rounds()", "shop::tax::"},
        {"const char *(anonymous namespace)::inner::zelk_scope_text_rounds()", "inner::"},
        {"const char *zelk_scope_text_rounds()", ""},
        // MSVC
        {"const char *__cdecl shop::tax::zelk_scope_text_rounds(void)", "shop::tax::"},
        {"const char *__cdecl `anonymous namespace'::zelk_scope_text_rounds(void)", ""},
        // Not a declaration's signature at all.
        {"int main()", ""},
    };
    for (const SignatureCase& c : cases) {
        EXPECT_EQ(qualifier_from_signature(c.signature, "zelk_scope_text_"), c.qualifier)
            << c.signature;
    }
}

const char* mangled_inline_namespace_scope() {
    // shop::v2::zelk_scope_x with v2 an inline namespace, as the Itanium ABI mangles it.
    return "N4shop2v212zelk_scope_xE";
}
const char* readable_anonymous_scope() {
    return "struct shop::`anonymous namespace'::zelk_scope_x";
}

TEST(Registry, QualifierComesFromTypeNamesWithInlineNamespaces) {
    zelk::detail::Declaration d{};
    d.scope = &readable_anonymous_scope;
    d.scope_form = zelk::detail::ScopeForm::TypeName;
    EXPECT_EQ(zelk::detail::declared_qualifier(d), "shop::");
#if __has_include(<cxxabi.h>)
    d.scope = &mangled_inline_namespace_scope;
    d.scope_form = zelk::detail::ScopeForm::MangledTypeName;
    EXPECT_EQ(zelk::detail::declared_qualifier(d), "shop::v2::");
#endif
}

TEST(Registry, QualifierIsReadFromPlainMangledNamesWithoutTheDemangler) {
    struct Case {
        const char* mangled;
        std::optional<std::string> qualifier;
    };
    const Case cases[] = {
        {"N4shop2v212zelk_scope_xE", "shop::v2::"},
        {"12zelk_scope_x", ""},
        {"N12_GLOBAL__N_112zelk_scope_xE", ""},
        {"N4shop12_GLOBAL__N_13lib12zelk_scope_xE", "shop::lib::"},
        // Forms left to the demangler, and broken names.
        {"NSt3foo12zelk_scope_xE", std::nullopt},
        {"N4shop12zelk_scope_xIiEE", std::nullopt},
        {"N4shop12zelk_scope_x", std::nullopt},
        {"N4shop12zelk_scope_xEE", std::nullopt},
        {"N4shopE", std::nullopt},
        {"N99shop12zelk_scope_xE", std::nullopt},
        {"N0E", std::nullopt},
        {"N184467440737095516174shop12zelk_scope_xE", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelk::detail::qualifier_from_mangled_name(c.mangled), c.qualifier) << c.mangled;
    }
}

TEST(Registry, NameColumnFollowsWhereTheCompilerReportsTheMacro) {
    zelk::detail::Declaration start{};
    start.macro = "ZELK_TEST";
    start.arguments = "adds";
    start.where = zelk::SourceLocation::at("f.cpp", 3, 1);
    start.position_is_end = false;
    EXPECT_EQ(zelk::detail::declared_name_column(start), 11u);

    zelk::detail::Declaration end = start;
    end.macro = "ZELK_IGNORE_BECAUSE";
    end.arguments = "adds, \"slow\"";
    // ZELK_IGNORE_BECAUSE(adds, "slow") at column 1: the closing parenthesis is 33.
    end.where = zelk::SourceLocation::at("f.cpp", 3, 33);
    end.position_is_end = true;
    EXPECT_EQ(zelk::detail::declared_name_column(end), 21u);

    // A position that cannot be right still gives a column inside the line.
    end.where = zelk::SourceLocation::at("f.cpp", 3, 4);
    EXPECT_EQ(zelk::detail::declared_name_column(end), 1u);

    // ZELK_TEST_F(Till, adds) at column 1: the name is the last argument, at 19.
    zelk::detail::Declaration fixture{};
    fixture.name = "adds";
    fixture.macro = "ZELK_TEST_F";
    fixture.arguments = "Till, adds";
    fixture.where = zelk::SourceLocation::at("f.cpp", 3, 1);
    EXPECT_EQ(zelk::detail::declared_name_column(fixture), 19u);
    // Clang: the closing parenthesis at 23.
    fixture.where = zelk::SourceLocation::at("f.cpp", 3, 23);
    fixture.position_is_end = true;
    EXPECT_EQ(zelk::detail::declared_name_column(fixture), 19u);
    // A name that only ends the last argument is not taken for it.
    fixture.name = "Till";
    fixture.arguments = "Cash, LongTill";
    fixture.where = zelk::SourceLocation::at("f.cpp", 3, 1);
    fixture.position_is_end = false;
    EXPECT_EQ(zelk::detail::declared_name_column(fixture), 13u);
}

TEST(Registry, CachedQualifiersAreThoseOfEachDeclaration) {
    // Runs of one namespace, a namespace that only begins like the one before, nested
    // and anonymous namespaces, the global namespace, and a template the demangler
    // reads, in an order that makes the cache change and come back.
    const std::type_info* const scopes[] = {
        &typeid(shop::zelk_scope_a),
        &typeid(shop::zelk_scope_b),
        &typeid(shop::tax::zelk_scope_c),
        &typeid(shop::tax::zelk_scope_d),
        &typeid(shop::zelk_scope_a),
        &typeid(shopping::zelk_scope_f),
        &typeid(shop::zelk_scope_e),
        &typeid(shop::zelk_scope_b),
        &typeid(zelk_scope_g),
        &typeid(zelk_scope_h),
        &typeid(shop::zelk_scope_t<int>),
        &typeid(shop::zelk_scope_a),
        &typeid(zelk_scope_g),
        &typeid(shop::tax::zelk_scope_c),
    };
    const char* const expected[] = {"shop::", "shop::",     "shop::tax::", "shop::tax::",
                                    "shop::", "shopping::", "shop::",      "shop::",
                                    "",       "",           "shop::",      "shop::",
                                    "",       "shop::tax::"};
    zelk::detail::QualifierCache cache;
    for (std::size_t i = 0; i < std::size(scopes); ++i) {
        zelk::detail::Declaration d{};
        d.scope_type = scopes[i];
        d.scope_form = zelk::detail::ScopeForm::MangledTypeName;
        const std::string direct = zelk::detail::declared_qualifier(d);
#if __has_include(<cxxabi.h>)
        EXPECT_EQ(direct, expected[i]) << scopes[i]->name();
#endif
        EXPECT_EQ(cache.of(d), direct) << i << ": " << scopes[i]->name();
    }
}

/// The numbers of `names` in the order sort_by_name gives them.
std::vector<std::size_t> sorted_numbers(const std::vector<std::string>& names) {
    std::vector<zelk::detail::NamedTest> tests;
    for (std::size_t i = 0; i < names.size(); ++i) {
        tests.push_back({names[i], i});
    }
    zelk::detail::sort_by_name(tests);
    std::vector<std::size_t> numbers;
    for (const zelk::detail::NamedTest& t : tests) {
        EXPECT_EQ(t.name, names[t.test]);
        numbers.push_back(t.test);
    }
    return numbers;
}

/// The numbers of `names` in ascending byte order, equal names in the order given.
std::vector<std::size_t> stable_numbers(const std::vector<std::string>& names) {
    std::vector<std::size_t> numbers(names.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = i;
    }
    std::stable_sort(numbers.begin(), numbers.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    return numbers;
}

TEST(Registry, NamesAreSortedInByteOrderKeepingEqualNamesInRecordOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one", {"a"}, {0}},
        {"in order", {"a", "b", "c"}, {0, 1, 2}},
        {"reversed", {"c", "b", "a"}, {2, 1, 0}},
        {"files reversed within, in order", {"b", "a", "d", "c", "f", "e"}, {1, 0, 3, 2, 5, 4}},
        {"files in reverse order", {"e", "f", "c", "d", "a", "b"}, {4, 5, 2, 3, 0, 1}},
        {"equal names in one run", {"a", "b", "b", "c"}, {0, 1, 2, 3}},
        {"equal names across a descending run", {"b", "c", "b", "a"}, {3, 0, 2, 1}},
        {"a descending run ends at an equal name", {"c", "b", "b", "a"}, {3, 1, 2, 0}},
        {"equal names in merged runs", {"b", "a", "c", "b", "a"}, {1, 4, 0, 3, 2}},
        {"byte order, not characters",
         {"b", "B", "\xc3\xa9", "a", "a::b", "a:"},
         {1, 3, 5, 4, 0, 2}},
        {"prefixes first", {"ab", "a", "abc", ""}, {3, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sorted_numbers(c.names), c.order) << c.what;
        EXPECT_EQ(stable_numbers(c.names), c.order) << c.what;
    }
}

TEST(Registry, SortedNamesAgreeWithAStableSortForAnyOrder) {
    // Blocks of names in order, in reverse order or shuffled, with repeated names, in
    // every arrangement a fixed seed gives.
    std::mt19937_64 random(20261216);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names;
        const std::size_t blocks = 1 + random() % 6;
        for (std::size_t b = 0; b < blocks; ++b) {
            std::vector<std::string> block;
            const std::size_t size = random() % 12;
            for (std::size_t i = 0; i < size; ++i) {
                block.push_back("t" + std::to_string(random() % 20));
            }
            switch (random() % 3) {
            case 0:
                std::sort(block.begin(), block.end());
                break;
            case 1:
                std::sort(block.rbegin(), block.rend());
                break;
            default:
                break;
            }
            names.insert(names.end(), block.begin(), block.end());
        }
        ASSERT_EQ(sorted_numbers(names), stable_numbers(names)) << "round " << round;
    }
}

TEST(Registry, PathsAreShownRelativeToTheBaseWithSlashes) {
    using zelk::detail::portable_path;
    EXPECT_EQ(portable_path("/src/p/tests/a.cpp", "/src/p/"), "tests/a.cpp");
    EXPECT_EQ(portable_path("/src/p/tests/a.cpp", "/src/p"), "tests/a.cpp");
    EXPECT_EQ(portable_path("C:\\src\\p\\tests\\a.cpp", "C:/src/p/"), "tests/a.cpp");
    EXPECT_EQ(portable_path("/elsewhere/a.cpp", "/src/p/"), "/elsewhere/a.cpp");
    // A folder whose name only begins like the base is not inside it.
    EXPECT_EQ(portable_path("/src/project/a.cpp", "/src/p"), "/src/project/a.cpp");
    EXPECT_EQ(portable_path("tests\\a.cpp"), "tests/a.cpp");
}

TEST(Registry, RuntimeRegistrationsAreSortedAndRun) {
    int calls = 0;
    zelk::TestRegistration later;
    later.name = "table::row_b";
    later.source_path = "tests/t.cpp";
    later.line = 7;
    later.column = 3;
    later.body = [&calls] {
        ++calls;
        return zelk::TestResult::failure("row b failed");
    };
    zelk::register_test(later);
    zelk::TestRegistration earlier;
    earlier.name = "table::row_a";
    earlier.ignore = true;
    earlier.ignore_message = std::string("not today");
    earlier.body = [] { return zelk::TestResult::success(); };
    zelk::register_test(earlier);

    auto tests = zelk::declared_tests();
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0]->descriptor.name.text(), "table::row_a");
    EXPECT_TRUE(tests[0]->descriptor.ignore);
    EXPECT_EQ(tests[0]->descriptor.ignore_message.value_or(""), "not today");
    const zelk::TestEntry& b = *tests[1];
    EXPECT_EQ(b.descriptor.name.text(), "table::row_b");
    EXPECT_EQ(b.descriptor.source_path, "tests/t.cpp");
    EXPECT_EQ(b.descriptor.start_line, 7u);
    EXPECT_EQ(b.descriptor.start_col, 3u);
    EXPECT_EQ(b.descriptor.end_col, 3u + 12u);
    ASSERT_EQ(b.body.kind, zelk::TestBody::Kind::ContextTestFn);
    zelk::TestResult result = b.body.call_test();
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "row b failed");
}

} // namespace
