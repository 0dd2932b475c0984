// Addresses of message senders (master controller processes, CAN nodes, displays) and
// their path form.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "message_component/msg_put.h"

namespace {

// The index is the address type held in bits 28-31. Entry 0 only fills the gap:
// msg_address_to_path refuses type 0, and msg_address_from_path counts a match on it as a failure.
const char* const kTypeNames[4] = {"unknown", "Master", "CAN", "Display"};

// The index is the low byte of an address, so the order is part of the address format: "Kernel" is
// entry 16, the 0x10 in 0x30030010. A name inserted in the middle would renumber those behind it.
// The bounds 30 and 31 in the path functions must follow the table's length.
const char* const kComponentNames[31] = {
    "unknown",      "MainController", "MonitorController", "Component_3",  "Component_4",  "Component_5",
    "Component_6",  "Component_7",    "Component_8",       "Component_9",  "Component_10", "Component_11",
    "Component_12", "Component_13",   "Component_14",      "Component_15", "Kernel",       "RTP-safe",
    "RTP-safe-mon", "RTP-non-safe",   "RTP-legacy",        "RTP-python",   "RTP-varman",   "RTP-app-safe",
    "RTP-app-safe-mon", "RTP-app-non-safe", "RTP-pekra", "RTP-mde",       "RTP-wnx",      "RTP-vamo",
    "RTP-sample",
};

// Indexed by bits 16-23 of a display address. Names are compared as prefixes in this order, so no
// entry may begin with an earlier one.
const char* const kDisplayKinds[7] = {"0", "operator", "wnx", "camera", "office", "maintenance", "morval"};

// A text shorter than the prefix differs at its terminator, so "camer" does not begin with
// "camera".
bool BeginsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

extern "C" {

// Type bits above the lowest four fall out in the shift and the id is cut to a byte: type 3 with
// id 19 gives 0x30000013.
uint32_t msg_address_make(uint32_t type, uint32_t id) { return (type << 28) | (id & 0xFFu); }

uint32_t msg_address_make_can(uint32_t first, uint32_t second, uint32_t id) {
  // Each part is masked to its field, so an oversized one cannot spill into its neighbour: 0x12,
  // 0x345, 0x1678 gives 0x22450078.
  return 0x20000000u | ((first & 0xFu) << 24) | ((second & 0xFFu) << 16) | (id & 0xFFu);
}

uint32_t msg_address_make_display_kind(uint32_t kind, uint32_t id) {
  return 0x30000000u | ((kind & 0xFFu) << 16) | (id & 0xFFu);
}

uint32_t msg_address_make_display(const char* kind_name, uint32_t id) {
  return msg_address_make_display_kind(msg_display_kind_index(kind_name), id);
}

uint32_t msg_display_kind_index(const char* name) {
  if (!name) return 0;
  // The prefix match lets msg_address_from_path pass the rest of a path: "camera/Kernel" gives 3.
  for (uint32_t i = 0; i < 7; ++i)
    if (BeginsWith(name, kDisplayKinds[i])) return i;
  // An unknown name gives the same 0 as the name "0", so callers cannot tell the two apart.
  return 0;
}

uint32_t msg_address_type(uint32_t address) { return address >> 28; }
uint32_t msg_address_id(uint32_t address) { return address & 0xFFu; }
uint32_t msg_address_first(uint32_t address) { return (address >> 24) & 0xFu; }
// Serves both layouts: the second CAN number, or the display kind.
uint32_t msg_address_second(uint32_t address) { return (address >> 16) & 0xFFu; }

int msg_address_to_path(char* buffer, size_t size, uint32_t address) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  const uint32_t type = msg_address_type(address);
  const uint32_t component = msg_address_id(address);
  const uint32_t kind = msg_address_second(address);
  // Keeps the table lookups below in range. The kind is checked for displays only, because a CAN
  // address may hold up to 255 in the same bits. The caller is left with an empty string.
  if (type < 1 || type > 3 || component > 30 || (type == 3 && kind > 6)) return 0;
  int n;
  if (type == 1) {
    n = std::snprintf(buffer, size, "/%s/%s", kTypeNames[type], kComponentNames[component]);
  } else if (type == 2) {
    n = std::snprintf(buffer, size, "/%s/%u/%u/%s", kTypeNames[type], msg_address_first(address),
                      msg_address_second(address), kComponentNames[component]);
  } else {
    n = std::snprintf(buffer, size, "/%s/%s/%s", kTypeNames[type], kDisplayKinds[kind], kComponentNames[component]);
  }
  // snprintf returns the length it wanted without the terminator, so a result equal to size was
  // already cut: "/Display/camera/Kernel" has 22 characters and needs 23 bytes.
  return n >= 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

int msg_address_from_path(uint32_t* address, const char* path) {
  // These failures leave *address untouched; later ones still store what was read.
  if (!address || !path || path[0] != '/') return 0;
  *address = 0;
  int ok = 1;
  const char* rest = path + 1;

  int type = -1;
  for (int i = 0; i < 4 && type < 0; ++i)
    if (BeginsWith(rest, kTypeNames[i])) type = i;
  // No match (-1) and "unknown" (0) end alike. The reset also keeps -1 from being used as an
  // index.
  if (type <= 0) {
    type = 0;
    ok = 0;
  }
  const char* behind_type = rest + std::strlen(kTypeNames[type]);

  unsigned first = 0, second = 0;
  if (type == MSG_ADDRESS_CAN) {
    // For "/2/Kernel" only the first number is read; it is kept, second stays 0 and the call
    // reports failure.
    if (std::sscanf(behind_type, "/%u/%u", &first, &second) < 2) ok = 0;
    // Numbers the address cannot hold are refused rather than cut.
    if (first > 0xF || second > 0xFF) ok = 0;
  }

  uint32_t component = 0;
  // The leading slash checked above guarantees that strrchr finds one.
  const char* name = std::strrchr(path, '/') + 1;
  if (!std::isdigit(static_cast<unsigned char>(*name))) {
    int found = -1;
    for (int i = 0; i < 31 && found < 0; ++i)
      if (std::strcmp(name, kComponentNames[i]) == 0) found = i;
    if (found < 0)
      ok = 0;
    else
      component = static_cast<uint32_t>(found);
  }

  uint32_t kind = 0;
  // An unknown kind becomes 0 without making the call fail, unlike an unknown component.
  if (type == MSG_ADDRESS_DISPLAY && *behind_type == '/') kind = msg_display_kind_index(behind_type + 1);

  // Stored whatever ok says. Without a known type only the component remains, so "/Other/Kernel"
  // gives 0x10.
  switch (type) {
    case MSG_ADDRESS_MASTER:
      *address = msg_address_make(MSG_ADDRESS_MASTER, component);
      break;
    case MSG_ADDRESS_CAN:
      *address = msg_address_make_can(first, second, component);
      break;
    case MSG_ADDRESS_DISPLAY:
      *address = msg_address_make_display_kind(kind, component);
      break;
    default:
      *address = component;
  }
  return ok;
}

}  // extern "C"
