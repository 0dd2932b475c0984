#!/usr/bin/python3
"""A master controller's terminal service as the display sees it: it listens, sends a screen,
collects what the display answers, closes, and counts how often the display comes back."""
import socket
import sys

from peer_io import collect

address, port, report, connections = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
hold = float(sys.argv[5]) if len(sys.argv) > 5 else 1.5  # seconds each connection stays open
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.listen(4)
server.settimeout(60)
lines = []
for n in range(connections):
    peer, who = server.accept()
    lines.append(f"connection {n + 1} from {who[0]}")
    peer.sendall(b"\x1b[2J\x1b[1;1H\x1b[1;33mKorvalde master\x1b[0m\r\n\r\n"
                 b"\x1b[32mterminal service ready\x1b[0m\r\nlogin: ")
    received = collect(peer, hold)
    lines.append(f"received {len(received)} bytes")
    peer.close()
with open(report, "w") as out:
    out.write("\n".join(lines) + "\n")
