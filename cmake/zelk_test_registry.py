#!/usr/bin/env python3
"""Generates the registry source of a test executable from the tests declared in its
sources with the macros of test/declare.hpp.

    zelk_test_registry.py --output REGISTRY.cpp --base-dir DIR [--no-main] SOURCE...

Each source is read as C++ tokens (comments, string and character literals and
preprocessor lines are skipped) while the enclosing namespaces are tracked, so a
declaration's full name is its namespace path and function name joined with "::".
The registry lists the tests in ascending byte order of their UTF-8 names. Its
source paths are relative to DIR (absolute when a source lies outside it), written
with "/"; lines and columns are 1-based and count characters (a tab is one).

Errors (a malformed declaration, a test outside a named namespace, two tests with
the same name) are printed as "FILE:LINE:COLUMN: error: MESSAGE" and end the program
with status 1, before anything is written. The output file is rewritten only when
its text changes, so an edit that leaves the declarations alone rebuilds nothing.
"""

import argparse
import os
import sys

# Macro name -> (number of arguments, what the second argument is).
MACROS = {
    "ZELK_TEST": (1, None),
    "ZELK_IGNORE": (1, None),
    "ZELK_IGNORE_BECAUSE": (2, "reason"),
    "ZELK_SHOULD_FAIL": (1, None),
    "ZELK_SHOULD_FAIL_WITH": (2, "text"),
    "ZELK_TEST_KIND": (2, "kind"),
    "ZELK_BENCH": (2, "parameter"),
}
KINDS = ("Unit", "Integration", "Documentation", "Unknown")
RESERVED_PREFIXES = ("zelk_declared_", "zelk_deferred_")
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c++", ".C", ".hpp", ".hh", ".hxx", ".h", ".ipp",
                   ".inl", ".tpp")
STRING_PREFIXES = ("", "L", "u", "U", "u8")


class DeclarationError(Exception):
    def __init__(self, path, line, col, message):
        super().__init__(f"{path}:{line}:{col}: error: {message}")


class Token:
    __slots__ = ("kind", "text", "line", "col", "end_col")

    def __init__(self, kind, text, line, col, end_col):
        self.kind = kind  # "ident", "string", "char", "number", "punct"
        self.text = text
        self.line = line
        self.col = col
        self.end_col = end_col

    def __repr__(self):
        return f"Token({self.kind}, {self.text!r}, {self.line}:{self.col})"


def is_ident_start(c):
    return c.isalpha() or c == "_" or c == "$" or ord(c) >= 0x80


def is_ident_char(c):
    return c.isalnum() or c == "_" or c == "$" or ord(c) >= 0x80


class Lexer:
    """Splits C++ source text into the tokens the scanner needs."""

    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.pos = 0
        self.line = 1
        self.line_start = 0
        self.at_line_start = True  # only blanks seen since the last line break

    def error(self, message, line=None, col=None):
        return DeclarationError(self.path, line or self.line,
                                col or self.pos - self.line_start + 1, message)

    def newline(self):
        self.line += 1
        self.line_start = self.pos
        self.at_line_start = True

    def advance_over(self, end):
        """Moves to `end`, counting the line breaks passed."""
        while self.pos < end:
            if self.text[self.pos] == "\n":
                self.pos += 1
                self.newline()
            else:
                self.pos += 1

    def skip_quoted(self, quote, line, col):
        """Moves past a quoted literal whose opening quote is at self.pos."""
        text = self.text
        i = self.pos + 1
        while True:
            if i >= len(text) or text[i] == "\n":
                raise self.error("unterminated literal", line, col)
            if text[i] == "\\":
                i += 2
                continue
            if text[i] == quote:
                self.pos = i + 1
                return
            i += 1

    def skip_raw_string(self, line, col):
        """Moves past a raw string literal; self.pos is at its opening quote."""
        text = self.text
        open_paren = text.find("(", self.pos)
        if open_paren < 0 or open_paren - self.pos - 1 > 16:
            raise self.error("malformed raw string literal", line, col)
        delimiter = ")" + text[self.pos + 1:open_paren] + '"'
        end = text.find(delimiter, open_paren)
        if end < 0:
            raise self.error("unterminated raw string literal", line, col)
        self.advance_over(end + len(delimiter))

    def skip_directive(self):
        """Skips a preprocessor directive up to its line break, following line splices."""
        text = self.text
        while self.pos < len(text):
            c = text[self.pos]
            if c == "\\" and text.startswith("\n", self.pos + 1):
                self.pos += 2
                self.newline()
            elif c == "\\" and text.startswith("\r\n", self.pos + 1):
                self.pos += 3
                self.newline()
            elif c == "\n":
                return
            elif text.startswith("/*", self.pos):
                end = text.find("*/", self.pos + 2)
                self.advance_over(len(text) if end < 0 else end + 2)
            elif text.startswith("//", self.pos):
                # A line comment ends the directive, but a splice may continue it.
                while self.pos < len(text) and text[self.pos] != "\n":
                    if text.startswith("\\\n", self.pos):
                        self.pos += 2
                        self.newline()
                    else:
                        self.pos += 1
                return
            else:
                self.pos += 1

    def tokens(self):
        text = self.text
        n = len(text)
        while self.pos < n:
            c = text[self.pos]
            if c == "\n":
                self.pos += 1
                self.newline()
                continue
            if c in " \t\r\f\v":
                self.pos += 1
                continue
            if c == "\\" and text.startswith("\n", self.pos + 1):
                self.pos += 2
                self.newline()
                continue
            if text.startswith("//", self.pos):
                end = text.find("\n", self.pos)
                self.pos = n if end < 0 else end
                continue
            if text.startswith("/*", self.pos):
                end = text.find("*/", self.pos + 2)
                if end < 0:
                    raise self.error("unterminated comment")
                self.advance_over(end + 2)
                continue
            if c == "#" and self.at_line_start:
                self.skip_directive()
                continue
            self.at_line_start = False
            line, col = self.line, self.pos - self.line_start + 1
            start = self.pos
            if is_ident_start(c):
                i = self.pos + 1
                while i < n and is_ident_char(text[i]):
                    i += 1
                word = text[self.pos:i]
                self.pos = i
                if i < n and text[i] in "\"'":
                    raw = word.endswith("R") and text[i] == '"'
                    prefix = word[:-1] if raw else word
                    if prefix in STRING_PREFIXES:
                        if raw:
                            self.skip_raw_string(line, col)
                        else:
                            self.skip_quoted(text[i], line, col)
                        self.skip_suffix()
                        kind = "string" if text[i] == '"' else "char"
                        yield Token(kind, text[start:self.pos], line, col, col)
                        continue
                yield Token("ident", word, line, col, col + len(word))
                continue
            if c in "\"'":
                self.skip_quoted(c, line, col)
                self.skip_suffix()
                kind = "string" if c == '"' else "char"
                yield Token(kind, text[start:self.pos], line, col, col)
                continue
            if c.isdigit() or (c == "." and self.pos + 1 < n and text[self.pos + 1].isdigit()):
                # A preprocessing number: digits, letters, dots, digit separators and
                # signs after an exponent.
                i = self.pos + 1
                while i < n:
                    d = text[i]
                    if d in "+-" and text[i - 1] in "eEpP":
                        i += 1
                    elif d == "'" and i + 1 < n and is_ident_char(text[i + 1]):
                        i += 2
                    elif is_ident_char(d) or d == ".":
                        i += 1
                    else:
                        break
                self.pos = i
                yield Token("number", text[start:i], line, col, col)
                continue
            if text.startswith("::", self.pos):
                self.pos += 2
                yield Token("punct", "::", line, col, col + 2)
                continue
            self.pos += 1
            yield Token("punct", c, line, col, col + 1)

    def skip_suffix(self):
        while self.pos < len(self.text) and is_ident_char(self.text[self.pos]):
            self.pos += 1


class Test:
    __slots__ = ("name", "path", "source_path", "line", "col", "end_col", "macro", "namespaces",
                 "function", "argument")

    def __init__(self, **fields):
        for key, value in fields.items():
            setattr(self, key, value)


class Scanner:
    """Finds the declared tests of one source, tracking the enclosing scopes."""

    def __init__(self, path, source_path, text):
        self.path = path
        self.source_path = source_path
        self.tokens = list(Lexer(path, text).tokens())
        self.index = 0
        # One entry per open brace: ("namespace", [(name, inline), ...]), ("anonymous",)
        # or ("other",).
        self.scopes = []

    def error(self, token, message):
        if token is None:
            last = self.tokens[-1] if self.tokens else None
            line, col = (last.line, last.end_col) if last else (1, 1)
            return DeclarationError(self.path, line, col, message)
        return DeclarationError(self.path, token.line, token.col, message)

    def peek(self, offset=0):
        i = self.index + offset
        return self.tokens[i] if i < len(self.tokens) else None

    def next(self):
        token = self.peek()
        self.index += 1
        return token

    def skip_attributes(self):
        while self.peek() and self.peek().text == "[" and self.peek(1) and \
                self.peek(1).text == "[":
            depth = 0
            while True:
                token = self.next()
                if token is None:
                    raise self.error(None, "unterminated attribute")
                if token.text == "[":
                    depth += 1
                elif token.text == "]":
                    depth -= 1
                    if depth == 0:
                        break

    def namespace_header(self, is_inline):
        """Reads what follows `namespace`; pushes a scope when a body opens."""
        self.skip_attributes()
        names = []
        inline_next = is_inline
        while True:
            token = self.peek()
            if token is None:
                return
            if token.kind == "ident" and token.text == "inline":
                inline_next = True
                self.next()
                continue
            if token.kind == "ident":
                names.append((token.text, inline_next))
                inline_next = False
                self.next()
                if self.peek() and self.peek().text == "::":
                    self.next()
                    continue
            break
        self.skip_attributes()
        token = self.peek()
        if token is not None and token.text == "{":
            self.next()
            self.scopes.append(("namespace", names) if names else ("anonymous",))
        # Anything else (an alias, `using namespace x;`) opens no scope.

    def scan(self):
        tests = []
        while self.index < len(self.tokens):
            token = self.next()
            if token.kind != "ident" and token.kind != "punct":
                continue
            if token.text == "namespace" and token.kind == "ident":
                previous = self.tokens[self.index - 2] if self.index >= 2 else None
                is_inline = previous is not None and previous.text == "inline"
                self.namespace_header(is_inline)
            elif token.text == "{":
                self.scopes.append(("other",))
            elif token.text == "}":
                if not self.scopes:
                    raise self.error(token, "unbalanced '}': the enclosing namespaces of the "
                                     "tests cannot be determined")
                self.scopes.pop()
            elif token.kind == "ident" and token.text in MACROS:
                tests.append(self.declaration(token))
        if self.scopes:
            raise self.error(None, "unbalanced '{': the enclosing namespaces of the tests "
                             "cannot be determined")
        return tests

    def declaration(self, macro):
        arity, second = MACROS[macro.text]
        usage = f"{macro.text}(name" + (f", {second})" if second else ")")
        opening = self.peek()
        if opening is None or opening.text != "(":
            raise self.error(macro, f"malformed test declaration: expected {usage}")
        self.next()
        name = self.next()
        if name is None or name.kind != "ident":
            raise self.error(name or macro, f"malformed test declaration: expected {usage}")
        argument = None
        if arity == 2:
            comma = self.next()
            if comma is None or comma.text != ",":
                raise self.error(comma or name, f"malformed test declaration: expected {usage}")
            argument = self.argument(macro, second, usage)
        closing = self.next()
        if closing is None or closing.text != ")":
            raise self.error(closing or name, f"malformed test declaration: expected {usage}")
        body = self.peek()
        if body is None or body.text != "{":
            raise self.error(body or closing,
                             f"malformed test declaration: expected the body after {usage}")
        if any(name.text.startswith(p) for p in RESERVED_PREFIXES):
            raise self.error(name, f"test name '{name.text}' begins with a prefix reserved "
                             "for the declaration macros")
        namespaces = []
        for scope in self.scopes:
            if scope[0] == "anonymous":
                raise self.error(macro, f"test '{name.text}' is declared in an anonymous "
                                 "namespace; declare it in a named namespace")
            if scope[0] != "namespace":
                raise self.error(macro, f"test '{name.text}' is not declared at namespace "
                                 "scope")
            namespaces.extend(scope[1])
        if not namespaces:
            raise self.error(macro, f"test '{name.text}' is declared in the global namespace; "
                             "declare it in a named namespace")
        full = "::".join([n for n, _ in namespaces] + [name.text])
        return Test(name=full, path=self.path, source_path=self.source_path, line=name.line,
                    col=name.col, end_col=name.end_col, macro=macro.text,
                    namespaces=namespaces, function=name.text, argument=argument)

    def argument(self, macro, what, usage):
        if what == "kind":
            token = self.next()
            if token is None or token.kind != "ident" or token.text not in KINDS:
                raise self.error(token or macro, "the test kind must be one of " +
                                 ", ".join(KINDS))
            return token.text
        if what == "parameter":
            token = self.next()
            if token is None or token.kind != "ident":
                raise self.error(token or macro, f"malformed benchmark declaration: expected "
                                 f"{usage}")
            return token.text
        # A reason or a text: one or more adjacent plain or raw string literals, copied
        # into the registry as they are written.
        literals = []
        while self.peek() is not None and self.peek().kind == "string":
            literal = self.next()
            if not literal.text.startswith(('"', 'R"')) or not literal.text.endswith('"'):
                raise self.error(literal, f"the {what} of {macro.text} must be a string "
                                 "literal without prefix or suffix")
            literals.append(literal.text)
        if not literals:
            raise self.error(self.peek() or macro, f"the {what} of {macro.text} must be a "
                             "string literal")
        return " ".join(literals)


def source_path_for(path, base_dir):
    absolute = os.path.abspath(path)
    try:
        relative = os.path.relpath(absolute, base_dir)
    except ValueError:  # another drive
        relative = None
    if relative is None or relative == ".." or relative.startswith(".." + os.sep):
        relative = absolute
    return relative.replace(os.sep, "/")


def scan_file(path, base_dir):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", "surrogateescape")
    if text.startswith("\ufeff"):
        text = text[1:]
    text = text.replace("\r\n", "\n")
    return Scanner(path, source_path_for(path, base_dir), text).scan()


def cpp_string(text):
    """A C++ string literal holding the UTF-8 bytes of `text`."""
    out = ['"']
    for byte in text.encode("utf-8", "surrogateescape"):
        c = chr(byte)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= byte < 0x7F:
            out.append(c)
        else:
            out.append(f"\\{byte:03o}")
    out.append('"')
    return "".join(out)


def name_key(test):
    return test.name.encode("utf-8", "surrogateescape")


def check_duplicates(tests):
    errors = []
    first = {}
    for test in tests:
        if test.name in first:
            other = first[test.name]
            errors.append(DeclarationError(
                test.path, test.line, test.col,
                f"duplicate test name '{test.name}' (first declared at "
                f"{other.path}:{other.line}:{other.col})"))
        else:
            first[test.name] = test
    return errors


def namespace_opening(namespaces):
    """The lines that open and close the test's namespaces in the registry source."""
    if any(inline for _, inline in namespaces):
        opening = " ".join(f"{'inline ' if inline else ''}namespace {name} {{"
                           for name, inline in namespaces)
        return opening, "}" * len(namespaces)
    path = "::".join(name for name, _ in namespaces)
    return f"namespace {path} {{", f"}} // namespace {path}"


def descriptor(test):
    ignore = test.macro in ("ZELK_IGNORE", "ZELK_IGNORE_BECAUSE")
    message = f"{test.argument}sv" if test.macro == "ZELK_IGNORE_BECAUSE" else "std::nullopt"
    if test.macro == "ZELK_SHOULD_FAIL":
        expectation = "::zelk::PanicExpectation::any()"
    elif test.macro == "ZELK_SHOULD_FAIL_WITH":
        expectation = f"::zelk::PanicExpectation::with_message({test.argument}sv)"
    else:
        expectation = "::zelk::PanicExpectation::none()"
    kind = test.argument if test.macro == "ZELK_TEST_KIND" else "Unit"
    return "\n".join([
        "    ::zelk::TestDescriptor{",
        f"        .name = ::zelk::TestLabel::from_static({cpp_string(test.name)}sv),",
        f"        .ignore = {'true' if ignore else 'false'},",
        f"        .ignore_message = {message},",
        f"        .source_path = {cpp_string(test.source_path)}sv,",
        f"        .start_line = {test.line},",
        f"        .start_col = {test.col},",
        f"        .end_line = {test.line},",
        f"        .end_col = {test.end_col},",
        f"        .panic_expectation = {expectation},",
        "        .compile_fail = false,",
        "        .build_only = false,",
        f"        .kind = ::zelk::TestKind::{kind},",
        "    },",
    ])


def generate(tests, with_main, reuse_threads=False):
    tests = sorted(tests, key=name_key)
    out = [
        "// Generated by zelk_test_registry.py from the tests declared with test/declare.hpp;",
        "// do not edit.",
        "",
        "#include <array>",
        "#include <optional>",
        "#include <span>",
        "#include <string_view>",
        "",
        '#include "zelk/declare.hpp"',
        '#include "zelk/harness.hpp"',
        '#include "zelk/types.hpp"',
        "",
    ]
    # The functions the entries name, declared once per namespace.
    by_namespace = {}
    for test in tests:
        parameters = "::zelk::Bencher&" if test.macro == "ZELK_BENCH" else ""
        by_namespace.setdefault(tuple(test.namespaces), []).append(
            f"::zelk::TestResult zelk_declared_{test.function}({parameters});")
    for namespaces, declarations in by_namespace.items():
        opening, closing = namespace_opening(namespaces)
        out += [opening] + declarations + [closing, ""]
    out += ["namespace {", "", "using namespace std::string_view_literals;", ""]
    if tests:
        # One array rather than one variable per entry: an entry has a destructor, and
        # the array registers a single loop over all of them at start-up. With a
        # variable per entry the static initialiser holds one registration per test,
        # and optimising that function takes time that grows with the square of the
        # test count (minutes for ten thousand tests).
        out.append(f"constinit const ::zelk::TestEntry kEntries[{len(tests)}] = {{")
        for test in tests:
            qualified = "::" + "::".join(n for n, _ in test.namespaces)
            function = f"&{qualified}::zelk_declared_{test.function}"
            body = "bench" if test.macro == "ZELK_BENCH" else "test"
            out.append(f"// {test.source_path}:{test.line}")
            out.append("{")
            out.append(descriptor(test))
            out.append(f"    ::zelk::TestBody::{body}({function}),")
            out.append("},")
        out += ["};", ""]
    out.append("/// The declared tests in ascending byte order of their names.")
    out.append(f"constinit const std::array<const ::zelk::TestEntry*, {len(tests)}> kRegistry = {{")
    for index in range(len(tests)):
        out.append(f"    &kEntries[{index}],")
    out += ["};", "", "} // namespace", ""]
    if reuse_threads:
        # Set before main() runs, so that a program with its own main() gets it too.
        out += ["namespace {", "",
                "/// The executable runs its tests on reused threads unless "
                "ZELK_TEST_REUSE_THREADS says otherwise.",
                "[[maybe_unused]] const bool kReuseThreads = [] {",
                "    ::zelk::set_test_thread_reuse_default(true);",
                "    return true;",
                "}();", "", "} // namespace", ""]
    out.append("std::span<const ::zelk::TestEntry* const> zelk::declared_tests() {")
    out.append("    return kRegistry;")
    out.append("}")
    if with_main:
        out += ["", "int main() {", "    return ::zelk::run_main(kRegistry);", "}"]
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    data = text.encode("utf-8", "surrogateescape")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="the registry source to write")
    parser.add_argument("--base-dir", required=True,
                        help="directory the recorded source paths are relative to")
    parser.add_argument("--no-main", action="store_true",
                        help="leave main() to the program (it calls zelk::declared_tests())")
    parser.add_argument("--reuse-threads", action="store_true",
                        help="run the tests on reused threads unless ZELK_TEST_REUSE_THREADS "
                             "says otherwise")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args(argv)
    base_dir = os.path.abspath(args.base_dir)
    tests = []
    errors = []
    for path in args.sources:
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        try:
            tests.extend(scan_file(path, base_dir))
        except DeclarationError as error:
            errors.append(error)
        except OSError as error:
            errors.append(f"{path}: error: {error.strerror}")
    errors.extend(check_duplicates(tests))
    if errors:
        for error in errors:
            print(error, file=sys.stderr)
        return 1
    write_if_changed(args.output, generate(tests, not args.no_main, args.reuse_threads))
    return 0


if __name__ == "__main__":
    sys.exit(main())
