// Registers the main thread as task 0 before main() runs. Kept out of the archive: a static
// initialiser in an archive member is linked only when something else pulls that member in,
// so this object goes to every program that links the layer (see CMakeLists.txt).
#include "display_osal/display_osal.h"

namespace {

struct MainThreadRegistration {
  MainThreadRegistration() { thread_system_init(); }
} main_thread_registration;

}  // namespace
