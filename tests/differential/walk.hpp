#pragma once
// Walks the generated table (verdict_table.hpp, tests/differential/gen_verdicts.py):
// every pair of operands of every pair of types, each form's verdicts against the
// table's true answers. A program says what its forms are (a Forms class) and how a
// check's verdict is read; this counts and shows the disagreements.
//
// Forms has, for each family, a static function filling `Verdicts` with one verdict
// (true: passed) per form, and `names` of those forms in the same order:
//   compare(l, r, Verdicts&)        six comparisons (EQ NE LT LE GT GE), each in
//                                   comparison_forms forms, operator-major
//   ulps(l, r, Verdicts&)           within 0, 1 and 4 ULPs, float and double pairs
//   near(l, r, tolerance, Verdicts&)
//   texts(a, b, Verdicts&)          per text family, see text_expected()

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "verdict_table.hpp"

namespace differential {

using verdict_table::Floating;
using verdict_table::Integer;

// The data model the table was computed for is the target's.
template <class... T>
constexpr bool integer_model_holds() {
    return ((sizeof(T) * CHAR_BIT == static_cast<std::size_t>(Integer<T>::bits) ||
             std::is_same_v<T, bool>)&&...) &&
           ((std::is_signed_v<T> == Integer<T>::is_signed) && ...);
}
static_assert(integer_model_holds<VERDICT_TABLE_INTEGER_TYPES>(),
              "the differential table was generated for another data model");
static_assert(std::numeric_limits<long double>::digits == Floating<long double>::digits);
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

template <class... T>
struct Types {};

/// One pair's verdicts, up to the most forms a family has.
struct Verdicts {
    std::array<bool, 64> passed{};
    std::size_t count = 0;
    void add(bool verdict) { passed[count++] = verdict; }
};

/// What the walks found wrong, one text per family with disagreements. Collected here
/// and checked by the test (check_no_problems) on the test's own thread, as a walk may
/// run where its checks' failures go to a record of its own.
inline std::vector<std::string>& problems() {
    static std::vector<std::string> found;
    return found;
}

inline void check_no_problems() {
    std::string all;
    for (const std::string& problem : problems()) {
        all += problem + "\n";
    }
    EXPECT_TRUE(problems().empty()) << all;
    problems().clear();
}

/// The disagreements of one family, the first few described.
class Tally {
public:
    explicit Tally(const char* family) : family_(family) {}
    void compare(const Verdicts& got, const std::vector<bool>& expected,
                 const std::vector<std::string>& names, const std::string& operands) {
        ++rows_;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ++verdicts_;
            if (got.passed[i] == expected[i]) {
                continue;
            }
            if (++wrong_ <= 40) {
                shown_ += "\n  " + names[i] + operands + ": " +
                          (got.passed[i] ? "passed" : "failed") + ", should have " +
                          (expected[i] ? "passed" : "failed");
            }
        }
    }
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;
    ~Tally() {
        if (rows_ == 0) {
            problems().push_back(std::string(family_) + ": no rows");
        } else if (wrong_ != 0) {
            problems().push_back(std::string(family_) + ": " + std::to_string(wrong_) +
                                 " wrong verdicts of " + std::to_string(verdicts_) + " (" +
                                 std::to_string(rows_) + " pairs of operands)" + shown_);
        }
    }

private:
    const char* family_;
    std::size_t rows_ = 0;
    std::size_t verdicts_ = 0;
    std::size_t wrong_ = 0;
    std::string shown_;
};

/// What the six comparisons should say of an order character ('<', '=', '>', 'u').
inline std::array<bool, 6> comparison_truth(char order) {
    const bool lt = order == '<';
    const bool eq = order == '=';
    const bool gt = order == '>';
    return {eq, !eq, lt, lt || eq, gt, gt || eq};
}

inline const char* const comparison_names[] = {"EQ", "NE", "LT", "LE", "GT", "GE"};

template <class Forms>
std::vector<std::string> comparison_form_names() {
    std::vector<std::string> names;
    for (const char* op : comparison_names) {
        for (const char* form : Forms::comparison_forms) {
            names.push_back(std::string(form) + op);
        }
    }
    return names;
}

template <class Forms>
std::vector<bool> comparison_expected(char order) {
    std::vector<bool> expected;
    for (bool truth : comparison_truth(order)) {
        for (std::size_t i = 0; i < std::size(Forms::comparison_forms); ++i) {
            expected.push_back(truth);
        }
    }
    return expected;
}

template <class Table>
std::string operand_text(std::size_t index) {
    return std::string(Table::name) + " #" + std::to_string(index);
}

/// Every comparison of every operand of L with every operand of R.
template <class Forms, template <class> class Table, class L, class R>
void compare_pair(Tally& tally, std::string_view order, std::size_t count) {
    static const std::vector<std::string> names = comparison_form_names<Forms>();
    for (std::size_t i = 0; i < std::size(Table<L>::values); ++i) {
        for (std::size_t j = 0; j < std::size(Table<R>::values); ++j) {
            const char truth = order[(Table<L>::first + i) * count + Table<R>::first + j];
            Verdicts got;
            Forms::compare(Table<L>::values[i], Table<R>::values[j], got);
            tally.compare(got, comparison_expected<Forms>(truth), names,
                          " (" + operand_text<Table<L>>(i) + ", " + operand_text<Table<R>>(j) +
                              ")");
        }
    }
}

template <class Forms, template <class> class Table, class L, class... R>
void compare_row(Tally& tally, std::string_view order, std::size_t count) {
    (compare_pair<Forms, Table, L, R>(tally, order, count), ...);
}

/// Every comparison over every pair of the standard integer types.
template <class Forms, class... T>
void compare_integers(Types<T...> /*types*/) {
    Tally tally("integer comparisons");
    (compare_row<Forms, Integer, T, T...>(tally, verdict_table::integer_order,
                                          verdict_table::integer_count),
     ...);
}

template <class Forms>
void compare_all_integers() {
    compare_integers<Forms>(Types<VERDICT_TABLE_INTEGER_TYPES>{});
}

/// Every comparison over every pair of float, double and long double.
template <class Forms>
void compare_floating() {
    Tally tally("floating-point comparisons");
    using verdict_table::floating_count;
    using verdict_table::floating_order;
    compare_row<Forms, Floating, float, float, double, long double>(tally, floating_order,
                                                                    floating_count);
    compare_row<Forms, Floating, double, float, double, long double>(tally, floating_order,
                                                                     floating_count);
    compare_row<Forms, Floating, long double, float, double, long double>(tally, floating_order,
                                                                          floating_count);
}

/// The ULP checks (Forms::ulps) and the near check (Forms::near) of one format's pairs.
template <class Forms, class T>
void floating_distances() {
    using verdict_table::floating_count;
    using Table = Floating<T>;
    Tally ulps("ULP checks");
    Tally near("near checks");
    for (std::size_t i = 0; i < std::size(Table::values); ++i) {
        for (std::size_t j = 0; j < std::size(Table::values); ++j) {
            const std::size_t cell = (Table::first + i) * floating_count + Table::first + j;
            const std::string operands =
                " (" + operand_text<Table>(i) + ", " + operand_text<Table>(j) + ")";
            const char within = verdict_table::floating_ulps[cell];
            Verdicts got;
            Forms::ulps(Table::values[i], Table::values[j], got);
            std::vector<bool> expected;
            for (std::size_t k = 0; k < Forms::ulps_names.size(); ++k) {
                // Forms name their ULP counts: the digit after the last space.
                const char n = Forms::ulps_names[k].back();
                expected.push_back(within != 'x' && within <= n);
            }
            ulps.compare(got, expected, Forms::ulps_names, operands);
            for (std::size_t t = 0; t < verdict_table::near_tolerance_count; ++t) {
                Verdicts near_got;
                Forms::near(Table::values[i], Table::values[j], verdict_table::near_tolerances[t],
                            near_got);
                const bool truth =
                    verdict_table::floating_near[cell * verdict_table::near_tolerance_count + t] ==
                    '1';
                near.compare(near_got, std::vector<bool>(Forms::near_names.size(), truth),
                             Forms::near_names, operands + " tolerance #" + std::to_string(t));
            }
        }
    }
}

/// What each text family should say of texts i and j: the forms of Forms::texts in
/// order, each naming its family by its first word.
inline bool text_expected(const std::string& form, std::size_t i, std::size_t j) {
    const std::string_view facts =
        verdict_table::text_facts.substr((i * verdict_table::text_count + j) * 6, 6);
    const std::string family = form.substr(0, form.find(' '));
    const std::array<bool, 6> order = comparison_truth(facts[0]);
    for (std::size_t k = 0; k < 6; ++k) {
        if (family == comparison_names[k]) {
            return order[k];
        }
    }
    // The other families, each one fact's index and the value that passes.
    static constexpr struct {
        const char* family;
        std::size_t fact;
        char passing;
    } facts_of[] = {{"CASEEQ", 1, '1'}, {"CASENE", 1, '0'}, {"CONTAINS", 2, '1'},
                    {"STARTS", 3, '1'}, {"ENDS", 4, '1'},   {"CSTREQ", 5, '1'},
                    {"CSTRNE", 5, '0'}};
    for (const auto& f : facts_of) {
        if (family == f.family) {
            return facts[f.fact] == f.passing;
        }
    }
    problems().push_back("no text family " + family);
    return false;
}

template <class Forms>
void compare_texts() {
    Tally tally("text checks");
    for (std::size_t i = 0; i < verdict_table::text_count; ++i) {
        for (std::size_t j = 0; j < verdict_table::text_count; ++j) {
            const std::string a(verdict_table::texts[i].data, verdict_table::texts[i].size);
            const std::string b(verdict_table::texts[j].data, verdict_table::texts[j].size);
            Verdicts got;
            Forms::texts(a, b, got);
            std::vector<bool> expected;
            for (const std::string& form : Forms::text_names) {
                expected.push_back(text_expected(form, i, j));
            }
            tally.compare(got, expected, Forms::text_names,
                          " (text #" + std::to_string(i) + ", text #" + std::to_string(j) + ")");
        }
    }
}

} // namespace differential
