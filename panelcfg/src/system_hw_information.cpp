/*
 * Reads a block of INI text from an EEPROM and keeps its values as strings that several threads
 * may ask for. readEeprom() opens the device, ExtractEepromText() cuts out the text behind the
 * header, and the property tree parser splits it into fields. A missing header or an exception
 * puts the fallbacks in place and sends a message instead. The fields are shared under lock_,
 * which storeDefaults() takes itself, so it must not be called with that lock held.
 */
#include "panelcfg/system_hw_information.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"

namespace {

constexpr std::streamoff kHeaderOffset = 16384;
constexpr std::streamoff kTextEnd = 32768;
constexpr char kHeader[] = "STARTOFINI\n\n";
// sizeof counts the closing NUL, so this is 13 - 1 = 12 and the text begins at byte 16384 + 12 =
// 16396.
constexpr std::size_t kHeaderLength = sizeof(kHeader) - 1;
// The EEPROM holds 32768 bytes, so no real line is longer; a file of other origin must not make
// one line eat the memory.
constexpr std::size_t kMaxLine = 65536;
constexpr uint32_t kPriorityError = 0xA000;

struct FieldInfo {
  const char* key;
  const char* fallback;
};

// The fallback article code is none of the known displays', so the display counts as unknown.
constexpr FieldInfo kFields[SystemHwInformation::kFieldCount] = {
    {"HardwareInformation.AC", "90000000"},
    {"HardwareInformation.SN", "0000000"},
    {"HardwareInformation.SPF", "001"},
    {"HardwareInformation.DATE", "01.01.2000"},
    {"HardwareInformation.SUPP", "000000"},
    {"HardwareInformation.MAC", "000000000000"},
    {"HardwareInformation.SCREEN_RES", "800x480"},
    {"HardwareInformation.SCREEN_MANUFACTURER", "UNKNOWN"},
    {"HardwareInformation.SCREEN_TYPE", "UNKNOWN"},
    {"HardwareInformation.TOUCH_MANUFACTURER", "UNKNOWN"},
    {"HardwareInformation.TOUCH_TYPE", "UNKNOWN"},
    {"FactoryInformation.CPU", "UNKNOWN"},
    {"FactoryInformation.UNIT_TYPE", "UNKNOWN"},
    {"FactoryInformation.REV", "UNKNOWN"},
    {"FactoryInformation.VARIANT", "UNKNOWN"},
    {"FactoryInformation.UNITNAME", "UNKNOWN"},
};

// One line up to its line feed (not kept); false at the end of the file, on a read error or
// on a line beyond kMaxLine.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  char c;
  while (in.get(c)) {
    if (c == '\n') return true;
    if (line.size() >= kMaxLine) return false;
    line += c;
  }
  return !line.empty();  // a last line without its line feed still counts
}

}  // namespace

// The enum value is the row number, so the rows of kFields must stand in the order of Field.
const char* SystemHwInformation::Key(Field field) { return kFields[field].key; }
const char* SystemHwInformation::Default(Field field) { return kFields[field].fallback; }

std::string SystemHwInformation::eepromPath() {
  return vemtic::settings::SystemPath("/sys/bus/i2c/devices/2-0050/eeprom");
}

std::string SystemHwInformation::get(Field field) const {
  std::lock_guard<std::mutex> guard(lock_);
  return fields_[field];
}

void SystemHwInformation::storeDefaults() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < kFieldCount; ++i) fields_[i] = kFields[i].fallback;
}

bool ExtractEepromText(std::istream& eeprom, std::string& text) {
  text.clear();
  char header[kHeaderLength + 1] = {};
  eeprom.seekg(kHeaderOffset);
  // The buffer is zeroed and one byte longer than the read, so a short or failed read still leaves
  // a terminated string, which then differs from kHeader.
  eeprom.read(header, kHeaderLength);
  if (std::strcmp(header, kHeader) != 0) return false;
  eeprom.clear();
  std::string line;
  while (ReadLine(eeprom, line)) {
    if (line.find("EOFEOF") != std::string::npos) break;
    text += line;
    text += '\n';
    const std::streamoff position = eeprom.tellg();
    // tellg() gives -1 when a last line without a line feed met the end of the file; that line is
    // already in text. The limit is checked after a line, so one that crosses it is kept whole.
    if (position < 0 || position >= kTextEnd) break;
  }
  return true;
}

void SystemHwInformation::readEeprom() {
  VLOG_INFO << "eeprom read start";
  auto fail = [this](const char* why) {
    VLOG_ERROR << why;
    storeDefaults();
    msg_put_info(kEepromUnreadable, kPriorityError, 0, 0, 0);
  };
  try {
    std::ifstream eeprom(eepromPath(), std::ios::binary);
    std::string text;
    if (!ExtractEepromText(eeprom, text)) {
      fail("Failed to read config from eeprom: no file header found. ");
      return;
    }
    std::istringstream ini(text);
    boost::property_tree::ptree tree;
    boost::property_tree::ini_parser::read_ini(ini, tree);
    std::string values[kFieldCount];
    // The dot parts section and name: "HardwareInformation.AC" is AC in [HardwareInformation]. A
    // key the text lacks gives an empty string, not its fallback.
    for (int i = 0; i < kFieldCount; ++i) values[i] = tree.get<std::string>(kFields[i].key, "");
    {
      // The values are collected before the lock is taken, so a reader in get() waits only for the
      // moves.
      std::lock_guard<std::mutex> guard(lock_);
      for (int i = 0; i < kFieldCount; ++i) fields_[i] = std::move(values[i]);
    }
    finished_.store(true, std::memory_order_release);
    VLOG_INFO << "eeprom read successful";
  } catch (...) {
    fail("Failed to read config from eeprom with unknown error");
  }
}
