// Every native check (ZELK_CHECK_*, ZELK_ASSERT_*, zelk::check_*, zelk::assert_*)
// against the true answers of the generated table (walk.hpp): a non-fatal check's
// verdict is whether it marked the failure record, a fatal one's whether it raised.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failures/failure_record.hpp"
#include "output/capture.hpp"
#include "walk.hpp"
#include "zelk/assertions.hpp"
#include "zelk/panic.hpp"

namespace {

/// A failure record and a capture of the reports for the calling thread, while it lives.
class Quiet {
public:
    // Installs on construction and keeps what was there before. This relies on record_ being
    // declared ahead of previous_record_: members are initialised in declaration order, so record_
    // already exists when it is handed over.
    Quiet()
        : previous_record_(zelk::detail::set_current_failure_record(record_)),
          previous_capture_(
              zelk::detail::set_current_capture(std::make_shared<zelk::detail::CaptureBuffer>())) {}
    // A copy would put the previous handles back a second time when it is destroyed.
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    // Undoes the constructor in reverse order. These checks run on the test's own thread, so a
    // record left behind would go on collecting failures after the walk. It has to be destroyed on
    // the thread that made it.
    ~Quiet() {
        zelk::detail::set_current_capture(std::move(previous_capture_));
        zelk::detail::set_current_failure_record(std::move(previous_record_));
    }

    // Only a change in the count matters, so failures recorded earlier do not disturb later
    // verdicts. An exception from the check is not caught here and would reach the test.
    template <class F>
    bool nonfatal(F&& check) {
        const std::size_t before = record_->count();
        std::forward<F>(check)();
        return record_->count() == before;
    }
    // Static because it never looks at the record: the exception alone decides. Only zelk::Panic
    // counts as a failed check; any other exception passes through to the test instead of being
    // taken for a verdict.
    template <class F>
    static bool fatal(F&& check) {
        try {
            std::forward<F>(check)();
        } catch (const zelk::Panic&) {
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<zelk::detail::FailureRecord> record_ =
        std::make_shared<zelk::detail::FailureRecord>();
    std::shared_ptr<zelk::detail::FailureRecord> previous_record_;
    zelk::detail::CaptureHandle previous_capture_;
};

// The four forms of one comparison, in the order of Native::comparison_forms.
#define NATIVE_COMPARISON(OP, op)                                                                  \
    out.add(quiet.nonfatal([&] { ZELK_CHECK_##OP(l, r); }));                                       \
    out.add(Quiet::fatal([&] { ZELK_ASSERT_##OP(l, r); }));                                        \
    out.add(quiet.nonfatal([&] { zelk::check_##op(l, r); }));                                      \
    out.add(Quiet::fatal([&] { zelk::assert_##op(l, r); }))

struct Native {
    // Has to keep the order in which NATIVE_COMPARISON adds its verdicts; changing one without the
    // other would put verdicts under the wrong names.
    static constexpr const char* comparison_forms[] = {"ZELK_CHECK_", "ZELK_ASSERT_",
                                                       "zelk::check_", "zelk::assert_"};

    // Adds 24 verdicts, six operators with four forms each. The Quiet lives only for this call, so
    // the earlier record and capture are back when it returns.
    template <class L, class R>
    static void compare(const L& l, const R& r, differential::Verdicts& out) {
        Quiet quiet;
        NATIVE_COMPARISON(EQ, eq);
        NATIVE_COMPARISON(NE, ne);
        NATIVE_COMPARISON(LT, lt);
        NATIVE_COMPARISON(LE, le);
        NATIVE_COMPARISON(GT, gt);
        NATIVE_COMPARISON(GE, ge);
    }

    // Ten names for the ten verdicts of ulps. For either operand type two of them are filled with
    // copies, so the list fits both instantiations.
    inline static const std::vector<std::string> ulps_names = {
        "ZELK_CHECK_ULPS 0",      "ZELK_ASSERT_ULPS 0",      "ZELK_CHECK_ULPS 1",
        "ZELK_ASSERT_ULPS 1",     "ZELK_CHECK_ULPS 4",       "ZELK_ASSERT_ULPS 4",
        "ZELK_CHECK_DOUBLE_EQ 4", "ZELK_ASSERT_DOUBLE_EQ 4", "ZELK_CHECK_FLOAT_EQ 4",
        "ZELK_ASSERT_FLOAT_EQ 4"};

    /// FLOAT_EQ converts to float and DOUBLE_EQ to double: each is asked only of the
    /// operands of its own format, the other's verdict standing in as it should.
    template <class T>
    static void ulps(T l, T r, differential::Verdicts& out) {
        Quiet quiet;
        // Fills positions 0 to 5, a non-fatal and a fatal verdict for each distance; distance 4
        // lands at positions 4 and 5, which the code below reads back.
        for (const std::uint64_t n : {0, 1, 4}) {
            out.add(quiet.nonfatal([&] { ZELK_CHECK_ULPS(l, r, n); }));
            out.add(Quiet::fatal([&] { ZELK_ASSERT_ULPS(l, r, n); }));
        }
        // For double, positions 6 and 7 are real DOUBLE_EQ verdicts and 8 and 9 repeat 4 and 5;
        // for float it is the other way round. The indexes count from the start of `out`, so it
        // must be empty when ulps is called, and the loop above must keep 4 as its third distance.
        if constexpr (std::is_same_v<T, double>) {
            out.add(quiet.nonfatal([&] { ZELK_CHECK_DOUBLE_EQ(l, r); }));
            out.add(Quiet::fatal([&] { ZELK_ASSERT_DOUBLE_EQ(l, r); }));
            out.add(out.passed[4]);
            out.add(out.passed[5]);
        } else {
            out.add(out.passed[4]);
            out.add(out.passed[5]);
            out.add(quiet.nonfatal([&] { ZELK_CHECK_FLOAT_EQ(l, r); }));
            out.add(Quiet::fatal([&] { ZELK_ASSERT_FLOAT_EQ(l, r); }));
        }
    }

    inline static const std::vector<std::string> near_names = {"ZELK_CHECK_NEAR",
                                                               "ZELK_ASSERT_NEAR"};
    // Two verdicts in the order of near_names, the first read from the record and the second from
    // the exception.
    template <class T>
    static void near(T l, T r, double tolerance, differential::Verdicts& out) {
        Quiet quiet;
        out.add(quiet.nonfatal([&] { ZELK_CHECK_NEAR(l, r, tolerance); }));
        out.add(Quiet::fatal([&] { ZELK_ASSERT_NEAR(l, r, tolerance); }));
    }

    // Six operators with three operand pairings and two forms give 36 names, and the three
    // containment families add 6, which makes 42. The nesting of the loops mirrors the order
    // inside NATIVE_TEXT, and comparison_names has to run from EQ to GE as the calls in texts do.
    inline static const std::vector<std::string> text_names = [] {
        std::vector<std::string> names;
        for (const char* op : differential::comparison_names) {
            for (const char* operands : {" string", " string_view", " string, string_view"}) {
                names.push_back(std::string(op) + operands + " ZELK_CHECK_");
                names.push_back(std::string(op) + operands + " zelk::assert_");
            }
        }
        for (const char* family : {"CONTAINS", "STARTS", "ENDS"}) {
            names.push_back(std::string(family) + " ZELK_CHECK_");
            names.push_back(std::string(family) + " ZELK_ASSERT_");
        }
        return names;
    }();

    static void texts(const std::string& a, const std::string& b, differential::Verdicts& out) {
        Quiet quiet;
        const std::string_view av = a;
        const std::string_view bv = b;
// Six verdicts per operator: string with string, view with view, then string with view, each
// non-fatal first. The mixed pair tries operands of two different types. It is defined inside the
// function because it names the locals `a`, `b`, `av` and `bv`.
#define NATIVE_TEXT(OP, op)                                                                        \
    out.add(quiet.nonfatal([&] { ZELK_CHECK_##OP(a, b); }));                                       \
    out.add(Quiet::fatal([&] { zelk::assert_##op(a, b); }));                                       \
    out.add(quiet.nonfatal([&] { ZELK_CHECK_##OP(av, bv); }));                                     \
    out.add(Quiet::fatal([&] { zelk::assert_##op(av, bv); }));                                     \
    out.add(quiet.nonfatal([&] { ZELK_CHECK_##OP(a, bv); }));                                      \
    out.add(Quiet::fatal([&] { zelk::assert_##op(a, bv); }))
        NATIVE_TEXT(EQ, eq);
        NATIVE_TEXT(NE, ne);
        NATIVE_TEXT(LT, lt);
        NATIVE_TEXT(LE, le);
        NATIVE_TEXT(GT, gt);
        NATIVE_TEXT(GE, ge);
#undef NATIVE_TEXT
        // These are not symmetric, so `a` stays the first operand and `b` the second throughout;
        // swapping them would ask a different question from the other checks of the same family.
        out.add(quiet.nonfatal([&] { ZELK_CHECK_CONTAINS(a, b); }));
        out.add(Quiet::fatal([&] { ZELK_ASSERT_CONTAINS(a, b); }));
        out.add(quiet.nonfatal([&] { ZELK_CHECK_STARTS_WITH(a, b); }));
        out.add(Quiet::fatal([&] { ZELK_ASSERT_STARTS_WITH(a, b); }));
        out.add(quiet.nonfatal([&] { ZELK_CHECK_ENDS_WITH(a, b); }));
        out.add(Quiet::fatal([&] { ZELK_ASSERT_ENDS_WITH(a, b); }));
    }
};
#undef NATIVE_COMPARISON

// No separate thread is needed here: each method of Native takes its Quiet down before it returns,
// so check_no_problems reports with the test's own state back in place.
TEST(NativeVerdicts, IntegersOfEveryPairOfTypesCompareByValue) {
    differential::compare_all_integers<Native>();
    differential::check_no_problems();
}

TEST(NativeVerdicts, FloatingPointComparisonsFollowTheNumbers) {
    differential::compare_floating<Native>();
    differential::check_no_problems();
}

// With float operands, the DOUBLE_EQ verdicts are the copied ones and FLOAT_EQ is really run; the
// double test below covers the reverse.
TEST(NativeVerdicts, FloatUlpAndNearChecks) {
    differential::floating_distances<Native, float>();
    differential::check_no_problems();
}

TEST(NativeVerdicts, DoubleUlpAndNearChecks) {
    differential::floating_distances<Native, double>();
    differential::check_no_problems();
}

TEST(NativeVerdicts, TextComparisonsAndContainment) {
    differential::compare_texts<Native>();
    differential::check_no_problems();
}

} // namespace
