#!/usr/bin/env python3
"""Generate library/zelk/printing/src/unicode_tables.cpp from the Unicode Character Database.

The quoted form of a text escapes characters that are not printable and characters
that extend a grapheme cluster. This script derives both properties from the UCD
and writes them as sorted tables of inclusive code-point ranges, looked up by
binary search.

Definitions used:

* Grapheme_Extend: the code points listed with the property Grapheme_Extend in
  DerivedCoreProperties.txt.
* Printable: a code point (U+0000..U+10FFFF) is printable unless its
  General_Category (field 2 of UnicodeData.txt) is one of
      Cc (control), Cf (format), Cs (surrogate), Co (private use),
      Cn (unassigned: every code point that UnicodeData.txt does not list),
      Zl (line separator), Zp (paragraph separator),
      Zs (space separator) other than U+0020 SPACE, which is printable.
  UnicodeData.txt lists large blocks as a pair of "<..., First>" and "<..., Last>"
  lines; every code point between the two has the category of the pair.

The UCD version written into the generated file's header comes from the first
line of DerivedCoreProperties.txt ("# DerivedCoreProperties-15.0.0.txt") or, when
that is missing, from ReadMe.txt in the same directory.

Usage:
    tools/gen_unicode_tables.py [--ucd-dir DIR] [--output FILE] [--check]

The default UCD directory is /usr/share/unicode (Debian package unicode-data).
With --check nothing is written; the exit status is 1 when FILE differs from what
the script would generate.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

MAX_CODE_POINT = 0x10FFFF
NON_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
PRINTABLE_EXCEPTIONS = {0x20}
RANGES_PER_LINE = 4

REPO_ROOT = Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = REPO_ROOT / "library/zelk/printing/src/unicode_tables.cpp"

Range = tuple[int, int]


def read_general_categories(path: Path) -> dict[int, str]:
    """Map every code point listed in UnicodeData.txt to its General_Category."""
    categories: dict[int, str] = {}
    pending_first: tuple[int, str, str] | None = None
    with path.open(encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            fields = line.split(";")
            if len(fields) < 3:
                raise ValueError(f"{path}:{line_no}: malformed line")
            code_point = int(fields[0], 16)
            name, category = fields[1], fields[2]
            if name.endswith(", First>"):
                if pending_first is not None:
                    raise ValueError(f"{path}:{line_no}: range start inside a range")
                pending_first = (code_point, category, name[: -len(", First>")])
                continue
            if name.endswith(", Last>"):
                if pending_first is None:
                    raise ValueError(f"{path}:{line_no}: range end without a start")
                first, first_category, block = pending_first
                if block != name[: -len(", Last>")] or first_category != category:
                    raise ValueError(f"{path}:{line_no}: range end does not match its start")
                for cp in range(first, code_point + 1):
                    categories[cp] = category
                pending_first = None
                continue
            if pending_first is not None:
                raise ValueError(f"{path}:{line_no}: unterminated range")
            categories[code_point] = category
    if pending_first is not None:
        raise ValueError(f"{path}: unterminated range at end of file")
    return categories


def read_property(path: Path, property_name: str) -> set[int]:
    """The code points that DerivedCoreProperties.txt lists with the property."""
    members: set[int] = set()
    with path.open(encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            span, prop = (part.strip() for part in data.split(";", 1))
            if prop != property_name:
                continue
            if ".." in span:
                lo, hi = (int(x, 16) for x in span.split(".."))
            else:
                lo = hi = int(span, 16)
            members.update(range(lo, hi + 1))
    if not members:
        raise ValueError(f"{path}: no code point has the property {property_name}")
    return members


def to_ranges(predicate) -> list[Range]:
    """Maximal inclusive ranges of code points for which the predicate holds."""
    ranges: list[Range] = []
    start = None
    for cp in range(MAX_CODE_POINT + 2):
        inside = cp <= MAX_CODE_POINT and predicate(cp)
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            ranges.append((start, cp - 1))
            start = None
    return ranges


def ucd_version(ucd_dir: Path) -> str:
    derived = ucd_dir / "DerivedCoreProperties.txt"
    with derived.open(encoding="utf-8") as f:
        match = re.match(r"#\s*DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", f.readline())
    if match:
        return match.group(1)
    readme = ucd_dir / "ReadMe.txt"
    if readme.exists():
        match = re.search(r"Version (\d+\.\d+\.\d+)", readme.read_text(encoding="utf-8"))
        if match:
            return match.group(1)
    return "unknown"


def format_table(name: str, doc: str, ranges: list[Range]) -> str:
    lines = [f"/// {doc}", f"constexpr CodePointRange {name}[] = {{"]
    for i in range(0, len(ranges), RANGES_PER_LINE):
        chunk = ranges[i : i + RANGES_PER_LINE]
        lines.append("    " + " ".join(f"{{0x{lo:06x}, 0x{hi:06x}}}," for lo, hi in chunk))
    lines.append("};")
    return "\n".join(lines)


def generate(ucd_dir: Path) -> str:
    categories = read_general_categories(ucd_dir / "UnicodeData.txt")
    extend = read_property(ucd_dir / "DerivedCoreProperties.txt", "Grapheme_Extend")

    def printable(cp: int) -> bool:
        if cp in PRINTABLE_EXCEPTIONS:
            return True
        return categories.get(cp, "Cn") not in NON_PRINTABLE_CATEGORIES

    printable_ranges = to_ranges(printable)
    extend_ranges = to_ranges(lambda cp: cp in extend)
    version = ucd_version(ucd_dir)
    printable_table = format_table(
        "kPrintable",
        "Printable code points: every General_Category except Cc, Cf, Cs, Co, Cn, Zl, Zp and"
        " Zs,\n/// with U+0020 as the one printable space separator.",
        printable_ranges,
    )

    return f"""\
// Generated by tools/gen_unicode_tables.py from the Unicode Character Database,
// version {version}. Do not edit by hand: change the script and run it again.
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "printing/unicode.hpp"

namespace zelk::unicode {{

namespace {{

/// An inclusive range of code points.
struct CodePointRange {{
    char32_t first;
    char32_t last;
}};

// clang-format off
{printable_table}

{format_table("kGraphemeExtend", "Code points with the Grapheme_Extend property.", extend_ranges)}
// clang-format on

/// Whether the sorted, disjoint ranges of `table` contain `code_point`.
template <std::size_t N>
bool contains(const CodePointRange (&table)[N], char32_t code_point) {{
    // The first range that does not end before the code point is the only candidate.
    const CodePointRange* candidate =
        std::lower_bound(std::begin(table), std::end(table), code_point,
                         [](const CodePointRange& range, char32_t cp) {{ return range.last < cp; }});
    return candidate != std::end(table) && candidate->first <= code_point;
}}

}} // namespace

bool is_printable(char32_t code_point) {{
    return contains(kPrintable, code_point);
}}

bool is_grapheme_extend(char32_t code_point) {{
    return contains(kGraphemeExtend, code_point);
}}

}} // namespace zelk::unicode
"""


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd-dir", type=Path, default=Path("/usr/share/unicode"),
                        help="directory holding UnicodeData.txt and DerivedCoreProperties.txt")
    parser.add_argument("--output", type=Path, default=DEFAULT_OUTPUT,
                        help="the C++ file to write (default: %(default)s)")
    parser.add_argument("--check", action="store_true",
                        help="compare with the existing file instead of writing it")
    args = parser.parse_args()

    text = generate(args.ucd_dir)
    if args.check:
        current = args.output.read_text(encoding="utf-8") if args.output.exists() else None
        if current != text:
            print(f"{args.output} is out of date; run {sys.argv[0]}", file=sys.stderr)
            return 1
        return 0
    args.output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
