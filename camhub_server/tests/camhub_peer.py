#!/usr/bin/python3
"""CamhubService client and QTXCamera2Service viewer in Python, built from the schema file alone.

  camhub_peer.py <module-dir> viewer <count>
A viewer on a free port of loopback: prints "READY <port>", then one line per call,
"<Method> <field>=<value> ..." with the request's set fields. Reads answer 321 (numeric),
true (bool) or "py" (string), flags "yes"; writes are echoed. SINGLE flag calls answer
without a line (connection warm-up). Ends after <count> lines or 20 s.

  camhub_peer.py <module-dir> <port> <call>...
Each call is "<Method>:<field>=<value>,..." (Method ControlCommand, BoolCommand, NumCommand,
StrCommand or FlagCommand; fields by their schema names, enum fields by number). For each call
it prints one line: the status code name, then the reply's fields that are set, as
"name=value", in field order; "bytes=" and the reply's wire bytes in hex end the line.
"""
import sys
import threading
from concurrent import futures

import grpc

sys.path.insert(0, sys.argv[1])
import instruction_pb2 as pb  # noqa: E402

KINDS = {
    "ControlCommand": (pb.Instruction_Control_Request, pb.Instruction_Control_Response),
    "BoolCommand": (pb.Instruction_Boolean_Request, pb.Instruction_Boolean_Response),
    "NumCommand": (pb.Instruction_Numeric_Request, pb.Instruction_Numeric_Response),
    "StrCommand": (pb.Instruction_String_Request, pb.Instruction_String_Response),
    "FlagCommand": (pb.Instruction_Flag_Request, pb.Instruction_Flag_Response),
}


def build(request_type, text):
    request = request_type()
    for item in filter(None, text.split(",")):
        name, value = item.split("=", 1)
        field = request_type.DESCRIPTOR.fields_by_name[name]
        if field.type == field.TYPE_BOOL:
            setattr(request, name, value == "true")
        elif field.type == field.TYPE_STRING:
            setattr(request, name, value)
        else:
            setattr(request, name, int(value))
    return request


def serve_viewer(count):
    done = threading.Event()
    lines = []

    def handler(reply_type, read_value):
        def handle(request, context):
            reply = reply_type(instr_type=request.instr_type)
            if hasattr(request, "set"):
                reply.value = request.value if request.set else read_value
            else:
                reply.value = read_value
                if request.instr_type == pb.SINGLE:
                    return reply
            fields = " ".join(f"{f.name}={v}" for f, v in request.ListFields())
            print(f"{type(request).__name__} {fields}", flush=True)
            lines.append(1)
            if len(lines) >= count:
                done.set()
            return reply
        return handle

    methods = {
        "BoolCommand": (pb.Instruction_Boolean_Request, pb.Instruction_Boolean_Response, True),
        "NumCommand": (pb.Instruction_Numeric_Request, pb.Instruction_Numeric_Response, 321),
        "StrCommand": (pb.Instruction_String_Request, pb.Instruction_String_Response, "py"),
        "FlagCommand": (pb.Instruction_Flag_Request, pb.Instruction_Flag_Response, "yes"),
    }
    service = grpc.method_handlers_generic_handler("QTXCamera2Service", {
        name: grpc.unary_unary_rpc_method_handler(
            handler(reply_type, value),
            request_deserializer=request_type.FromString,
            response_serializer=reply_type.SerializeToString)
        for name, (request_type, reply_type, value) in methods.items()
    })
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=2))
    server.add_generic_rpc_handlers((service,))
    port = server.add_insecure_port("127.0.0.1:0")
    server.start()
    print(f"READY {port}", flush=True)
    done.wait(20)
    server.stop(0.5).wait()


def main():
    channel = grpc.insecure_channel(f"127.0.0.1:{sys.argv[2]}")
    grpc.channel_ready_future(channel).result(timeout=10)
    for call in sys.argv[3:]:
        method, _, fields = call.partition(":")
        request_type, reply_type = KINDS[method]
        stub = channel.unary_unary(f"/CamhubService/{method}",
                                   request_serializer=request_type.SerializeToString,
                                   response_deserializer=lambda b: b)
        try:
            raw = stub(build(request_type, fields), timeout=5)
            reply = reply_type.FromString(raw)
            parts = ["OK"] + [f"{f.name}={v}" for f, v in reply.ListFields()] + ["bytes=" + raw.hex()]
        except grpc.RpcError as error:
            parts = [error.code().name]
        print(" ".join(parts), flush=True)


if __name__ == "__main__":
    if sys.argv[2] == "viewer":
        serve_viewer(int(sys.argv[3]))
    else:
        main()
