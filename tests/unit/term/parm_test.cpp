/*
 * Checks expand_capability, which runs a terminfo parameter string as a small stack program, by
 * its exact output bytes or its exact error message. Two tables of cases drive one parameterised
 * test each, and each case starts with a fresh VariableSet, so nothing carries over between rows.
 * The single tests at the end cover what a row can't show well: outputs of 65,535 characters,
 * variables that outlast a call, and limits that must still be accepted.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/terminfo/parm.hpp"

namespace {

using zelk::detail::term::expand_capability;
using zelk::detail::term::Value;
using zelk::detail::term::VariableSet;

// An aggregate, so the rows of the table fill the members in this order. Fewer parameters than the
// string uses is a valid case: the missing ones read as 0.
struct ExpansionCase {
    const char* capability;
    std::vector<Value> parameters;
    std::string expected;
};

// gtest prints a case through this operator when it fails, so the capability string shows up in
// the report in place of a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const ExpansionCase& c) {
    return os << '"' << c.capability << '"';
}

class Expands : public ::testing::TestWithParam<ExpansionCase> {};

// The message of a failed expansion is printed before the value is touched, so a row that should
// succeed shows why it didn't.
TEST_P(Expands, ToTheExpectedBytes) {
    const auto& c = GetParam();
    VariableSet variables;
    auto result = expand_capability(c.capability, c.parameters, variables);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), c.expected);
}

// Operands come off the stack last first: 3 and 5 with %- give -2, and 12 and 10 leave 8, 14 and
// 6, printed as "6148". Arithmetic wraps at 32 bits, and division rounds towards zero. %! turns -3
// into 1, and %A of -1 and 5 gives 0, so negative numbers count as false there. %c keeps the low
// eight bits, 321 giving "A", but 0 becomes byte 0x80. Precision leaves out a minus sign ("-005")
// yet counts a plus ("+05"). For colour 9 the last string takes its middle branch: 9 - 8 gives
// "91".
INSTANTIATE_TEST_SUITE_P(
    Capabilities, Expands,
    ::testing::Values(
        ExpansionCase{"\x1b[3%p1%dm", {2}, "\x1b[32m"},
        ExpansionCase{"\x1b[3%p1%dm", {12}, "\x1b[312m"}, ExpansionCase{"%p1%d", {}, "0"},
        ExpansionCase{"%i%p1%d;%p2%d", {4, 7}, "5;8"}, ExpansionCase{"%{65}%c", {}, "A"},
        ExpansionCase{"%{0}%c", {}, "\x80"}, ExpansionCase{"%{321}%c", {}, "A"},
        ExpansionCase{"%'x'%c", {}, "x"}, ExpansionCase{"%p1%p2%-%d", {3, 5}, "-2"},
        ExpansionCase{"%?%p1%t[on]%e[off]%;", {1}, "[on]"},
        ExpansionCase{"%?%p1%t[on]%e[off]%;", {0}, "[off]"},
        ExpansionCase{"%?%p1%t[on]%;", {0}, ""},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 1}, "A"},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 0}, "B"},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;", {0, 1}, "C"},
        // An else-if chain: each %e after a taken branch skips to the very end.
        ExpansionCase{"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        ExpansionCase{"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {1}, "one"},
        ExpansionCase{"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {7}, "other"},
        ExpansionCase{"%p1%.3d", {5}, "005"}, ExpansionCase{"%p1%.3d", {-5}, "-005"},
        ExpansionCase{"%p1%:+.3d", {5}, "+05"}, ExpansionCase{"%p1%:+d", {-5}, "-5"},
        ExpansionCase{"%p1% .2d", {5}, " 05"}, ExpansionCase{"%p1%5d", {42}, "   42"},
        ExpansionCase{"%p1%:-5d", {42}, "42   "}, ExpansionCase{"%p1%05d", {42}, "   42"},
        ExpansionCase{"%p1%#x", {255}, "0xff"}, ExpansionCase{"%p1%#x", {0}, "0"},
        ExpansionCase{"%p1%#X", {255}, "0XFF"}, ExpansionCase{"%p1%x", {-1}, "ffffffff"},
        ExpansionCase{"%p1%#.4x", {255}, "0x00ff"}, ExpansionCase{"%p1%#o", {8}, "010"},
        ExpansionCase{"%p1%#o", {0}, "00"}, ExpansionCase{"%p1%#.4o", {8}, "0010"},
        ExpansionCase{"%p1%o", {8}, "10"}, ExpansionCase{"%p1%d", {INT_MIN}, "-2147483648"},
        ExpansionCase{"%p1%!%d", {-3}, "1"}, ExpansionCase{"%p1%p2%A%d", {-1, 5}, "0"},
        ExpansionCase{"%p1%p2%O%d", {-1, 5}, "1"}, ExpansionCase{"%p1%~%d", {0}, "-1"},
        ExpansionCase{"%p1%p2%*%d", {65536, 65536}, "0"},
        ExpansionCase{"%p1%p2%+%d", {INT_MAX, 1}, "-2147483648"},
        ExpansionCase{"%p1%p2%/%d", {-7, 2}, "-3"}, ExpansionCase{"%p1%p2%m%d", {-7, 2}, "-1"},
        ExpansionCase{"%p1%p2%&%p1%p2%|%p1%p2%^%d%d%d", {12, 10}, "6148"},
        ExpansionCase{"%p1%p2%<%p1%p2%>%p1%p1%=%d%d%d", {-1, 1}, "101"},
        ExpansionCase{"%p9%d%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "91"},
        ExpansionCase{"%p1%PA%p2%Pz%gz%gA%d%d", {3, 4}, "34"}, ExpansionCase{"100%%", {}, "100%"},
        ExpansionCase{"text%", {}, "text"}, ExpansionCase{"text%{12", {}, "text"},
        ExpansionCase{"[%p1%d]%p2", {1, 2}, "[1]"},
        // The xterm-256color setaf: three branches by colour range.
        ExpansionCase{
            "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {9}, "\x1b[91m"},
        ExpansionCase{"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
                      {200},
                      "\x1b[38;5;200m"}));

// The message is compared in full, so rewording an error in the expander means changing its rows
// here too.
struct FailureCase {
    const char* capability;
    std::vector<Value> parameters;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << '"' << c.capability << '"';
}

class FailsToExpand : public ::testing::TestWithParam<FailureCase> {};

// The expanded text in the assertion message is evaluated only if the assertion fails, that is,
// when there is a value to read.
TEST_P(FailsToExpand, WithTheMessage) {
    const auto& c = GetParam();
    VariableSet variables;
    auto result = expand_capability(c.capability, c.parameters, variables);
    ASSERT_FALSE(result) << "expanded to " << result.value();
    EXPECT_EQ(result.error(), c.message);
}

// Several rows sit just past a limit: 2147483648 is one above the largest int, and INT_MIN divided
// by -1 would need that same number. A width of 20 nines doesn't fit in 64 bits and overflows
// while being read, whereas 9999999999999 is read but refused as out of range. A precision of
// 65535 fails for -5, though it passes for 5. Byte E9 is reported as C3 A9: its top two bits go
// into the first byte, its low six into the second.
INSTANTIATE_TEST_SUITE_P(
    Capabilities, FailsToExpand,
    ::testing::Values(
        FailureCase{"%'xy", {}, "malformed character constant"},
        FailureCase{"%{2147483648}", {}, "int constant too large"},
        FailureCase{"%{12a}", {}, "bad int constant"}, FailureCase{"%{-1}", {}, "bad int constant"},
        FailureCase{"%p1%s", {5}, "non-number on stack with %s"},
        FailureCase{"%s", {}, "stack is empty"}, FailureCase{"%p1%+", {5}, "stack is empty"},
        FailureCase{"%c", {}, "stack is empty"}, FailureCase{"%!", {}, "stack is empty"},
        FailureCase{"%t", {}, "stack is empty"}, FailureCase{"%Pa", {}, "stack is empty"},
        FailureCase{"%:5d", {}, "stack is empty"}, FailureCase{"%l", {}, "stack is empty"},
        FailureCase{"%p1%l", {}, "a non-str was used with %l"},
        FailureCase{"%P1", {}, "bad variable name in %P"},
        FailureCase{"%g[", {}, "bad variable name in %g"},
        FailureCase{"%p0", {}, "bad param number"}, FailureCase{"%px", {}, "bad param number"},
        FailureCase{"%y", {}, "unrecognized format option y"},
        // A byte above 0x7F is the character with that code point, encoded as UTF-8.
        FailureCase{"%\xE9", {}, "unrecognized format option \xC3\xA9"},
        FailureCase{"%\x80", {}, "unrecognized format option \xC2\x80"},
        FailureCase{"%\xFF", {}, "unrecognized format option \xC3\xBF"},
        FailureCase{"%p1%.3.4d", {}, "invalid format specifier"},
        FailureCase{"%p1%5-d", {}, "invalid format specifier"},
        FailureCase{"%p1%.2#d", {}, "invalid format specifier"},
        FailureCase{"%p1%:5q", {}, "invalid format specifier"},
        FailureCase{"%p1%99999999999999999999d", {}, "format width overflow"},
        FailureCase{"%p1%.99999999999999999999d", {}, "format precision overflow"},
        FailureCase{"%p1%.70000d", {5}, "Formatting argument out of range"},
        FailureCase{"%p1%.65535d", {-5}, "Formatting argument out of range"},
        FailureCase{"%p1%.70000x", {5}, "Formatting argument out of range"},
        // A width within 64 bits but far beyond any sane field must not allocate.
        FailureCase{"%p1%9999999999999d", {5}, "Formatting argument out of range"},
        FailureCase{"%p1%65536d", {5}, "Formatting argument out of range"},
        FailureCase{"%p1%p2%/", {1, 0}, "division by zero"},
        FailureCase{"%p1%p2%m", {1, 0}, "remainder by zero"},
        FailureCase{"%p1%p2%/", {INT_MIN, -1}, "division overflow"},
        FailureCase{"%p1%p2%m", {INT_MIN, -1}, "remainder overflow"}));

// The accepted side of the limit whose other side, one higher, is in the failure table.
TEST(Expansion, LargestIntConstantIsAccepted) {
    VariableSet variables;
    auto result = expand_capability("%{2147483647}%d", {}, variables);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), "2147483647");
}

// Width and precision may each be 65535, while 65536 as a width is refused above. A row in the
// table would have to spell out the whole output, so the length and the tail are checked instead.
TEST(Expansion, FieldLimitsAreInclusive) {
    VariableSet variables;
    auto precise = expand_capability("%p1%.65535d", std::vector<Value>{5}, variables);
    ASSERT_TRUE(precise) << precise.error();
    EXPECT_EQ(precise.value().size(), 65535U);
    // The last five characters: precision pads with zeros, whereas the width below pads with
    // spaces on the left and leaves the digit at the end.
    EXPECT_EQ(precise.value().substr(65530), "00005");
    auto wide = expand_capability("%p1%65535d", std::vector<Value>{5}, variables);
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(wide.value().size(), 65535U);
    EXPECT_EQ(wide.value().back(), '5');
}

TEST(Expansion, VariablesLiveInTheCallersSet) {
    VariableSet variables;
    auto first = expand_capability("%p1%PB%p2%Pq", std::vector<Value>{11, -4}, variables);
    ASSERT_TRUE(first) << first.error();
    // An uppercase name indexes the static variables from 'A', so B is slot 1; a lowercase one
    // indexes the dynamic variables from 'a', so q is slot 16.
    EXPECT_EQ(variables.static_variables[1], 11);
    EXPECT_EQ(variables.dynamic_variables['q' - 'a'], -4);
    // No parameters are passed, so 11 + -4 = 7 can come only from what the first call left in the
    // shared set. Both kinds of variable survive between calls.
    auto second = expand_capability("%gB%gq%+%d", {}, variables);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second.value(), "7");
}

// %i adds 1 to the first two parameters: INT_MAX wraps round to -2147483648, 0 becomes 1, and the
// third stays 5. The wrap shows that the increment follows the same 32-bit rule as %+.
TEST(Expansion, IncrementAffectsOnlyTheFirstTwoParameters) {
    VariableSet variables;
    auto result =
        expand_capability("%i%p1%d %p2%d %p3%d", std::vector<Value>{INT_MAX, 0, 5}, variables);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), "-2147483648 1 5");
}

} // namespace
