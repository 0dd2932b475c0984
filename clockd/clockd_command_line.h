#pragma once
// clockd's command line: the publish and the subscribe port (named or positional), help and
// version. The messages of every outcome go to the console here.

// True when the server is to run, with both ports stored; false after the help text, the
// version text or a command-line error.
bool ParseClockdCommandLine(int argc, char** argv, int& publish_port, int& subscribe_port);
