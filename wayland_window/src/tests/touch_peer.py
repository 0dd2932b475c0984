#!/usr/bin/python3
"""A TouchService peer in Python, for checking that touches cross between implementations.

  touch_peer.py <module-dir> server <count>    prints "READY <port>" (a free port it chose),
                                              then "x y type" per touch; ends after <count>
                                              touches or 20 s
  touch_peer.py <module-dir> client <port> <x> <y> <type>   sends one touch, prints the reply
<module-dir> holds touch_params_pb2 generated from the schema copy to use (reply named
TouchStatus or Status).
"""
import sys
import threading
from concurrent import futures

import grpc

sys.path.insert(0, sys.argv[1])
import touch_params_pb2 as pb  # noqa: E402

Reply = getattr(pb, "TouchStatus", None) or getattr(pb, "Status")


def serve(count):
    done = threading.Event()
    received = []

    def handle(request, context):
        print(f"{request.x} {request.y} {request.type}", flush=True)
        received.append(request)
        if len(received) >= count:
            done.set()
        return Reply(success=True)

    handler = grpc.method_handlers_generic_handler("TouchService", {
        "TouchMessage": grpc.unary_unary_rpc_method_handler(
            handle,
            request_deserializer=pb.single_touch_message.FromString,
            response_serializer=Reply.SerializeToString),
    })
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=2))
    server.add_generic_rpc_handlers((handler,))
    port = server.add_insecure_port("127.0.0.1:0")
    if port == 0:
        print("FAILED", flush=True)
        return
    server.start()
    print(f"READY {port}", flush=True)
    done.wait(20)
    server.stop(0.5).wait()


def send(port, x, y, kind):
    channel = grpc.insecure_channel(f"127.0.0.1:{port}")
    grpc.channel_ready_future(channel).result(timeout=10)
    call = channel.unary_unary(
        "/TouchService/TouchMessage",
        request_serializer=pb.single_touch_message.SerializeToString,
        response_deserializer=Reply.FromString)
    reply = call(pb.single_touch_message(x=x, y=y, type=kind), timeout=10)
    print("success" if reply.success else "failure", flush=True)


if __name__ == "__main__":
    mode = sys.argv[2]
    if mode == "server":
        serve(int(sys.argv[3]))
    else:
        send(int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
