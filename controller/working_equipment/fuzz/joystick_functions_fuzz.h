// Random operator sequences through the joystick functions: seven single-axis error handlers and
// the four-axis handler on joystick values (within +-100 % or not a finite number) with random axis
// states, the auxiliary axes' mapping with its switch-over button, the preselection, three fixing
// activations and the fixing with memory on retained values that may be anything. Each 32 bytes of
// input are one cycle. Every request that comes out must be a number within +-100 %, every state
// one the functions give. Needs an active host run-time; false when an output left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

namespace we_fuzz {

inline bool Within100(kcg_real r) { return std::isfinite(r) && r >= -100.0f && r <= 100.0f; }

// A joystick value from one byte pair: mostly a request within +-100 %, sometimes not a number.
inline kcg_real JoystickValue(uint8_t kind, uint8_t level) {
  switch (kind & 0x0F) {
    case 0:
      return std::numeric_limits<kcg_real>::quiet_NaN();
    case 1:
      return kind & 0x10 ? std::numeric_limits<kcg_real>::infinity() : -std::numeric_limits<kcg_real>::infinity();
    case 2:
      return 0.0f;
    default:
      return (static_cast<kcg_real>(level) - 127.5f) * (100.0f / 127.5f);
  }
}

inline bool RunJoystickFunctionsInputs(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  (void)rt;
  static outC_JoystickErrorHandler_pkSIWEFunctions single[7];
  static outC_SRCErrorHandler_pkSIWEFunctions four;
  static outC_AddEquipMap_pkSIWEFunctions map;
  static outC_JSFixPreSelect_pkSIWEFunctions preselect;
  static outC_JSFixActivation_pkSIWEFunctions activation[3];
  static outC_JSFixKGMem_pkSIWEFunctions memory;
  auto start = [](auto* record, auto init, auto reset) {
    std::memset(record, 0xA5, sizeof *record);
    init(record);
    reset(record);
  };
  for (auto& s : single)
    start(&s, JoystickErrorHandler_init_pkSIWEFunctions, JoystickErrorHandler_reset_pkSIWEFunctions);
  start(&four, SRCErrorHandler_init_pkSIWEFunctions, SRCErrorHandler_reset_pkSIWEFunctions);
  start(&map, AddEquipMap_init_pkSIWEFunctions, AddEquipMap_reset_pkSIWEFunctions);
  start(&preselect, JSFixPreSelect_init_pkSIWEFunctions, JSFixPreSelect_reset_pkSIWEFunctions);
  for (auto& a : activation) start(&a, JSFixActivation_init_pkSIWEFunctions, JSFixActivation_reset_pkSIWEFunctions);
  start(&memory, JSFixKGMem_init_pkSIWEFunctions, JSFixKGMem_reset_pkSIWEFunctions);
  // The first byte: the machine's options.
  const uint8_t options = size > 0 ? data[0] : 0;
  CXTeleEnable = options & 1;
  CXContrlCirc4Enable = (options >> 1) & 1;
  CXContrlCirc5Enable = (options >> 2) & 1;

  // The retained values of the fixing with memory, fed back as the root does; they start as any
  // bit pattern the input gives.
  kcg_real retained[2] = {0, 0};
  if (size >= 9) std::memcpy(retained, data + 1, sizeof retained);

  bool ok = true;
  for (size_t at = 9; at + 32 <= size; at += 32) {
    const uint8_t* c = data + at;
    kcg_real raw[11];
    for (int k = 0; k < 11; ++k) raw[k] = JoystickValue(c[k], c[11 + k]);
    kcg_int states[11];
    const uint32_t state_bits = static_cast<uint32_t>(c[22]) | static_cast<uint32_t>(c[23]) << 8 |
                                static_cast<uint32_t>(c[24]) << 16;
    for (int k = 0; k < 11; ++k) states[k] = (state_bits >> (2 * k % 24)) & 1 ? (c[25] & 1 ? 101 : -1) : 0;
    const uint8_t flags = c[26], buttons = c[27];

    kcg_real guarded[7];
    for (int k = 0; k < 7; ++k) {
      JoystickErrorHandler_pkSIWEFunctions(states[k], raw[k], &single[k]);
      guarded[k] = single[k].out;
      ok = ok && Within100(guarded[k]);
    }
    SRCErrorHandler_pkSIWEFunctions(raw + 7, states + 7, &four);
    for (int k = 0; k < SRC_AXES; ++k) ok = ok && Within100(four.value[k]) && four.state[k] == states[7 + k];

    AddEquipMap_pkSIWEFunctions(guarded[0], guarded[1], states[0], states[1], flags & 1, (flags >> 1) & 1, &map);
    const kcg_real mapped[] = {map.cc3_request, map.cc4_request, map.cc5_request, map.tele_request};
    for (kcg_real r : mapped) ok = ok && Within100(r);
    for (kcg_int s : {map.cc3_state, map.cc4_state, map.cc5_state, map.tele_state})
      ok = ok && (s == -1 || s == states[0] || s == states[1]);

    kcg_bool pulses[JS_FIX_DIRECTIONS];
    for (int k = 0; k < JS_FIX_DIRECTIONS; ++k) pulses[k] = (buttons >> k) & 1;
    JSFixPreSelect_pkSIWEFunctions(pulses, (buttons >> 6) & 1, &preselect);
    int selected = 0;
    for (kcg_bool l : preselect.latch) selected += l ? 1 : 0;
    ok = ok && selected <= 1;
    for (int k = 0; k < 3; ++k) {
      JSFixActivation_pkSIWEFunctions(guarded[2 + k], states[2 + k], preselect.latch[2 * k], preselect.latch[2 * k + 1],
                                      (flags >> 2) & 1, (flags >> 3) & 1, &activation[k]);
      ok = ok && Within100(activation[k].request);
    }
    JSFixKGMem_pkSIWEFunctions(guarded[5], guarded[6], (flags >> 4) & 1, (flags >> 5) & 1, (buttons >> 7) & 1,
                               states[5], states[6], retained[0], retained[1], (flags >> 6) & 1, &memory);
    retained[0] = memory.stored_1;
    retained[1] = memory.stored_2;
    ok = ok && Within100(memory.request_1) && Within100(memory.request_2) && Within100(memory.stored_1) &&
         Within100(memory.stored_2) && memory.state >= 0 && memory.state <= 4;
    // Now and then a power cycle's worth of garbage in the retained cells.
    if ((flags >> 7) & 1) std::memcpy(retained, c + 28, sizeof(kcg_real));
  }
  return ok;
}

}  // namespace we_fuzz
