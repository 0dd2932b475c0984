// Preloaded into a program that a test starts (sanitizer builds only): dlclose leaves every
// library in memory. Graphics stacks load their drivers with dlopen and close them again
// before exit; memory such a driver keeps from a one-time initialisation then looks like a
// leak of "<unknown module>" that no suppression can name. With the library still loaded its
// globals keep the memory reachable, and anything else it leaks carries its module name.
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
