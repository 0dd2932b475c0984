#!/usr/bin/python3
"""Decodes a byte log of the key-device link in both directions, independently of the module:
its own XTEA, crcmod's CRC-16/AUG-CCITT, the keys unwrapped from the provisioning file and
derived from the key-change value. Prints one line per valid frame:
  D <flags> <item> <value> <serial>   device to module
  M <command> <param3> <param2> <param0>   module to device (idle frames included)
and a last line "rejected <device> <module>" with the frames that failed their checksum.

usage: decode_link_log.py <provisioning file> <key-change value> <log: "dir index byte" lines>
"""
import struct
import sys

import crcmod.predefined

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF
crc16 = crcmod.predefined.mkCrcFun("crc-aug-ccitt")


def xtea(v0, v1, key, encipher, cycles=64):
    if encipher:
        s = 0
        for _ in range(cycles):
            v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (s + key[s & 3]))) & MASK
            s = (s + DELTA) & MASK
            v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (s + key[(s >> 11) & 3]))) & MASK
    else:
        s = (DELTA * cycles) & MASK
        for _ in range(cycles):
            v1 = (v1 - ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (s + key[(s >> 11) & 3]))) & MASK
            s = (s - DELTA) & MASK
            v0 = (v0 - ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (s + key[s & 3]))) & MASK
    return v0, v1


def blocks(data, key_words, encipher):
    out = bytearray()
    for b in range(len(data) // 8):
        v0, v1 = struct.unpack("<II", data[8 * b:8 * b + 8])
        out += struct.pack("<II", *xtea(v0, v1, key_words, encipher))
    return bytes(out)


def words_be(key16):
    return list(struct.unpack(">IIII", key16))


def working_key(master, t):
    area = b""
    for half in range(2):
        block = struct.pack("<II", t, (~t) & MASK)
        area += blocks(block, words_be(master[16 * half:16 * half + 16]), True)
    return words_be(area[:16])


def main():
    values = {}
    for line in open(sys.argv[1]):
        parts = line.split()
        if len(parts) == 2 and not line.startswith("#"):
            values[parts[0]] = bytes.fromhex(parts[1])
    unwrap = list(struct.unpack(">IIII", values["unwrap"]))
    to_device = blocks(values["encryption_wrapped"], unwrap, False)
    to_module = blocks(values["decryption_wrapped"], unwrap, False)
    t = int(sys.argv[2], 0)
    keys = {0: working_key(to_module, t), 1: working_key(to_device, t)}
    frames = {0: bytearray(24), 1: bytearray(24)}
    expect = {0: 0, 1: 0}
    rejected = {0: 0, 1: 0}
    for line in open(sys.argv[3]):
        direction, index, byte = (int(x) for x in line.split())
        if index == expect[direction]:
            frames[direction][index] = byte & 0xFF
            expect[direction] += 1
            if expect[direction] < 24:
                continue
            expect[direction] = 0
            p = blocks(bytes(frames[direction]), keys[direction], False)
            crc = crc16(p[:22])
            if crc == 0 or crc != (p[22] << 8 | p[23]):
                rejected[direction] += 1
                continue
            if direction == 0:
                serial = p[5] << 24 | p[8] << 16 | p[9] << 8 | p[10]
                print("D", p[4], p[17], p[18], serial)
            else:
                print("M", p[0], p[1], p[2], p[4])
        else:
            expect[direction] = 0
    print("rejected", rejected[0], rejected[1])


if __name__ == "__main__":
    main()
