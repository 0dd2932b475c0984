"""camhub's side of the viewer's command service, in Python: sends the calls named on the
command line and prints one line per reply ("<status> <instr_type> <value>")."""
import sys

import grpc

sys.path.insert(0, sys.argv[1])
import instruction_pb2 as pb  # noqa: E402

port = sys.argv[2]
channel = grpc.insecure_channel("127.0.0.1:" + port)
calls = {
    "bool": ("/QTXCamera2Service/BoolCommand", pb.Instruction_Boolean_Request, pb.Instruction_Boolean_Response),
    "num": ("/QTXCamera2Service/NumCommand", pb.Instruction_Numeric_Request, pb.Instruction_Numeric_Response),
    "str": ("/QTXCamera2Service/StrCommand", pb.Instruction_String_Request, pb.Instruction_String_Response),
    "flag": ("/QTXCamera2Service/FlagCommand", pb.Instruction_Flag_Request, pb.Instruction_Flag_Response),
}
for spec in sys.argv[3:]:
    kind, fields = spec.split(":", 1)
    method, request_type, response_type = calls[kind]
    request = request_type()
    for field in fields.split(","):
        name, value = field.split("=", 1)
        current = getattr(request, name)
        if isinstance(current, bool):
            setattr(request, name, value == "1")
        elif isinstance(current, int):
            # A number, or an instruction type by its name ("PIPE").
            setattr(request, name, int(value) if value.lstrip("-").isdigit() else getattr(pb, value))
        else:
            setattr(request, name, value)
    stub = channel.unary_unary(method, request_serializer=request_type.SerializeToString,
                               response_deserializer=response_type.FromString)
    try:
        reply = stub(request, timeout=5)
        print("OK", reply.instr_type, str(reply.value))
    except grpc.RpcError as error:
        print(error.code().name, "-", "-")
