#pragma once
// The monitor emulation's services for the terminals, the built-in screens and the
// interpreter: the display parameters of the old monitor by tuple number, test-system start,
// package installation, message pools, watchdog suspension, the project version and the one
// redraw pace shared by every drawer of the terminal side. MonitorParameters offers them on one
// container (the terminals, the image's host and project preparation hand over their own); the
// flat functions work on the registered container. Without a container they answer their
// defaults.
#include <cstdint>
#include <string>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

class CPSTab;
class RuntimeContainer;

using tuple_id_t = uint16_t;

// What the monitor emulation reads of the panel configuration service's user configuration
// (the container's user-configuration stub implements it). Without a stub the monitor works
// with its defaults: nothing to refresh, no inversion, empty hardware texts.
class MonitorUserConfig {
 public:
  virtual ~MonitorUserConfig() = default;
  // 0 when the user configuration and the hardware information were read.
  virtual int32_t refreshData() = 0;
  virtual int32_t getInverseMode() = 0;
  virtual void SetCameraCompatibilityMode(int32_t mode) = 0;
  virtual std::string getHwSerialNo() = 0;
  virtual std::string getHwId() = 0;
  virtual std::string getSpfIdx() = 0;
  virtual std::string getMacAddress() = 0;
};
// The stub of the container, or null.
MonitorUserConfig* monitor_user_config(RuntimeContainer* container);

// The services of one container (null: the defaults).
class MonitorParameters {
 public:
  explicit MonitorParameters(RuntimeContainer* container) : container_(container) {}

  errorcode_t TupleRead(uint16_t tpl_sys_idx, tuple_id_t tuple_id, uint8_t* data, uint16_t max_len,
                        uint16_t* length) const;
  errorcode_t TupleWrite(uint16_t tpl_sys_idx, tuple_id_t tuple_id, const uint8_t* data, uint16_t length) const;
  // A display setting by its tuple number (1, 2, 5, 136) as tuple_write would take it.
  errorcode_t TupleWriteValue(uint32_t id, uint32_t value) const;
  errorcode_t ReadDisplaySetting(uint32_t id, uint32_t* out) const;
  errorcode_t DownloadInstall(const char* path) const;
  errorcode_t RequestTestsystem() const;
  void SuspendWatchdog() const;
  void SetMessagePoolMorval() const;
  void RestoreMessagePoolCache() const;
  const char* MessagePool() const;

 private:
  RuntimeContainer* container_;
};

errorcode_t tuple_read(uint16_t tpl_sys_idx, tuple_id_t tuple_id, uint8_t* data, uint16_t max_len, uint16_t* length,
                       uint32_t* unused_a, uint16_t* unused_b);
errorcode_t tuple_write(uint16_t tpl_sys_idx, tuple_id_t tuple_id, const uint8_t* data, uint16_t length,
                        uint32_t unused);

errorcode_t monitor_download_install(const char* path);
// Asks the host to start the display's own test system (the watchdog is suspended first).
errorcode_t monitor_request_testsystem();
uint32_t monitor_pextal_type();
void monitor_suspend_watchdog();
void monitor_resume_watchdog();
uint32_t monitor_is_wnx_type();
void monitor_set_message_pool_morval();
void monitor_restore_message_pool_cache();
const char* monitor_get_message_pool();
void monitor_set_pstab_version(CPSTab* table);
int32_t monitor_get_pstab_version();
errorcode_t server_baudrate(const char* device, unsigned long baud);
errorcode_t touch_register_mask(unsigned char (*mask)(uint32_t, uint32_t));
// The display role read through tuple 155 (33 bytes with the terminating NUL).
const char* monitor_get_role_name();
errorcode_t monitor_read_display_setting(uint32_t id, uint32_t* out);
errorcode_t tuple_write_value(uint32_t id, uint32_t value);

// True (and the interval starts again) when no drawer redrew within the interval; during a
// data download the interval is at least 500 ms. One time stamp serves every caller.
bool monitor_redraw_due(uint32_t interval_ms);
// Forgets the last redraw (tests).
void monitor_redraw_reset();

