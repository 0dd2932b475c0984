"""A master controller's terminal service for the tests: listens on loopback, sends its login
prompt by a script, checks the display's answers and logs every byte it receives.

    master_peer.py <scenario> <port file> <log file>

The port is written to the port file once the socket listens. Exit status 0 when the display
answered as the scenario expects; the reason is printed otherwise.
"""
import os
import socket
import sys
import time

LOGIN = b"sx\rpfjgijrx\r"


class Peer:
    def __init__(self, conn, log_path):
        self.conn = conn
        self.got = b""
        self.log = open(log_path, "wb")
        self.conn.settimeout(0.05)

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                data = self.conn.recv(4096)
            except socket.timeout:
                continue
            if not data:
                return
            self.got += data
            self.log.write(data)
            self.log.flush()

    def wait_logins(self, count, seconds):
        end = time.monotonic() + seconds
        while self.got.count(LOGIN) < count and time.monotonic() < end:
            self.pump(0.05)
        return self.got.count(LOGIN) >= count

    def send(self, data):
        self.conn.sendall(data)


def fail(text):
    print(text)
    sys.exit(1)


def run(scenario, peer, log_path):
    prompt = b"\r\nLAN2 login: "
    if scenario == "prompt":
        peer.send(prompt)
        if not peer.wait_logins(1, 3):
            fail("no answer to the prompt: %r" % peer.got)
    elif scenario == "digits":
        for digit in range(10):
            peer.send(b"\r\nLAN%d login: " % digit)
            if not peer.wait_logins(digit + 1, 3):
                fail("no answer to digit %d: %r" % (digit, peer.got))
    elif scenario == "split":
        peer.send(b"\r\nLAN2 lo")
        time.sleep(0.2)
        peer.send(b"gin: ")
        peer.pump(0.4)
        if LOGIN in peer.got:
            fail("a split prompt was answered")
    elif scenario == "extra":
        peer.send(prompt + b"x")
        peer.pump(0.5)
        if LOGIN in peer.got:
            fail("a prompt with a further character was answered")
    elif scenario == "silent":
        peer.send(prompt)
        if not peer.wait_logins(1, 3):
            fail("no answer to the prompt")
        first = time.monotonic()
        if not peer.wait_logins(2, 4):
            fail("no login after the input time-out")
        waited = time.monotonic() - first
        if not 0.8 <= waited <= 3.0:
            fail("time-out login after %.3f s" % waited)
    elif scenario == "late":
        # Before the master says anything the display logs in after its time-out.
        if not peer.wait_logins(1, 3):
            fail("no time-out login before the prompt")
        peer.send(prompt)
        if not peer.wait_logins(2, 3):
            fail("no answer to the late prompt")
    elif scenario == "answers":
        # After the login the terminal answers the master's queries with the suffix its
        # modes ask for: CR by default, CR and EOT after mode 23, nothing after VT52's identify.
        peer.send(prompt)
        if not peer.wait_logins(1, 3):
            fail("no answer to the prompt")
        for query, answer in ((b"\x1b[2;7H\x1b[6n", b"\x1b[7;2R\r"),
                              (b"\x1b[23h\x1b[5n", b"\x1b[0n\r\x04"),
                              (b"\x1bZ", b"\x1b/Z\r\x04"),
                              (b"\x1b%!3\x1bZ", b"\x1b/Z")):
            before = len(peer.got)
            peer.send(query)
            end = time.monotonic() + 3
            while len(peer.got) < before + len(answer) and time.monotonic() < end:
                peer.pump(0.05)
            peer.pump(0.1)
            if peer.got[before:] != answer:
                fail("%r answered %r, not %r" % (query, peer.got[before:], answer))
    elif scenario == "close":
        peer.send(prompt)
        if not peer.wait_logins(1, 3):
            fail("no answer to the prompt")
        peer.conn.shutdown(socket.SHUT_RDWR)
    elif scenario.startswith("line"):
        # "lineN": a line of inverse text in row N and a cursor query that the display answers
        # once it has drawn it; then the connection stays until the display closes it.
        peer.send(prompt)
        if not peer.wait_logins(1, 3):
            fail("no answer to the prompt")
        row = int(scenario[4:])
        peer.send(b"\x1b[2J\x1b[%d;1H\x1b[7m%s\x1b[0m\x1b[6n" % (row, b"#" * 16))
        answer = b"\x1b[17;%dR" % row  # column first, as the terminal reports it
        end = time.monotonic() + 5
        while answer not in peer.got and time.monotonic() < end:
            peer.pump(0.05)
        if answer not in peer.got:
            fail("no answer %r: %r" % (answer, peer.got))
        peer.pump(20)
    else:
        fail("unknown scenario " + scenario)


def serve(run):
    """Listens, takes the display's connection and runs the scenario of the command line."""
    scenario, port_file, log_path = sys.argv[1:4]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(20)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    conn, _ = server.accept()
    peer = Peer(conn, log_path)
    run(scenario, peer, log_path)
    print("OK")
    conn.close()


if __name__ == "__main__":
    serve(run)
