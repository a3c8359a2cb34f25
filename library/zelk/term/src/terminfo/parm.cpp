/*
 * Expands parameterised terminfo strings with a small stack machine that reads the capability byte
 * by byte, its state saying what the next byte means. Plain bytes go straight to the output, while
 * a % sequence pushes a parameter, constant or variable, combines the values on top of the stack,
 * or pops one and prints it. The branch of a conditional that is not taken is skipped by scanning
 * for its matching marker. Stack, parameters and format settings last for one call; variables live
 * in the caller's set and carry over between calls that share it. The first error ends the
 * expansion and no partial text is returned.
 */
#include "term/terminfo/parm.hpp"

#include "base/utf8.hpp"

#include <climits>
#include <cstdio>
#include <vector>

namespace zelk::detail::term {

namespace {

/// Zero-fill targets and field widths are capped here so that a hostile capability
/// cannot make an expansion allocate without bound.
constexpr std::uint64_t kMaxFieldSize = 65535;

constexpr const char* kStackEmpty = "stack is empty";
constexpr const char* kOutOfRange = "Formatting argument out of range";
constexpr const char* kInvalidFormat = "invalid format specifier";

// What the next byte means. Literal copies it, Percent takes it as an operator, and the Seek
// states discard bytes while looking for the end of a skipped branch. Each Seek state has a
// Percent twin because a marker is two bytes long and the scan sees one at a time.
enum class State {
    Literal,
    Percent,
    SetVariable,
    GetVariable,
    PushParameter,
    CharConstant,
    CharClose,
    IntConstant,
    Format,
    SeekElse,
    SeekElsePercent,
    SeekEnd,
    SeekEndPercent,
};

// Settings gathered from a long conversion such as %:-8.3d. The stage only moves forward, from
// flags to width to precision, which is how a flag after a digit or a second dot is recognised as
// an error. A width or precision of 0 adds nothing.
struct FormatSpec {
    enum class Stage { Flags, Width, Precision };
    bool alternate = false;
    bool left = false;
    bool sign = false;
    bool space = false;
    std::uint64_t width = 0;
    std::uint64_t precision = 0;
    Stage stage = Stage::Flags;
};

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

/// Inserts zeros after the first `sign_length` characters until `text` is at least
/// `target` characters long. The caller has checked `target` against the cap.
void zero_fill(std::string& text, std::size_t sign_length, std::uint64_t target) {
    // Text that is long enough is left alone, never cut. With "-5", a sign length of 1 and a
    // target of 4, two zeros go in after the sign and give "-005".
    if (text.size() < target) {
        text.insert(sign_length, static_cast<std::size_t>(target - text.size()), '0');
    }
}

// The buffer is large enough because 32 bits need at most 11 octal digits, or 8 in hexadecimal,
// plus the terminating NUL.
std::string in_base(std::uint32_t bits, const char* format) {
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(bits));
    return std::string(buffer, static_cast<std::size_t>(n));
}

/// Renders one number for %d, %o, %x, %X (and rejects %s, since every value is a number).
Result<std::string> format_value(Value value, unsigned char conversion, const FormatSpec& spec) {
    const std::uint64_t p = spec.precision;
    std::string text;
    switch (conversion) {
    case 'd': {
        // Widened to 64 bits before the sign is dropped, since the negation of INT32_MIN does not
        // fit in 32 bits.
        const std::int64_t wide = value;
        const std::string digits = std::to_string(wide < 0 ? -wide : wide);
        if (spec.sign) {
            if (p > kMaxFieldSize) {
                return Result<std::string>::fail(kOutOfRange);
            }
            text = (value < 0 ? "-" : "+") + digits;
            zero_fill(text, 1, p);
        } else if (value < 0) {
            // The target is p + 1 so that p digits follow the minus sign.
            if (p >= kMaxFieldSize) {
                return Result<std::string>::fail(kOutOfRange);
            }
            text = "-" + digits;
            zero_fill(text, 1, p + 1);
        } else {
            if (p > kMaxFieldSize) {
                return Result<std::string>::fail(kOutOfRange);
            }
            text = digits;
            zero_fill(text, 0, p);
            // The space takes the place of a sign, so it is added only here, where the number is
            // not negative and no plus was asked for. It goes in after the zero fill and is not
            // counted by the precision.
            if (spec.space) {
                text.insert(text.begin(), ' ');
            }
        }
        break;
    }
    case 'o': {
        // Departs from printf on purpose: with '#' a 0 always goes in front of the
        // digits, and the precision counts it, so %#o of 0 gives "00" where printf
        // gives "0" (every other value expands as printf would expand it). Kept so
        // that capability strings expand as they always have here; the parameter
        // tests hold this form.
        const std::uint64_t target = spec.alternate ? (p == 0 ? 0 : p - 1) : p;
        if (target > kMaxFieldSize) {
            return Result<std::string>::fail(kOutOfRange);
        }
        // The value is printed as its 32-bit pattern, so a negative number gives a long run of
        // digits and no minus sign.
        text = in_base(static_cast<std::uint32_t>(value), "%o");
        // For %#.4o of 8 the target is 3: "10" is filled to "010", and the leading 0 added next
        // makes it "0010".
        zero_fill(text, 0, target);
        if (spec.alternate) {
            text.insert(text.begin(), '0');
        }
        break;
    }
    case 'x':
    case 'X': {
        if (p > kMaxFieldSize) {
            return Result<std::string>::fail(kOutOfRange);
        }
        const bool upper = conversion == 'X';
        text = in_base(static_cast<std::uint32_t>(value), upper ? "%X" : "%x");
        zero_fill(text, 0, p);
        // The prefix comes after the zero fill and is not counted by the precision: %#.4x of 255
        // gives "0x00ff". Zero gets no prefix, as in printf.
        if (spec.alternate && value != 0) {
            text.insert(0, upper ? "0X" : "0x");
        }
        break;
    }
    // Reached only for 's', because callers pass bytes that is_conversion accepts. A conversion
    // added there needs its own case here, or it ends in this error.
    default: // 's'
        return Result<std::string>::fail("non-number on stack with %s");
    }
    if (spec.width > kMaxFieldSize) {
        return Result<std::string>::fail(kOutOfRange);
    }
    // Width is applied last, so signs, prefixes and filled zeros all count towards it. With width
    // 5, "42" becomes three spaces and "42", or "42" and three spaces when left-aligned.
    if (text.size() < spec.width) {
        const std::size_t pad = static_cast<std::size_t>(spec.width) - text.size();
        if (spec.left) {
            text.append(pad, ' ');
        } else {
            text.insert(0, pad, ' ');
        }
    }
    return Result<std::string>::ok(std::move(text));
}

bool is_conversion(unsigned char c) {
    return c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's';
}

// Turns an unsigned result back into a signed value modulo 2^32, so 0xFFFFFFFF becomes -1. Doing
// the arithmetic unsigned keeps overflow defined, which signed addition or multiplication would
// not be.
Value wrap(std::uint32_t bits) {
    return static_cast<Value>(bits);
}

// Keep this list in step with the cases of binary_operation: its default branch computes 'O', so
// an operator listed here without a case would silently be evaluated as a logical or.
constexpr std::string_view kBinaryOperators = "+-*/m&|^=<>AO";

bool is_binary_operator(unsigned char c) {
    return c != 0 && kBinaryOperators.find(static_cast<char>(c)) != std::string_view::npos;
}

/// Applies a two-operand operator (a is below b on the stack); a division without a
/// 32-bit result is an error rather than undefined behaviour.
Result<Value> binary_operation(unsigned char op, Value a, Value b) {
    using R = Result<Value>;
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    switch (op) {
    case '+':
        return R::ok(wrap(ua + ub));
    case '-':
        return R::ok(wrap(ua - ub));
    case '*':
        return R::ok(wrap(ua * ub));
    case '/':
        if (b == 0) {
            return R::fail("division by zero");
        }
        // The one quotient that does not fit: 2147483648 is one above the largest 32-bit value.
        if (a == INT32_MIN && b == -1) {
            return R::fail("division overflow");
        }
        return R::ok(a / b);
    case 'm':
        if (b == 0) {
            return R::fail("remainder by zero");
        }
        // The remainder would mathematically be 0, but C++ leaves a % b undefined when a / b does
        // not fit, so this pair is refused as well.
        if (a == INT32_MIN && b == -1) {
            return R::fail("remainder overflow");
        }
        return R::ok(a % b);
    case '&':
        return R::ok(wrap(ua & ub));
    case '|':
        return R::ok(wrap(ua | ub));
    case '^':
        return R::ok(wrap(ua ^ ub));
    case '=':
        return R::ok(a == b ? 1 : 0);
    case '<':
        return R::ok(a < b ? 1 : 0);
    case '>':
        return R::ok(a > b ? 1 : 0);
    // The logical operators count only positive values as true, so 'A' of 5 and -1 gives 0 while
    // 'O' of the same pair gives 1.
    case 'A':
        return R::ok(a > 0 && b > 0 ? 1 : 0);
    default: // 'O'
        return R::ok(a > 0 || b > 0 ? 1 : 0);
    }
}

} // namespace

// Runs the whole capability in one pass. With parameters 4 and 9, "%i%p1%d;%p2%d" first raises
// both to 5 and 10, then pushes and prints each in turn, giving "5;10". Variables stored before an
// error stay stored.
Result<std::string> expand_capability(std::string_view capability,
                                      std::span<const Value> parameters, VariableSet& variables) {
    using R = Result<std::string>;

    // A private copy, so that %i can change it without touching the caller's values. Parameters
    // that were not passed read as 0, and those past the ninth are ignored.
    std::array<Value, 9> params{};
    for (std::size_t i = 0; i < params.size() && i < parameters.size(); ++i) {
        params[i] = parameters[i];
    }
    std::vector<Value> stack;
    std::string output;
    output.reserve(capability.size());

    State state = State::Literal;
    FormatSpec spec;
    std::int64_t constant = 0;
    // How many nested %? have been opened inside the branch being skipped. Only markers met at
    // level 0 belong to the conditional that started the skip, so %t and %e reset it before they
    // start one.
    std::uint64_t level = 0;

    // The stack must not be empty, as back() on an empty vector is undefined. Check the size
    // before each call.
    auto pop = [&stack]() {
        Value v = stack.back();
        stack.pop_back();
        return v;
    };

    for (const char byte : capability) {
        const auto c = static_cast<unsigned char>(byte);
        switch (state) {
        case State::Literal:
            if (c == '%') {
                state = State::Percent;
            } else {
                output.push_back(byte);
            }
            break;

        case State::Percent:
            // Set first so that sequences complete after this byte need nothing more; those that
            // take further bytes overwrite it below.
            state = State::Literal;
            if (is_binary_operator(c)) {
                if (stack.size() < 2) {
                    return R::fail(kStackEmpty);
                }
                // The right operand was pushed last and comes off first: "%p1%p2%-" with 7 and 3
                // computes 7 - 3 and leaves 4. Swapping the two pops would reverse subtraction,
                // division and the comparisons.
                const Value b = pop();
                const Value a = pop();
                auto result = binary_operation(c, a, b);
                if (!result) {
                    return R::fail(std::move(result).error());
                }
                stack.push_back(result.value());
                break;
            }
            if (is_conversion(c)) {
                if (stack.empty()) {
                    return R::fail(kStackEmpty);
                }
                auto text = format_value(pop(), c, FormatSpec{});
                if (!text) {
                    return text;
                }
                output += text.value();
                break;
            }
            // A digit right after % begins the width, and a 0 is no exception: %05d means width 5,
            // padded with spaces.
            if (is_digit(c)) {
                spec = FormatSpec{};
                spec.width = c - '0';
                spec.stage = FormatSpec::Stage::Width;
                state = State::Format;
                break;
            }
            switch (c) {
            case '%':
                output.push_back('%');
                break;
            case 'c': {
                if (stack.empty()) {
                    return R::fail(kStackEmpty);
                }
                const Value v = pop();
                // A value of 0 is written as the byte 0x80 instead of a NUL. Other values keep
                // their low 8 bits, so 321 is written as 'A' (65).
                output.push_back(v == 0 ? static_cast<char>(0x80)
                                        : static_cast<char>(static_cast<std::uint8_t>(v)));
                break;
            }
            case 'p':
                state = State::PushParameter;
                break;
            case 'P':
                state = State::SetVariable;
                break;
            case 'g':
                state = State::GetVariable;
                break;
            case '\'':
                state = State::CharConstant;
                break;
            case '{':
                constant = 0;
                state = State::IntConstant;
                break;
            case 'l':
                // The stack holds numbers only, so a string length can never be computed and both
                // outcomes are errors.
                return R::fail(stack.empty() ? kStackEmpty : "a non-str was used with %l");
            case '!':
            case '~': {
                if (stack.empty()) {
                    return R::fail(kStackEmpty);
                }
                const Value a = pop();
                // '!' gives 1 for zero and for negative values, matching the logical operators
                // above. '~' flips the bits, so 5 becomes -6.
                stack.push_back(c == '!' ? (a <= 0 ? 1 : 0) : wrap(~static_cast<std::uint32_t>(a)));
                break;
            }
            case 'i':
                // Affects only later pushes; a parameter already on the stack keeps its old value,
                // so %i has to come before the %p1 and %p2 it should change.
                params[0] = wrap(static_cast<std::uint32_t>(params[0]) + 1U);
                params[1] = wrap(static_cast<std::uint32_t>(params[1]) + 1U);
                break;
            // Nothing to do here: the decision is made at %t, and %; merely closes a branch that
            // has just run. The two markers matter only to the skipping states.
            case '?':
            case ';':
                break;
            case 't':
                if (stack.empty()) {
                    return R::fail(kStackEmpty);
                }
                // Zero skips to the else part, anything else runs on into the then part. In
                // "%?%p1%{8}%<%t3%p1%d%e9%;" a parameter of 2 gives "32", while 9 gives "9".
                if (pop() == 0) {
                    level = 0;
                    state = State::SeekElse;
                }
                break;
            // Met while copying, %e means that the then part has just run, so everything up to the
            // matching %; is skipped.
            case 'e':
                level = 0;
                state = State::SeekEnd;
                break;
            // The colon lets a conversion start with '-' or '+', which directly after % would be
            // taken as the binary operators.
            case ':':
                spec = FormatSpec{};
                state = State::Format;
                break;
            case '#':
                spec = FormatSpec{};
                spec.alternate = true;
                state = State::Format;
                break;
            case ' ':
                spec = FormatSpec{};
                spec.space = true;
                state = State::Format;
                break;
            case '.':
                spec = FormatSpec{};
                spec.stage = FormatSpec::Stage::Precision;
                state = State::Format;
                break;
            default: {
                // The byte is named as the character with its code point, so that the
                // message stays UTF-8 whatever the capability holds.
                std::string message = "unrecognized format option ";
                utf8::append(message, static_cast<char32_t>(c));
                return R::fail(std::move(message));
            }
            }
            break;

        case State::PushParameter:
            if (c < '1' || c > '9') {
                return R::fail("bad param number");
            }
            // Digits 1 to 9 map to indexes 0 to 8; the check above has already refused 0.
            stack.push_back(params[c - '1']);
            state = State::Literal;
            break;

        case State::SetVariable: {
            const bool upper = c >= 'A' && c <= 'Z';
            const bool lower = c >= 'a' && c <= 'z';
            if (!upper && !lower) {
                return R::fail("bad variable name in %P");
            }
            if (stack.empty()) {
                return R::fail(kStackEmpty);
            }
            const Value v = pop();
            // Upper and lower case letters select separate arrays, so 'A' and 'a' are different
            // variables. Both arrays belong to the caller's set, and nothing here clears them.
            if (upper) {
                variables.static_variables[c - 'A'] = v;
            } else {
                variables.dynamic_variables[c - 'a'] = v;
            }
            state = State::Literal;
            break;
        }

        case State::GetVariable:
            if (c >= 'A' && c <= 'Z') {
                stack.push_back(variables.static_variables[c - 'A']);
            } else if (c >= 'a' && c <= 'z') {
                stack.push_back(variables.dynamic_variables[c - 'a']);
            } else {
                return R::fail("bad variable name in %g");
            }
            state = State::Literal;
            break;

        case State::CharConstant:
            // Any byte is accepted, even % or a quote, and its code is pushed: %'A' pushes 65. The
            // closing quote is checked in the next state.
            stack.push_back(static_cast<Value>(c));
            state = State::CharClose;
            break;

        case State::CharClose:
            if (c != '\'') {
                return R::fail("malformed character constant");
            }
            state = State::Literal;
            break;

        case State::IntConstant:
            if (c == '}') {
                stack.push_back(static_cast<Value>(constant));
                state = State::Literal;
            } else if (is_digit(c)) {
                constant = constant * 10 + (c - '0');
                // Checked after each digit, so the 64-bit accumulator never gets near its own
                // limit. A minus sign is not a digit, so a negative constant is refused.
                if (constant > INT32_MAX) {
                    return R::fail("int constant too large");
                }
            } else {
                return R::fail("bad int constant");
            }
            break;

        case State::Format:
            if (c == '#' || c == '+' || c == '-' || c == ' ') {
                if (spec.stage != FormatSpec::Stage::Flags) {
                    return R::fail(kInvalidFormat);
                }
                switch (c) {
                case '#':
                    spec.alternate = true;
                    break;
                case '+':
                    spec.sign = true;
                    break;
                case '-':
                    spec.left = true;
                    break;
                default:
                    spec.space = true;
                    break;
                }
            } else if (c == '.') {
                if (spec.stage == FormatSpec::Stage::Precision) {
                    return R::fail(kInvalidFormat);
                }
                spec.stage = FormatSpec::Stage::Precision;
            } else if (is_digit(c)) {
                const std::uint64_t digit = c - '0';
                // The first digit ends the flags and starts the width; later digits extend the
                // width until a dot moves them to the precision.
                if (spec.stage == FormatSpec::Stage::Flags) {
                    spec.width = digit;
                    spec.stage = FormatSpec::Stage::Width;
                } else if (spec.stage == FormatSpec::Stage::Width) {
                    const std::uint64_t next = spec.width * 10 + digit;
                    if (next < spec.width) {
                        return R::fail("format width overflow");
                    }
                    spec.width = next;
                } else {
                    const std::uint64_t next = spec.precision * 10 + digit;
                    if (next < spec.precision) {
                        return R::fail("format precision overflow");
                    }
                    spec.precision = next;
                }
            } else if (is_conversion(c)) {
                if (stack.empty()) {
                    return R::fail(kStackEmpty);
                }
                auto text = format_value(pop(), c, spec);
                if (!text) {
                    return text;
                }
                output += text.value();
                state = State::Literal;
            } else {
                return R::fail(kInvalidFormat);
            }
            break;

        // Discards the then part. The scan stops at the matching %e, or at %; when there is no
        // else part, and normal expansion resumes after it. In an else-if chain that resumes at
        // the next condition, whose own %t may start another skip.
        case State::SeekElse:
            if (c == '%') {
                state = State::SeekElsePercent;
            }
            break;

        case State::SeekElsePercent:
            if (c == ';') {
                if (level == 0) {
                    state = State::Literal;
                } else {
                    --level;
                    state = State::SeekElse;
                }
            } else if (c == 'e' && level == 0) {
                state = State::Literal;
            } else if (c == '?') {
                ++level;
                state = State::SeekElse;
            } else {
                // Any other byte just completes a sequence. This also consumes the second half of
                // "%%", so a semicolon after an escaped percent is not mistaken for the end
                // marker.
                state = State::SeekElse;
            }
            break;

        // Discards everything after a branch that has run. Unlike the search for an else, it
        // passes over %e at any level, so the remaining arms of an else-if chain are skipped
        // together.
        case State::SeekEnd:
            if (c == '%') {
                state = State::SeekEndPercent;
            }
            break;

        case State::SeekEndPercent:
            if (c == ';') {
                if (level == 0) {
                    state = State::Literal;
                } else {
                    --level;
                    state = State::SeekEnd;
                }
            } else if (c == '?') {
                ++level;
                state = State::SeekEnd;
            } else {
                state = State::SeekEnd;
            }
            break;
        }
    }
    // Values still on the stack are dropped; only what was printed counts.
    return R::ok(std::move(output));
}

} // namespace zelk::detail::term
