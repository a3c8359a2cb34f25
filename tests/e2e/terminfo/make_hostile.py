#!/usr/bin/env python3
"""Writes the hostile compiled terminfo descriptions under h/ (committed; run again
only to rebuild them). Each is a small legacy-format file whose header, names or
colour capabilities are broken in one way; the robust_terminfo_* scenarios point
TERMINFO here and name one of them in TERM.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

SGR0, SETAF, SETAB = 39, 359, 360  # string positions
COLORS = 13  # number position


def description(names=b"hostile", colors=8, strings=None, magic=0o432, header=None):
    strings = strings or {}
    count = max(strings) + 1 if strings else 0
    table = b""
    offsets = []
    for position in range(count):
        value = strings.get(position)
        if value is None:
            offsets.append(0xFFFF)
        else:
            offsets.append(len(table))
            table += value + b"\0"
    names_field = names + b"\0"
    fields = header or (len(names_field), 0, COLORS + 1, count, len(table))
    body = names_field
    if (len(names_field) + 0) % 2:
        body += b"\0"
    body += struct.pack("<%dH" % (COLORS + 1), *([0xFFFF] * COLORS + [colors]))
    body += struct.pack("<%dH" % count, *offsets) + table
    return struct.pack("<H5h", magic, *fields) + body


def colour(setaf, sgr0=b"\x1b[0m"):
    return description(strings={SGR0: sgr0, SETAF: setaf, SETAB: b"\x1b[4%p1%dm"})


FILES = {
    # Malformed files: the lookup fails and the console writer takes over.
    "hostile-bad-magic": b"\x34\x12" + bytes(10),
    "hostile-truncated": description(strings={SETAF: b"\x1b[3%p1%dm"})[:40],
    "hostile-offset-beyond-table": description(header=(8, 0, COLORS + 1, 1, 4)) + bytes(64),
    "hostile-huge-names": description(names=b"h" * 32000),
    # Well-formed files whose colour strings fail to expand: the run ends with the
    # expansion's message as an I/O error.
    "hostile-setaf-division-by-zero": colour(b"\x1b[3%p1%{0}%/%dm"),
    "hostile-setaf-width-out-of-range": colour(b"%p1%99999d"),
    "hostile-setaf-width-overflow": colour(b"%p1%99999999999999999999d"),
    "hostile-sgr0-stack-empty": colour(b"\x1b[3%p1%dm", sgr0=b"%d"),
    # Expands, but to a large field: bounded output, the run succeeds.
    "hostile-setaf-wide-field": colour(b"%p1%:-300d|"),
}


def main():
    directory = os.path.join(HERE, "h")
    os.makedirs(directory, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
