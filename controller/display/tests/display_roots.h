// Roots of the cab display tests: opDisplayCAN wired as the machine's root wires it (its inputs
// from the player's script, the display module's record copied into the module's output image),
// a peer that reads that image back as the display module does, and decoders of the NAP and road
// frames.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_rt/cell_access.h"
#include "display_std_lib/command_runner.h"
#include "display/privDisplayCAN.h"
#include "root_player.h"

namespace display_test {

using machine_testing::RootPlayer;

// A record as a module load leaves it: zeroed, initialised, reset.
template <typename Record, typename Init, typename Reset>
void Load(Record* r, Init init, Reset reset) {
  std::memset(r, 0, sizeof *r);
  init(r);
  reset(r);
}

// ---- inputs of opDisplayCAN by number ----

enum class Kind { kBool, kInt, kReal };
struct InputField {
  int number;
  Kind kind;
  size_t offset;
};

#define DISPLAY_BOOL(n) {n, Kind::kBool, offsetof(inC_opDisplayCAN, in##n)},
#define DISPLAY_INT(n) {n, Kind::kInt, offsetof(inC_opDisplayCAN, in##n)},
#define DISPLAY_REAL(n) {n, Kind::kReal, offsetof(inC_opDisplayCAN, in##n)},
inline const std::vector<InputField>& InputFields() {
  static const std::vector<InputField> fields = {
      DISPLAY_BOOL(2) DISPLAY_INT(3) DISPLAY_INT(4) DISPLAY_INT(5) DISPLAY_INT(6) DISPLAY_BOOL(7) DISPLAY_BOOL(8)
      DISPLAY_BOOL(9) DISPLAY_BOOL(10) DISPLAY_BOOL(11) DISPLAY_BOOL(12) DISPLAY_BOOL(13) DISPLAY_BOOL(14)
      DISPLAY_BOOL(15) DISPLAY_BOOL(16) DISPLAY_BOOL(17) DISPLAY_BOOL(18) DISPLAY_BOOL(19) DISPLAY_BOOL(20)
      DISPLAY_BOOL(21) DISPLAY_BOOL(22) DISPLAY_BOOL(23) DISPLAY_BOOL(24) DISPLAY_BOOL(25) DISPLAY_BOOL(26)
      DISPLAY_BOOL(27) DISPLAY_BOOL(28) DISPLAY_BOOL(29) DISPLAY_BOOL(30) DISPLAY_BOOL(31) DISPLAY_BOOL(32)
      DISPLAY_BOOL(33) DISPLAY_BOOL(34) DISPLAY_BOOL(35) DISPLAY_BOOL(36) DISPLAY_BOOL(37) DISPLAY_BOOL(38)
      DISPLAY_BOOL(39) DISPLAY_BOOL(40) DISPLAY_BOOL(41) DISPLAY_BOOL(42) DISPLAY_BOOL(43) DISPLAY_BOOL(44)
      DISPLAY_BOOL(45) DISPLAY_BOOL(46) DISPLAY_BOOL(47) DISPLAY_REAL(48) DISPLAY_BOOL(49) DISPLAY_BOOL(50)
      DISPLAY_BOOL(51) DISPLAY_BOOL(52) DISPLAY_BOOL(53) DISPLAY_BOOL(54) DISPLAY_BOOL(55) DISPLAY_BOOL(56)
      DISPLAY_BOOL(57) DISPLAY_BOOL(58) DISPLAY_BOOL(59) DISPLAY_BOOL(60) DISPLAY_BOOL(61) DISPLAY_BOOL(62)
      DISPLAY_BOOL(63) DISPLAY_BOOL(64) DISPLAY_BOOL(65) DISPLAY_BOOL(66) DISPLAY_BOOL(67) DISPLAY_REAL(68)
      DISPLAY_REAL(69) DISPLAY_REAL(70) DISPLAY_REAL(71) DISPLAY_BOOL(72) DISPLAY_BOOL(73) DISPLAY_BOOL(74)
      DISPLAY_BOOL(75) DISPLAY_BOOL(76) DISPLAY_BOOL(77) DISPLAY_BOOL(78) DISPLAY_BOOL(79) DISPLAY_BOOL(80)
      DISPLAY_BOOL(81) DISPLAY_INT(82) DISPLAY_INT(83) DISPLAY_BOOL(84) DISPLAY_BOOL(85) DISPLAY_BOOL(86)
      DISPLAY_BOOL(87) DISPLAY_BOOL(88) DISPLAY_REAL(89) DISPLAY_BOOL(90) DISPLAY_BOOL(91) DISPLAY_BOOL(92)
      DISPLAY_BOOL(93) DISPLAY_BOOL(94) DISPLAY_BOOL(95) DISPLAY_BOOL(96) DISPLAY_BOOL(97) DISPLAY_INT(98)
      DISPLAY_INT(99) DISPLAY_BOOL(100) DISPLAY_INT(101) DISPLAY_INT(102) DISPLAY_INT(103) DISPLAY_BOOL(104)
      DISPLAY_BOOL(105)};
  return fields;
}
#undef DISPLAY_BOOL
#undef DISPLAY_INT
#undef DISPLAY_REAL

inline const InputField& Field(int number) {
  for (const InputField& f : InputFields())
    if (f.number == number) return f;
  ADD_FAILURE() << "no input " << number;
  return InputFields().front();
}

// Sets input n (2 to 105) of the record; an int or bool takes the value converted as the root would.
inline void SetInput(inC_opDisplayCAN* in, int number, double value) {
  const InputField& f = Field(number);
  auto* at = reinterpret_cast<unsigned char*>(in) + f.offset;
  switch (f.kind) {
    case Kind::kBool: *reinterpret_cast<kcg_bool*>(at) = value != 0.0 ? kcg_true : kcg_false; break;
    case Kind::kInt: *reinterpret_cast<kcg_int*>(at) = static_cast<kcg_int>(value); break;
    case Kind::kReal: *reinterpret_cast<kcg_real*>(at) = static_cast<kcg_real>(value); break;
  }
}

// ---- the display module's output image ----

// Where the root puts the display module's process image in the output image.
constexpr size_t kModuleImageOffset = 0x3000;
// What the display module shows, read from its image.
struct ModuleView {
  bool lamp[MONCAN_DIGITAL];
  float gauge[MONCAN_ANALOG];
  int32_t code[MONCAN_CHARS];

  static ModuleView Read(ctl_host::HostRuntime& rt) {
    const uint8_t* image = rt.Memory().IoImage() + kModuleImageOffset;
    ModuleView v{};
    for (int i = 0; i < MONCAN_DIGITAL; ++i) v.lamp[i] = ctl_rt::LoadU8(image + i) != 0;
    for (int i = 0; i < MONCAN_ANALOG; ++i) v.gauge[i] = ctl_rt::LoadReal(image + MONCAN_DIGITAL + 4 * i);
    for (int i = 0; i < MONCAN_CHARS; ++i) v.code[i] = ctl_rt::LoadS32(image + MONCAN_DIGITAL + 4 * MONCAN_ANALOG + 4 * i);
    return v;
  }
  // Lit channels as "0 1 12", "-" when none.
  std::string Lamps() const {
    std::string s;
    for (int i = 0; i < MONCAN_DIGITAL; ++i)
      if (lamp[i]) s += (s.empty() ? "" : " ") + std::to_string(i);
    return s.empty() ? "-" : s;
  }
  std::string Gauges() const {
    std::string s;
    for (int i = 0; i < MONCAN_ANALOG; ++i) {
      char text[24];
      std::snprintf(text, sizeof text, "%s%g", i ? "/" : "", static_cast<double>(gauge[i]));
      s += text;
    }
    return s;
  }
  static char Printable(int32_t c) { return c >= 32 && c < 127 ? static_cast<char>(c) : '?'; }
  std::string Two() const { return std::string{Printable(code[0]), Printable(code[1])}; }
  std::string Five() const {
    std::string s;
    for (int i = 2; i < 7; ++i) s += Printable(code[i]);
    return s;
  }
};

// ---- the display operator as the root calls it ----

struct DisplayRoot {
  outC_opDisplayCAN op;
  kcg_tag_tBoolState supply{kcg_true, kcg_false};
  std::vector<int> inputs;  // the inputs taken from the script (as "in<n>"); the others stay 0
  // Optional: changes the record after the script (extreme values).
  std::function<void(RootPlayer&, inC_opDisplayCAN&)> tweak;
  bool view = true;  // record the module's view each cycle

  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDisplayCAN_init, opDisplayCAN_reset); },
            [this](RootPlayer& p) {
              inC_opDisplayCAN in;
              std::memset(&in, 0, sizeof in);
              in.in1 = &supply;
              for (int n : inputs) {
                const std::string name = "in" + std::to_string(n);
                switch (Field(n).kind) {
                  case Kind::kBool: SetInput(&in, n, p.InBool(name)); break;
                  case Kind::kInt: SetInput(&in, n, p.InInt(name)); break;
                  case Kind::kReal: SetInput(&in, n, p.InReal(name)); break;
                }
              }
              if (tweak) tweak(p, in);
              opDisplayCAN(&in, &op);
              StoreMoncanImage_privDisplayCAN(&op.channels, lzs_io_buffer + kModuleImageOffset);
              p.Record("page", op.page);
              p.Record("light", op.backlight);
              p.Record("blank", op.blank_phase != 0);
              if (view) {
                const ModuleView v = ModuleView::Read(p.rt());
                p.Record("lamps", v.Lamps());
                p.Record("gauges", v.Gauges());
                p.Record("two", "'" + v.Two() + "'");
                p.Record("five", "'" + v.Five() + "'");
              }
            }};
  }
};

// ---- frames ----

inline std::vector<ctl_host::CanFrame> FramesWithId(const std::vector<ctl_host::CanFrame>& sent, uint32_t id) {
  std::vector<ctl_host::CanFrame> out;
  for (const auto& f : sent)
    if (f.id == id) out.push_back(f);
  return out;
}

inline std::string Hex(const ctl_host::CanFrame& f) {
  std::string s;
  for (int i = 0; i < f.message.length; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", f.message.data[i]);
    s += b;
  }
  return s;
}

// The public seven-segment table of the hex digits (bit 0 segment a ... bit 6 segment g).
constexpr uint8_t kHexSegments[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                      0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

// Position 1 to 9 of a segment frame as a character: the hex digit, ' ' when dark, '?' otherwise.
inline char SegmentDigit(const uint8_t data[8], int position) {
  uint8_t pattern = 0;
  for (int segment = 0; segment < 7; ++segment) {  // a .. g
    const int bit = position == 1 ? 7 - segment : 7 * position - 6 + segment;
    if (data[bit / 8] >> (bit % 8) & 1) pattern = static_cast<uint8_t>(pattern | 1u << segment);
  }
  if (pattern == 0) return ' ';
  for (int d = 0; d < 16; ++d)
    if (kHexSegments[d] == pattern) return "0123456789ABCDEF"[d];
  return '?';
}

// The read-out of a segment frame: "upper|lower" with the lower digits in reading order.
inline std::string SegmentReadout(const ctl_host::CanFrame& f) {
  std::string upper, lower;
  for (int p = 1; p <= 6; ++p) upper += SegmentDigit(f.message.data, p);
  for (int p = 9; p >= 7; --p) lower += SegmentDigit(f.message.data, p);
  return upper + "|" + lower;
}

// tshark's view of a capture, one line per frame: priority, PGN, source address, data (hex).
inline std::vector<std::string> Tshark(const std::string& pcap) {
  const auto result = vemtic::Commands().Run({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields",
                                              "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr",
                                              "-e", "j1939.data"},
                                             std::chrono::milliseconds(30000));
  std::vector<std::string> lines;
  std::istringstream out(result.output);
  for (std::string line; std::getline(out, line);) {
    // tshark also writes notes of its own (running as root, ...): field lines only.
    if (std::count(line.begin(), line.end(), '\t') == 3) lines.push_back(line);
  }
  return lines;
}

// The same line built from a sent frame.
inline std::string TsharkLine(const ctl_host::CanFrame& f) {
  const uint32_t pgn = (f.id >> 8) & 0x3FFFF;
  std::string s = std::to_string((f.id >> 26) & 7) + "\t" + std::to_string(pgn) + "\t" + std::to_string(f.id & 0xFF) + "\t";
  for (int i = 0; i < f.message.length; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", f.message.data[i]);
    s += b;
  }
  return s;
}

}  // namespace display_test
