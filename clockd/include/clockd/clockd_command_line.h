#pragma once
// clockd's command line: the publish and the subscribe port (named or positional), help and
// version. The messages of every outcome go to the console here.

// True when the server is to run, with both ports stored; false after the help text, the
// version text or a command-line error. `exit_status` then tells how the program ends: 0 after
// help or version, kUsageError after an error (its line is on standard error).
constexpr int kUsageError = 2;
bool ParseClockdCommandLine(int argc, char** argv, int& publish_port, int& subscribe_port,
                            int* exit_status = nullptr);
