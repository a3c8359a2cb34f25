#!/usr/bin/env python3
"""Tests of the registry generator (cmake/zelk_test_registry.py), run on small sources
the way the build runs it: the order of the generated registry, the names and source
positions it records, and the declarations it rejects. One more compares what the
scanner finds in golden/declarations.cpp with golden/declarations.model; after a
deliberate change to the scanner, ZELK_UPDATE_GOLDEN=1 rewrites that file."""

import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "cmake", "zelk_test_registry.py")
GOLDEN_SOURCE = os.path.join(HERE, "golden", "declarations.cpp")
GOLDEN_MODEL = os.path.join(HERE, "golden", "declarations.model")


def load_generator():
    spec = importlib.util.spec_from_file_location("zelk_test_registry", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def describe_model(tests):
    """The scanned tests as text, one line each in the order they were found: full
    name, source position (line, first and one-past-last column of the name), macro,
    its second argument, and the enclosing namespaces (inline ones marked)."""
    lines = []
    for test in tests:
        namespaces = "::".join(("inline " if inline else "") + name
                               for name, inline in test.namespaces)
        argument = "-" if test.argument is None else test.argument
        lines.append(f"{test.name} | {test.source_path}:{test.line}:{test.col}-{test.end_col}"
                     f" | {test.macro} | {argument} | {namespaces} | {test.function}")
    return "\n".join(lines) + "\n"

ENTRY = re.compile(
    r'from_static\((?P<name>"[^"]*")sv\),\n'
    r'\s*\.ignore = (?P<ignore>\w+),\n'
    r'\s*\.ignore_message = (?P<message>.*),\n'
    r'\s*\.source_path = "(?P<path>[^"]*)"sv,\n'
    r'\s*\.start_line = (?P<line>\d+),\n'
    r'\s*\.start_col = (?P<col>\d+),\n'
    r'\s*\.end_line = (?P<end_line>\d+),\n'
    r'\s*\.end_col = (?P<end_col>\d+),\n'
    r'\s*\.panic_expectation = (?P<expectation>.*),\n'
    r'(?:.*\n)*?\s*\.kind = ::zelk::TestKind::(?P<kind>\w+),\n'
    r'\s*\},\n'
    r'\s*::zelk::TestBody::(?P<body>\w+)\((?P<function>[^)]*)\)')


def c_string_value(literal):
    """The text of a generated literal (printable ASCII and octal escapes only)."""
    body = literal[1:-1]
    data = bytearray()
    i = 0
    while i < len(body):
        if body[i] == "\\":
            if body[i + 1] in '"\\':
                data.append(ord(body[i + 1]))
                i += 2
            else:
                data.append(int(body[i + 1:i + 4], 8))
                i += 4
        else:
            data.append(ord(body[i]))
            i += 1
    return data.decode("utf-8")


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="registry-")
        self.root = self.directory.name
        self.output = os.path.join(self.root, "build", "registry.cpp")

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(textwrap.dedent(text))
        return path

    def run_generator(self, *paths, extra=()):
        return subprocess.run(
            [sys.executable, GENERATOR, "--output", self.output, "--base-dir", self.root,
             *extra, *paths], capture_output=True, text=True)

    def generate(self, *paths, extra=()):
        result = self.run_generator(*paths, extra=extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.output, encoding="utf-8") as f:
            text = f.read()
        entries = [m.groupdict() for m in ENTRY.finditer(text)]
        for entry in entries:
            entry["name"] = c_string_value(entry["name"])
        return text, entries

    def test_registry_is_in_byte_order_of_names(self):
        # Byte order puts upper case before "_" before lower case, "::" before letters
        # and UTF-8 after ASCII; a locale's collation would not.
        first = self.write("src/one.cpp", """\
            namespace a {
            ZELK_TEST(a) {}
            ZELK_TEST(B) {}
            ZELK_TEST(größe) {}
            ZELK_TEST(_x) {}
            ZELK_TEST(ab) {}
            }
            """)
        second = self.write("src/two.cpp", """\
            namespace a::a { ZELK_TEST(b) {} }
            namespace a { ZELK_TEST(Z) {} ZELK_TEST(b_c) {} ZELK_TEST(bc) {} }
            namespace A { ZELK_TEST(z) {} }
            """)
        _, entries = self.generate(second, first)
        self.assertEqual([e["name"] for e in entries], [
            "A::z", "a::B", "a::Z", "a::_x", "a::a", "a::a::b", "a::ab", "a::b_c", "a::bc",
            "a::größe",
        ])

    def test_names_follow_the_enclosing_namespaces(self):
        source = self.write("src/names.cpp", """\
            #include "zelk/declare.hpp"
            namespace outer {
            namespace inner {
            ZELK_TEST(nested_blocks) {}
            } // namespace inner
            namespace x::y { ZELK_TEST(nested_name) {} }
            inline namespace v1 { ZELK_TEST(in_inline) {} }
            namespace p::inline v2 { ZELK_TEST(nested_inline) {} }
            namespace alias = inner;
            using namespace inner;
            struct Helper { int f() { return 1; } };
            ZELK_TEST(after_a_class) {}
            }
            namespace outer::inner { ZELK_TEST(reopened) {} }
            """)
        text, entries = self.generate(source)
        self.assertEqual([e["name"] for e in entries], [
            "outer::after_a_class", "outer::inner::nested_blocks", "outer::inner::reopened",
            "outer::p::v2::nested_inline", "outer::v1::in_inline", "outer::x::y::nested_name",
        ])
        functions = {e["name"]: e["function"] for e in entries}
        self.assertEqual(functions["outer::v1::in_inline"],
                         "&::outer::v1::zelk_declared_in_inline")
        # Inline namespaces are declared inline again in the registry source.
        self.assertIn("namespace outer { inline namespace v1 {", text)
        self.assertIn("namespace outer { namespace p { inline namespace v2 {", text)

    def test_text_that_only_looks_like_a_declaration_is_skipped(self):
        source = self.write("src/skipped.cpp", """\
            // ZELK_TEST(in_line_comment) {}
            /* ZELK_TEST(in_block_comment) {
            } */
            #define DECLARE(name) ZELK_TEST(name) \\
                { }
            namespace n {
            const char* text = "ZELK_TEST(in_string) { namespace q {";
            const char* raw = R"x(ZELK_TEST(in_raw_string) } " )x";
            const char brace = '{';
            const int million = 1'000'000;
            ZELK_TEST(real) { auto f = [] { return '}'; }; (void)f; }
            }
            """)
        _, entries = self.generate(source)
        self.assertEqual([e["name"] for e in entries], ["n::real"])
        self.assertEqual((entries[0]["line"], entries[0]["col"]), ("11", "11"))

    def test_positions_and_marks(self):
        source = self.write("src/marks.cpp", """\
            namespace m {
            ZELK_TEST(plain) {}
            \tZELK_IGNORE(ignored) {}
            /* ä */ ZELK_IGNORE_BECAUSE(ignored_why, "too " "slow") {}
            ZELK_SHOULD_FAIL(fails) {}
            ZELK_SHOULD_FAIL_WITH(fails_with, R"(a "b")") {}
            ZELK_TEST_KIND(integration, Integration) {}
            ZELK_BENCH(measured, bencher) {}
            ZELK_TEST(
                split_over_lines) {}
            }
            """)
        _, entries = self.generate(source)
        by_name = {e["name"]: e for e in entries}
        # (line, start column, end column): columns count characters, a tab is one.
        positions = {
            "m::plain": (2, 11, 16),
            "m::ignored": (3, 14, 21),
            "m::ignored_why": (4, 29, 40),
            "m::fails": (5, 18, 23),
            "m::fails_with": (6, 23, 33),
            "m::integration": (7, 16, 27),
            "m::measured": (8, 12, 20),
            "m::split_over_lines": (10, 5, 21),
        }
        for name, (line, col, end_col) in positions.items():
            entry = by_name[name]
            self.assertEqual((int(entry["line"]), int(entry["col"]), int(entry["end_line"]),
                              int(entry["end_col"])), (line, col, line, end_col), name)
            self.assertEqual(entry["path"], "src/marks.cpp")
        self.assertEqual(by_name["m::ignored"]["ignore"], "true")
        self.assertEqual(by_name["m::ignored"]["message"], "std::nullopt")
        self.assertEqual(by_name["m::ignored_why"]["message"], '"too " "slow"sv')
        self.assertEqual(by_name["m::plain"]["ignore"], "false")
        self.assertEqual(by_name["m::fails"]["expectation"], "::zelk::PanicExpectation::any()")
        self.assertEqual(by_name["m::fails_with"]["expectation"],
                         '::zelk::PanicExpectation::with_message(R"(a "b")"sv)')
        self.assertEqual(by_name["m::plain"]["expectation"], "::zelk::PanicExpectation::none()")
        self.assertEqual(by_name["m::integration"]["kind"], "Integration")
        self.assertEqual(by_name["m::plain"]["kind"], "Unit")
        self.assertEqual(by_name["m::measured"]["body"], "bench")
        self.assertEqual(by_name["m::plain"]["body"], "test")

    def test_main_is_left_out_on_request_and_unchanged_output_is_not_rewritten(self):
        source = self.write("src/main.cpp", "namespace n { ZELK_TEST(t) {} }\n")
        text, _ = self.generate(source)
        self.assertIn("int main()", text)
        before = os.stat(self.output).st_mtime_ns
        os.utime(self.output, ns=(before - 10**9, before - 10**9))
        self.generate(source)
        self.assertEqual(os.stat(self.output).st_mtime_ns, before - 10**9)
        text, _ = self.generate(source, extra=["--no-main"])
        self.assertNotIn("int main()", text)
        self.assertIn("zelk::declared_tests()", text)

    def test_a_source_outside_the_base_directory_keeps_its_absolute_path(self):
        with tempfile.TemporaryDirectory(prefix="elsewhere-") as elsewhere:
            path = os.path.join(elsewhere, "far.cpp")
            with open(path, "w", encoding="utf-8") as f:
                f.write("namespace n { ZELK_TEST(far) {} }\n")
            _, entries = self.generate(path)
            self.assertEqual(entries[0]["path"], path.replace(os.sep, "/"))

    def test_rejected_declarations_name_the_file_and_line(self):
        cases = [
            ("anonymous", "namespace {\nZELK_TEST(t) {}\n}\n", 2, "anonymous namespace"),
            ("global", "\n\nZELK_TEST(t) {}\n", 3, "global namespace"),
            ("in_class", "namespace n {\nstruct S {\n  ZELK_TEST(t) {}\n};\n}\n", 3,
             "not declared at namespace scope"),
            ("in_function", "namespace n {\nvoid f() {\n  ZELK_TEST(t) {}\n}\n}\n", 3,
             "not declared at namespace scope"),
            ("no_name", "namespace n {\nZELK_TEST() {}\n}\n", 2, "expected ZELK_TEST(name)"),
            ("two_names", "namespace n {\nZELK_TEST(a, b) {}\n}\n", 2,
             "expected ZELK_TEST(name)"),
            ("no_body", "namespace n {\nZELK_TEST(t);\n}\n", 2, "expected the body"),
            ("not_a_call", "namespace n {\nint ZELK_TEST = 0;\n}\n", 2,
             "malformed test declaration"),
            ("bad_kind", "namespace n {\nZELK_TEST_KIND(t, Slow) {}\n}\n", 2,
             "must be one of Unit, Integration, Documentation, Unknown"),
            ("reason_not_literal", "namespace n {\nZELK_IGNORE_BECAUSE(t, kReason) {}\n}\n", 2,
             "must be a string literal"),
            ("prefixed_literal", "namespace n {\nZELK_SHOULD_FAIL_WITH(t, u8\"x\") {}\n}\n", 2,
             "without prefix or suffix"),
            ("bench_without_parameter", "namespace n {\nZELK_BENCH(b) {}\n}\n", 2,
             "expected ZELK_BENCH(name, parameter)"),
            ("reserved", "namespace n {\nZELK_TEST(zelk_declared_x) {}\n}\n", 2,
             "reserved for the declaration macros"),
            ("unbalanced", "namespace n {\nZELK_TEST(t) {}\n}\n}\n", 4, "unbalanced '}'"),
        ]
        for label, text, line, message in cases:
            with self.subTest(label):
                path = self.write(f"bad/{label}.cpp", text)
                result = self.run_generator(path)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr,
                                 re.escape(path) + f":{line}:\\d+: error: .*" + re.escape(message))
                self.assertFalse(os.path.exists(self.output))

    def test_duplicate_names_are_rejected_with_both_places(self):
        first = self.write("src/first.cpp", "namespace a::b {\nZELK_TEST(same) {}\n}\n")
        second = self.write("src/second.cpp",
                            "namespace a {\nnamespace b {\n\nZELK_IGNORE(same) {}\n}\n}\n")
        result = self.run_generator(first, second)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{second}:4:13: error: duplicate test name 'a::b::same' (first declared "
                      f"at {first}:2:11)", result.stderr)
        self.assertFalse(os.path.exists(self.output))

    def test_every_error_of_a_run_is_reported(self):
        bad = self.write("src/bad.cpp", "namespace {\nZELK_TEST(t) {}\n}\n")
        worse = self.write("src/worse.cpp", "namespace n {\nZELK_TEST_KIND(t, Fast) {}\n}\n")
        result = self.run_generator(bad, worse)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{bad}:2:", result.stderr)
        self.assertIn(f"{worse}:2:", result.stderr)


class ScanGoldenTest(unittest.TestCase):
    """The scanner's model of one source with every declaration form, against the
    committed model: a change in what is found, where, or how it is named shows as a
    line that differs."""

    def test_model_matches_the_golden_file(self):
        generator = load_generator()
        actual = describe_model(generator.scan_file(GOLDEN_SOURCE, HERE))
        if os.environ.get("ZELK_UPDATE_GOLDEN") == "1":
            with open(GOLDEN_MODEL, "w", encoding="utf-8", newline="") as f:
                f.write(actual)
        with open(GOLDEN_MODEL, encoding="utf-8", newline="") as f:
            expected = f.read()
        self.maxDiff = None
        self.assertEqual(actual, expected)


if __name__ == "__main__":
    unittest.main()
