// The parameter tuples, the message pools, the watchdog, the project version and the redraw
// pace: what the monitor emulation offers the terminals, the built-in screens and the
// interpreter.
#include "vemtic_source/monitor_functions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "display_osal/display_osal.h"
#include "display_std_lib/logging.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/ps_callbacks.h"

namespace {

constexpr uint32_t kConfigBufferSize = 640;
constexpr uint32_t kDownloadRedrawMs = 500;
// Lies just above the 32-bit clock value, so a redraw at clock 0 still differs from the empty
// stamp 0.
constexpr uint64_t kStampValid = 1ULL << 32;

std::atomic<int32_t> g_project_version{0};
// Bit 32 marks a stored stamp; the low 32 bits are the millisecond clock at the last redraw.
std::atomic<uint64_t> g_redraw_stamp{0};
std::mutex g_role_lock;
char g_role_name[33] = "operator";

// The flat functions name no container: they work on the registered one.
MonitorParameters Registered() { return MonitorParameters(vemtic::engine::RegisteredContainer()); }

// A null container gives a null handler, so callers test only the result before they read or write
// settings.
PostScript::ConfigurationCallbackHandler* Configuration(RuntimeContainer* container) {
  return container ? vemtic::engine::ConfigurationHandler(*container) : nullptr;
}

// A setting read through the host's handler as a decimal number (a text that is no number is 0).
int32_t ReadNumber(PostScript::ConfigurationCallbackHandler& handler, const char* key) {
  // Zeroed first, so a handler that writes nothing yields 0. The last byte is set again after the
  // call because strtol needs a terminated text.
  char buffer[kConfigBufferSize] = {};
  handler.OnConfigurationRead(key, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  return static_cast<int32_t>(std::strtol(buffer, nullptr, 10));
}

void WriteNumber(PostScript::ConfigurationCallbackHandler& handler, const char* key, int32_t value) {
  // The longest 32-bit number, -2147483648, takes 11 characters and a terminator, so 16 bytes are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  handler.OnConfigurationSet(key, text);
}

// Copies the named bytes as far as the caller's buffer takes them (bytes the tuple does not
// name keep their contents); the length is the tuple's, cut to the buffer.
void PutBytes(uint8_t* data, uint16_t max_len, uint16_t* length, const uint8_t* bytes, uint16_t named,
              uint16_t tuple_length) {
  // With 3 named bytes and a tuple length of 4, a 16-byte buffer gets 3 bytes and the length 4,
  // and byte 3 is left alone. A 2-byte buffer gets 2 bytes and the length 2.
  const uint16_t n = named < max_len ? named : max_len;
  if (data && n) std::memcpy(data, bytes, n);
  if (length) *length = tuple_length < max_len ? tuple_length : max_len;
}

// The terminator is copied if it fits but is not counted. "ABC" in a 10-byte buffer copies 4 bytes
// and reports 3; in a 3-byte buffer it copies 3 without a terminator and also reports 3. Callers
// must therefore go by the length.
void PutText(uint8_t* data, uint16_t max_len, uint16_t* length, const std::string& text) {
  const uint16_t with_nul = static_cast<uint16_t>(std::min<size_t>(text.size() + 1, 0xFFFF));
  const uint16_t n = with_nul < max_len ? with_nul : max_len;
  if (data && n) std::memcpy(data, text.c_str(), n);
  if (length) *length = static_cast<uint16_t>(std::min<size_t>(text.size(), n));
}

}  // namespace

errorcode_t MonitorParameters::RequestTestsystem() const {
  VLOGF_INFO("monitor_internal_testsystem");
  SuspendWatchdog();
  if (auto* handler = Configuration(container_)) handler->OnConfigurationSet("testsys_display_start", "1");
  return 0;
}

errorcode_t monitor_request_testsystem() { return Registered().RequestTestsystem(); }

uint32_t monitor_pextal_type() {
  VLOGF_INFO("monitor_is_pextal_type");
  return 0;
}

// The cast yields null when the engine's user configuration is not a MonitorUserConfig. TupleRead
// then answers the identity tuples with empty texts.
MonitorUserConfig* monitor_user_config(RuntimeContainer* container) {
  return container ? dynamic_cast<MonitorUserConfig*>(vemtic::engine::UserConfig(*container)) : nullptr;
}

errorcode_t MonitorParameters::TupleRead(uint16_t tpl_sys_idx, tuple_id_t tuple_id, uint8_t* data, uint16_t max_len,
                                         uint16_t* length) const {
  VLOGF_INFO("tpl_sys_idx=%d; tuple_id=0x%.4x; pData=0x%.8x", tpl_sys_idx, tuple_id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
  // The outputs are cleared before the tuple is looked up, so an unknown id leaves length 0 and an
  // empty text.
  if (length) *length = 0;
  if (data && max_len) data[0] = 0;
  RuntimeContainer* container = container_;
  MonitorUserConfig* config = monitor_user_config(container);
  PostScript::ConfigurationCallbackHandler* handler = Configuration(container);
  // Zeroed so that the cases set only their non-zero bytes; tuples 129 and 150 send byte 0 as it
  // stands here.
  uint8_t bytes[8] = {};
  switch (tuple_id) {
    case 1:
      PutText(data, max_len, length, config ? config->getHwSerialNo() : "");
      break;
    case 80:
      PutText(data, max_len, length, config ? config->getHwId() : "");
      break;
    case 81:
      PutText(data, max_len, length, config ? config->getSpfIdx() : "");
      break;
    case 4096:
      PutText(data, max_len, length, config ? config->getMacAddress() : "");
      break;
    case 128:
      if (handler) {
        bytes[0] = static_cast<uint8_t>(ReadNumber(*handler, "config_display_brightness"));
        // Bit 0 is colour inversion and bit 4 is night shift, the same places TupleWrite reads for
        // tuple 128. Both on gives 0x11; a setting other than 1 leaves its bit clear.
        bytes[1] = static_cast<uint8_t>((ReadNumber(*handler, "config_display_colorinversion") == 1 ? 0x01 : 0) |
                                        (ReadNumber(*handler, "config_display_nightshift") == 1 ? 0x10 : 0));
      } else {
        // Without a handler the brightness reads as 100, and byte 1 has neither the inversion bit
        // nor the night shift bit set.
        bytes[0] = 100;
        bytes[1] = 2;
      }
      PutBytes(data, max_len, length, bytes, 6, 6);
      break;
    case 129:
      // One byte is written but the length says 2, so the second byte is whatever the caller had
      // there.
      PutBytes(data, max_len, length, bytes, 1, 2);
      break;
    case 131:
      bytes[0] = 18;
      bytes[1] = 5;
      bytes[2] = 5;
      PutBytes(data, max_len, length, bytes, 3, 4);
      break;
    case 132:
      bytes[0] = 1;
      bytes[2] = 0xF0;
      PutBytes(data, max_len, length, bytes, 3, 4);
      break;
    case 136:
      // Only byte 1 is named: the bytes around it keep what the caller had there.
      if (data && max_len > 1) data[1] = static_cast<uint8_t>(handler ? ReadNumber(*handler, "config_audio_mainvolume") : 100);
      if (length) *length = max_len < 8 ? max_len : 8;
      break;
    case 150:
      PutBytes(data, max_len, length, bytes, 1, 1);
      break;
    case 155: {
      // The role text is copied; the length stays 0.
      const std::string role = container ? vemtic::engine::DisplayRole(*container) : "operator";
      // strncpy fills the rest of the buffer with zeros but adds no terminator when the role takes
      // all max_len bytes. A caller needs a spare zero byte behind the length it passes, as
      // monitor_get_role_name keeps.
      if (data && max_len) std::strncpy(reinterpret_cast<char*>(data), role.c_str(), max_len);
      break;
    }
    default:
      // The not-found code goes to the log only; the caller still gets 0.
      VLOGF_WARN("Warning tuple_id=0x%.4x not found: rc=0x%.8x", tuple_id, kTupleNotFound);
      break;
  }
  return 0;
}

errorcode_t tuple_read(uint16_t tpl_sys_idx, tuple_id_t tuple_id, uint8_t* data, uint16_t max_len, uint16_t* length,
                       uint32_t*, uint16_t*) {
  return Registered().TupleRead(tpl_sys_idx, tuple_id, data, max_len, length);
}

errorcode_t MonitorParameters::TupleWrite(uint16_t tpl_sys_idx, tuple_id_t tuple_id, const uint8_t* data,
                                          uint16_t length) const {
  VLOGF_INFO("tpl_sys_idx=%d; tuple_id=0x%.4x; pData=0x%.8x; length=%d", tpl_sys_idx, tuple_id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), length);
  // The two missing cases differ: no container is an error, while a container without a handler
  // drops the write and answers 0.
  if (!container_) return kRomNoContainer;
  PostScript::ConfigurationCallbackHandler* handler = Configuration(container_);
  if (!handler) return 0;
  // Bytes the caller did not give read as 0.
  const uint8_t byte0 = data && length > 0 ? data[0] : 0;
  const uint8_t byte1 = data && length > 1 ? data[1] : 0;
  switch (tuple_id) {
    // Ids 1, 2 and 5 write one setting each from the byte position it has in tuple 128, which
    // writes all three at once.
    case 1:
      WriteNumber(*handler, "config_display_brightness", byte0);
      break;
    case 2:
      WriteNumber(*handler, "config_display_colorinversion", byte1 & 0x01);
      break;
    case 5:
      // Moves bit 4 down to a plain 0 or 1: byte 1 = 0x10 stores 1, and 0x01 stores 0.
      WriteNumber(*handler, "config_display_nightshift", (byte1 >> 4) & 1);
      break;
    case 128:
      WriteNumber(*handler, "config_display_brightness", byte0);
      WriteNumber(*handler, "config_display_colorinversion", byte1 & 0x01);
      WriteNumber(*handler, "config_display_nightshift", (byte1 >> 4) & 1);
      break;
    case 136:
      // The volume travels in byte 1, where TupleRead puts it too; byte 0 is ignored.
      WriteNumber(*handler, "config_audio_mainvolume", byte1);
      break;
    default:
      VLOGF_WARN("Warning tuple_id=0x%.4x not found: rc=0x%.8x", tuple_id, kTupleNotFound);
      break;
  }
  return 0;
}

errorcode_t tuple_write(uint16_t tpl_sys_idx, tuple_id_t tuple_id, const uint8_t* data, uint16_t length, uint32_t) {
  return Registered().TupleWrite(tpl_sys_idx, tuple_id, data, length);
}

errorcode_t MonitorParameters::DownloadInstall(const char* path) const {
  VLOGF_INFO("path=%s", path ? path : "(null)");
  auto* handler = Configuration(container_);
  if (handler == nullptr) return 0;
  VLOGF_INFO("call installation configuration callback");
  // The installation's result is the download's: a package it refused or could not install is
  // answered with its error, not as stored.
  return handler->OnConfigurationSet("download_install", path ? path : "");
}

errorcode_t monitor_download_install(const char* path) { return Registered().DownloadInstall(path); }

void MonitorParameters::SuspendWatchdog() const {
  if (auto* handler = Configuration(container_)) handler->OnConfigurationSet("suspend_watchdog", "all");
}

void monitor_suspend_watchdog() { Registered().SuspendWatchdog(); }

void monitor_resume_watchdog() {}

uint32_t monitor_is_wnx_type() {
  VLOGF_INFO("monitor_is_wnx_type");
  return 0;
}

// Switches the container to the "morval" pool without noting the name used before;
// RestoreMessagePoolCache works the name out anew.
void MonitorParameters::SetMessagePoolMorval() const {
  VLOGF_INFO("monitor_set_message_pool_morval");
  if (container_) vemtic::engine::SetMessagePoolName(*container_, "morval");
}

void monitor_set_message_pool_morval() { Registered().SetMessagePoolMorval(); }

void MonitorParameters::RestoreMessagePoolCache() const {
  VLOGF_INFO("monitor_restore_message_pool_cache");
  // The name comes from the current display role, not from a saved copy, so a role changed in the
  // meantime selects its own pool.
  if (container_) vemtic::engine::SetMessagePoolName(*container_, vemtic::engine::DisplayRole(*container_));
}

void monitor_restore_message_pool_cache() { Registered().RestoreMessagePoolCache(); }

const char* MonitorParameters::MessagePool() const {
  return container_ ? vemtic::engine::MessagePoolName(*container_) : "0";
}

const char* monitor_get_message_pool() { return Registered().MessagePool(); }

void monitor_set_pstab_version(CPSTab* table) {
  VLOGF_INFO("bytecode_table=0x%.8x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(table)));
  // Only the leading decimal digits count: "12.3" stores 12, and a missing or non-numeric version
  // stores 0. A null table keeps the version stored earlier.
  if (table) g_project_version.store(static_cast<int32_t>(std::strtol(table->GetProjectVersion() ? table->GetProjectVersion() : "", nullptr, 10)));
}

int32_t monitor_get_pstab_version() { return g_project_version.load(); }

errorcode_t server_baudrate(const char* device, unsigned long baud) {
  VLOGF_INFO("device=%s; baudrate=%d", device ? device : "(null)", static_cast<int>(baud));
  return 0;
}

errorcode_t touch_register_mask(unsigned char (*mask)(uint32_t, uint32_t)) {
  VLOGF_INFO("mask=0x%.8x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mask)));
  return 0;
}

const char* monitor_get_role_name() {
  uint8_t buffer[33] = {};
  uint16_t length = 0;
  // Only 32 of the 33 bytes are offered, so the last one stays a terminator for a role that fills
  // them. The read comes before the lock, which is then held just for the copy.
  tuple_read(0, 155, buffer, 32, &length, nullptr, nullptr);
  buffer[32] = '\0';
  std::lock_guard<std::mutex> hold(g_role_lock);
  std::snprintf(g_role_name, sizeof g_role_name, "%s", reinterpret_cast<const char*>(buffer));
  return g_role_name;
}

// An unknown id returns 0 and leaves *out untouched. The fallback applies only when there is no
// handler; a handler whose setting is not a number gives 0, not 100.
errorcode_t MonitorParameters::ReadDisplaySetting(uint32_t id, uint32_t* out) const {
  const char* key = nullptr;
  uint32_t fallback = 0;
  switch (id) {
    case 1: key = "config_display_brightness"; fallback = 100; break;
    case 2: key = "config_display_colorinversion"; break;
    case 5: key = "config_display_nightshift"; break;
    case 136: key = "config_audio_mainvolume"; fallback = 100; break;
    default: return 0;
  }
  if (!out) return 0;
  auto* handler = Configuration(container_);
  *out = handler ? static_cast<uint32_t>(ReadNumber(*handler, key)) : fallback;
  return 0;
}

errorcode_t monitor_read_display_setting(uint32_t id, uint32_t* out) { return Registered().ReadDisplaySetting(id, out); }

// Packs a plain value into the byte and bit where TupleWrite looks for it. Id 5 with value 1
// becomes the bytes 0, 0x10 and stores night shift 1; for ids 2 and 5 a value other than 1 means
// off. Brightness and volume keep only the low 8 bits, so 300 becomes 44.
errorcode_t MonitorParameters::TupleWriteValue(uint32_t id, uint32_t value) const {
  uint8_t data[2] = {};
  switch (id) {
    case 1: data[0] = static_cast<uint8_t>(value); break;
    case 2: data[1] = value == 1 ? 0x01 : 0; break;
    case 5: data[1] = value == 1 ? 0x10 : 0; break;
    case 136: data[1] = static_cast<uint8_t>(value); break;
    default: return 0;
  }
  return TupleWrite(0, static_cast<tuple_id_t>(id), data, sizeof data);
}

errorcode_t tuple_write_value(uint32_t id, uint32_t value) { return Registered().TupleWriteValue(id, value); }

bool monitor_redraw_due(uint32_t interval_ms) {
  // A data download raises shorter intervals to 500 ms; longer ones stay as the caller gave them.
  if (sysstate_get() == SYSSTATE_DATA_DOWNLOAD && interval_ms < kDownloadRedrawMs) interval_ms = kDownloadRedrawMs;
  const uint32_t now = static_cast<uint32_t>(tickGet() & 0xFFFFFFFFu);
  const uint64_t stamp = g_redraw_stamp.load();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it is 0x20,
  // or 32 ms.
  if ((stamp & kStampValid) && now - static_cast<uint32_t>(stamp) < interval_ms) return false;
  // Stored only when a redraw is granted, so refused calls do not push the next one back.
  g_redraw_stamp.store(kStampValid | now);
  return true;
}

// Clears the valid bit as well, so the next monitor_redraw_due call grants a redraw whatever its
// interval.
void monitor_redraw_reset() { g_redraw_stamp.store(0); }
