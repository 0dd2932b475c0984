"""The system monitor's side of the heartbeats for the tests: a ZeroMQ PULL socket on a free
loopback port. Prints "port <n>", then one line per message: its kind, the task name and the
seconds since the first message ("registration PSOnline 0.000"), until a deregistration
arrives or nothing comes for 10 s. The messages are read from the wire form directly."""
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


context = zmq.Context()
socket = context.socket(zmq.PULL)
socket.setsockopt(zmq.LINGER, 0)
socket.setsockopt(zmq.RCVTIMEO, 10000)
port = socket.bind_to_random_port("tcp://127.0.0.1")
print("port", port, flush=True)
first = None
while True:
    try:
        data = socket.recv()
    except zmq.Again:
        print("timeout", flush=True)
        break
    now = time.monotonic()
    first = now if first is None else first
    key, _ = varint(data, 0)
    kind = KINDS.get(key >> 3, "unknown")
    name = field(field(field(data, key >> 3), 1), 1).decode(errors="replace")
    print(kind, name, "%.3f" % (now - first), flush=True)
    if kind == "deregistration":
        break
socket.close()
context.term()
