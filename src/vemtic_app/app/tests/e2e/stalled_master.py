#!/usr/bin/python3
"""A master that stops reading: it answers the display's login, selects the ANSI terminal and
then sends cursor queries (ESC [ 6 n) without ever reading the answers. The display has to give
that connection up and come back; the second connection's login prompt must be answered.
usage: stalled_master.py <address> <port> <report> <connections> <seconds>"""
import select
import socket
import sys
import time

from peer_io import collect

address, port, report = sys.argv[1], int(sys.argv[2]), sys.argv[3]
seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 30.0  # how long the stalled master floods
lines = []
status = 1


def read_login(peer, limit):
    """What the display answers to a prompt within limit seconds."""
    return collect(peer, limit, lambda received: b"sx\r" in received and received.count(b"\r") >= 2)


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
# Small buffers: the display's answers fill them soon.
server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
server.bind((address, port))
server.listen(4)
server.settimeout(30)
try:
    first, who = server.accept()
    lines.append(f"connection 1 from {who[0]}")
    first.sendall(b"\r\nLAN1 login: ")
    answer = read_login(first, 5)
    lines.append("login answered" if b"sx\r" in answer else f"login not answered: {answer!r}")
    first.sendall(b"\x1b%!1")
    # Cursor queries, never reading again, until the display goes or the time is up.
    queries = b"\x1b[6n" * 1024
    first.setblocking(False)
    sent = 0
    ended = "the display kept the connection"
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        readable, writable, _ = select.select([server], [first], [], 0.1)
        if server in readable:
            ended = "the display connected again"
            break
        if first in writable:
            try:
                sent += first.send(queries)
            except (BrokenPipeError, ConnectionResetError):
                ended = "the display closed the connection"
                break
    lines.append(f"stalled: {sent} bytes of queries sent; {ended}")
    second, who = server.accept()
    lines.append(f"connection 2 from {who[0]}")
    second.sendall(b"\r\nLAN1 login: ")
    answer = read_login(second, 10)
    if b"sx\r" in answer:
        lines.append("login again answered")
        status = 0
    else:
        lines.append(f"login again not answered: {answer!r}")
    second.close()
    first.close()
except OSError as error:
    lines.append(f"master failed: {error}")
with open(report, "w") as out:
    out.write("\n".join(lines) + "\n")
sys.exit(status)
