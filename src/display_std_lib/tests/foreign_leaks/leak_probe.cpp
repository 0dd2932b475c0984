// Test program: loads the leaky plugin, starts it and closes it again, like a program whose
// graphics stack unloads its driver before exit. "own-leak" also leaks memory of its own.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Memory of the program's own that nothing refers to any more.
__attribute__((noinline)) static void LoseMemory() {
  void* volatile lost = std::malloc(64);
  (void)lost;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  auto start = reinterpret_cast<void (*)()>(dlsym(plugin, "plugin_start"));
  if (start == nullptr) return 4;
  start();
  dlclose(plugin);
  if (argc > 2 && std::strcmp(argv[2], "own-leak") == 0) {
    for (int i = 0; i < 8; ++i) LoseMemory();
  }
  return 0;
}
