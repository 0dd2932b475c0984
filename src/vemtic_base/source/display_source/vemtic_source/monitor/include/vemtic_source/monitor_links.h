#pragma once
// The monitor emulation's answers behind the engine's and the graphic controller's monitor
// interfaces: the system functions of a running project (message states, project preparation,
// tuples, the flash file store) and the keyboard translation.

// Installs them (every emulation does so when it is made).
void monitor_register_links();
