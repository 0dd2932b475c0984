"""A master controller that speaks PS online with the display, for the tests: it answers the
link start (LP, LS, CF), checks every frame of the display (checksum of the mode in force,
sequence numbers), sends touches and frames the display must refuse, and ends with ex.

    psonline_peer.py <scenario> <port file> <log file>

Scenarios: "crc32" (ls accepted: CRC-32 and sequence numbers), "sum" (ls refused: 8-bit sum),
"crc16" and "none" (the display skips LS and stays in CRC-16 or no checksum); "list" (no
checksum, the display's cycle running): an MC left unanswered past its time-out, eleven
refusals in a row and an unsolicited mc, each followed by a new MC; then the values are read
(MR, once the display's project has drawn a page: "<port file>.draw", when it also asks for
"engine.rpm" with MO), polled (MV), an MV and the MO left unanswered past their time-outs and
the repeated MO answered; "monitor" (the display's whole terminal thread): the login, a cursor
report and a status report of the vector terminal, ESC % ! 8, the link start with CRC-32 and
sequence numbers, an MC left unanswered and eleven refusals (the eleventh logs in on the test
system with the code "Tk4711"), values read and polled while the display's project computes
with them and writes its results back, its request for the forced variables (MF), the project's
query of a master message with the list append it brings, a touch, an MV left unanswered (the
query comes again with the new list), the reports of all this, then ex (after which the display
sends nothing more in PS online mode: no logout, whose answer the next terminal would draw) and
an ANSI question the character terminal answers. The display's clock is moved by writing milliseconds to
"<port file>.advance"; the display takes either file away once done. Before and after ex
the master asks the test to look at the display ("<port file>.check" holds "online" or
"left") and waits until that file is gone.
Exit status 0 when the display answered as expected; the reason is printed otherwise.
"""
import socket
import sys
import time
import zlib

sys.path.insert(0, __file__.rsplit("/", 1)[0] + "/../monitor")
from download_peer import crc16  # noqa: E402  (the display's CRC-16, bitwise)
from master_peer import LOGIN, fail  # noqa: E402

ESC, TAB, CR, BEL = b"\x1b", b"\t", b"\r", b"\x07"
DIGITS = {0: 0, 1: 2, 2: 4, 3: 8}


def checksum(mode, data):
    if mode == 1:
        return sum(data) & 0xFF
    if mode == 2:
        return crc16(data)
    if mode == 3:
        return zlib.crc32(data) ^ 0xFFFFFFFF
    return 0


class Link:
    def __init__(self, conn, log_path):
        self.conn = conn
        self.conn.settimeout(0.05)
        self.buffer = b""
        self.log = open(log_path, "wb")
        self.mode = 1
        self.sequence = False

    def send(self, data):
        self.conn.sendall(data)

    def frame(self, code, fields=(), sequence=None, negative=False, mode=None, upper=False):
        """A frame of the master; the checksum field follows whenever the frame has fields."""
        mode = self.mode if mode is None else mode
        parts = [f if isinstance(f, bytes) else f.encode() for f in fields]
        if self.sequence and sequence is not None:
            parts.append(str(sequence).encode())
        body = code.encode() + TAB.join(parts)
        if parts and mode:
            body += TAB
            digits = b"%0*x" % (DIGITS[mode], checksum(mode, body))
            body += digits.upper() if upper else digits
        return ESC + body + (BEL if negative else CR)

    def read(self, seconds=3):
        """The next frame of the display as (code, fields, sequence); fails when none comes or
        its checksum or framing is wrong."""
        end = time.monotonic() + seconds
        while CR not in self.buffer and time.monotonic() < end:
            try:
                data = self.conn.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            self.log.write(data)
            self.log.flush()
            self.buffer += data
        if CR not in self.buffer:
            fail("no frame from the display; got %r" % self.buffer)
        raw, self.buffer = self.buffer.split(CR, 1)
        if not raw.startswith(ESC) or len(raw) < 3:
            fail("not a frame: %r" % raw)
        code, rest = raw[1:3].decode(), raw[3:]
        for byte in rest:
            if byte in (0x07, 0x0D, 0x1B, 0x10):
                fail("framing byte inside %r" % raw)
        if not rest:
            return code, [], None
        parts = rest.split(TAB)
        if self.mode:
            got = parts.pop()
            covered = raw[1:len(raw) - len(got)]
            if len(got) != DIGITS[self.mode] or got != got.lower():
                fail("checksum field %r of %r" % (got, raw))
            if int(got, 16) != checksum(self.mode, covered):
                fail("wrong checksum in %r" % raw)
        sequence = None
        if self.sequence:
            sequence = int(parts.pop())
            if not 1 <= sequence <= 9999:
                fail("sequence %d in %r" % (sequence, raw))
        return code, [p.decode("latin-1") for p in parts], sequence

    def expect(self, code, fields=None):
        got, values, sequence = self.read()
        if got != code or (fields is not None and values != fields):
            fail("expected %s %r, got %s %r" % (code, fields, got, values))
        return values, sequence

    def quiet(self, seconds=0.3):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                data = self.conn.recv(65536)
            except socket.timeout:
                continue
            if not data:
                return
            self.buffer += data
        if self.buffer:
            fail("unexpected answer %r" % self.buffer)


def advance(link, ms, path=None):
    """Moves the display's settable clock and waits until the display took the step."""
    path = path or link.advance_path
    with open(path + ".tmp", "w") as f:
        f.write(str(ms))
    import os
    os.rename(path + ".tmp", path)
    end = time.monotonic() + 5
    while os.path.exists(path):
        if time.monotonic() > end:
            fail("the display did not move its clock")
        time.sleep(0.01)


def checkpoint(link, name):
    """Lets the test look at the display's state at this point of the exchange."""
    advance(link, name, link.advance_path.replace(".advance", ".check"))


def run_list(link):
    link.mode = 0
    link.expect("LP", [])
    link.send(link.frame("lp"))
    link.expect("CF", ["oversize", "0"])
    link.send(link.frame("cf", ["oversize", "0"]))
    link.expect("MC", ["speed"])
    # Silence: within 8000 ms nothing more, after it the list is defined again.
    advance(link, 8000)
    link.quiet(0.2)
    advance(link, 1)
    link.expect("MC", ["speed"])
    # Eleven refusals in a row: each one is asked again.
    for _ in range(11):
        link.send(link.frame("mc", negative=True))
        link.expect("MC", ["speed"])
    link.send(link.frame("mc"))
    link.quiet(0.2)
    # An mc nobody asked for makes the display define its list again.
    link.send(link.frame("mc"))
    link.expect("MC", ["speed"])
    link.send(link.frame("mc"))
    link.quiet(0.2)
    # The project draws its first page: the values are read, then polled.
    advance(link, 1, link.advance_path.replace(".advance", ".draw"))
    link.expect("MR", [])
    link.expect("MO", ["engine.rpm"])
    link.send(link.frame("mr", ["13"]))
    link.expect("MV", [])
    link.send(link.frame("mv", [" 14"]))
    link.expect("MV", [])
    # Silence on MV: after 4000 ms the list is defined again.
    advance(link, 4000)
    link.quiet(0.2)
    advance(link, 1)
    link.expect("MC", ["speed"])
    link.expect("MO", ["engine.rpm"])  # asked again after 4000 ms
    link.send(link.frame("mo", ["engine.rpm", "1500"]))
    link.quiet(0.2)
    link.send(link.frame("ex"))
    link.quiet(0.2)
    link.send(b"done")


class Display:
    """The master's view of a display whose project runs: its writes (MS) are answered and
    kept, its error reports (ER) kept, every other frame handed to the scenario."""

    def __init__(self, link):
        self.link = link
        self.writes = []
        self.errors = []
        self.words = []  # (code, additional word 1, additional word 2) of each report

    def receive(self):
        """One read of the connection into the buffer (nothing when none came in time)."""
        link = self.link
        try:
            data = link.conn.recv(65536)
        except socket.timeout:
            return
        if not data:
            fail("the display closed the connection")
        link.log.write(data)
        link.log.flush()
        link.buffer += data

    def raw(self, wanted, seconds=3):
        """Reads plain terminal bytes until `wanted` came; returns what came before it."""
        end = time.monotonic() + seconds
        while wanted not in self.link.buffer and time.monotonic() < end:
            self.receive()
        if wanted not in self.link.buffer:
            fail("no %r from the display; got %r" % (wanted, self.link.buffer))
        before, self.link.buffer = self.link.buffer.split(wanted, 1)
        return before

    def take(self, frame):
        """Answers and keeps a write, keeps an error report; any other frame is returned."""
        code, fields, sequence = frame
        if code == "ER":
            if len(fields) != 7:
                fail("error report %r" % fields)
            self.errors.append(int(fields[0]))
            self.words.append((int(fields[0]), int(fields[5]), int(fields[6])))
        elif code == "MS":
            if len(fields) != 2:
                fail("write %r" % fields)
            self.writes.append((fields[0], fields[1]))
            self.link.send(self.link.frame("ms", [fields[0]], sequence))
        else:
            return frame
        return None

    def next(self, seconds=3):
        while True:
            frame = self.take(self.link.read(seconds))
            if frame:
                code, fields, sequence = frame
                # With a sequence number a request without fields carries an empty field 0.
                return code, [] if fields == [""] else fields, sequence

    def gather(self, codes, seconds=3):
        """The next frames of the given codes, one each, in any order, as code -> (fields,
        sequence); any other request fails."""
        got = {}
        end = time.monotonic() + seconds
        while len(got) < len(codes):
            code, fields, sequence = self.next(max(0.1, end - time.monotonic()))
            if code not in codes or code in got:
                fail("expected %s, got %s %r (after %r)" % (sorted(codes), code, fields, sorted(got)))
            got[code] = (fields, sequence)
        return got

    def expect(self, code, fields=None):
        values, sequence = self.gather({code})[code]
        if fields is not None and values != fields:
            fail("expected %s %r, got %r" % (code, fields, values))
        return values, sequence

    def quiet(self, seconds=0.3):
        """Nothing but writes and error reports for a while."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while CR in self.link.buffer:
                frame = self.take(self.link.read())
                if frame:
                    fail("unexpected %s %r" % frame[:2])
            self.receive()

    def written(self, name, value, seconds=3):
        """Waits until the display wrote the value (an earlier write counts as well)."""
        end = time.monotonic() + seconds
        while (name, value) not in self.writes:
            if time.monotonic() > end:
                fail("no write %s=%r; writes %r" % (name, value, self.writes))
            self.quiet(0.05)

    def reported(self, codes, seconds=3):
        """Waits until the display reported every code (forwarded one per pass of its cycle)."""
        end = time.monotonic() + seconds
        while not set(codes) <= set(self.errors):
            if time.monotonic() > end:
                fail("no error reports %r among %r" % ([hex(c) for c in codes], [hex(c) for c in self.errors]))
            self.quiet(0.05)


def run_monitor(link):
    display = Display(link)
    link.send(b"\r\nLAN2 login: ")
    display.raw(LOGIN)
    # A question to the character terminal (the display is connected), then the vector
    # terminal's status report, which tells the display that the master has taken it.
    link.send(b"\x1b[6n")
    display.raw(b"R" + CR)
    link.send(b"\x1b%!0\x1bIQ3")
    display.raw(CR)
    # PS online mode: the display compiles its project and logs in on the link.
    link.send(b"\x1b%!8")
    link.mode, link.sequence = 1, False
    display.expect("LP", [])
    link.send(link.frame("lp"))
    display.expect("LS", [])
    link.send(link.frame("ls"))
    link.mode, link.sequence = 3, True
    _, sequence = display.expect("CF", ["oversize", "0"])
    link.send(link.frame("cf", ["oversize", "0"], sequence))
    names, sequence = display.expect("MC")
    if sorted(names) != ["doubled", "forced", "shown", "speed", "touched"]:
        fail("list %r" % names)
    # Silence: within 8000 ms nothing more, after it the list is defined again.
    advance(link, 8000)
    display.quiet(0.2)
    advance(link, 1)
    _, sequence = display.expect("MC", names)
    # Eleven refusals in a row: each is asked again; the eleventh logs in on the test system.
    for _ in range(11):
        link.send(link.frame("mc", [], sequence, negative=True))
        _, sequence = display.expect("MC", names)
    display.written("client.0.login", "Tk4711")
    # The list is taken: the values are read once the project has drawn, then polled while
    # the project writes the doubled speed back.
    link.send(link.frame("mc", [], sequence))
    _, sequence = display.expect("MR", [])
    start = {"speed": "13", "doubled": "0", "shown": "", "forced": "0", "touched": "0"}
    link.send(link.frame("mr", [start[n] for n in names], sequence))
    _, sequence = display.expect("MV", [])
    display.written("doubled", "26")
    speed = chr(32 + names.index("speed"))
    link.send(link.frame("mv", [speed + "14"], sequence))
    _, sequence = display.expect("MV", [])
    display.written("doubled", "28")
    # At 15 the project asks which variables the master forces: the speed is one of them.
    link.send(link.frame("mv", [speed + "15"], sequence))
    got = display.gather({"MV", "MF"})
    sequence = got["MV"][1]
    link.send(link.frame("mf", ["1" if name == "speed" else "0" for name in names], got["MF"][1]))
    display.written("doubled", "30")
    display.written("forced", "1")
    # Above 20 the project asks for the text of message 5: a query, and its two flags join the
    # list behind the project's variables.
    link.send(link.frame("mv", [speed + "21"], sequence))
    got = display.gather({"MV", "MO", "MA"})
    if got["MO"][0] != ["%SZ3.2.5"] or got["MA"][0] != ["%SX3.2.5", "%SX3.3.5"]:
        fail("query %r, append %r" % (got["MO"][0], got["MA"][0]))
    link.send(link.frame("ma", [], got["MA"][1]))
    link.send(link.frame("mo", ["%SZ3.2.5", "Oil pressure low"], got["MO"][1]))
    # Active and not acknowledged: positions 3 and 4, the second one step after the first.
    link.send(link.frame("mv", [chr(32 + len(names)) + "1", "!0"], got["MV"][1]))
    display.expect("MV", [])
    display.written("doubled", "42")
    display.written("shown", "Oil pressure low")
    # A touch of the master reaches the project, which writes back where it was pressed; the
    # answers carry the master's own sequence numbers.
    touch = (("touch.x", "120"), ("touch.y", "45"), ("touch.pressed", "1"), ("touch.pressed", "0"))
    for master_sequence, (name, value) in enumerate(touch, 40):
        link.send(link.frame("MS", [name, value], master_sequence))
        _, sequence = display.expect("ms", [name])
        if sequence != master_sequence:
            fail("touch answered with sequence %r, not %d" % (sequence, master_sequence))
    display.written("touched", "120")
    # Silence on MV: after 4000 ms the link counts as broken and the list is defined again.
    advance(link, 4000)
    display.quiet(0.2)
    advance(link, 1)
    display.expect("MC")
    # The rebuilt list forgot the message: the project asks for its text again.
    _, sequence = display.expect("MO", ["%SZ3.2.5"])
    link.send(link.frame("mo", ["%SZ3.2.5", "Oil pressure low"], sequence))
    # Silence, refusals and the MV that timed out were reported to the master: the time-outs with
    # the request's letters, the MV's time and counts, each refusal.
    display.reported([0x44000287, 0x440000F8, 0x44000297, 0x44000298])
    for request in (b"MC", b"MV"):
        if (0x44000287, request[0], request[1]) not in display.words:
            fail("no time-out report of %r among %r" % (request, display.words))
    # The master ends PS online mode: no answer to ex and no logout (the master ended the
    # session itself); the character terminal is back.
    checkpoint(link, "online")
    link.send(link.frame("ex"))
    display.quiet(0.3)
    checkpoint(link, "left")
    link.send(b"\x1b[6n")
    report = display.raw(b"R")
    if not report.startswith(b"\x1b[") or b";" not in report:
        fail("cursor report %r" % report)


def run(scenario, link):
    if scenario == "list":
        run_list(link)
        return
    if scenario == "monitor":
        run_monitor(link)
        return
    # Link start.
    _, sequence = link.expect("LP", [])
    if scenario in ("crc32", "sum"):
        link.send(link.frame("lp"))
        link.expect("LS", [])
        link.send(link.frame("ls", negative=scenario == "sum"))
        link.mode, link.sequence = (3, True) if scenario == "crc32" else (1, False)
    else:
        link.mode = {"crc16": 2, "none": 0}[scenario]
        link.send(link.frame("lp"))
    _, sequence = link.expect("CF", ["oversize", "0"])
    # An answer whose upper-case checksum digits are accepted; negative cf configures too.
    link.send(link.frame("cf", ["oversize", "7"], sequence, negative=scenario == "sum", upper=True))
    time.sleep(0.1)

    # Touches: x, y, press, a second press (answered, no event), release.
    master_sequence = 17
    for name, value in (("touch.x", "120"), ("touch.y", "45"), ("touch.pressed", "1"),
                        ("touch.pressed", "1"), ("touch.x", "130"), ("touch.pressed", "0")):
        link.send(link.frame("MS", [name, value], master_sequence))
        values, sequence = link.expect("ms", [name])
        if link.sequence and sequence != master_sequence:
            fail("touch answered with sequence %r, not %d" % (sequence, master_sequence))
        master_sequence += 1
    # A wrong touch name is not answered.
    link.send(link.frame("MS", ["touch.z", "1"], master_sequence))
    link.quiet()

    if link.mode:
        # A frame whose checksum is off by one is dropped.
        good = link.frame("mw", ["a", "b"], 5)
        digits = DIGITS[link.mode]
        wrong = good[:-1 - digits] + b"%0*x" % (digits, (int(good[-1 - digits:-1], 16) + 1) % (16 ** digits)) + CR
        link.send(wrong)
        # One field alone is refused as well.
        link.send(ESC + b"mw" + b"00" * (digits // 2) + CR)
    # A code no row knows; the largest frame the display takes, one field more, DLE escapes in
    # a row without handler, and a frame broken off by a new ESC.
    link.send(link.frame("zz", ["x"], 1))
    data_fields = 6000 - (1 if link.sequence else 0) - (1 if link.mode else 0)
    link.send(link.frame("mw", ["v"] * data_fields, 2))
    link.send(link.frame("mw", ["v"] * (data_fields + 1), 3))
    link.send(link.frame("mw", [b"\x10I\x10M"], 4))
    link.send(ESC + b"ex\tpartial" + link.frame("lo", [], 5))
    link.quiet()
    # Exit: the display leaves PS online mode.
    link.send(link.frame("ex", [], 6))
    link.quiet(0.2)
    link.send(b"done")


def main():
    scenario, port_file, log_path = sys.argv[1:4]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(15)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    conn, _ = server.accept()
    link = Link(conn, log_path)
    link.advance_path = port_file + ".advance"
    run(scenario, link)
    time.sleep(0.2)
    conn.close()
    sys.exit(0)


if __name__ == "__main__":
    main()
