#pragma once
// The display's identity from its EEPROM: sixteen texts of the INI record that starts at byte
// 16384 ("STARTOFINI\n\n", lines up to "EOFEOF" or to byte 32768). Read once, on a thread of
// its own, while the service already answers; readers on other threads see either the initial
// empty texts or the final values, and a reader that sees the finished flag sees all sixteen.
#include <atomic>
#include <mutex>
#include <string>

class SystemHwInformation {
 public:
  // The sixteen values in the record's order.
  enum Field {
    kArticleCode, kSerialNumber, kSpfIndex, kDate, kSupp, kMacAddress, kScreenResolution,
    kScreenManufacturer, kScreenType, kTouchManufacturer, kTouchType, kCpu, kUnitType, kRevision,
    kVariant, kUnitName, kFieldCount
  };
  // The INI key of each field ("HardwareInformation.AC", ...).
  static const char* Key(Field field);
  // The value a field takes when the EEPROM cannot be read.
  static const char* Default(Field field);
  // The EEPROM file ("/sys/bus/i2c/devices/2-0050/eeprom" under the system root in force).
  static std::string eepromPath();

  SystemHwInformation() = default;
  virtual ~SystemHwInformation() = default;
  SystemHwInformation(const SystemHwInformation&) = delete;
  SystemHwInformation& operator=(const SystemHwInformation&) = delete;

  // Reads the EEPROM once: the values and the finished flag, or the defaults, the flag left
  // false and the message 0x410000DA. Throws nothing.
  void readEeprom();
  bool isEepromReadFinished() const { return finished_.load(std::memory_order_acquire); }

  std::string getArticleCode() const { return get(kArticleCode); }
  std::string getSerialNumber() const { return get(kSerialNumber); }
  std::string getSpfIndex() const { return get(kSpfIndex); }
  std::string getMacAddress() const { return get(kMacAddress); }
  std::string getScreenResolution() const { return get(kScreenResolution); }
  std::string getScreenType() const { return get(kScreenType); }
  std::string getRevision() const { return get(kRevision); }
  std::string get(Field field) const;

 private:
  void storeDefaults();

  mutable std::mutex lock_;
  std::string fields_[kFieldCount];
  std::atomic<bool> finished_{false};
};

// The INI text of an EEPROM image (from the header's end up to the end marker or byte 32768);
// false when the header is missing. Exposed for the fuzz target.
bool ExtractEepromText(std::istream& eeprom, std::string& text);
