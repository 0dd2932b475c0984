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

// What the command line came to; a status other than kCommandDone is the exit status the
// program ends with (help and version are kCommandDone).
enum ViewerCommandStatus : int {
  kCommandDone = 0,             // handled; the viewer runs on when a keep-alive port is set
  kCommandFailed = 1,           // a one-shot command failed: a value refused, a set or a read the camera did not carry out
  kUsageError = 2,              // the command line is wrong (unknown option, missing value, no address or number)
  kCameraUnreachable = 3,       // the camera connection does not work
  kConfigurationUnusable = 4,   // with -c: camera_config.json cannot be read or holds no such camera
};

// Parses the command line into `values` and runs the one-shot commands: read-outs and help on
// out, every failure as one line on err ("<program>: <what>: <why>"). A generation-2 viewer with
// a keep-alive port goes on without its camera (kCommandDone) and waits for it.
int parseOptions(int argc, char** argv, QTXCamera3& camera, ViewerStartup& values, std::ostream& out,
                 std::ostream& err);
// The same with its results as single values; true when the program goes on.
bool parseOptions(int argc, char** argv, QTXCamera3& camera, unsigned int& keepAlivePort, std::string& loglevel,
                  std::string& logfile, int& number, bool& wait, int& screenWidth, int& screenHeight,
                  std::string& ip, int& tcpPort, int& udpPort, bool& portrait);

// The connection check and the one-shot commands of the parsed options: kCameraUnreachable,
// kCommandFailed when any command failed (each named on err), else kCommandDone.
int runOneShotCommands(const boost::program_options::variables_map& options, QTXCamera3& camera,
                       const std::string& ip, int tcpPort, std::ostream& out, std::ostream& err);

// One read-out line: the label padded with "." to 25 characters, then the value.
std::string readoutLine(const std::string& label, const std::string& value);
