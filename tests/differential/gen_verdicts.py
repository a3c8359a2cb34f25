#!/usr/bin/env python3
"""Writes the table the differential checks test (tests/differential/verdicts.cpp,
front_end_verdicts.cpp) run every check against: operands at the edges of every
standard integer type, of float, double and long double, and of texts, and for each
pair of them the true answer, computed here with Python's exact integers, fractions
and the numbers' bit patterns, never with C++'s conversions.

The target's data model (char's signedness, the widths of long and wchar_t, long
double's precision) comes from the build; the test asserts it at compile time.
"""

import argparse
import struct
from fractions import Fraction

INF = "inf"
NEG_INF = "-inf"
NAN = "nan"


def integer_types(model):
    """(C++ name, bits, signed) of every standard integer type, bool first."""
    return [
        ("bool", 1, False),
        ("char", 8, model.char_signed),
        ("signed char", 8, True),
        ("unsigned char", 8, False),
        ("wchar_t", model.wchar_bits, model.wchar_signed),
        ("char8_t", 8, False),
        ("char16_t", 16, False),
        ("char32_t", 32, False),
        ("short", 16, True),
        ("unsigned short", 16, False),
        ("int", 32, True),
        ("unsigned int", 32, False),
        ("long", model.long_bits, True),
        ("unsigned long", model.long_bits, False),
        ("long long", 64, True),
        ("unsigned long long", 64, False),
    ]


def boundary_values(bits, signed):
    if bits == 1:
        return [0, 1]
    low = -(1 << (bits - 1)) if signed else 0
    high = (1 << (bits - 1)) - 1 if signed else (1 << bits) - 1
    wanted = [low, low + 1, -1, 0, 1, high - 1, high]
    values = []
    for v in wanted:
        if low <= v <= high and v not in values:
            values.append(v)
    return sorted(values)


def integer_literal(name, value):
    if name == "bool":
        return "true" if value else "false"
    if value >= 0:
        text = f"{value}ULL"
    elif value == -(1 << 63):
        text = "(-9223372036854775807LL - 1)"
    else:
        text = f"({value}LL)"
    return f"static_cast<{name}>({text})"


def order(a, b):
    """'<', '=', '>' or 'u' (unordered: a NaN) of two exact values."""
    if a == NAN or b == NAN:
        return "u"
    rank = lambda v: (-1, 0) if v == NEG_INF else (1, 0) if v == INF else (0, v)
    ra, rb = rank(a), rank(b)
    return "<" if ra < rb else ">" if ra > rb else "="


# Floating point: a value is a Fraction, INF, NEG_INF or NAN; each format by its
# significand's digits and its exponent range.
FORMATS = {"float": (24, -126, 127), "double": (53, -1022, 1023)}


def format_of(model):
    formats = dict(FORMATS)
    digits = model.ldouble_digits
    formats["long double"] = {53: (53, -1022, 1023), 64: (64, -16382, 16383),
                              113: (113, -16382, 16383)}[digits]
    return formats


def float_values(digits, emin, emax):
    one_ulp = Fraction(1, 1 << (digits - 1))
    denorm_min = Fraction(1, 1 << (digits - 1 - emin))
    min_normal = Fraction(1, 1 << -emin)
    largest = (2 - one_ulp) * (Fraction(1 << emax))
    values = [Fraction(0), "-0", denorm_min, -denorm_min, 2 * denorm_min,
              min_normal - denorm_min, min_normal, Fraction(1), 1 + one_ulp, 1 - one_ulp / 2,
              1 + 4 * one_ulp, 1 + 5 * one_ulp, 1 - 2 * one_ulp, -1, Fraction(3, 2),
              largest, largest - one_ulp * (1 << emax), -largest, INF, NEG_INF, NAN]
    return values


def exact(v):
    return Fraction(0) if v == "-0" else v


def binade(m):
    """A positive m as (significand in [1, 2), power of two)."""
    e = 0
    while m >= 2:
        m /= 2
        e += 1
    while m < 1:
        m *= 2
        e -= 1
    return m, e


def float_literal(name, digits, v):
    suffix = {"float": "f", "double": "", "long double": "L"}[name]
    limits = f"std::numeric_limits<{name}>"
    if v == INF:
        return f"{limits}::infinity()"
    if v == NEG_INF:
        return f"-{limits}::infinity()"
    if v == NAN:
        return f"{limits}::quiet_NaN()"
    if v == "-0":
        return f"-0.0{suffix}"
    # A hexadecimal literal, exact: significand and power of two.
    sign = "-" if v < 0 else ""
    m = abs(v)
    if m == 0:
        return f"0.0{suffix}"
    m, e = binade(m)
    scaled = m * (1 << (digits - 1))
    assert scaled.denominator == 1, v
    return f"{sign}0x{int(scaled):x}p{e - (digits - 1)}{suffix}"


def ulp_key(fmt, v):
    """The position of a finite value among its format's finite values (±0 one place)."""
    digits, emin, _ = fmt
    v = exact(v)
    sign = -1 if v < 0 else 1
    m = abs(v)
    quantum_min = Fraction(1, 1 << (digits - 1 - emin))
    if m < Fraction(1, 1 << -emin):
        position = m / quantum_min
    else:
        m, e = binade(m)
        # Each binade above the subnormals holds 2^(digits-1) values.
        position = (e - emin + 1) * (1 << (digits - 1)) + (m - 1) * (1 << (digits - 1))
    assert position.denominator == 1
    return sign * int(position)


def check_ulp_key_with_struct():
    """The counting above agrees with the bit patterns for float and double."""
    for fmt_name, code, size in (("float", "f", 4), ("double", "d", 8)):
        fmt = FORMATS[fmt_name]
        for v in float_values(*fmt):
            if v in (INF, NEG_INF, NAN):
                continue
            x = float(exact(v)) if v != "-0" else -0.0
            bits = int.from_bytes(struct.pack("<" + code, x), "little")
            sign = 1 << (size * 8 - 1)
            key = -(bits & ~sign) if bits & sign else bits
            assert key == ulp_key(fmt, v), (fmt_name, v)


def within_ulps(fmt, a, b, n):
    if NAN in (a, b):
        return False
    if a in (INF, NEG_INF) or b in (INF, NEG_INF):
        return a == b
    return abs(ulp_key(fmt, a) - ulp_key(fmt, b)) <= n


def near(a, b, tolerance):
    if NAN in (a, b, tolerance):
        return False
    if a in (INF, NEG_INF) or b in (INF, NEG_INF):
        distance = 0 if a == b else INF
    else:
        distance = abs(exact(a) - exact(b))
    if tolerance == INF:
        return True
    if distance == INF:
        return False
    return distance <= exact(tolerance)


TEXTS = [b"", b"a", b"A", b"ab", b"aB", b"abc", b"b", b"ba", b"\xff", b"a\x00b", b"a\x00c"]
NEAR_TOLERANCES = ["0", "denorm_min", "half", "one", "largest", "inf", "nan"]


def c_string(data):
    return '"' + "".join(f"\\{c:03o}" if c < 0x20 or c > 0x7e or c in b'"\\' else chr(c)
                         for c in data) + '"'


def rows(out, operands, cell):
    """One string literal per left operand, the cells of every right operand, and the
    declaration's end."""
    for a in operands:
        out.append('    "' + "".join(cell(a, b) for b in operands) + '"')
    out.append(";")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--char-signed", type=int, required=True)
    parser.add_argument("--wchar-bits", type=int, required=True)
    parser.add_argument("--wchar-signed", type=int, required=True)
    parser.add_argument("--long-bits", type=int, required=True)
    parser.add_argument("--ldouble-digits", type=int, required=True)
    model = parser.parse_args()
    check_ulp_key_with_struct()

    out = ["// Generated by tests/differential/gen_verdicts.py: do not edit.", "#pragma once",
           "#include <cstddef>", "#include <limits>", "#include <string_view>", "",
           "namespace verdict_table {", ""]

    # Integers: every type's values, then one order character per pair of operands.
    types = integer_types(model)
    operands = []
    out.append("/// The data model the table was computed for: each type's width and signedness.")
    out.append("template <class T> struct Integer;")
    for name, bits, signed in types:
        values = boundary_values(bits, signed)
        first = len(operands)
        operands += values
        literals = ", ".join(integer_literal(name, v) for v in values)
        out.append(f"template <> struct Integer<{name}> {{")
        out.append(f"    static constexpr int bits = {bits};")
        out.append(f"    static constexpr bool is_signed = {'true' if signed else 'false'};")
        out.append(f"    static constexpr {name} values[] = {{{literals}}};")
        out.append(f"    static constexpr std::size_t first = {first};")
        out.append(f'    static constexpr const char* name = "{name}";')
        out.append("};")
    out.append("#define VERDICT_TABLE_INTEGER_TYPES " + ", ".join(n for n, _, _ in types))
    out.append(f"inline constexpr std::size_t integer_count = {len(operands)};")
    out.append("/// integer_order[i * integer_count + j]: how operand i compares to operand j.")
    out.append("inline constexpr std::string_view integer_order =")
    for a in operands:
        out.append('    "' + "".join(order(a, b) for b in operands) + '"')
    out.append(";")
    out.append("")

    # Floating point: the same for float, double and long double together, then for
    # each format's own pairs the ULP distances, and for double and float the near
    # check with each tolerance.
    formats = format_of(model)
    float_operands = []
    out.append("template <class T> struct Floating;")
    for name in ("float", "double", "long double"):
        digits, emin, emax = formats[name]
        values = float_values(digits, emin, emax)
        first = len(float_operands)
        float_operands += [(name, v) for v in values]
        literals = ", ".join(float_literal(name, digits, v) for v in values)
        out.append(f"template <> struct Floating<{name}> {{")
        out.append(f"    static constexpr int digits = {digits};")
        out.append(f"    static constexpr {name} values[] = {{{literals}}};")
        out.append(f"    static constexpr std::size_t first = {first};")
        out.append(f'    static constexpr const char* name = "{name}";')
        out.append("};")
    out.append(f"inline constexpr std::size_t floating_count = {len(float_operands)};")
    out.append("inline constexpr std::string_view floating_order =")
    for _, a in float_operands:
        out.append('    "' + "".join(order(exact(a), exact(b)) for _, b in float_operands) + '"')
    out.append(";")
    out.append("/// floating_ulps[i * floating_count + j], for operands of one format: the")
    out.append("/// largest n in {0, 1, 4} of within n ULPs that holds: '0', '1', '4', else 'x'.")
    out.append("inline constexpr std::string_view floating_ulps =")
    def ulps_cell(left, right):
        (na, a), (nb, b) = left, right
        if na != nb:
            return "-"
        return next((str(n) for n in (0, 1, 4) if within_ulps(formats[na], a, b, n)), "x")
    rows(out, float_operands, ulps_cell)
    # The near check's tolerances, as doubles.
    double_fmt = formats["double"]
    double_values = float_values(*double_fmt)
    tolerance_values = {"0": Fraction(0), "denorm_min": double_values[2], "half": Fraction(1, 2),
                        "one": Fraction(1), "largest": double_values[15], "inf": INF, "nan": NAN}
    out.append("inline constexpr double near_tolerances[] = {" + ", ".join(
        float_literal("double", 53, tolerance_values[t]) for t in NEAR_TOLERANCES) + "};")
    out.append(f"inline constexpr std::size_t near_tolerance_count = {len(NEAR_TOLERANCES)};")
    out.append("/// floating_near[(i * floating_count + j) * near_tolerance_count + t], for float")
    out.append("/// and double operands of one format: whether |i - j| <= tolerance t exactly.")
    out.append("inline constexpr std::string_view floating_near =")
    def near_cell(left, right):
        (na, a), (nb, b) = left, right
        if na != nb or na == "long double":
            return "-" * len(NEAR_TOLERANCES)
        return "".join("1" if near(exact(a), exact(b), tolerance_values[t]) else "0"
                       for t in NEAR_TOLERANCES)
    rows(out, float_operands, near_cell)
    out.append("")

    # Texts: byte order (as unsigned bytes), case-blind equality for ASCII letters, and
    # containment.
    out.append("struct Text {")
    out.append("    const char* data;")
    out.append("    std::size_t size;")
    out.append("};")
    out.append("inline constexpr Text texts[] = {" + ", ".join(
        f"{{{c_string(t)}, {len(t)}}}" for t in TEXTS) + "};")
    out.append(f"inline constexpr std::size_t text_count = {len(TEXTS)};")
    out.append("/// text_facts[(i * text_count + j) * 6 + k]: k = 0 order of i to j ('<', '=', '>'),")
    out.append("/// 1 equal as C strings (up to the first NUL) ignoring ASCII case, 2 j within i, 3 i starts with j, 4 i ends with j,")
    out.append("/// 5 equal as C strings (up to the first NUL), each '1' or '0'.")
    out.append("inline constexpr std::string_view text_facts =")
    for a in TEXTS:
        row = ""
        for b in TEXTS:
            ca, cb = a.split(b"\x00")[0], b.split(b"\x00")[0]
            row += order(a, b)
            row += "1" if ca.lower() == cb.lower() else "0"
            row += "1" if b in a else "0"
            row += "1" if a.startswith(b) else "0"
            row += "1" if a.endswith(b) else "0"
            row += "1" if ca == cb else "0"
        out.append('    "' + row + '"')
    out.append(";")
    out.append("")
    out.append("} // namespace verdict_table")
    with open(model.out, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
