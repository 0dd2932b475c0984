#!/usr/bin/python3
"""Peers of the main program's camera client in Python, built from the schema files alone.

  camhub_client_peer.py <module-dir> hub <mode> <stop-file>
A CamhubService on a free port of loopback: prints "READY <port>" and serves for 20 s or until
the stop file exists. Every call is answered by the mode: "wrong_echo" (the type one
above the request's), "stall" (no echo until the caller gives up, past its deadline) or
"cancelled" (status CANCELLED).

  camhub_client_peer.py <module-dir> publish <port> <item>...
Binds a ZeroMQ PUB socket on 127.0.0.1:<port>, waits for subscribers to connect, then sends
each item as one message 50 ms apart: "<index>:<file>:<level>:<progress>" as a
CameraUpdateInformation, "junk" (bytes that are no message), "big" (1500 bytes) or "empty".
"""
import os
import sys
import time
from concurrent import futures

sys.path.insert(0, sys.argv[1])
# The request and reply types of each method, as camhub's own Python peer knows them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../../../camhub_server/tests"))
import camera_update_interface_pb2 as progress  # noqa: E402
from camhub_peer import KINDS  # noqa: E402


def hub(mode, stop_file):
    import grpc

    def handler(reply_type):
        def answer(request, context):
            reply = reply_type()
            if mode == "cancelled":
                context.abort(grpc.StatusCode.CANCELLED, "not implemented")
            if mode == "stall":
                while context.is_active() and not os.path.exists(stop_file):
                    time.sleep(0.01)
            reply.instr_type = request.instr_type + (1 if mode == "wrong_echo" else 0)
            if hasattr(request, "value") and "value" in reply_type.DESCRIPTOR.fields_by_name:
                if type(request.value) == type(reply.value):
                    reply.value = request.value
            return reply
        return answer

    handlers = {
        name: grpc.unary_unary_rpc_method_handler(
            handler(reply), request_deserializer=request.FromString,
            response_serializer=reply.SerializeToString)
        for name, (request, reply) in KINDS.items()
    }
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
    server.add_generic_rpc_handlers((grpc.method_handlers_generic_handler("CamhubService", handlers),))
    port = server.add_insecure_port("127.0.0.1:0")
    server.start()
    print("READY %d" % port, flush=True)
    end = time.time() + 20
    while time.time() < end and not os.path.exists(stop_file):
        time.sleep(0.01)
    server.stop(0)


def publish(port, items):
    import zmq
    context = zmq.Context()
    socket = context.socket(zmq.PUB)
    socket.bind("tcp://127.0.0.1:%d" % port)
    time.sleep(0.5)
    for item in items:
        if item == "junk":
            data = b"\xff\xff\xff\x08"
        elif item == "big":
            data = b"\x08\x01" * 750
        elif item == "empty":
            data = b""
        else:
            index, kind, level, percent = (int(v) for v in item.split(":"))
            data = progress.CameraUpdateInformation(camera_index=index, update_file=kind, update_level=level,
                                                    update_progress=percent).SerializeToString()
        socket.send(data)
        time.sleep(0.05)
    socket.close(linger=200)
    context.term()


if __name__ == "__main__":
    if sys.argv[2] == "hub":
        hub(sys.argv[3], sys.argv[4])
    else:
        publish(int(sys.argv[3]), sys.argv[4:])
