#!/usr/bin/python3
"""DisplayConfigService client in Python, built from the schema file alone.

  panelcfg_peer.py <module-dir> <port> <call>...
Each call is "<Method>:<field>=<value>,..." with the method's name as the schema declares it
(fields by their schema names, enum fields by number, repeated fields as a|b|c), or
"/<full path>" for a raw call with an empty body. For each call it prints one line: the status
code name, then, on OK, the reply's fields that are set as "name=value" (repeated ones as
a|b|c) in field order and "bytes=" with the reply's wire bytes in hex.

  panelcfg_peer.py <module-dir> heartbeats <port> <count>
A PULL socket on 127.0.0.1:<port>: prints "READY", then one line per message received,
"<kind> <task_name> <application>", until <count> lines or 20 s.
"""
import sys

sys.path.insert(0, sys.argv[1])


def build(request_type, text):
    request = request_type()
    for item in filter(None, text.split(",")):
        name, value = item.split("=", 1)
        field = request_type.DESCRIPTOR.fields_by_name[name]
        if field.label == field.LABEL_REPEATED:
            getattr(request, name).extend(int(v) for v in value.split("|"))
        elif field.type == field.TYPE_BOOL:
            setattr(request, name, value == "true")
        elif field.type == field.TYPE_STRING:
            setattr(request, name, value)
        else:
            setattr(request, name, int(value))
    return request


def show(field, value):
    if field.label == field.LABEL_REPEATED:
        return "|".join(str(v) for v in value)
    if field.type == field.TYPE_BOOL:
        return "true" if value else "false"
    return str(value)


def call_service(port, calls):
    import grpc
    import display_config_interface_pb2 as pb
    service = pb.DESCRIPTOR.services_by_name["DisplayConfigService"]
    channel = grpc.insecure_channel(f"127.0.0.1:{port}")
    grpc.channel_ready_future(channel).result(timeout=10)
    for call in calls:
        if call.startswith("/"):
            stub = channel.unary_unary(call, request_serializer=lambda m: m, response_deserializer=lambda b: b)
            try:
                stub(b"", timeout=5)
                print("OK", flush=True)
            except grpc.RpcError as error:
                print(error.code().name, flush=True)
            continue
        name, _, fields = call.partition(":")
        method = service.methods_by_name[name]
        request_type = getattr(pb, method.input_type.name)
        reply_type = getattr(pb, method.output_type.name)
        stub = channel.unary_unary(f"/{service.full_name}/{name}",
                                   request_serializer=request_type.SerializeToString,
                                   response_deserializer=lambda b: b)
        try:
            raw = stub(build(request_type, fields), timeout=5)
            reply = reply_type.FromString(raw)
            parts = ["OK"] + [f"{f.name}={show(f, v)}" for f, v in reply.ListFields()] + ["bytes=" + raw.hex()]
        except grpc.RpcError as error:
            parts = [error.code().name]
        print(" ".join(parts), flush=True)


def pull_heartbeats(port, count):
    import zmq
    import healthmon_interface_pb2 as hm
    context = zmq.Context()
    socket = context.socket(zmq.PULL)
    socket.bind(f"tcp://127.0.0.1:{port}")
    print("READY", flush=True)
    poller = zmq.Poller()
    poller.register(socket, zmq.POLLIN)
    seen = 0
    import time
    deadline = time.monotonic() + 20  # noqa: E305
    while seen < count and time.monotonic() < deadline:
        if not poller.poll(100):
            continue
        task = hm.Task.FromString(socket.recv())
        kind = task.WhichOneof("msg")
        info = getattr(task, kind).task_info
        print(f"{kind} {info.task_name} {info.application}", flush=True)
        seen += 1
    socket.close(0)
    context.term()


if __name__ == "__main__":
    if sys.argv[2] == "heartbeats":
        pull_heartbeats(int(sys.argv[3]), int(sys.argv[4]))
    else:
        call_service(sys.argv[2], sys.argv[3:])
