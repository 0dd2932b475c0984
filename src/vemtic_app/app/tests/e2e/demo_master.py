#!/usr/bin/python3
"""The scripted master controller of the demo and of the end-to-end test: it listens as the
master's terminal service does and walks the display through a working session, printing
each step as it happens:

  1. login: the prompt "LAN1 login: " as one data block, the display's answer checked, then
     the vector terminal's status report of the page size (ESC % ! 0, ESC I Q 1);
  2. an ANSI screen (ESC % ! 1) whose clock line changes twice a second;
  3. the download mode (ESC % ! 4): the display role, a small HMI project sent as "VEMPRJ"
     and read back, a file with a wrong CRC refused;
  4. PS online (ESC % ! 8): link start, the variable list refused twice and then accepted,
     the project's value read and polled with changing values, then ex;
  5. silence: the master says nothing and the display logs in again after its time-out;
  6. a close and a connection reset, each followed by the display's new connection and login.

    demo_master.py <address> <port> <report file> [connections] [seconds]

The last two arguments are what namespace_run.sh passes to every peer and are not used here.
With DEMO_PROMPT_PAUSE set (seconds), the master waits that long after the first connection
before its prompt, longer than the display's input time-out, so that the display logs in on its
own first, as it does when a loaded machine delays the master. With DEMO_SYNC_DIR set, the master asks for a screenshot at each screen worth seeing: it writes
"<name>.ready" there and goes on once "<name>.done" exists (at most 20 s), keeping the link busy
meanwhile. Exit status 0 when the display answered every step as expected; the step that went
wrong is reported otherwise.
"""
import os
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_TESTS = os.path.join(HERE, "../../../../vemtic_base/source/display_source/vemtic_source/tests")
sys.path.insert(0, os.path.join(ENGINE_TESTS, "terminal"))
sys.path.insert(0, os.path.join(ENGINE_TESTS, "monitor"))
from master_peer import LOGIN, Peer  # noqa: E402  (the monitor tests' master: login word, byte log)
from download_peer import Master, command  # noqa: E402  (download commands with their CRC-16)
from psonline_peer import Link  # noqa: E402  (PS-online frames with their checksums)

PROMPT = b"\r\nLAN1 login: "
# Seconds the master waits after the first connection before its prompt (DEMO_PROMPT_PAUSE).
PROMPT_PAUSE = float(os.environ.get("DEMO_PROMPT_PAUSE", "0"))
ESC = b"\x1b"
PROJECT = b"""%!PS
%?projecthead
%?proj_name Demo
%?proj_ver 1.0
%?bbox 0 0 320 240
/speed 0 def
%?use GLO
%?type DINT
/frame 0 def
%?type DINT
1000000 {
  erasepage
  0.05 0.1 0.25 setrgbcolor 0 0 320 240 rectfill
  0.3 0.3 0.35 setrgbcolor 20 110 280 40 rectfill
  0.2 0.8 0.3 setrgbcolor 20 110 speed 2.8 mul 40 rectfill
  0.95 0.7 0.1 setrgbcolor frame 20 mod 13 mul 20 add 40 24 24 rectfill
  copypage
  /frame frame 1 add def
} repeat
"""


class Failed(Exception):
    pass


class Session:
    def __init__(self, report):
        self.report = open(report, "w")
        self.sync = os.environ.get("DEMO_SYNC_DIR", "")
        self.started = time.monotonic()

    def say(self, text):
        line = "[%5.1f s] %s" % (time.monotonic() - self.started, text)
        print(line, flush=True)
        self.report.write(line + "\n")
        self.report.flush()

    def ask_screenshot(self, name):
        """Asks the script for a screenshot; the deadline until which to wait for it."""
        if self.sync:
            open(os.path.join(self.sync, name + ".ready"), "w").close()
        return time.monotonic() + 20

    def screenshot_taken(self, name, deadline):
        if not self.sync:
            return True
        if os.path.exists(os.path.join(self.sync, name + ".done")):
            self.say("screenshot %s taken" % name)
            return True
        if time.monotonic() > deadline:
            self.say("screenshot %s not taken in time" % name)
            return True
        return False

    def screenshot(self, name, keep_busy):
        """Asks for a screenshot and keeps the link busy until it is taken."""
        deadline = self.ask_screenshot(name)
        while not self.screenshot_taken(name, deadline):
            keep_busy()


def login(session, peer, what):
    """Sends the prompt and waits for the login answer that follows it. Until the master says
    something the display logs in on its own once per input time-out: answers that came before
    the prompt are counted first, so that one of them is not taken for the prompt's answer."""
    peer.pump(0.05)
    before = peer.got.count(LOGIN)
    if before:
        session.say("%s: %d login answer(s) before the prompt (the display's input time-out)" % (what, before))
    peer.send(PROMPT)
    if not peer.wait_logins(before + 1, 3):
        raise Failed("%s: no answer to the prompt %r; got %r" % (what, PROMPT, peer.got[-80:]))
    session.say("%s: prompt %r answered with \"sx\", CR, the login word (%d characters), CR"
                % (what, PROMPT.strip(), len(LOGIN) - 4))


def tek_integers(data):
    """The integers of a Tektronix 4100 report: high characters of six bits each, then a low
    character with four bits and the sign."""
    values, high = [], 0
    for byte in data:
        if 0x40 <= byte < 0x80:
            high = high << 6 | (byte & 0x3F)
        elif 0x20 <= byte < 0x40:
            value = high << 4 | (byte & 0x0F)
            values.append(value if byte & 0x10 else -value)
            high = 0
    return values


def after_logins(data):
    """The bytes after the complete login answers at the start of data, and how many there
    were; None while data is only the start of another login answer."""
    logins = 0
    while data.startswith(LOGIN):
        data = data[len(LOGIN):]
        logins += 1
    if data and LOGIN.startswith(data):
        return None, logins
    return data, logins


def status_report(session, peer):
    """Asks the vector terminal for the page size, as a master does before it sends data.

    The display answers every prompt and also logs in after each input time-out: when the
    master was slower than that time-out around its prompt (a loaded machine), a second login
    answer comes before the report. It is no report and is skipped, and said so."""
    before = len(peer.got)
    peer.send(ESC + b"%!0" + ESC + b"IQ1")
    end = time.monotonic() + 3
    while time.monotonic() < end:
        data, logins = after_logins(peer.got[before:])
        if data is not None and b"\r" in data:
            break
        peer.pump(0.05)
    data, logins = after_logins(peer.got[before:])
    if logins:
        session.say("status report: %d further login answer(s) before it skipped (the display's input time-out)"
                    % logins)
    answer = (data or b"").split(b"\r")[0]
    values = tek_integers(answer)
    if len(values) != 2:
        raise Failed("status report: %r" % answer)
    session.say("status report (ESC %% ! 0, ESC I Q 1): the display's page is %d x %d" % tuple(values))


def ansi_screen(session, peer):
    peer.send(ESC + b"%!1" + b"\x1b[2J\x1b[1;1H"
              b"\x1b[1;33m  KORVALDE  master controller\x1b[0m\r\n\r\n"
              b"\x1b[32m  terminal service ready\x1b[0m\r\n\r\n"
              b"  engine      \x1b[1;37m1500 rpm\x1b[0m\r\n"
              b"  hydraulics  \x1b[1;36m  62 C\x1b[0m\r\n"
              b"  fuel        \x1b[1;31m  18 %\x1b[0m\r\n")
    ticks = [0]

    def clock_line():
        ticks[0] += 1
        peer.send(b"\x1b[10;3H\x1b[7m operating hours %6.1f \x1b[0m" % (1234.5 + ticks[0] / 10.0))
        peer.pump(0.4)

    clock_line()
    session.say("ANSI screen drawn (ESC % ! 1), its clock line changes every 0.4 s")
    session.screenshot("ansi_screen", clock_line)
    for _ in range(3):
        clock_line()


def download(session, peer):
    master = Master(peer)
    master.ask(ESC + b"%!4" + command(b"G"), ESC + b"$goperator;")
    session.say("download mode (ESC % ! 4): G answered with the display role \"operator\"")
    master.ask(command(b"A", b"VEMPRJ"), ESC + b"$affffffff,ffff;")
    session.say("A VEMPRJ: no such file yet (ffffffff,ffff)")
    crc = master.send_file(b"VEMPRJ", PROJECT, 0x5F5E1000)
    session.say("VEMPRJ sent: B, %d D block(s), F; every command answered ($b1024; $d; $e;)"
                % ((len(PROJECT) + 1023) // 1024))
    master.ask(command(b"A", b"VEMPRJ"), ESC + b"$a5f5e1000,%04x;" % crc)
    session.say("A VEMPRJ: date 5f5e1000 and CRC-16 %04x read back" % crc)
    # A file whose CRC does not match its bytes is not stored.
    master.ask(command(b"B", b"SPARE,0,0"), ESC + b"$b1024;")
    master.ask(command(b"D", b"abc,3"), ESC + b"$d;")
    master.ask(command(b"F"), ESC + b"$f440002a1;")
    master.ask(command(b"A", b"SPARE"), ESC + b"$affffffff,ffff;")
    session.say("refusal: SPARE with a wrong CRC answered $f440002a1; and not stored")

    def role_query():
        master.ask(command(b"G"), ESC + b"$goperator;")
        peer.pump(0.4)

    # The download screen is redrawn every 500 ms: the last result is on it after the next.
    for _ in range(2):
        role_query()
    session.screenshot("download_screen", role_query)


def next_frame(session, link, seconds=5):
    """The display's next frame; its error reports (ER) are answered and shown on the way."""
    while True:
        code, fields, sequence = link.read(seconds)
        if code != "ER":
            return code, fields, sequence
        link.send(link.frame("er", [], sequence))
        session.say("ER %s answered" % fields[:4])


def expect(session, link, code, fields=None):
    got, values, sequence = next_frame(session, link)
    if got != code or (fields is not None and values != fields):
        raise Failed("PS online: expected %s %s, got %s %s" % (code, fields, got, values))
    return values, sequence


def psonline(session, peer):
    link = Link(peer.conn, peer.log.name + ".psonline")
    peer.send(ESC + b"%!8")
    session.say("PS online (ESC % ! 8): the display compiles VEMPRJ and starts it")
    _, sequence = expect(session, link, "LP", [])
    link.send(link.frame("lp"))
    code, _, sequence = next_frame(session, link)
    # A busy display may repeat its LP before our lp reaches it; each repeat is answered, and
    # the display takes the first answer that finds its request open.
    repeats = 0
    while code == "LP" and repeats < 5:
        repeats += 1
        link.send(link.frame("lp"))
        code, _, sequence = next_frame(session, link)
    if repeats:
        session.say("link request: LP repeated %d time(s) before the answer reached the display" % repeats)
    if code == "LS":
        link.send(link.frame("ls", [], sequence))
        link.mode, link.sequence = 3, True
        session.say("link start: LP, LS accepted (CRC-32 and sequence numbers)")
        _, sequence = expect(session, link, "CF", ["oversize", "0"])
    elif code != "CF":
        raise Failed("PS online: %s after lp" % code)
    link.send(link.frame("cf", ["oversize", "0"], sequence))
    session.say("configuration: CF oversize 0 answered")
    values, sequence = expect(session, link, "MC")
    session.say("variable list: MC %s" % values)
    for n in range(2):
        asked = time.monotonic()
        link.send(link.frame("mc", [], sequence, negative=True))
        code, values, sequence = next_frame(session, link)
        if code != "MC":
            raise Failed("PS online: %s after a refused mc" % code)
        session.say("refusal %d: mc with BEL, the display asked again after %.1f s" % (n + 1, time.monotonic() - asked))
    link.send(link.frame("mc", [], sequence))
    session.say("mc accepted")
    speed = 10
    read = False
    polls = 0
    shot = None  # the screenshot's deadline while one is asked for
    polls_after_shot = 0
    end = time.monotonic() + 40
    while polls_after_shot < 8 and time.monotonic() < end:
        code, fields, sequence = next_frame(session, link, 6)
        if code == "MR":
            link.send(link.frame("mr", [str(speed)], sequence))
            session.say("MR: the project's value read, answered speed = %d" % speed)
            read = True
        elif code == "MV":
            polls += 1
            speed = min(100, speed + 5)
            # A changed value: its step from the previous position (a blank: the first entry).
            link.send(link.frame("mv", [" %d" % speed], sequence))
            if polls % 4 == 1:
                session.say("MV poll %d answered speed = %d" % (polls, speed))
            if speed >= 70 and shot is None:
                shot = session.ask_screenshot("running_project")
            if shot is not None and (shot is True or session.screenshot_taken("running_project", shot)):
                shot = True
                polls_after_shot += 1
        elif code in ("MO", "MS", "MA", "MF"):
            link.send(link.frame(code.lower(), fields[:1], sequence))
            session.say("%s %s answered" % (code, fields))
        elif code == "MC":
            link.send(link.frame("mc", [], sequence))
        else:
            session.say("frame %s %s left unanswered" % (code, fields))
    if not read or polls == 0:
        raise Failed("PS online: the values were not read and polled (read %s, %d polls)" % (read, polls))
    link.send(link.frame("ex", [], 1))
    session.say("ex: PS online ends after %d polls, the last value %d" % (polls, speed))
    peer.got = b""


def silence(session, peer):
    """Says nothing until the display logs in on its own."""
    start = time.monotonic()
    if not peer.wait_logins(1, 8):
        raise Failed("silence: no login within 8 s")
    session.say("silence: the display sent its login again after %.1f s without input"
                % (time.monotonic() - start))


def next_connection(session, server, log_path, n, cause):
    start = time.monotonic()
    conn, who = server.accept()
    session.say("connection %d from %s, %.1f s after the %s" % (n, who[0], time.monotonic() - start, cause))
    return Peer(conn, "%s.%d" % (log_path, n))


def main():
    address, port, report = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    session = Session(report)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(2)
    server.settimeout(60)
    log_path = report + ".bytes"
    try:
        conn, who = server.accept()
        session.say("connection 1 from %s" % who[0])
        peer = Peer(conn, log_path + ".1")
        if PROMPT_PAUSE:
            # A master slower than the display's input time-out, as on a loaded machine.
            time.sleep(PROMPT_PAUSE)
            session.say("waited %.1f s before the prompt" % PROMPT_PAUSE)
        login(session, peer, "login")
        status_report(session, peer)
        ansi_screen(session, peer)
        download(session, peer)
        psonline(session, peer)
        silence(session, peer)
        peer.conn.close()
        session.say("close: the master ends the connection")
        peer = next_connection(session, server, log_path, 2, "close")
        login(session, peer, "login again")
        peer.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        peer.conn.close()
        session.say("reset: the master resets the connection (RST)")
        peer = next_connection(session, server, log_path, 3, "reset")
        login(session, peer, "login after the reset")
        peer.conn.close()
    except (Failed, socket.timeout, OSError) as e:
        session.say("FAILED: %s" % e)
        sys.exit(1)
    except SystemExit:
        session.say("FAILED: a peer check ended the session")
        raise
    session.say("demo master: every step answered as expected")


if __name__ == "__main__":
    main()
