// The interface functions over compiler and runtime handles and the external-variable access
// of a monitor emulation: each logs its call, forwards to its handle, logs a failure as ERROR
// and reports values as texts in the host's buffers.
#include <cstring>

#include "interface_frame.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_interface.h"

using vemtic::log::Severity;
using namespace vemtic_api;

namespace {

const char* OrNull(const char* text) { return text ? text : "(null)"; }

}  // namespace

// ---- external variables of a monitor emulation ----

uint32_t ExtVarInterfaceGetVariable(MonitorEmulationHandle handle, const char* identifier, enum_datatype& type,
                                    char* value, uint32_t length) {
  static const char* const kPrototype =
      "uint32_t ExtVarInterfaceGetVariable(MonitorEmulationHandle, const char*, enum_datatype&, char*, uint32_t)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, identifier=%s", static_cast<void*>(handle), OrNull(identifier)); },
      [&](const std::string& line) -> uint32_t {
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        PostScript::GenericValue read;
        if (const errorcode_t rc = handle->Private().ExtVarInterfaceGetVariable(identifier, read)) return rc;
        const std::string text = read.toString();
        type = read.GetType();
        CopyOut(text, value, length);
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t ExtVarInterfaceSetVariable(MonitorEmulationHandle handle, const char* identifier, const char* value) {
  static const char* const kPrototype =
      "uint32_t ExtVarInterfaceSetVariable(MonitorEmulationHandle, const char*, const char*)";
  return CheckedCall(
      kPrototype,
      [&] {
        return FormatLine("handle=%p, identifier=%s, value=%s", static_cast<void*>(handle), OrNull(identifier),
                          OrNull(value));
      },
      [&](const std::string&) -> uint32_t {
        if (!handle) return kApiBadArgument;
        return handle->Private().ExtVarInterfaceSetVariable(identifier, value);
      });
}
