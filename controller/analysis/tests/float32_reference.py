#!/usr/bin/python3
"""Single-precision reference of the analysis arithmetic, step by step in numpy float32.

Usage: float32_reference.py filter x...            -> one output per input
       float32_reference.py falsi f0 f1 x0 x1 ...  -> one result per group of four
       float32_reference.py def cycle_ms remainder rate ... -> "increment remainder" per pair
Reals are read and printed as the hex of their float32 bit patterns."""
import struct
import sys

import numpy as np

f32 = np.float32


def from_hex(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]


def real(text):
    return f32(from_hex(text))


def hexf(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(np.float32(v))))[0]


SECTIONS = [
    [0xC0046784, 0xBFCD2F52, 0xBFC2E516, 0x3F1AA4FE],
    [0xBFFFC678, 0x3F7FAC70, 0xBFFFC681, 0x3F7FAC7E],
]


def coefficients(bits):
    return [f32(from_hex("%08x" % b)) for b in bits]


def df2(x, b, a, state):
    w1, w2 = state
    w0 = f32(f32(x + f32(-a[0] * w1)) + f32(-a[1] * w2))
    y = f32(f32(f32(w0 * f32(1.0)) + f32(w1 * b[0])) + f32(w2 * b[1]))
    state[0], state[1] = w0, w1
    return y


def run_filter(values):
    s1 = coefficients(SECTIONS[0])
    s2 = coefficients(SECTIONS[1])
    st1, st2 = [f32(0), f32(0)], [f32(0), f32(0)]
    out = []
    for v in values:
        x = f32(np.float64(v) * np.float64(-0.030475707933639))
        y1 = df2(x, s1[0:2], s1[2:4], st1)
        out.append(df2(y1, s2[0:2], s2[2:4], st2))
    return out


def div_save(n, d):
    return f32(n / (f32(1e-10) if d == f32(0) else d))


def falsi(f0, f1, x0, x1):
    return f32(x0 - div_save(f0, div_save(f32(f1 - f0), f32(x1 - x0))))


def def_step(cycle_ms, remainder, rate):
    increment = f32(np.float64(rate) * (np.float64(cycle_ms) / np.float64(3924.0000000000005)))
    whole = int(np.trunc(increment))
    total = f32(remainder + f32(increment - f32(whole)))
    carry = int(np.trunc(total))
    return whole + carry, f32(total - f32(carry))


def main(argv):
    what, args = argv[1], argv[2:]
    if what == "filter":
        print("\n".join(hexf(v) for v in run_filter([real(a) for a in args])))
    elif what == "falsi":
        vals = [real(a) for a in args]
        print("\n".join(hexf(falsi(*vals[i:i + 4])) for i in range(0, len(vals), 4)))
    elif what == "def":
        cycle = int(args[0])
        vals = [real(a) for a in args[1:]]
        lines = []
        for i in range(0, len(vals), 2):
            inc, rem = def_step(cycle, vals[i], vals[i + 1])
            lines.append("%d %s" % (inc, hexf(rem)))
        print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
