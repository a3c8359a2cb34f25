// Every check of the GoogleTest front end (EXPECT_*, ASSERT_*) against the true answers
// of the generated table (walk.hpp), in a front-end test. The checks run on a thread of
// their own, which belongs to no front-end test, with a failure record of the harness
// installed: a check's verdict is whether it marked that record (a failed ASSERT_* also
// returns from the lambda it is in), and the test itself stays clean to report the
// disagreements.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failures/failure_record.hpp"
#include "output/capture.hpp"
#include "walk.hpp"

namespace {

// Turns each front-end check into a bool by comparing the failure count before and after it. The
// tests hand a walk over FrontEnd to off_the_test; each FrontEnd method makes its own Quiet,
// installs it on the walking thread and appends verdicts to `out` in a fixed order. That order has
// to match the name lists beside the methods, since a verdict carries no label of its own. Nothing
// here puts an earlier record back, so whoever owns the thread clears it at the end.
class Quiet {
public:
    Quiet() = default;
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

    // The count is never reset, only compared: if EXPECT_EQ(1, 2) takes it from 0 to 1 the result
    // is false, and a passing check after it sees 1 before and 1 after and gives true. The check
    // has to be wrapped in a lambda returning void, because a failed ASSERT_* leaves its enclosing
    // function with a plain return; this way only the lambda ends and the next check still runs.
    template <class F>
    bool passes(F&& check) {
        const std::size_t before = record_->count();
        std::forward<F>(check)();
        return record_->count() == before;
    }
    // Must run on the thread that makes the checks and before the first call of passes; otherwise
    // failures go to some other record and every check seems to pass. The fresh capture buffer
    // takes the reports of the failures that are provoked on purpose.
    void install() {
        zelk::detail::set_current_failure_record(record_);
        zelk::detail::set_current_capture(std::make_shared<zelk::detail::CaptureBuffer>());
    }

private:
    std::shared_ptr<zelk::detail::FailureRecord> record_ =
        std::make_shared<zelk::detail::FailureRecord>();
};

/// Runs `walk` on a thread with no front-end test, then checks on the test's thread
/// what it found.
template <class F>
void off_the_test(F&& walk) {
    // Capturing by reference is sound because the thread is joined before this function returns.
    // An exception that escapes `walk` would end the program, as it would leave the thread's
    // function.
    std::thread thread([&] {
        walk();
        // Quiet has no destructor that undoes install, so the last one installed is taken down
        // here, still on the thread it was installed on.
        zelk::detail::set_current_capture(nullptr);
        zelk::detail::set_current_failure_record(nullptr);
    });
    // The join has to come before the check of the problems, so that the walk has finished and its
    // results are visible to this thread.
    thread.join();
    differential::check_no_problems();
}

// Uses `l`, `r`, `quiet` and `out` of the place it is expanded in, and adds two verdicts, EXPECT_
// then ASSERT_, the order of comparison_forms. The last semicolon is left to the caller.
#define FRONT_COMPARISON(OP)                                                                       \
    out.add(quiet.passes([&] { EXPECT_##OP(l, r); }));                                             \
    out.add(quiet.passes([&] { ASSERT_##OP(l, r); }))

struct FrontEnd {
    static constexpr const char* comparison_forms[] = {"EXPECT_", "ASSERT_"};

    // Adds twelve verdicts: six operators in the order EQ, NE, LT, LE, GT, GE, with two forms
    // each.
    template <class L, class R>
    static void compare(const L& l, const R& r, differential::Verdicts& out) {
        Quiet quiet;
        quiet.install();
        FRONT_COMPARISON(EQ);
        FRONT_COMPARISON(NE);
        FRONT_COMPARISON(LT);
        FRONT_COMPARISON(LE);
        FRONT_COMPARISON(GT);
        FRONT_COMPARISON(GE);
    }

    // One list serves both instantiations of ulps, so for double these labels stand for the
    // DOUBLE_EQ checks. The 4 is the distance in units in the last place that GoogleTest accepts.
    inline static const std::vector<std::string> ulps_names = {"EXPECT_FLOAT_EQ 4",
                                                               "ASSERT_FLOAT_EQ 4"};
    template <class T>
    static void ulps(T l, T r, differential::Verdicts& out) {
        Quiet quiet;
        quiet.install();
        // The choice follows the operand type because FLOAT_EQ would first round doubles to float,
        // and two different doubles could then become equal.
        if constexpr (std::is_same_v<T, double>) {
            out.add(quiet.passes([&] { EXPECT_DOUBLE_EQ(l, r); }));
            out.add(quiet.passes([&] { ASSERT_DOUBLE_EQ(l, r); }));
        } else {
            out.add(quiet.passes([&] { EXPECT_FLOAT_EQ(l, r); }));
            out.add(quiet.passes([&] { ASSERT_FLOAT_EQ(l, r); }));
        }
    }

    inline static const std::vector<std::string> near_names = {"EXPECT_NEAR", "ASSERT_NEAR"};
    // EXPECT_NEAR and ASSERT_NEAR work on doubles; a float operand widens without changing its
    // value, so one body serves both types.
    template <class T>
    static void near(T l, T r, double tolerance, differential::Verdicts& out) {
        Quiet quiet;
        quiet.install();
        out.add(quiet.passes([&] { EXPECT_NEAR(l, r, tolerance); }));
        out.add(quiet.passes([&] { ASSERT_NEAR(l, r, tolerance); }));
    }

    // Built once by a lambda called on the spot. The names line up with the verdicts of texts only
    // while comparison_names lists the operators in the order EQ, NE, LT, LE, GT, GE.
    inline static const std::vector<std::string> text_names = [] {
        std::vector<std::string> names;
        for (const char* op : differential::comparison_names) {
            names.push_back(std::string(op) + " EXPECT_ string");
            names.push_back(std::string(op) + " ASSERT_ string_view");
        }
        for (const char* family :
             {"CSTREQ EXPECT_STREQ", "CSTREQ ASSERT_STREQ", "CSTRNE EXPECT_STRNE",
              "CSTRNE ASSERT_STRNE", "CASEEQ EXPECT_STRCASEEQ", "CASEEQ ASSERT_STRCASEEQ",
              "CASENE EXPECT_STRCASENE", "CASENE ASSERT_STRCASENE"}) {
            names.emplace_back(family);
        }
        return names;
    }();

    // Adds twelve operator verdicts, then eight C string ones, in the order of text_names. The
    // EXPECT_ form gets strings and the ASSERT_ form views, so both operand types are covered
    // without doubling the checks. These compare whole lengths, including whatever follows an
    // embedded NUL.
    static void texts(const std::string& a, const std::string& b, differential::Verdicts& out) {
        Quiet quiet;
        quiet.install();
        const std::string_view av = a;
        const std::string_view bv = b;
        out.add(quiet.passes([&] { EXPECT_EQ(a, b); }));
        out.add(quiet.passes([&] { ASSERT_EQ(av, bv); }));
        out.add(quiet.passes([&] { EXPECT_NE(a, b); }));
        out.add(quiet.passes([&] { ASSERT_NE(av, bv); }));
        out.add(quiet.passes([&] { EXPECT_LT(a, b); }));
        out.add(quiet.passes([&] { ASSERT_LT(av, bv); }));
        out.add(quiet.passes([&] { EXPECT_LE(a, b); }));
        out.add(quiet.passes([&] { ASSERT_LE(av, bv); }));
        out.add(quiet.passes([&] { EXPECT_GT(a, b); }));
        out.add(quiet.passes([&] { ASSERT_GT(av, bv); }));
        out.add(quiet.passes([&] { EXPECT_GE(a, b); }));
        out.add(quiet.passes([&] { ASSERT_GE(av, bv); }));
        // The C string checks see the texts up to their first NUL, in other buffers
        // than each other's (they compare the characters, not the addresses).
        const std::string ca = a.c_str();
        const std::string cb = b.c_str();
        out.add(quiet.passes([&] { EXPECT_STREQ(ca.c_str(), cb.c_str()); }));
        out.add(quiet.passes([&] { ASSERT_STREQ(ca.c_str(), cb.c_str()); }));
        out.add(quiet.passes([&] { EXPECT_STRNE(ca.c_str(), cb.c_str()); }));
        out.add(quiet.passes([&] { ASSERT_STRNE(ca.c_str(), cb.c_str()); }));
        out.add(quiet.passes([&] { EXPECT_STRCASEEQ(a.c_str(), b.c_str()); }));
        out.add(quiet.passes([&] { ASSERT_STRCASEEQ(a.c_str(), b.c_str()); }));
        out.add(quiet.passes([&] { EXPECT_STRCASENE(a.c_str(), b.c_str()); }));
        out.add(quiet.passes([&] { ASSERT_STRCASENE(a.c_str(), b.c_str()); }));
    }
};
#undef FRONT_COMPARISON

TEST(FrontEndVerdicts, IntegersOfEveryPairOfTypesCompareByValue) {
    off_the_test([] { differential::compare_all_integers<FrontEnd>(); });
}

TEST(FrontEndVerdicts, FloatingPointComparisonsFollowTheNumbers) {
    off_the_test([] { differential::compare_floating<FrontEnd>(); });
}

TEST(FrontEndVerdicts, FloatEqAndNear) {
    off_the_test([] { differential::floating_distances<FrontEnd, float>(); });
}

TEST(FrontEndVerdicts, DoubleEqAndNear) {
    off_the_test([] { differential::floating_distances<FrontEnd, double>(); });
}

TEST(FrontEndVerdicts, TextComparisons) {
    off_the_test([] { differential::compare_texts<FrontEnd>(); });
}

// A null C string equals only another null one, and is unequal to every text.
TEST(FrontEndVerdicts, NullCStrings) {
    const char* const none = nullptr;
    std::vector<bool> wrong;
    // Written out by hand instead of through off_the_test, since the verdicts go into the local
    // `wrong`, which this test inspects itself after the join.
    std::thread thread([&] {
        Quiet quiet;
        quiet.install();
        for (std::size_t i = 0; i < verdict_table::text_count; ++i) {
            const std::string text(verdict_table::texts[i].data);
            const char* some = text.c_str();
            // A check that ought to fail is pushed as it is, one that ought to pass is negated, so
            // true means wrong in both cases. Null is on the left in the EXPECT_ lines and on the
            // right in the ASSERT_ ones, which tries both sides.
            wrong.push_back(quiet.passes([&] { EXPECT_STREQ(none, some); }));
            wrong.push_back(quiet.passes([&] { ASSERT_STREQ(some, none); }));
            wrong.push_back(!quiet.passes([&] { EXPECT_STRNE(none, some); }));
            wrong.push_back(!quiet.passes([&] { ASSERT_STRNE(some, none); }));
            wrong.push_back(quiet.passes([&] { EXPECT_STRCASEEQ(none, some); }));
            wrong.push_back(!quiet.passes([&] { ASSERT_STRCASENE(some, none); }));
        }
        // Two nulls count as equal, so here the equality checks are the negated ones.
        wrong.push_back(!quiet.passes([&] { EXPECT_STREQ(none, none); }));
        wrong.push_back(quiet.passes([&] { ASSERT_STRNE(none, none); }));
        wrong.push_back(!quiet.passes([&] { EXPECT_STRCASEEQ(none, none); }));
        wrong.push_back(quiet.passes([&] { ASSERT_STRCASENE(none, none); }));
        zelk::detail::set_current_capture(nullptr);
        zelk::detail::set_current_failure_record(nullptr);
    });
    thread.join();
    // Each entry is true where the check's verdict was wrong.
    ASSERT_EQ(wrong.size(), verdict_table::text_count * 6 + 4);
    // The index leads back to the check: below text_count * 6, i / 6 is the text and i % 6 the
    // check within it, so #14 is the EXPECT_STRNE of text 2. The last four are the null pairs.
    for (std::size_t i = 0; i < wrong.size(); ++i) {
        EXPECT_FALSE(wrong[i]) << "wrong verdict #" << i;
    }
}

} // namespace
