// The mv answer of the value polling: the input is the answer's field text (ESC, CR and BEL
// end it early, as they would on the link) for a list of six external variables of every type;
// positions, values and DLE escapes must stay inside the list and the storage.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "vemtic_source/psonline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    psonline::set_pause([](int32_t) {});
    return true;
  }();
  (void)once;
  std::istringstream in;
  std::ostringstream out;
  psonline term(&in, &out);
  term.set_checksum_mode(kPsoChecksumNone);
  int32_t words[3] = {};
  float real = 0;
  char texts[2][kPsoStringStorage] = {};
  const struct {
    const char* name;
    uint32_t type;
    void* address;
  } entries[] = {{"i", kPsOnlineInteger, &words[0]}, {"b", kPsOnlineBoolean, &words[1]},
                 {"r", kPsOnlineReal, &real},        {"s", kPsOnlineString, texts[0]},
                 {"t", kPsOnlineString, texts[1]},   {"j", kPsOnlineInteger, &words[2]}};
  for (const auto& e : entries) term.add_list_entry(e.name, e.type, e.address, -1);
  term.txreq_defcompllist();
  term.set_list_state(kListExchanging);
  term.txreq_updatelist();
  const std::string head = "\x1bmv";
  term.put_block(reinterpret_cast<const uint8_t*>(head.data()), static_cast<uint32_t>(head.size()));
  term.put_block(data, static_cast<uint32_t>(size));
  term.put_char('\r');
  for (const auto& t : texts) {
    if (std::memchr(t, 0, sizeof t) == nullptr) __builtin_trap();
  }
  return 0;
}
