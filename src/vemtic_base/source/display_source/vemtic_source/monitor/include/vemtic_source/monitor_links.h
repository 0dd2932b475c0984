#pragma once
// The monitor emulation's answers behind the engine's and the graphic controller's monitor
// interfaces: the system functions of a running project (message states, project preparation,
// tuples, the flash file store) and the keyboard translation.

class PsMonitorLink;

// The answers to the system functions, one object for the program (the project files and the
// master's messages are the program's own); an emulation builds its container with it.
PsMonitorLink* monitor_ps_link();
// Installs the keyboard translation and the default project's stop (every emulation does so
// when it is made).
void monitor_register_links();
