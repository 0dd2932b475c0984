#!/usr/bin/python3
"""The system monitor's side of the heartbeats: a PULL socket on 127.0.0.1:<port> that writes
the task names it hears (one per line, once each) to <out> until <seconds> have passed."""
import sys
import time

import zmq

port, out, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
sock = zmq.Context().socket(zmq.PULL)
sock.bind(f"tcp://127.0.0.1:{port}")
seen = set()
end = time.monotonic() + seconds
while time.monotonic() < end:
    if sock.poll(100):
        message = sock.recv()
        for name in (b"Mainloop", b"PostScript CopyPage"):
            if name in message and name not in seen:
                seen.add(name)
                with open(out, "a") as f:
                    f.write(name.decode() + "\n")
