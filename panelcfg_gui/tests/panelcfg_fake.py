"""A DisplayConfigService on loopback that answers from a description, for the answers panelcfg
itself does not give on cue (refused settings, calls that fail, a network address that moves with
the display role).

The description is JSON:
  "replies": {method: reply fields in protobuf's JSON form}  what each Request* call returns
  "refuse":  [method, ...]       Set* calls answered with OPERATION_ERROR
  "fail":    {method: status}    calls that end with that gRPC status code name
  "after":   {method: {method: reply fields}}  replies that change once that Set* call was accepted
Every call is recorded as {"method": name, "request": fields}.
"""
import sys
import threading
from concurrent import futures


class FakePanelcfg:
    def __init__(self, module_dir, description):
        sys.path.insert(0, module_dir)
        import grpc
        from google.protobuf import json_format
        import display_config_interface_pb2 as pb

        self._grpc = grpc
        self._json_format = json_format
        self._pb = pb
        self._replies = dict(description.get("replies", {}))
        self._refused = set(description.get("refuse", []))
        self._failing = dict(description.get("fail", {}))
        self._after = dict(description.get("after", {}))
        self._lock = threading.Lock()
        self.calls = []
        service = pb.DESCRIPTOR.services_by_name["DisplayConfigService"]
        handlers = {}
        for method in service.methods:
            request_type = getattr(pb, method.input_type.name)
            reply_type = getattr(pb, method.output_type.name)
            handlers[method.name] = grpc.unary_unary_rpc_method_handler(
                self._answer(method.name, reply_type),
                request_deserializer=request_type.FromString,
                response_serializer=reply_type.SerializeToString)
        self._server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
        self._server.add_generic_rpc_handlers((grpc.method_handlers_generic_handler(service.full_name, handlers),))
        self.port = self._server.add_insecure_port("127.0.0.1:0")
        self._server.start()

    def _answer(self, name, reply_type):
        def answer(request, context):
            with self._lock:
                self.calls.append({"method": name, "request": self._json_format.MessageToDict(request)})
                if name in self._failing:
                    context.abort(self._grpc.StatusCode[self._failing[name]], "failing on purpose")
                if name.startswith("Set"):
                    if name in self._refused:
                        return reply_type(result=self._pb.OPERATION_ERROR)
                    self._replies.update(self._after.get(name, {}))
                    return reply_type(result=self._pb.OPERATION_OK)
                return self._json_format.ParseDict(self._replies.get(name, {}), reply_type())
        return answer

    def stop(self):
        self._server.stop(grace=None).wait(10)
