// Sanitizer builds only. GLib allocates tables once when it is loaded and keeps them for the
// life of the process (GStreamer and GObject rest on them); LeakSanitizer must not count them.
// Only code that is not ours is named here (the loader's own tables are among them when a
// program leaves thread-local storage out of the leak checker's roots).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:ld-linux-x86-64.so.2\n";
}
