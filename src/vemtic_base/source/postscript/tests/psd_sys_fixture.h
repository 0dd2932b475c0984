#pragma once
// System-function tests: an interpreter in a container with a private system root, and stand-ins
// for the camera client, the user configuration and the monitor emulation that record every
// call as a line of text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "psd_ops_fixture.h"
#include "vemtic_engine/project_runner.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_test/temp_root.h"

// Call("size", {640, 480}) gives size(640,480), and an empty list gives start(). Widening to long
// long keeps the sign of negative positions and prints large unsigned values unchanged; flags
// appear as 0 or 1.
inline std::string Call(const char* name, std::initializer_list<long long> args) {
  std::string out = std::string(name) + "(";
  bool first = true;
  for (long long a : args) {
    if (!first) out += ",";
    out += std::to_string(a);
    first = false;
  }
  return out + ")";
}

// Commands are recorded and succeed, while the queries for selection, availability and information
// answer from the fields and leave no record. A test that compares the whole calls list need not
// allow for them.
struct RecordingCamera : PsCameraClient {
  std::vector<std::string> calls;
  uint32_t selected = 0;
  errorcode_t available = 0;
  std::map<uint32_t, uint32_t> items;

  // The constant 0 lets an override record its call and report success in one statement.
  errorcode_t Log(const char* name, std::initializer_list<long long> args) {
    calls.push_back(Call(name, args));
    return 0;
  }
  // Returns what the test stored; camera_select records the name but does not change this index.
  uint32_t camera_get_selected_index() override { return selected; }
  errorcode_t camera_select(const char* name) override {
    calls.push_back(std::string("select(") + name + ")");
    return 0;
  }
  errorcode_t camera_set_selected_to(const char* name) override {
    calls.push_back(std::string("selected_to(") + name + ")");
    return 0;
  }
  errorcode_t camera_start() override { return Log("start", {}); }
  errorcode_t camera_stop() override { return Log("stop", {}); }
  errorcode_t camera_show(uint32_t on) override { return Log("show", {on}); }
  errorcode_t camera_set_position(uint32_t x, uint32_t y, uint32_t s, uint32_t m) override {
    return Log("position", {x, y, s, m});
  }
  errorcode_t camera_set_size(uint32_t a, uint32_t b) override { return Log("size", {a, b}); }
  errorcode_t camera_set_window_size(uint32_t a, uint32_t b) override { return Log("window_size", {a, b}); }
  errorcode_t camera_set_roi_size(uint32_t a, uint32_t b) override { return Log("roi_size", {a, b}); }
  errorcode_t camera_set_roi_scale(uint32_t a, uint32_t b) override { return Log("roi_scale", {a, b}); }
  errorcode_t camera_set_roi_start_pos(uint32_t a, uint32_t b) override { return Log("roi_start_pos", {a, b}); }
  errorcode_t camera_roi_source_size(uint32_t a, uint32_t b) override { return Log("roi_source_size", {a, b}); }
  errorcode_t camera_set_brightness(uint32_t v) override { return Log("brightness", {v}); }
  errorcode_t camera_set_contrast(uint32_t v) override { return Log("contrast", {v}); }
  errorcode_t camera_set_quality(uint32_t v) override { return Log("quality", {v}); }
  errorcode_t camera_set_mirror(uint32_t v) override { return Log("mirror", {v}); }
  errorcode_t camera_set_flip(uint32_t v) override { return Log("flip", {v}); }
  errorcode_t camera_set_liveind(uint32_t v) override { return Log("liveind", {v}); }
  errorcode_t camera_set_priority(uint32_t v) override { return Log("priority", {v}); }
  errorcode_t camera_roi_enable(uint32_t v) override { return Log("roi_enable", {v}); }
  errorcode_t camera_set_rotation(uint32_t v) override { return Log("rotation", {v}); }
  errorcode_t camera_set_sharp(uint32_t v) override { return Log("sharp", {v}); }
  // The six numbers go in brackets and each of the ten texts follows after a space. An empty text
  // still adds its space, so expected lines must keep such blanks, trailing ones included.
  errorcode_t camera_set_lane_overlay_data(const std::array<uint32_t, 6>& c,
                                           const std::array<std::string, 10>& t) override {
    std::string line = Call("lane", {c[0], c[1], c[2], c[3], c[4], c[5]});
    for (const std::string& s : t) line += " " + s;
    calls.push_back(line);
    return 0;
  }
  errorcode_t camera_set_text_overlay_data(int32_t x, int32_t y, uint32_t size,
                                           const std::array<std::string, 4>& t) override {
    std::string line = Call("text", {x, y, size});
    for (const std::string& s : t) line += " " + s;
    calls.push_back(line);
    return 0;
  }
  errorcode_t camera_set_lane_overlay_enable(uint32_t on) override { return Log("lane_enable", {on}); }
  errorcode_t camera_set_text_overlay_enable(uint32_t on) override { return Log("text_enable", {on}); }
  // The test sets this result, so a nonzero value lets it act out a camera that is not available.
  errorcode_t camera_check_available() override { return available; }
  // An item the test did not put into the map gives error 3 and leaves the caller's value as it
  // was.
  errorcode_t camera_get_information(uint32_t item, uint32_t* value) override {
    auto it = items.find(item);
    if (it == items.end()) return 3;
    *value = it->second;
    return 0;
  }
  errorcode_t camera_stop_all() override { return Log("stop_all", {}); }
};

// The container's own part, as the panel configuration's is (SysServices makes one for every
// container).
struct StoringUserConfig : ContainerPart, PsUserConfig {
  // The starting values differ from what an untouched integer would hold, so a test can tell a
  // real read of brightness or volume from a default of 0.
  int32_t brightness = 50, volume = 50, nightshift = 0;
  // -1 means that no mode was set yet, which keeps setInverseMode(false), stored as 0, apart from
  // no call at all.
  int inverse = -1;
  std::array<uint32_t, 4> user{};
  bool compatibility = false;
  std::map<uint16_t, bool> new_start;
  std::map<int, int32_t> sa_brightness;
  std::map<int, bool> sa_on, sa_mirror, sa_flip;

  int32_t getDisplayBrightness() override { return brightness; }
  int32_t getDisplayVolume() override { return volume; }
  int32_t getNightShiftMode() override { return nightshift; }
  void setDisplayBrightness(int32_t v) override { brightness = v; }
  void setDisplayVolume(int32_t v) override { volume = v; }
  void setInverseMode(bool on) override { inverse = on ? 1 : 0; }
  void setNightShiftMode(int32_t v) override { nightshift = v; }
  // The four values have indexes 0 to 3. Reading beyond them gives 0 with no sign of an error,
  // while the matching write returns false and changes nothing.
  uint32_t GetUserValue(uint32_t i) override { return i < 4 ? user[i] : 0; }
  bool SetUserValue(uint32_t v, uint32_t i) override {
    if (i > 3) return false;
    user[i] = v;
    return true;
  }
  bool GetCameraCompatibilityMode() override { return compatibility; }
  // The range test comes first, so the map lookup, which inserts false for a new key, runs just
  // for cameras 0 to 9.
  bool GetCameraNewStart(uint16_t c) override { return c <= 9 && new_start[c]; }
  bool SetCameraNewStart(uint16_t c, bool on) override {
    if (c > 9) return false;
    new_start[c] = on;
    return true;
  }
  // Reading through the map's index operator creates a missing entry, so a camera that was not set
  // up reads as off. These single-camera settings have no range check, unlike the new-start flags.
  bool getCameraSAOn(int c) override { return sa_on[c]; }
  bool getCameraSAMirrorOn(int c) override { return sa_mirror[c]; }
  bool getCameraSAFlipOn(int c) override { return sa_flip[c]; }
  int32_t getCameraSABrightness(int c) override { return sa_brightness[c]; }
  void setCameraSAOn(int c, bool on) override { sa_on[c] = on; }
  void setCameraSAMirror(int c, bool on) override { sa_mirror[c] = on; }
  void setCameraSAFilp(int c, bool on) override { sa_flip[c] = on; }
  void setCameraSABrightness(int c, int32_t v) override { sa_brightness[c] = v; }
};

// The monitor emulation: tuples from a map, preparation from a map of project tables, the
// flash-file layer of the base class (below the private root).
struct RecordingMonitor : PsMonitorLink {
  std::vector<std::string> calls;
  // An id that is absent here makes tuple_read fail with 1.
  std::map<uint16_t, std::string> tuples;
  std::map<std::string, CPSTab*> projects;  // what PreparePSMode can load
  // When set, PreparePSMode makes a fresh table instead and hands it to the container's
  // project runner, which owns it from then on (as the emulation's preparation does).
  std::function<std::unique_ptr<CPSTab>(const std::string& project)> make_project;
  // Counts attempts, including those that fail, because it is raised before the project is looked
  // up.
  int prepare_calls = 0;
  // Copied out as it stands by psonline_getmessagestate; a test fills in the five words it wants
  // to see.
  uint32_t message_state[5] = {};

  // The call is recorded with the project name behind it, for example prepare(1,0) alpha. When
  // make_project is set, the projects map is not consulted. An unknown project gives 0x47000105 on
  // either path, and the container keeps the table it had.
  errorcode_t PreparePSMode(RuntimeContainer* container, bool compile, bool standalone) override {
    ++prepare_calls;
    calls.push_back(Call("prepare", {compile, standalone}) + " " + psd_get_project_name());
    if (make_project) {
      std::unique_ptr<CPSTab> table = make_project(psd_get_project_name());
      if (!table) return 0x47000105;
      // Ownership moves into the runner, and its status code becomes the result, so an Install
      // that fails is reported to the caller.
      return container->GetProjectRunner().Install(ProjectTable::Own(std::move(table))).code();
    }
    auto it = projects.find(psd_get_project_name());
    if (it == projects.end()) return 0x47000105;
    // The map hands out the same table at each preparation of that name, where make_project is
    // asked for a new one every time.
    container->SetPSTab(it->second);
    return 0;
  }
  errorcode_t psonline_getmessagestate(uint32_t state[5]) override {
    for (int k = 0; k < 5; ++k) state[k] = message_state[k];
    return 0;
  }
  // The text pointer may be null but flags may not, as four entries are written regardless. They
  // are the low bits of the number, so message 5 gives 1, 0, 1, 0. Without copy the text comes
  // back empty.
  errorcode_t psonline_getmessage(int32_t number, std::string* text, uint32_t flags[4], bool copy) override {
    calls.push_back(Call("getmessage", {number, copy}));
    if (text) *text = copy ? "message " + std::to_string(number) : "";
    for (int k = 0; k < 4; ++k) flags[k] = (number >> k) & 1;
    return 0;
  }
  errorcode_t psonline_setmessageack(int32_t number) override {
    calls.push_back(Call("ack", {number}));
    return 0;
  }
  errorcode_t monitor_internal_testsystem() override {
    calls.push_back("internal_testsystem");
    return 0;
  }
  // On an unknown id the caller's string is left as it was, so the return value has to be checked
  // before using it.
  errorcode_t tuple_read(uint16_t id, std::string* text) override {
    auto it = tuples.find(id);
    if (it == tuples.end()) return 1;
    *text = it->second;
    return 0;
  }
  // Records just the first data byte, followed by the length. The byte is read whatever the length
  // says, so data must point to at least one.
  errorcode_t tuple_write(uint16_t id, const uint8_t* data, uint16_t length) override {
    calls.push_back(Call("tuple_write", {id, data[0], length}));
    return 0;
  }
};

// Services that reach the stand-ins and give every container a StoringUserConfig.
inline RuntimeContainerServices SysServices(PsCameraClient* camera, PsMonitorLink* monitor) {
  RuntimeContainerServices services;
  // Each call makes a new object, so containers do not share settings. The camera and monitor set
  // below are plain pointers shared by whatever containers use this set, and they must outlive
  // them.
  services.user_config = []() -> ContainerPart* { return new StoringUserConfig; };
  services.camera_client = camera;
  services.monitor_link = monitor;
  return services;
}

// The cast to a reference throws std::bad_cast when the container was built with another
// configuration class, so a wrong setup fails at once instead of yielding a null pointer.
inline StoringUserConfig& StoredConfig(const RuntimeContainer& container) {
  return dynamic_cast<StoringUserConfig&>(*container.GetUserConfig());
}

// The set for the containers of the flat interface while it lives; the set before comes back.
struct FlatInterfaceServices {
  // The member is initialised before the body runs, so it holds the earlier set and not the one
  // being registered. Nested uses must end in reverse order for the right set to come back, which
  // scoped objects do by themselves.
  explicit FlatInterfaceServices(const RuntimeContainerServices& services) : before(ps_container_services()) {
    ps_register_container_services(services);
  }
  ~FlatInterfaceServices() { ps_register_container_services(before); }
  RuntimeContainerServices before;
};

// The stand-ins the fixture's container is built with (made before it).
struct SysStandIns {
  RecordingCamera camera;
  RecordingMonitor monitor;
};

// The order of the bases matters: SysStandIns is built before OpsFixture and destroyed after it,
// so the pointers given to the container stay valid for its whole life. The private root is a
// member and is therefore made after the container.
struct SysFixture : SysStandIns, OpsFixture {
  // The base has finished building the container by the time config is bound, so the reference
  // names that container's own object. Changing it changes what the handlers read.
  SysFixture() : OpsFixture(SysServices(&camera, &monitor)), config(StoredConfig(container)) {
    psd_set_project_name("", &container);
  }
  ~SysFixture() { psd_set_project_name("", &container); }
  // Runs the handler on the operands; returns its result.
  errorcode_t Run(PsByteCodeInterpreter::Handler op, const std::vector<Operand>& in) {
    Load(in);
    // The returned code tells of success or failure; anything the handler produced has to be read
    // from the stack.
    return (psd().*op)();
  }
  // The value asked for is left on the stack and is not the return value, which is the error code.
  errorcode_t Get(const std::string& name) { return Run(&PsByteCodeInterpreter::psd_getsysparam, {Operand::Str(name)}); }
  // The name is pushed first and the value lies on top of it, the order in which a program would
  // push the operands.
  errorcode_t Set(const std::string& name, const Operand& value) {
    return Run(&PsByteCodeInterpreter::psd_setsysparam, {Operand::Str(name), value});
  }
  // Puts the default download directory below the private root, so tests work on real files
  // without touching the system's own directory.
  std::string ProjectDir() const { return root.path() + PsMonitorLink::kDefaultDownloadDirectory; }

  vemtic::test::TempRoot root;
  StoringUserConfig& config;  // the container's
};
