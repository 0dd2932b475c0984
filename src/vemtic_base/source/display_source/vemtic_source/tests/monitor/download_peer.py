"""A master controller that downloads files into the display through its download mode, for
the tests: after the login it selects the download mode (ESC % ! 4), asks for file information
(A), sends files (B, D blocks with DLE escaping, F) with CRC-16 values of its own, asks for the
display role (G), and runs the faults of its scenario.

    download_peer.py <scenario> <port file> <log file>

Scenarios: "exchange" (a binary file in several blocks, pauses inside commands, then a monitor
image part whose value the Tektronix terminal reports after the re-initialisation) and
"faults" (wrong counts, a trailing DLE, an over-long argument, D and F without B, long and
unsafe names). The bytes of the binary file are written to <log file>.data. Exit status 0
when every reply was as expected; the reason is printed otherwise.
"""
import random
import sys
import time

from master_peer import LOGIN, Peer, fail, serve

ESC = b"\x1b"
DLE = 0x10
# Bytes the link or the terminal controller would act on: they travel DLE-escaped.
ESCAPED = {0x04, DLE, 0x18, 0x1A, 0x1B, ord(";")}
BLOCK = 1024


def crc16(data, crc=0):
    """The display's CRC-16: polynomial 0x1021, the bytes shifted in behind the register,
    no final step (what it computes over every received byte, starting from 0)."""
    for byte in data:
        for bit in range(7, -1, -1):
            top = crc & 0x8000
            crc = ((crc << 1) | ((byte >> bit) & 1)) & 0xFFFF
            if top:
                crc ^= 0x1021
    return crc


def escape(data):
    out = bytearray()
    for byte in data:
        if byte in ESCAPED:
            out += bytes((DLE, byte | 0x40))
        else:
            out.append(byte)
    return bytes(out)


def blocks(data):
    """Escaped blocks of at most BLOCK characters; an escape pair is never split."""
    block = bytearray()
    for byte in data:
        piece = escape(bytes((byte,)))
        if len(block) + len(piece) > BLOCK:
            yield bytes(block)
            block = bytearray()
        block += piece
    if block:
        yield bytes(block)


def command(letter, argument=b""):
    return ESC + b"$" + letter + argument + b";"


# Seconds the master waits for the answer to F: the display answers once it has flushed every
# file system of the machine to storage, which takes as long as what all other programs have
# written makes it (seconds on a busy machine).
STORE_SECONDS = 20


class Master:
    def __init__(self, peer):
        self.peer = peer

    def ask(self, data, answer, pauses=0, seconds=3):
        """Sends data (in pieces with pauses between them when asked) and expects exactly
        the answer (nothing when it is empty)."""
        before = len(self.peer.got)
        if pauses:
            step = max(1, len(data) // (pauses + 1))
            for start in range(0, len(data), step):
                self.peer.send(data[start:start + step])
                time.sleep(0.15)
        else:
            self.peer.send(data)
        end = time.monotonic() + seconds
        while len(self.peer.got) < before + len(answer) and time.monotonic() < end:
            self.peer.pump(0.02)
        self.peer.pump(0.1 if answer else 0.4)
        got = self.peer.got[before:]
        if got != answer:
            fail("%r answered %r, not %r" % (data[:60], got, answer))

    def send_file(self, name, data, date, pauses=False):
        crc = crc16(data)
        self.ask(command(b"B", b"%s,%x,%x" % (name, crc, date)), ESC + b"$b1024;")
        for k, block in enumerate(blocks(data)):
            argument = block + b",%d" % len(block)
            self.ask(command(b"D", argument), ESC + b"$d;", pauses=2 if pauses and k == 1 else 0)
        self.ask(command(b"F"), ESC + b"$e;", seconds=STORE_SECONDS)
        return crc


def intel_hex(address, data):
    """Intel HEX text: a segment record, data records of 16 bytes, the end record."""
    def record(offset, kind, payload):
        body = bytes((len(payload), offset >> 8 & 0xFF, offset & 0xFF, kind)) + payload
        check = (-sum(body)) & 0xFF
        return b":" + (body + bytes((check,))).hex().upper().encode() + b"\r\n"
    segment = address & ~0xF
    text = record(0, 2, bytes((segment >> 12 & 0xFF, segment >> 4 & 0xFF)))
    for start in range(0, len(data), 16):
        text += record((address - segment) + start, 0, data[start:start + 16])
    return text + record(0, 1, b"")


def tek_int(value):
    """A Tektronix 4100 integer of a small value (below 1024)."""
    magnitude = abs(value)
    high = magnitude >> 4
    low = (0x30 if value >= 0 else 0x20) + (magnitude & 0xF)
    return (bytes((0x40 + high,)) if high else b"") + bytes((low,))


def exchange(master, data_path):
    master.ask(b"\x1b%!4" + command(b"G"), ESC + b"$goperator;")
    master.ask(command(b"A", b"BLOB"), ESC + b"$affffffff,ffff;")
    rng = random.Random(4711)
    data = bytes(rng.randrange(256) for _ in range(5000)) + bytes(sorted(ESCAPED)) * 8
    with open(data_path, "wb") as f:
        f.write(data)
    crc = master.send_file(b"BLOB", data, 0x5F5E1000, pauses=True)
    master.ask(command(b"A", b"BLOB"), ESC + b"$a5f5e1000,%04x;" % crc)
    # A monitor image part: the init block with the value 0x123, at its place in the image.
    header = b"I\x00INIT\x00\x00\x00\x00\x00\x00\x00\x01\x23\x00"
    master.send_file(b"MON3INIT", intel_hex(0x13800, header), 0x1000)
    # The stored part comes into effect with the re-initialisation: the vector terminal
    # reports its value.
    time.sleep(0.3)
    master.ask(b"\x1b%!0\x1bIQ3", tek_int(0x123) + tek_int(0) + b"\r")


def faults(master):
    master.ask(b"\x1b%!4" + command(b"D", b"abc,3"), ESC + b"$f44000118;")
    master.ask(command(b"F"), ESC + b"$f44000118;")
    master.ask(command(b"B", b"ABCDEFGHIJKLMNOPQR,0,0"), ESC + b"$f44000118;")
    master.ask(command(b"B", b"..\\X,0,0"), ESC + b"$f44000118;")
    master.ask(command(b"B", b"NOCOMMA"), ESC + b"$f4400011d;")
    master.ask(command(b"A", b"../../etc/passwd"), ESC + b"$affffffff,ffff;")
    master.ask(command(b"B", b"SMALL,0,0"), ESC + b"$b1024;")
    master.ask(command(b"D", b"abc,4"), ESC + b"$f4400011e;")
    # A trailing DLE is reported, not answered; the next command is served.
    master.ask(command(b"D", b"ab\x10,3"), b"")
    master.ask(command(b"G"), ESC + b"$goperator;")
    # One character over the argument's limit: the error, then the command runs with what
    # it holds (no comma there).
    master.ask(ESC + b"$D" + b"x" * 1036 + b";", ESC + b"$f44000116;" + ESC + b"$f4400011d;")
    # F must follow its letter directly.
    master.ask(ESC + b"$Fx;", b"")
    # The file is not stored when the CRC does not match.
    master.ask(command(b"D", b"abc,3"), ESC + b"$d;")
    master.ask(command(b"F"), ESC + b"$f440002a1;")
    master.ask(command(b"A", b"SMALL"), ESC + b"$affffffff,ffff;")
    # The reception was discarded: D and F without B again.
    master.ask(command(b"D", b"abc,3"), ESC + b"$f44000118;")


def run(scenario, peer, log_path):
    peer.send(b"\r\nLAN2 login: ")
    if not peer.wait_logins(1, 3):
        fail("no answer to the prompt: %r" % peer.got)
    master = Master(peer)
    if scenario == "exchange":
        exchange(master, log_path + ".data")
    elif scenario == "faults":
        faults(master)
    else:
        fail("unknown scenario " + scenario)


if __name__ == "__main__":
    serve(run)
