"""The system monitor's side of the heartbeats for the tests: a ZeroMQ PULL socket on a free
loopback port. Prints "port <n>", then one line per message: its kind, the task name and the
seconds since the first message ("registration PSOnline 0.000"), until a deregistration
arrives or nothing comes for 10 s. The messages are read from the wire form directly.

    heartbeat_pull.py [<silence seconds> [<end file>]]

With an end file it does not stop at a deregistration but goes on (so that a second one would
show) until that file exists, and then listens 0.3 s more."""
import os
import sys
import time

import zmq

KINDS = {1: "heartbeat", 2: "registration", 3: "deregistration", 4: "suspend_request"}


def varint(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def field(data, number):
    """The bytes of the first length-delimited field of that number, or b""."""
    pos = 0
    while pos < len(data):
        key, pos = varint(data, pos)
        kind = key & 7
        if kind == 2:
            length, pos = varint(data, pos)
            if key >> 3 == number:
                return data[pos:pos + length]
            pos += length
        elif kind == 0:
            _, pos = varint(data, pos)
        elif kind == 1:
            pos += 8
        elif kind == 5:
            pos += 4
        else:
            return b""
    return b""


silence = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
end_file = sys.argv[2] if len(sys.argv) > 2 else None
context = zmq.Context()
socket = context.socket(zmq.PULL)
socket.setsockopt(zmq.LINGER, 0)
socket.setsockopt(zmq.RCVTIMEO, 100)
port = socket.bind_to_random_port("tcp://127.0.0.1")
print("port", port, flush=True)
first = None
last = time.monotonic()
ending = None
while True:
    try:
        data = socket.recv()
    except zmq.Again:
        now = time.monotonic()
        if ending is None and end_file and os.path.exists(end_file):
            ending = now
        if ending is not None and now - ending > 0.3:
            print("end", flush=True)
            break
        if now - last > silence:
            print("timeout", flush=True)
            break
        continue
    now = last = time.monotonic()
    first = now if first is None else first
    key, _ = varint(data, 0)
    kind = KINDS.get(key >> 3, "unknown")
    name = field(field(field(data, key >> 3), 1), 1).decode(errors="replace")
    print(kind, name, "%.3f" % (now - first), flush=True)
    if kind == "deregistration" and not end_file:
        break
socket.close()
context.term()
