#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ (committed; run again only to
rebuild them): real compiled descriptions from the machine's terminfo database, the
capability strings they carry, hand-built hostile description files, and the
documented examples of each input (capabilities with their parameters, command
lines, names and outputs).

    python3 fuzz/make_seeds.py [TERMINFO_DIR]   (default /lib/terminfo)
"""

import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# Entries the CI machine's ncurses-base ships; small, and between them they use
# every part of the parameter language that colour output needs.
TERMINALS = ["xterm-256color", "xterm", "vt100", "linux", "screen-256color", "rxvt-unicode", "dumb",
             "ansi", "tmux", "cygwin"]
# Positions of interesting string capabilities (sgr0, cup, sgr, op, setaf, setab).
STRING_POSITIONS = {"sgr0": 39, "cup": 10, "sgr": 131, "op": 297, "setaf": 359, "setab": 360,
                    "csr": 3, "initc": 299}


def target_dir(name):
    path = os.path.join(CORPUS, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def write(directory, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def find(db, term):
    for sub in (term[0], "%x" % ord(term[0])):
        path = os.path.join(db, sub, term)
        if os.path.isfile(path):
            return path
    return None


def strings_of(blob):
    """The string capabilities of a compiled description: {position: bytes}."""
    magic, names, bools, nums, offs, table = struct.unpack_from("<Hhhhhh", blob, 0)
    width = 2 if magic == 0o432 else 4
    at = 12 + names + bools
    at += at % 2
    at += nums * width
    offsets = struct.unpack_from("<%dH" % offs, blob, at)
    at += offs * 2
    table_bytes = blob[at:at + table]
    out = {}
    for position, offset in enumerate(offsets):
        if offset < 0xFFFE and offset < len(table_bytes):
            end = table_bytes.find(b"\0", offset)
            out[position] = table_bytes[offset:end]
    return out


def header(magic=0o432, names=2, bools=0, nums=0, offs=0, table=0):
    return struct.pack("<Hhhhhh", magic, names, bools, nums, offs, table)


def terminfo_seeds(db):
    d = target_dir("terminfo_parse")
    blobs = {}
    for term in TERMINALS:
        path = find(db, term)
        if path:
            with open(path, "rb") as f:
                blobs[term] = f.read()
            write(d, "real-" + term, blobs[term])
    hostile = {
        "bad-magic": struct.pack("<H", 0x1234) + bytes(10),
        "length-minus-two": header(names=-2),
        "length-minus-one": header(names=2, bools=-1, nums=-1, offs=-1, table=-1) + b"x\0",
        "names-zero": header(names=0),
        "too-many-booleans": header(bools=45) + b"x\0" + bytes(45),
        "too-many-numbers": header(nums=40),
        "too-many-strings": header(offs=415),
        "names-not-utf8": header(names=3) + b"\xff\xfe\0",
        "names-no-terminator": header(names=2) + b"xy",
        "two-names": header(names=6) + b"ab|cd\0",
        "boolean-two": header(names=2, bools=1) + b"x\0\2" + b"\0",
        "numbers-32bit": header(magic=0o1036, names=2, nums=2) + b"x\0" +
        struct.pack("<II", 0xFFFFFFFF, 0xFFFF),
        "truncated-numbers": header(names=2, nums=10) + b"x\0" + bytes(5),
        "string-cancelled": header(names=2, offs=361, table=1) + b"x\0" +
        struct.pack("<361H", *([0xFFFF] * 359 + [0xFFFE, 0])) + b"\0",
        "string-offset-beyond": header(names=2, offs=1, table=4) + b"x\0" + struct.pack("<H", 9) +
        b"abc\0",
        "string-no-nul": header(names=2, offs=1, table=4) + b"x\0" + struct.pack("<H", 0) + b"abcd",
        "string-table-short": header(names=2, offs=1, table=400) + b"x\0" + struct.pack("<H", 0) +
        b"abc",
        "empty": b"",
        "magic-only": struct.pack("<H", 0o432),
    }
    for name, data in hostile.items():
        write(d, "hostile-" + name, data)
    return blobs


def expand_seed(capability, params=()):
    data = bytes([len(params)]) + b"".join(struct.pack("<i", p) for p in params)
    return data + capability


def expand_seeds(blobs):
    d = target_dir("expand_capability")
    esc = b"\x1b"
    table = [
        (esc + b"[3%p1%dm", [2]), (esc + b"[3%p1%dm", [12]), (b"%p1%d", []),
        (b"%i%p1%d;%p2%d", [4, 7]), (b"%{65}%c", []), (b"%{0}%c", []), (b"%'x'%c", []),
        (b"%'xy", []), (b"%{2147483648}", []), (b"%{12a}", []), (b"%p1%p2%-%d", [3, 5]),
        (b"%?%p1%t[on]%e[off]%;", [1]), (b"%?%p1%t[on]%;", [0]),
        (b"%?%p1%t%?%p2%tA%eB%;%eC%;", [0, 1]), (b"%p1%.3d", [-5]), (b"%p1%:+.3d", [5]),
        (b"%p1% .2d", [5]), (b"%p1%5d", [42]), (b"%p1%:-5d", [42]), (b"%p1%05d", [42]),
        (b"%p1%#x", [255]), (b"%p1%#X", [255]), (b"%p1%x", [-1]), (b"%p1%#o", [8]),
        (b"%p1%s", [5]), (b"%s", []), (b"%p1%+", [5]), (b"%P1", []), (b"%p0", []),
        (b"%p1%!", [-3]), (b"%p1%p2%A", [-1, 5]), (b"%p1%p2%O", [-1, 5]), (b"text%", []),
        (b"text%{12", []), (b"%p1%.70000d", [5]), (b"%p1%99999999999999999999d", [1]),
        (b"%p1%p2%/", [-2147483648, -1]), (b"%p1%p2%m", [7, 0]), (b"%p1%PA%gA%gA%*%d", [46341]),
        (b"%l", []), (b"%{1}%l", []), (b"%ga%gZ%+%d", []), (b"%p1%:#-+ 20.10x", [3]),
    ]
    for i, (cap, params) in enumerate(table):
        write(d, "table-%02d" % i, expand_seed(cap, params))
    seen = set()
    for term, blob in blobs.items():
        for key, position in STRING_POSITIONS.items():
            cap = strings_of(blob).get(position)
            if cap and cap not in seen:
                seen.add(cap)
                params = [1, 2, 3, 4, 5, 6, 7, 8, 9] if key in ("sgr", "initc") else [3, 7]
                write(d, "real-%s-%s" % (term, key), expand_seed(cap, params))


def command_line_seeds():
    d = target_dir("command_line")
    env = lambda index, value: "\x01" + str(index) + value
    lines = {
        "none": ["app_tests"],
        "help": ["app_tests", "--help"],
        "help-wins": ["app_tests", "-h", "--color", "sometimes"],
        "unknown": ["app_tests", "--bogus"],
        "threads": ["app_tests", "--test-threads", "+4", "filter", "--skip", "x", "--skip=y"],
        "threads-empty": ["app_tests", "--test-threads="],
        "unstable": ["app_tests", "-Zunstable-options", "--format", "json", "--shuffle-seed",
                     "18446744073709551615", "--report-time", "--ensure-time", "--fail-fast",
                     env(0, "1"), env(4, "+5,+7"), env(5, "1500,2500"), env(6, "0,0")],
        "shuffle-env": ["app_tests", "-Z", "unstable-options", "--shuffle", env(0, "0"),
                        env(3, "18446744073709551616"), env(2, "1")],
        "bad-times": ["app_tests", "-Z", "unstable-options", "--report-time", env(0, ""),
                      env(4, "1,2,3")],
        "dash-dash": ["app_tests", "--exact", "--", "--list", "-", "-q"],
        "quiet-format": ["app_tests", "-q", "--format=pretty", "--color=always", "--logfile",
                         "/dev/null", "--show-output", "--nocapture", env(1, "0")],
        "bench": ["app_tests", "--bench", "--test", "--ignored", "--include-ignored"],
        "threads-env": ["app_tests", env(7, "8x")],
        "empty": [],
    }
    for name, tokens in lines.items():
        write(d, name, "\0".join(tokens))


def simple_seeds():
    d = target_dir("help")
    for name, text in {"plain": "app_tests", "path": "/usr/local/bin/app_tests",
                       "empty": "", "long": "x" * 300, "breaks": "a\nb\r\n\tc",
                       "nonutf8": b"prog\xff\xfe"}.items():
        write(d, name, text)

    d = target_dir("json")
    for name, (flags, parts) in {
        "ok": (0, [b"tests::a", b"", b""]),
        "failed-output": (1, [b"t", b"", b"tab\there\x1b\x7f\xc3\xa9\xff end\n"]),
        "message": (2, [b'quo"te\\back', b"panic did not contain\n   x", b"out"]),
        "ignored": (3, [b"ign", b"slow", b""]),
        "timed-out": (4 | 0x80, [b"slow", b"", b"\x00\x01"]),
        "bench": (5, [b"bench::b", b"msg", b""]),
        "show-output": (0x40, [b"shown", b"", b"\xed\xa0\x80 lone surrogate bytes"]),
    }.items():
        write(d, name, bytes([flags]) + b"\0".join(parts))

    d = target_dir("junit")
    for name, (choice, show, parts) in {
        "three": (0b100100, 1, [b"a::b::c", b"", b"x]]>y<?z\n", b"crate_only", b"m&<\"\n\r\t",
                                b"\n\n", b"doc - part", b"", b"\x01\x0b\xef\xbf\xbe"]),
        "cdata": (0b1000, 0, [b"t", b"msg", b"a]]>b", b"u", b"", b"x\n"]),
        "bench": (0b10100, 0, [b"bench::b", b"", b""]),
        "invalid-utf8": (0b1001, 1, [b"\xff\xfe::\xc0", b"\xe2\x82", b"\xf4\x90\x80\x80"]),
    }.items():
        write(d, name, bytes([choice, show]) + b"\0".join(parts))

    d = target_dir("shuffle")
    for name, (seed, names) in {
        "seed42": (42, [b"outcome::a", b"outcome::b", b"outcome::c", b"outcome::d"]),
        "one": (0, [b"ab"]),
        "same-names": (7, [b"x", b"x", b"x"]),
        "padded": (2 ** 64 - 1, [b"\x01bench", b"plain", b"\x03other", b""]),
    }.items():
        write(d, name, struct.pack("<Q", seed) + b"\0".join(names))


def main():
    db = sys.argv[1] if len(sys.argv) > 1 else "/lib/terminfo"
    blobs = terminfo_seeds(db)
    expand_seeds(blobs)
    command_line_seeds()
    simple_seeds()


if __name__ == "__main__":
    main()
