/*
 * Loads the first software driver that opens from a fixed list of paths, once per process; when
 * none opens, the caller is not told.
 */
#include "gl_driver.h"

#include <dlfcn.h>

namespace vemtic::test {

void KeepGlDriverLoaded() {
  static const bool kept = [] {
    const char* const candidates[] = {
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/arm-linux-gnueabihf/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
    };
    for (const char* path : candidates) {
      // RTLD_NODELETE keeps the library mapped, so the handle need not be stored.
      if (dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) return true;
    }
    return false;
  }();
  (void)kept;
}

}  // namespace vemtic::test
