"""The system monitor's side of the heartbeats, in Python: a ZeroMQ PULL socket on a free
loopback port. Prints "port <n>", then for each message its kind and task name
("registration qtx_camera3_2"), until a deregistration arrives or nothing comes for 20 s."""
import sys

import zmq

sys.path.insert(0, sys.argv[1])
import healthmon_interface_pb2 as pb  # noqa: E402

context = zmq.Context()
socket = context.socket(zmq.PULL)
socket.setsockopt(zmq.LINGER, 0)
socket.setsockopt(zmq.RCVTIMEO, 20000)
port = socket.bind_to_random_port("tcp://127.0.0.1")
print("port", port, flush=True)
while True:
    try:
        data = socket.recv()
    except zmq.Again:
        print("timeout", flush=True)
        break
    task = pb.Task()
    task.ParseFromString(data)
    kind = task.WhichOneof("msg")
    print(kind, getattr(task, kind).task_info.task_name, flush=True)
    if kind == "deregistration":
        break
socket.close()
context.term()
