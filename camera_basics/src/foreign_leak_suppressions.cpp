// Sanitizer builds only: GLib allocates tables once when it is loaded and keeps them for the
// life of the process (GStreamer and GObject rest on them); LeakSanitizer must not count them.
// Only libraries that are not ours are named here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\n"; }
