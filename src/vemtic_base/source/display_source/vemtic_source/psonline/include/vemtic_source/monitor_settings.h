#pragma once
// The monitor emulation's settings that PS online shares: the depths of the queues and the
// words of the master's login.
#include <string>

// Depths of the emulation's queues (settable: the per-user queue memory is shared).
struct MonitorQueueDepths {
  int terminal = 100;
  int keyboard = 100;
  int psonline_send = 100;
  int psonline_external = 500;
};
void monitor_set_queue_depths(const MonitorQueueDepths& depths);
MonitorQueueDepths monitor_queue_depths();

// Names of the queues through which other threads reach one emulation's terminal thread
// (settable: emulations side by side in one program each need their own).
struct MonitorQueueNames {
  std::string terminal = "/qid_terminal";
  std::string keyboard = "/qid_keyboard";
};

// The words that answer the master's login prompt, by login mode. Defaults "pfjgijrx" (0) and
// "vepvsAXE2" (1); an owner-only file "/etc/korvalde/legacy_vemtic_app_login.conf" with lines
// "login_word_0=..." and "login_word_1=..." replaces them. The same file's
// "testsys_access_code=..." is the code the display logs in on the master's test system with
// (none by default: that login is refused).
struct MonitorLoginWords {
  std::string mode0 = "pfjgijrx";
  std::string mode1 = "vepvsAXE2";
  std::string testsys;
};
MonitorLoginWords monitor_load_login_words();
