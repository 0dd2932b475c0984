#!/usr/bin/python3
"""Random streams of the subset both terminals read alike, fed through pyte.

Usage: pyte_streams.py SEED COUNT OUT
Writes per stream: "stream <hex>", "cursor <column> <row>" (1-based) and 24 lines
"row <hex of 80 cells>". Moves are explicit, non-zero and stay inside the screen; text never
reaches the last column and line feeds never leave the last row, where the two differ on
purpose (no wrap and no scroll there on the display).
"""
import random
import sys

import pyte

COLUMNS, ROWS = 80, 24


def stream(rng):
    col, row = 1, 1
    out = bytearray()
    for _ in range(rng.randint(5, 60)):
        op = rng.choice(["text", "text", "cuu", "cud", "cuf", "cub", "cup", "cr", "lf", "bs"])
        if op == "text" and col < COLUMNS:
            n = rng.randint(1, COLUMNS - col)
            out += bytes(rng.randint(0x20, 0x7E) for _ in range(n))
            col += n
        elif op == "cuu" and row > 1:
            n = rng.randint(1, row - 1)
            out += b"\x1b[%dA" % n
            row -= n
        elif op == "cud" and row < ROWS:
            n = rng.randint(1, ROWS - row)
            out += b"\x1b[%dB" % n
            row += n
        elif op == "cuf" and col < COLUMNS - 1:
            n = rng.randint(1, COLUMNS - 1 - col)
            out += b"\x1b[%dC" % n
            col += n
        elif op == "cub" and col > 1:
            n = rng.randint(1, col - 1)
            out += b"\x1b[%dD" % n
            col -= n
        elif op == "cup":
            row, col = rng.randint(1, ROWS), rng.randint(1, COLUMNS - 1)
            out += b"\x1b[%d;%dH" % (row, col)
        elif op == "cr":
            out += b"\r"
            col = 1
        elif op == "lf" and row < ROWS:
            out += b"\n"
            row += 1
        elif op == "bs":
            out += b"\b"
            col = max(1, col - 1)
    return bytes(out)


def main():
    seed, count, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(count):
            data = stream(rng)
            screen = pyte.Screen(COLUMNS, ROWS)
            pyte.ByteStream(screen).feed(data)
            f.write("stream %s\n" % data.hex())
            f.write("cursor %d %d\n" % (screen.cursor.x + 1, screen.cursor.y + 1))
            for line in screen.display:
                f.write("row %s\n" % line.encode("latin-1").hex())


if __name__ == "__main__":
    main()
