#!/usr/bin/python3
"""A peer of the clock service written apart from it: pushes SetTime messages to its PULL
port and prints every TimeUpdate that its PUB port announces.

  clockd_peer.py <module dir> <subscribe port> <publish port> <expected updates> [message ...]

A message is a timestamp text (sent with src_app "clockd_peer") or hex:<bytes> (sent as
they are). Prints one line per TimeUpdate, "TimeUpdate time_changed=<0|1> timestamp=<text>",
waits for the expected number of them (10 s at most) and 300 ms more for any further one.
"""
import sys
import time

import zmq

sys.path.insert(0, sys.argv[1])
import clockd_pb2  # noqa: E402

subscribe_port, publish_port, expected = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
messages = sys.argv[5:]

context = zmq.Context()
sub = context.socket(zmq.SUB)
sub.setsockopt(zmq.SUBSCRIBE, b"")
monitor = sub.get_monitor_socket(zmq.EVENT_HANDSHAKE_SUCCEEDED)
sub.connect("tcp://127.0.0.1:%d" % publish_port)
if not monitor.poll(5000):
    print("no connection to the publish port")
    sys.exit(2)
monitor.recv_multipart()
# The subscription travels right after the handshake; give it a moment to arrive.
time.sleep(0.05)

push = context.socket(zmq.PUSH)
push.connect("tcp://127.0.0.1:%d" % subscribe_port)
for text in messages:
    if text.startswith("hex:"):
        push.send(bytes.fromhex(text[4:]))
    else:
        request = clockd_pb2.SetTime()
        request.timestamp = text
        request.src_app = "clockd_peer"
        push.send(request.SerializeToString())

received = 0
deadline = time.monotonic() + 10.0
while True:
    if received >= expected:
        deadline = min(deadline, time.monotonic() + 0.3)
    left = deadline - time.monotonic()
    if left <= 0 or not sub.poll(int(left * 1000) + 1):
        break
    update = clockd_pb2.TimeUpdate()
    update.ParseFromString(sub.recv())
    print("TimeUpdate time_changed=%d timestamp=%s" % (update.time_changed, update.timestamp), flush=True)
    received += 1
    if received >= expected:
        deadline = time.monotonic() + 0.3

monitor.close()
sub.close(linger=0)
push.close(linger=1000)
context.term()
