#pragma once
// What the layers above the engine see of it: the services a container is built with, the
// PS-online terminal as the engine calls it, and what they ask of a container's interpreter
// (whether there is one, the operand stack and the call stack as texts, the erase-page count).
// The interpreter itself stays inside the engine; without one each call answers as for an empty
// project.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display_osal/base_types.h"
#include "ps_scalar.h"

class CPSTab;
class CPSVars;
class PS;
class PsBackendHost;
class PsCameraClient;
class PsMonitorLink;
class PsRuntimeHost;
class RuntimeContainer;
class TargetRuntime;
struct graph_screen_t;
namespace PostScript {
class ConfigurationCallbackHandler;
class VariableAccessCallbackHandler;
}

// The drawing set-up of a container (the graphic controller of the drawing back-ends): it
// installs the active back-end, the terminal back-end, the legacy screen and the graphics
// object into the container.
class GraphicControllerInterface {
 public:
  virtual ~GraphicControllerInterface() = default;
  virtual void SetInverseColorScheme(uint32_t on) = 0;
  virtual int OnSystemStateChanged(sysstate_t state) = 0;
};

// Something the container owns and deletes without knowing more of it.
class ContainerPart {
 public:
  virtual ~ContainerPart() = default;
};

// The codes of a pointer event in a container's pointer queue.
constexpr uint32_t PS_MOUSE_DOWN = 513;
constexpr uint32_t PS_MOUSE_UP = 514;
constexpr uint32_t PS_MOUSE_MOVE = 515;

// What a container is built with: the makers of its drawing set-up and user configuration, the
// message texts, the camera client, the monitor emulation and the page flip. The owner of a
// container hands them over at construction; the containers of the flat interface, which names
// no owner, take the set the program registered (ps_register_container_services). Every member
// may be empty.
struct RuntimeContainerServices {
  GraphicControllerInterface* (*graphic_controller)(RuntimeContainer& container, int32_t width, int32_t height,
                                                     uint32_t engine) = nullptr;
  ContainerPart* (*user_config)() = nullptr;  // the user-configuration stub
  void (*load_message_pool)() = nullptr;      // loads the message texts once
  // The camera client at program start and exit (first host-interface container only).
  uint32_t (*camera_init)() = nullptr;
  uint32_t (*camera_close)() = nullptr;
  // What the project's system functions reach (psd_sys_services.h): the camera client and the
  // monitor emulation. Not owned; each outlives the containers built with it. Without one the
  // system functions get the interface's neutral answers.
  PsCameraClient* camera_client = nullptr;
  PsMonitorLink* monitor_link = nullptr;
  // How the container's back-ends hand a finished page over to its screen (the graphic
  // controller's page flip; argument 1 from a legacy back-end's copypage, 0 from the frame buffer
  // when the host refused its frame). Without one a legacy back-end shows its draw page and
  // alternates pages 1 and 2 itself, and the frame buffer answers with the host's refusal.
  uint32_t (*page_flip)(PsBackendHost& container, uint32_t argument) = nullptr;
};
// The set for the containers of the flat interface.
void ps_register_container_services(const RuntimeContainerServices& services);
RuntimeContainerServices ps_container_services();

// The PS-online terminal as the engine uses it (the terminal side implements it).
class PsOnlineTerminal {
 public:
  virtual ~PsOnlineTerminal() = default;
  // Mode 1: clear every variable list; other modes: mark the lists for a restart.
  virtual int32_t restart_lists(int32_t mode) = 0;
  // The next update asks the master for its list of forced variables.
  virtual void request_getforcelist() {}
  // Logs the display in on the master's test system.
  virtual void testsys_login() {}
  // The monitor emulation stops: PS online mode is left.
  virtual void leave() {}
};

namespace vemtic::engine {

// The registered container (the first one built while none is registered; null when there is
// none). Only the flat functions that name no handle ask for it; everything else is handed its
// container by its owner.
RuntimeContainer* RegisteredContainer();

// Whether the container has an interpreter (a project may run).
bool HasInterpreter(const RuntimeContainer& container);

// How often the project erased its page so far (0 without an interpreter).
int32_t ErasePageCount(const RuntimeContainer& container);

// Ends a frame's wait of the container's interpreter at once, as input does (nothing without an
// interpreter).
void WakeInterpreter(RuntimeContainer& container);

// The name of the operator the project ran last (empty without an interpreter).
std::string LastOperatorName(const RuntimeContainer& container);

// The project's call stack, outermost first: the table position of each call and its frame.
std::vector<std::pair<int32_t, int32_t>> CallStack(const RuntimeContainer& container);

// The operand stack as texts, top of stack first, each cut to size - 1 characters.
std::vector<std::string> StackTexts(const RuntimeContainer& container, uint32_t size);

// What the terminals and the monitor's parameters use of a container: its drawing set-up, its
// pointer queue, its host's configuration handler and its user configuration.
//
// The container's legacy 8-bit screen (null before its drawing set-up made one).
graph_screen_t* LegacyScreen(const RuntimeContainer& container);
// The back-end the terminals draw with (null before the drawing set-up gave one).
PS* TerminalBackend(const RuntimeContainer& container);
// The container's height in device pixels.
int32_t ScreenHeight(const RuntimeContainer& container);
// Queues a pointer event (PS_MOUSE_DOWN, PS_MOUSE_UP, PS_MOUSE_MOVE) for the project.
errorcode_t PushPointerEvent(RuntimeContainer& container, uint32_t code, int32_t x, int32_t y);
// The host's configuration handler (null while the host set none).
PostScript::ConfigurationCallbackHandler* ConfigurationHandler(const RuntimeContainer& container);
// The user configuration the container was built with (null without one).
ContainerPart* UserConfig(const RuntimeContainer& container);
// The display role ("operator", ...) and the name of the message pool in use.
const char* DisplayRole(const RuntimeContainer& container);
const char* MessagePoolName(const RuntimeContainer& container);
void SetMessagePoolName(RuntimeContainer& container, const char* name);

// The project's variables as a host with its own variable interface sees them.
//
// The names of the project's variables (with only_scope_3 those of scope 3 only).
errorcode_t VariableIdentifiers(RuntimeContainer& container, std::vector<std::string>& names, bool only_scope_3);
// Whether the host reads the variables through its own interface, and its handler (null while
// the host set none).
bool ExternalVariableInterface(const RuntimeContainer& container);
PostScript::VariableAccessCallbackHandler* VariableAccessHandler(const RuntimeContainer& container);
// The project's variable table (null without a project) and the container as the owner of that
// table, whose lock PsVariableTableHold takes (null for no container).
CPSVars* Variables(RuntimeContainer& container);
PsRuntimeHost* VariableHost(RuntimeContainer* container);

// The byte-code table in force (null while none is installed).
const CPSTab* Table(const RuntimeContainer& container);
// The container's query unit (queries and forced variables of the master).
TargetRuntime* QueryUnit(const RuntimeContainer& container);
// 1 while the link with the master is broken (pages drawn meanwhile may show a marker).
void SetCommFaultMarker(RuntimeContainer& container, uint32_t on);

// What the monitor's terminal thread and the PS-online cycle use of a container.
//
// The drawing set-up the container was built with (null without one).
GraphicControllerInterface* DrawingSetUp(const RuntimeContainer& container);
// The active back-end, read without waiting: for the PS task and the threads that build or
// drive the container's screen while no replacement can happen (null without one).
PS* ActiveBackend(const RuntimeContainer& container);
// Runs use(active back-end or null) while no replacement can happen (any thread).
void WithActiveBackend(const RuntimeContainer& container, const std::function<void(PS*)>& use);
// Queues a key for the project.
errorcode_t PushKey(RuntimeContainer& container, uint8_t key);
// Takes the oldest pointer press or release from the pointer queue (valid 0 when none waits).
errorcode_t TakeMouseDown(RuntimeContainer& container, bool_t* valid, int* x, int* y);
errorcode_t TakeMouseUp(RuntimeContainer& container, bool_t* valid, int* x, int* y);
// How long a page waits for the rest of its drawing before it is shown (ms).
int32_t DeferredRenderingTimeout(const RuntimeContainer& container);
void SetDeferredRenderingTimeout(RuntimeContainer& container, int32_t ms);
// The PS-online terminal working on the container (null while none).
PsOnlineTerminal* PsOnline(const RuntimeContainer& container);
void SetPsOnline(RuntimeContainer& container, PsOnlineTerminal* terminal);

// While one lives, the system-state changes made on the constructing thread are told to
// `container` instead of the registered one (a thread that drives one container's screen).
class SystemStateScope {
 public:
  explicit SystemStateScope(RuntimeContainer* container);
  ~SystemStateScope();
  SystemStateScope(const SystemStateScope&) = delete;
  SystemStateScope& operator=(const SystemStateScope&) = delete;

 private:
  RuntimeContainer* previous_;
};

}  // namespace vemtic::engine
