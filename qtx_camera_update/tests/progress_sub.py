"""An independent subscriber of the firmware updater's progress: a python3-zmq SUB socket on
tcp://127.0.0.1:<port>, every message parsed with the schema's Python classes and printed as
"<camera_index> <update_file> <update_level> <update_progress>". Prints "ready" once
connected; ends after FINISHED, or once the stop file exists and nothing more arrives.

usage: progress_sub.py <python messages dir> <port> <stop file>
"""
import os
import sys
import time

import zmq

sys.path.insert(0, sys.argv[1])
import camera_update_interface_pb2 as pb  # noqa: E402

context = zmq.Context()
sub = context.socket(zmq.SUB)
sub.setsockopt(zmq.RECONNECT_IVL, 10)
sub.setsockopt(zmq.SUBSCRIBE, b"")
sub.connect("tcp://127.0.0.1:%s" % sys.argv[2])
print("ready", flush=True)
stop_file = sys.argv[3]
deadline = time.time() + 60
while time.time() < deadline:
    if sub.poll(50) == 0:
        if os.path.exists(stop_file):
            break
        continue
    message = pb.CameraUpdateInformation()
    message.ParseFromString(sub.recv())
    print(message.camera_index, pb.UpdateFileType.Name(message.update_file),
          pb.UpdateLevelType.Name(message.update_level), message.update_progress, flush=True)
    if message.update_level == pb.FINISHED:
        break
sub.close(0)
context.term()
