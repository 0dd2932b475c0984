// The master's bytes through the PS-online receiver and dispatcher in the link settings the
// first byte picks (checksum mode: bits 0-1, sequence numbers: bit 2, protocol option: bit 3);
// then the rest, cut into fields at 0xFF bytes, goes out as a frame of the display and must
// come back whole in the same settings.
// Bit 4 seals every frame of the master's bytes (ESC up to CR or BEL) with the checksum field
// of the link's mode, so that the frames of the checksummed modes get past the check and reach
// their handlers as often as those of the mode without checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "vemtic_source/psonline.h"

namespace {

// The master's bytes with a checksum field before the end of each frame, as the master writes it.
std::string Sealed(const uint8_t* data, size_t size, int32_t mode) {
  std::string out;
  out.reserve(size + size / 4);
  PsoChecksums sum;
  bool in_frame = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == 0x1B) {
      in_frame = true;
      sum.restart();
    } else if (in_frame && (b == 0x0D || b == 0x07)) {
      sum.add(0x09);
      char digits[12];
      std::snprintf(digits, sizeof digits, "\t%0*x", psonline_checksum_digits(mode), sum.value(mode));
      out += digits;
      in_frame = false;
    } else if (in_frame) {
      sum.add(b);
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fixed pauses of the answers (a refused list) are real waits: here they pass at once.
  static const bool no_pauses = (psonline::set_pause([](int32_t) {}), true);
  (void)no_pauses;
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  ++data, --size;
  const int32_t mode = settings & 3;
  std::string sealed;
  const uint8_t* stream = data;
  size_t stream_size = size;
  if ((settings & 0x10) && mode != kPsoChecksumNone) {
    sealed = Sealed(data, size, mode);
    stream = reinterpret_cast<const uint8_t*>(sealed.data());
    stream_size = sealed.size();
  }
  std::istringstream in;
  std::ostringstream out;
  // Runs at once and byte by byte answer alike.
  std::ostringstream one_by_one;
  for (int pass = 0; pass < 2; ++pass) {
    psonline term(&in, pass == 0 ? &out : &one_by_one);
    term.set_checksum_mode(mode);
    term.set_sequence_mode((settings & 4) != 0);
    term.set_protocol_option((settings & 8) ? 1 : 0);
    term.txreq_login();
    if (pass == 0) {
      term.put_block(stream, static_cast<uint32_t>(stream_size));
    } else {
      for (size_t i = 0; i < stream_size; ++i) term.put_char(stream[i]);
    }
  }
  if (out.str() != one_by_one.str()) std::abort();

  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size && texts.size() < 100; ++i) {
    const uint8_t b = data[i];
    if (b == 0xFF) {
      texts.emplace_back();
    } else {
      // Framing bytes and NUL do not occur inside a field's text.
      const bool plain = b != 0 && b != 0x07 && b != 0x09 && b != 0x0D && b != 0x10 && b != 0x1B;
      texts.back().push_back(plain ? static_cast<char>(b) : 'x');
    }
  }
  if (texts.size() < 2) return 0;
  std::vector<std::string_view> fields(texts.begin(), texts.end());
  psonline term(&in, &out);
  term.set_checksum_mode(mode);
  term.set_sequence_mode((settings & 4) != 0);
  term.txreq_config();
  out.str("");
  if (term.send_frame(9, fields.data(), fields.size()) != 0) std::abort();
  const std::string frame = out.str();
  term.put_block(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
  // An empty last field is not counted, and the answer needs two fields.
  if (!texts[1].empty() || texts.size() > 2) {
    if (!term.configured()) std::abort();
  }
  return 0;
}
