// The monitor emulation's answers behind the engine's and the graphic controller's monitor
// interfaces.
#include "vemtic_source/monitor_links.h"

#include <string>

#include "display_source/monitor_services.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/keyboard_tables.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/project_preparation.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"

namespace {

// Connects the engine and the graphic controller to the monitor's free functions. MonitorLink
// turns the engine's virtual calls into calls of the global functions, which is why many carry a
// leading "::" to avoid calling themselves, and converts between strings and fixed buffers.
// monitor_register_links hands the other side a table of function pointers and sets the default
// project.
constexpr uint32_t kConfigBufferSize = 640;

// The monitor emulation's answers to the system functions of a running project.
class MonitorLink final : public PsMonitorLink {
 public:
  errorcode_t monitor_internal_testsystem() override { return monitor_request_testsystem(); }
  errorcode_t psonline_getmessagestate(uint32_t state[5]) override { return ::psonline_getmessagestate(state); }
  errorcode_t psonline_getmessage(int32_t number, std::string* text, uint32_t flags[4], bool copy_text) override {
    // Zeroed first, so the text comes out empty if the call writes nothing.
    char buffer[kMessageTextSize] = {};
    const errorcode_t rc =
        ::psonline_getmessage(number, buffer, &flags[0], &flags[1], &flags[2], &flags[3], copy_text ? 1 : 0);
    // Assigned whatever rc says, so a caller has to check the result before using the text; a null
    // text is allowed.
    if (text) text->assign(buffer);
    return rc;
  }
  errorcode_t psonline_setmessageack(int32_t number) override { return ::psonline_setmessageack(number); }
  errorcode_t PreparePSMode(RuntimeContainer* container, bool compile, bool standalone) override {
    return ::PreparePSMode(container, compile, standalone);
  }
  void monitor_set_message_pool_morval(RuntimeContainer* container) override {
    MonitorParameters(container).SetMessagePoolMorval();
  }
  void monitor_restore_message_pool_cache(RuntimeContainer* container) override {
    MonitorParameters(container).RestoreMessagePoolCache();
  }
  errorcode_t tuple_read(uint16_t id, std::string* text) override {
    uint8_t data[kConfigBufferSize] = {};
    uint16_t length = 0;
    ::tuple_read(0, id, data, sizeof data - 1, &length, nullptr, nullptr);
    // The result of the read is not looked at; the length decides. A tuple that exists but is
    // empty is therefore also answered as not found.
    if (length == 0) return kTupleNotFound;
    // Taken by length, so zero bytes inside the data are kept.
    if (text) text->assign(reinterpret_cast<const char*>(data), length);
    return 0;
  }
  errorcode_t tuple_write(uint16_t id, const uint8_t* data, uint16_t length) override {
    return ::tuple_write(0, id, data, length, 0);
  }
  // The project files live in the flash file store.
  std::string ffs_set_project(const char* name) override {
    ::ffs_set_project(name);
    // Answers the project the store now reports, which a caller should use instead of the name it
    // passed.
    return ::ffs_project();
  }
  std::string ffs_get_project() override { return ::ffs_project(); }
  std::string ffs_get_file_path(const std::string& project, const std::string& name) override {
    return ::ffs_file_path(project, name);
  }
  std::string ffs_get_download_dir() override { return ::ffs_download_dir(); }
  void ffs_delete_tree(const std::string& path) override {
    (void)::ffs_delete_tree(path.c_str());  // what stays behind is not reported to the project
  }
};

}  // namespace

// The single link object is made on the first call and lives until the program ends; callers must
// not delete it.
PsMonitorLink* monitor_ps_link() {
  static MonitorLink link;
  return &link;
}

void monitor_register_links() {
  MonitorEmulationServices services;
  services.internal_testsystem = &monitor_request_testsystem;
  services.is_pextal_type = &monitor_pextal_type;
  services.translate_char = &keyboard_translate_char;
  // The tables are set up before registration makes keyboard_translate_char reachable.
  keyboard_tables_init();
  monitor_register_services(services);
  PsOnlineProject project;
  // Only the stop function is set here; the other members keep their defaults.
  project.stop = &StopPSTask;
  psonline_set_default_project(project);
}
