// Time thresholds from the environment and the warn/critical classification.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/time_limits.hpp"
#include "cli_support.hpp"

namespace {

using cli_support::FakeEnvironment;
using cli_support::rejection_of;
using zelk::Duration;
using zelk::TestKind;
using zelk::detail::DurationThresholds;
using zelk::detail::TestTimeLimits;

// The expected messages below spell this name out in full, so changing it here means changing them
// too.
constexpr const char* kUnitVariable = "ZELK_TEST_TIME_UNIT";

Duration ms(std::uint64_t millis) {
    return Duration::from_millis(millis);
}

struct AcceptedCase {
    const char* value;
    Duration warn;
    Duration critical;
};

TEST(ThresholdsFromVariable, ReadsMillisecondPairs) {
    // Equal limits pass, `0,0` included, since warn may reach critical but not exceed it. The last
    // row takes the largest 64-bit number of milliseconds: 18446744073709551615 ms is
    // 18446744073709551 s and 615 ms, which leaves 615000000 in the nanosecond part and shows that
    // the conversion does not overflow.
    const AcceptedCase cases[] = {
        {"500,2000", ms(500), Duration::from_secs(2)},
        {"+5,+7", ms(5), ms(7)},
        {"0,0", Duration{}, Duration{}},
        {"1500,2500", Duration{1, 500000000}, Duration{2, 500000000}},
        {"7,7", ms(7), ms(7)},
        {"0,18446744073709551615", Duration{}, Duration{18446744073709551ull, 615000000}},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.value);
        FakeEnvironment env{{kUnitVariable, c.value}};
        // The result has two layers: value() takes the accepted outcome, and the optional inside
        // it is empty when the variable is absent.
        std::optional<DurationThresholds> read =
            zelk::detail::thresholds_from_variable(kUnitVariable, env.lookup()).value();
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->warn, c.warn);
        EXPECT_EQ(read->critical, c.critical);
    }
}

TEST(ThresholdsFromVariable, AbsentVariableGivesNothing) {
    FakeEnvironment env;
    EXPECT_FALSE(
        zelk::detail::thresholds_from_variable(kUnitVariable, env.lookup()).value().has_value());
    // Without this check, a function that returned nothing before looking the variable up would
    // pass too.
    EXPECT_TRUE(env.was_read(kUnitVariable));
}

TEST(ThresholdsFromVariable, MalformedValuesRaiseTheirMessages) {
    // The prefix ends in a blank and the offending part follows it unquoted, so for `,5`, whose
    // warn part is empty, the whole message is the prefix itself.
    const std::string number_prefix =
        "Duration value in variable ZELK_TEST_TIME_UNIT is expected to be a number, but got ";
    // `500` and the empty text fail on the missing comma before either number is judged. `5,4` has
    // two good numbers and fails on their order, 5 being above 4.
    const struct {
        const char* value;
        std::string message;
    } cases[] = {
        {"500", "Duration variable ZELK_TEST_TIME_UNIT expected to have 2 numbers separated by "
                "comma, but got 500"},
        {"", "Duration variable ZELK_TEST_TIME_UNIT expected to have 2 numbers separated by "
             "comma, but got "},
        {"a,5", number_prefix + "a"},
        {" 5,7", number_prefix + " 5"},
        {"-1,5", number_prefix + "-1"},
        {",5", number_prefix},
        // Everything after the first comma is the critical part.
        {"1,2,3", number_prefix + "2,3"},
        {"5,x", number_prefix + "x"},
        // The warn part is judged before the critical part.
        {"x,y", number_prefix + "x"},
        {"18446744073709551616,1", number_prefix + "18446744073709551616"},
        {"5,4", "Test execution warn time should be less or equal to the critical time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FakeEnvironment env{{kUnitVariable, c.value}};
        EXPECT_EQ(rejection_of(zelk::detail::thresholds_from_variable(kUnitVariable, env.lookup())),
                  c.message);
    }
}

// With GCC and Clang the build maps the repository's folder away from the paths the
// compiler records (zelk_relative_source_paths), so a report names the source as the
// project spells it, whichever machine built it.
#if defined(__GNUC__) || defined(__clang__)
TEST(ThresholdsFromVariable, RejectionNamesTheHarnessSourceRelativeToTheProject) {
    // The warn part is good and the critical part is not, which gives a rejection whose place can
    // be examined.
    FakeEnvironment env{{kUnitVariable, "5,x"}};
    const auto read = zelk::detail::thresholds_from_variable(kUnitVariable, env.lookup());
    ASSERT_FALSE(read.has_value());
    // The report of the rejection names this place, as a panic's report names its own.
    EXPECT_STREQ(read.error().site.file_name(), "library/zelk/cli/src/time_limits.cpp");
    EXPECT_GT(read.error().site.line(), 0U);
}

TEST(ThresholdsFromVariable, TestSourcesAreRelativeToTheProjectToo) {
    // The source location and the `__FILE__` macro are compared separately, because both must give
    // the mapped path and one could be right without the other.
    EXPECT_STREQ(zelk::SourceLocation::current().file_name(),
                 "tests/unit/cli/time_limits_test.cpp");
    EXPECT_STREQ(__FILE__, "tests/unit/cli/time_limits_test.cpp");
}
#endif

TEST(LimitsFromEnvironment, DefaultsWhenNoVariableIsSet) {
    FakeEnvironment env;
    const TestTimeLimits limits =
        zelk::detail::limits_from_environment(false, env.lookup()).value();
    EXPECT_EQ(limits.unit.warn, ms(50));
    EXPECT_EQ(limits.unit.critical, ms(100));
    EXPECT_EQ(limits.integration.warn, ms(500));
    EXPECT_EQ(limits.integration.critical, ms(1000));
    EXPECT_EQ(limits.documentation.warn, ms(500));
    EXPECT_EQ(limits.documentation.critical, ms(1000));
    EXPECT_FALSE(limits.ensure_time);
    // Correct defaults do not prove a lookup, so the three names are also checked as read.
    for (const char* name :
         {"ZELK_TEST_TIME_UNIT", "ZELK_TEST_TIME_INTEGRATION", "ZELK_TEST_TIME_DOCTEST"}) {
        EXPECT_TRUE(env.was_read(name)) << name;
    }
}

TEST(LimitsFromEnvironment, EachVariableSetsItsOwnKind) {
    // Six different numbers make a swapped kind, or a swapped warn and critical, show up as a
    // wrong value.
    FakeEnvironment env{{"ZELK_TEST_TIME_UNIT", "1,2"},
                        {"ZELK_TEST_TIME_INTEGRATION", "3,4"},
                        {"ZELK_TEST_TIME_DOCTEST", "5,6"}};
    const TestTimeLimits limits = zelk::detail::limits_from_environment(true, env.lookup()).value();
    EXPECT_EQ(limits.unit.warn, ms(1));
    EXPECT_EQ(limits.unit.critical, ms(2));
    EXPECT_EQ(limits.integration.warn, ms(3));
    EXPECT_EQ(limits.integration.critical, ms(4));
    EXPECT_EQ(limits.documentation.warn, ms(5));
    EXPECT_EQ(limits.documentation.critical, ms(6));
    EXPECT_TRUE(limits.ensure_time);
}

TEST(LimitsFromEnvironment, OnlyTheSetVariableReplacesItsDefault) {
    FakeEnvironment env{{"ZELK_TEST_TIME_INTEGRATION", "3,4"}};
    const TestTimeLimits limits =
        zelk::detail::limits_from_environment(false, env.lookup()).value();
    // One field from each kind is enough to tell a kept default from a replaced one: unit stays at
    // 50 and documentation at 1000 while integration moves from 500 to 3.
    EXPECT_EQ(limits.unit.warn, ms(50));
    EXPECT_EQ(limits.integration.warn, ms(3));
    EXPECT_EQ(limits.documentation.critical, ms(1000));
}

TEST(LimitsFromEnvironment, UnitVariableIsJudgedFirst) {
    // Both values lack a comma. The documentation variable comes first in the environment, yet the
    // unit variable is the one reported, so the order of checking decides and not the order of the
    // entries.
    FakeEnvironment env{{"ZELK_TEST_TIME_DOCTEST", "9"}, {"ZELK_TEST_TIME_UNIT", "8"}};
    EXPECT_EQ(rejection_of(zelk::detail::limits_from_environment(false, env.lookup())),
              "Duration variable ZELK_TEST_TIME_UNIT expected to have 2 numbers separated by "
              "comma, but got 8");
}

TEST(TimeClassification, BoundariesCountAsReached) {
    // Unit and documentation keep the limits of a default record, 50 and 100 ms and 500 and 1000
    // ms, while integration is moved to 200 and 400 so that its rows cannot pass on the default.
    TestTimeLimits limits;
    limits.integration = DurationThresholds{ms(200), ms(400)};
    // A time equal to a limit has reached it. For the unit kind 99999999 ns is one nanosecond
    // short of 100 ms, so it warns without being critical; at 100 ms both are true, as critical
    // does not cancel warn.
    const struct {
        TestKind kind;
        Duration time;
        bool warn;
        bool critical;
    } cases[] = {
        {TestKind::Unit, ms(49), false, false},
        {TestKind::Unit, ms(50), true, false},
        {TestKind::Unit, Duration{0, 99999999}, true, false},
        {TestKind::Unit, ms(100), true, true},
        {TestKind::Integration, ms(199), false, false},
        {TestKind::Integration, ms(200), true, false},
        {TestKind::Integration, ms(400), true, true},
        {TestKind::Documentation, ms(500), true, false},
        {TestKind::Documentation, ms(1000), true, true},
        // Unknown tests use fixed limits, whatever the record holds.
        {TestKind::Unknown, Duration{59, 999999999}, false, false},
        {TestKind::Unknown, Duration::from_secs(90), true, false},
        {TestKind::Unknown, Duration::from_secs(120), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " time "
                                          << c.time.secs << "s " << c.time.nanos << "ns");
        EXPECT_EQ(zelk::detail::is_warn(limits, c.kind, c.time), c.warn);
        EXPECT_EQ(zelk::detail::is_critical(limits, c.kind, c.time), c.critical);
    }
}

TEST(TimeClassification, UnknownKindIgnoresTheRecord) {
    TestTimeLimits limits;
    // Small limits for the three named kinds would show at once if the unknown kind borrowed one
    // of them: it still gives 60 s and 120 s.
    limits.unit = DurationThresholds{ms(1), ms(2)};
    limits.integration = DurationThresholds{ms(1), ms(2)};
    limits.documentation = DurationThresholds{ms(1), ms(2)};
    EXPECT_EQ(zelk::detail::warn_time(limits, TestKind::Unknown), Duration::from_secs(60));
    EXPECT_EQ(zelk::detail::critical_time(limits, TestKind::Unknown), Duration::from_secs(120));
    EXPECT_EQ(zelk::detail::warn_time(limits, TestKind::Documentation), ms(1));
    EXPECT_EQ(zelk::detail::critical_time(limits, TestKind::Integration), ms(2));
}

} // namespace
