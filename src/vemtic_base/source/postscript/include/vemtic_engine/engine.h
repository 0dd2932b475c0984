#pragma once
// What the layers above the engine see of it: the services a container is built with, the
// PS-online terminal as the engine calls it, and what they ask of a container's interpreter
// (whether there is one, the operand stack and the call stack as texts, the erase-page count).
// The interpreter itself stays inside the engine; without one each call answers as for an empty
// project.
#include <cstdint>
#include <string>
#include <vector>

class ContainerPart;
class GraphicControllerInterface;
class PsBackendHost;
class PsCameraClient;
class PsMonitorLink;
class RuntimeContainer;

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

}  // namespace vemtic::engine
