#pragma once
// The viewer's command line: options and positional address and port, or the camera's record
// of the configuration file with -c; logging set-up with the "cam<n>" line mark; then the
// connection check and the one-shot camera commands. The usage text and the read-out lines go
// to the given stream (standard output in the program).
#include <iosfwd>
#include <string>

#include "camera_basics/camera_logging.h"
#include "camera_basics/viewer_lifecycle.h"

namespace boost::program_options {
class variables_map;
}

// Prints the usage text with the five option groups.
void printUsage();
void printUsage(std::ostream& out);
// The usage text with the examples of the given generation's program.
void printUsage(std::ostream& out, int generation);

// Parses the command line into `values` and runs the one-shot commands. False: stop (bad
// command line, missing camera number with -c, camera not reachable); true: the options
// were handled (also after --help and --version); the viewer then runs only with a
// keep-alive port.
bool parseOptions(int argc, char** argv, QTXCamera3& camera, ViewerStartup& values, std::ostream& out);
bool parseOptions(int argc, char** argv, QTXCamera3& camera, unsigned int& keepAlivePort, std::string& loglevel,
                  std::string& logfile, int& number, bool& wait, int& screenWidth, int& screenHeight,
                  std::string& ip, int& tcpPort, int& udpPort, bool& portrait);

// The connection check and the one-shot commands of the parsed options; false only when the
// camera cannot be reached.
bool runOneShotCommands(const boost::program_options::variables_map& options, QTXCamera3& camera,
                        const std::string& ip, int tcpPort, std::ostream& out);

// One read-out line: the label padded with "." to 25 characters, then the value.
std::string readoutLine(const std::string& label, const std::string& value);


