/*
 * Turns the viewer's command line, and with -c the camera's record in the configuration file, into
 * a ViewerStartup, then carries out on the camera the commands given beside it. One set of option
 * groups, built once, serves both the parser and the usage text. Parsed values travel in a
 * variables_map, and the settings tables look them up by option name, so an option's declared type
 * and its table's value type must agree. parseOptions settles the sources first, then sets up
 * logging, and only then runs the one-shot commands, which check the connection before anything
 * else. Readings go to one stream and failures to another; the failures are also gathered into the
 * returned status.
 */
#include "camera_basics/viewer_options.h"

#include <algorithm>
#include <boost/program_options.hpp>
#include <filesystem>
#include <iostream>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"

namespace po = boost::program_options;

namespace {

// Column at which read-out values start. A shorter label is filled up with dots; a label of 25
// characters or more is left as it is and the value follows directly.
constexpr std::size_t kLabelWidth = 25;
constexpr unsigned kLineLength = 80;
// Half of Boost's default line length is kept for the descriptions, so long option names cannot
// squeeze the text column away; a name too wide for the rest pushes its description to the next
// line.
const unsigned kMinDescription = po::options_description::m_default_line_length / 2;

// The five captioned groups of the command line, in usage order.
struct OptionGroups {
  po::options_description main{"Main options", kLineLength, kMinDescription};
  po::options_description booleans{"Boolean options", kLineLength, kMinDescription};
  po::options_description numbers{"Numeric options", kLineLength, kMinDescription};
  po::options_description strings{"String options", kLineLength, kMinDescription};
  po::options_description flags{"Flags", kLineLength, kMinDescription};
  // The parser works on this union, while the usage text prints the five groups one by one to keep
  // their order.
  po::options_description all;

  OptionGroups() {
    // Short letters are shared by all groups: -h belongs to --heat in the group below, which is
    // why --help has no short form.
    main.add_options()
        ("help", "Print this help message and exit")
        ("config,c", "get camera configuration via camera number from camera_config.json")
        ("ip,i", po::value<std::string>()->value_name("IP"), "Current IP address of the camera")
        ("tcp,t", po::value<int>()->value_name("PORT"), "Current TCP port of the camera")
        ("number,n", po::value<int>()->value_name("CAMERA NUMBER"), "Identifier number for the camera")
        ("wait,w", po::bool_switch(), "Wait for the legacy_app before creating the wayland window")
        ("all,a", po::bool_switch(), "Read all camera settings")
        ("loglevel,d", po::value<std::string>()->default_value("ERROR"),
         "Set the current log level - mind: case sensitive\nNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB")
        ("logfile", po::value<std::string>()->default_value(""),
         "Set the log file name (full path required) - omit this parameter or set to '' to log to the console")
        ("screen-width", po::value<int>()->default_value(800), "Set the screen resolution width")
        ("screen-height", po::value<int>()->default_value(480), "Set the screen resolution height")
        ("udp-port", po::value<int>()->default_value(0), "Set the UDP port")
        ("version,v", po::value<std::string>(),
         "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate");
    // Zero tokens are allowed so that a bare option means "read": "-s 1 -m" gives stream the
    // vector [1] and mirror an empty one. Because the option takes several tokens, it also
    // swallows free-standing arguments after it, which is what the bad example in the usage text
    // shows.
    const auto onOff = [] { return po::value<std::vector<bool>>()->multitoken()->zero_tokens()->composing()->value_name("[0/1]"); };
    booleans.add_options()
        ("stream,s", onOff(), "De-/Activate or read streaming mode")
        ("mirror,m", onOff(), "De-/Activate or read mirror mode")
        ("flip,f", onOff(), "De-/Activate or read flip mode")
        ("live,l", onOff(), "De-/Activate or read live indicator")
        ("heat,h", onOff(), "De-/Activate or read heating.")
        ("qtp,q", onOff(), "De-/Activate or read QTP mode")
        ("roi,r", onOff(), "De-/Activate or read ROI (region of interest) mode");
    const auto number = [](const char* shown) {
      return po::value<std::vector<int>>()->multitoken()->zero_tokens()->composing()->value_name(shown);
    };
    // No zero_tokens here, unlike the helper above: the positions have no read operation, so
    // giving the option without a value is a parse error.
    const auto position = [](const char* shown) {
      return po::value<std::vector<int>>()->multitoken()->composing()->value_name(shown);
    };
    numbers.add_options()
        ("keep-alive", po::value<unsigned int>()->value_name("[PORT]"),
         "Start a gRPC server with the provided port after parsing all options. This prevents the program from exiting!\n")
        ("image-size-x", number("[320/640]"), "Get/Set the image width")
        ("image-size-y", number("[240/480]"), "Get/Set the image height")
        ("image-quality", number("[0..100]"), "Get/Set the image quality")
        ("image-contrast", number("[0..100]"), "Get/Set the image contrast")
        ("image-pos-x", position("[POSX]"), "Set the x start position from the video in the framebuffer")
        ("image-pos-y", position("[POSY]"), "Set the y start position from the video in the framebuffer\n")
        ("tcp-port", number("[TCP]"),
         "Get/Set the TCP port. Attention!!\nThe execution of this command takes some seconds because the network "
         "adapter of the target needs to be reconfigured!\n")
        ("fps-divisor", number("[DIV]"), "Get/Set the frame rate divisor\n")
        ("roi-size-x", number("[0..640]"), "Get/Set the ROI width. Should be a multiple of 16!")
        ("roi-size-y", number("[0..480]"), "Get/Set the ROI height. Should be a multiple of 8!")
        ("roi-scale-x", number("[0..400]"), "Get/Set the ROI width scale factor [%]")
        ("roi-scale-y", number("[0..400]"), "Get/Set the ROI height scale factor [%]")
        ("roi-start-x", number("[0..640]"), "Get/Set the ROI X start position")
        ("roi-start-y", number("[0..480]"), "Get/Set the ROI Y start position\n");
    const auto text = [](const char* shown) {
      return po::value<std::vector<std::string>>()->multitoken()->zero_tokens()->composing()->value_name(shown);
    };
    strings.add_options()
        ("mac-address", text("[MAC]"), "Get/Set the MAC address")
        ("ip-address", text("[IP]"),
         "Get/Set the IP address. Attention!!\nThe execution of this command takes some seconds because the network "
         "adapter of the target needs to be reconfigured!");
    flags.add_options()
        ("single", po::bool_switch(),
         "Request a single frame. Attention!!\nThis has no effect if the camera has not been streaming at least once before.\n")
        ("fpga-reset", po::bool_switch(), "Restart fpga core")
        ("temperature", po::bool_switch(), "Read camera temperature [degC]")
        ("voltage", po::bool_switch(), "Read supply voltage [V]")
        ("current", po::bool_switch(), "Read heating current [mA]\n")
        ("serialnr", po::bool_switch(), "Read serialnumber")
        ("article", po::bool_switch(), "Read article code")
        ("rav-ident", po::bool_switch(), "Read RAV identification number")
        ("bootloader", po::bool_switch(), "Read bootloader version")
        ("innercore", po::bool_switch(), "Read inner core version")
        ("outercore", po::bool_switch(), "Read outer core version")
        ("app-version", po::bool_switch(), "Read application version")
        ("fpga-version", po::bool_switch(), "Read fpga version")
        ("all-versions", po::bool_switch(),
         "Read all versions, id numbers and MAC-Address in one string.\noutput format: "
         "FPGA;Serial;Articelcode;RAVId;Innercore;Outercore;MACAddress");
    // add() copies the group as it is at that moment, so this must stay behind the add_options()
    // calls; an option added later would show up in the usage text but be unknown to the parser.
    all.add(main).add(booleans).add(numbers).add(strings).add(flags);
  }
};

// Built on the first call and kept for the life of the program, so parsing and printing work on
// the same definitions.
const OptionGroups& Groups() {
  static const OptionGroups groups;
  return groups;
}

// The lines of both usage arrays are printed through ForProgram, so either viewer name in them
// becomes that of the running program. The names are equally long for a one-digit generation,
// which keeps the columns in place.
const char* const kUsageHead[] = {
    "Description:",
    "  This camera utility is the entry point to handle a Korvalde camera2. The main core functionalities are",
    "",
    "    1) Establish and control the connection to a camera",
    "    2) Parse all program options and issue the selected instructions",
    "    3) Start a gRPC server that listens to incoming remote procedure calls",
    "    4) Configure and run a GStreamer pipeline to create a video stream",
    "",
    "  Therefore, several program options are introduced to control the desired behavior.",
    "  If no value is specified to an option, the setting is read from the camera.",
    "  Otherwise, the new value is sent to the camera.",
    "",
    "  The only required parameters are the IP address, the TCP port and a number that identifies the camera.",
    "  The IP/port combination can be specified implicit or explicit.",
    "  This could lead to parsing errors (check 'Bad Examples' at the end of this usage description):",
    "",
    "   1) qtx_camera2 <IP> <TCP> -n 0       (implicit)",
    "   2) qtx_camera2 -i <IP> -t <TCP> -n 0 (explicit)",
    "",
    "  With -c the settings come from /etc/korvalde/camera_config.json; its keys: docs/settings.md",
    "",
    "Usage:",
    "  qtx_camera2 <IP ADDRESS> <TCP PORT> -n [NUM] [-op [ARG]] [--flag]",
    "",
};

const char* const kUsageTail[] = {
    "Examples:",
    "  qtx_camera3 192.168.2.70 53252 -n 0 -a             -->  Connect via TCP port 53252 and read all settings.",
    "  qtx_camera3 -s -i 192.168.2.70 -n 0 -t 478         -->  Only read the current streaming setting.",
    "  qtx_camera3 -s 1 -m -i 192.168.2.70 -t 123 -n 0    -->  Activate streaming and read the mirror setting.",
    "  qtx_camera3 192.168.2.70 123 -n 0 -m 0 --current   -->  Deactivate mirror mode and read the heating current.",
    "  qtx_camera3 192.168.2.70 123 -n 0 --keep-alive 456 -->  Start a gRPC server that listens to the port 456.",
    "",
    "Bad Examples:",
    "  qtx_camera3 -s -m 192.168.2.70 53252 -n 0          -->  The IP address would be wrongly parsed as boolean because any expression",
    "                                                          (except another option) after -m is threated as value.",
    "                                                          You can move the options '-s -m' to the end or use the explicit method (-i, -t)!",
    "",
};

// One row of a settings table: read without a value, send the first value otherwise. A row
// without a set operation is sent after the tables (address and port change last); a row
// without a read only stores its value in the client.
template <typename V, typename A = V>
struct Setting {
  // Must match a long option name in OptionGroups, and that option must be declared as a vector of
  // V.
  const char* option;
  // Null marks a row that only stores; RunTable tests this before it looks at anything else.
  bool (QTXCamera3::*get)(V&, bool);
  // A is separate from V because a member pointer's type must match exactly: the text setters take
  // const std::string& while the value read is a plain std::string.
  bool (QTXCamera3::*set)(A, bool);
  // Ends in dots, which readoutLine extends to the value column and Named strips for error
  // messages. It may be null only where get is null, since just the read branch uses it.
  const char* label;
  // Defaults to null so that ordinary rows can leave it out; a row whose get is null in an int
  // table has to supply it.
  void (QTXCamera3::*store)(int) = nullptr;
};

// Overloads chosen by a table's value type. A string literal passed here would pick the bool
// version, because pointer to bool is a built-in conversion and beats the one to std::string.
std::string Shown(bool v) { return v ? "yes" : "no"; }
std::string Shown(int v) { return std::to_string(v); }
std::string Shown(const std::string& v) { return v; }

// A value as it was given on the command line.
std::string Given(bool v) { return v ? "1" : "0"; }
std::string Given(int v) { return std::to_string(v); }
std::string Given(const std::string& v) { return v; }

// A read-out label without its dots ("Camera is streaming").
std::string Named(const char* label) {
  std::string name = label;
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// The one-shot commands that failed, each said on standard error as it happens: whatever the
// log level, the person at the shell learns what was not done and why.
class Failures {
 public:
  // Only references are kept, so the camera and the stream must outlive this object.
  Failures(QTXCamera3& camera, std::ostream& err) : camera_(camera), err_(err) {}
  void Add(const std::string& what, const std::string& why) {
    err_ << viewerProgramName(camera_.generation()) << ": " << what << ": " << why << std::endl;
    // Never reset: one failure decides the final status, however many commands succeed afterwards.
    failed_ = true;
  }
  // A set the client refused or the camera did not acknowledge, with the client's reason.
  void SetFailed(const std::string& option, const std::string& value) {
    // The callers discard takeFailure() right before each set, so the reason fetched here belongs
    // to the set that just failed and not to an earlier call.
    std::string why = camera_.takeFailure();
    if (why.empty()) why = "the camera did not carry it out";
    // Gives, for example, "qtx_camera3: --heat 1: the camera did not carry it out" when the client
    // offers no reason of its own.
    Add("--" + option + " " + value, why);
  }
  void ReadFailed(const char* label) { Add(Named(label), "the camera's answer could not be read"); }
  bool failed() const { return failed_; }

 private:
  QTXCamera3& camera_;
  std::ostream& err_;
  bool failed_ = false;
};

// Walks one table in row order, whatever the order on the command line: "-m 1 -s 1" still sends
// streaming first. A failing row is noted and the walk goes on. The array is taken by reference so
// that its length N is deduced from the table.
template <typename V, typename A, std::size_t N>
void RunTable(const po::variables_map& vm, QTXCamera3& camera, bool all, const Setting<V, A> (&table)[N],
              std::ostream& out, Failures& failures) {
  for (const Setting<V, A>& s : table) {
    const auto it = vm.find(s.option);
    // Three cases are told apart here: null means the option was not given, an empty vector means
    // read, and a filled one means set. as() throws if V differs from the type the option was
    // declared with.
    const std::vector<V>* values = it != vm.end() ? &it->second.template as<std::vector<V>>() : nullptr;
    if (!s.get) {
      // store takes an int, so this call would not compile for the text table; the constexpr test
      // drops it there. In a table of another type a row without get therefore does nothing.
      if constexpr (std::is_same_v<V, int>) {
        if (values && !values->empty()) (camera.*s.store)(values->front());
      }
    } else if (all || (values && values->empty())) {
      // With --all each readable row comes through here, even one that carries a value: "-a -m 1"
      // reads the mirror setting and does not send the 1.
      V value{};
      const bool read = (camera.*s.get)(value, false);
      out << readoutLine(s.label, read ? Shown(value) : "failed") << std::endl;
      if (!read) failures.ReadFailed(s.label);
    } else if (values && s.set) {
      // Drops a reason left over from an earlier call, which SetFailed would otherwise report for
      // this option.
      camera.takeFailure();
      // front() is valid because the branch above has already taken the empty vectors. Further
      // values are ignored: "-m 1 0" sends only the 1.
      if (!(camera.*s.set)(values->front(), false)) failures.SetFailed(s.option, Given(values->front()));
    }
  }
  // With --all an empty line closes each table, setting the three blocks of readings apart.
  if (all) out << std::endl;
}

// A switch of the flags group.
bool Switch(const po::variables_map& vm, const char* name) {
  // A bool_switch defaults to false and store() fills in defaults, so a declared switch is found
  // even when it was not given; the end() test covers a map that lacks the name.
  const auto it = vm.find(name);
  return it != vm.end() && it->second.as<bool>();
}

}  // namespace

// Pads with dots up to the value column: "Flip is set..." has 14 characters, gets 11 more dots,
// and the value starts at the 26th character.
std::string readoutLine(const std::string& label, const std::string& value) {
  std::string line = label;
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), '.');
  return line + value;
}

void printUsage() { printUsage(std::cout); }

// Callers that name no generation get the text of generation 3.
void printUsage(std::ostream& out) { printUsage(out, 3); }

namespace {
// A usage line with the program of the build in place of either viewer's name.
std::string ForProgram(std::string line, const std::string& program) {
  // Both names are handled in turn, and the search resumes behind the inserted text. Without that
  // step, replacing a name by itself, as happens for the program's own name, would find the same
  // place forever.
  for (const char* name : {"qtx_camera2", "qtx_camera3"}) {
    for (std::string::size_type at = 0; (at = line.find(name, at)) != std::string::npos; at += program.size()) {
      line.replace(at, std::char_traits<char>::length(name), program);
    }
  }
  return line;
}
}  // namespace

void printUsage(std::ostream& out, int generation) {
  // Every line names the program that runs (the description, the usage and the examples).
  const std::string program = viewerProgramName(generation);
  for (const char* line : kUsageHead) out << ForProgram(line, program) << std::endl;
  const OptionGroups& g = Groups();
  // Pointers keep the groups from being copied into the initializer list.
  for (const po::options_description* group : {&g.main, &g.booleans, &g.numbers, &g.strings, &g.flags}) {
    out << *group << std::endl;
  }
  for (const char* line : kUsageTail) out << ForProgram(line, program) << std::endl;
}

// Runs everything the command line asks of the camera in a fixed order: tables, single shot, FPGA
// reset, identity readings, the joined versions, then the network changes. A failed command does
// not stop the ones after it; only an unreachable camera ends the run early.
int runOneShotCommands(const po::variables_map& vm, QTXCamera3& camera, const std::string& ip, int tcpPort,
                       std::ostream& out, std::ostream& err) {
  // Tested once up front, so a dead connection gives one message and its own status instead of a
  // failure for each command.
  if (!camera.checkConnection(ip, tcpPort, 2000, false)) {
    err << viewerProgramName(camera.generation()) << ": The camera connection [" << ip << ", " << tcpPort
        << "] is not working!" << std::endl;
    return kCameraUnreachable;
  }
  Failures failures(camera, err);
  // Relies on the map having been filled from OptionGroups, where the switch defaults to false; on
  // a map without "all", as<bool>() would throw.
  const bool all = vm["all"].as<bool>();

  static const Setting<bool> kOnOff[] = {
      {"stream", &QTXCamera3::getStreaming, &QTXCamera3::setStreaming, "Camera is streaming..."},
      {"mirror", &QTXCamera3::getMirror, &QTXCamera3::setMirror, "Mirror is set..."},
      {"flip", &QTXCamera3::getFlip, &QTXCamera3::setFlip, "Flip is set..."},
      {"live", &QTXCamera3::getLiveIndicator, &QTXCamera3::setLiveIndicator, "Live indicator is set..."},
      {"heat", &QTXCamera3::getHeating, &QTXCamera3::setHeating, "Heating is activated..."},
      {"qtp", &QTXCamera3::getQTPstatus, &QTXCamera3::setQTPstatus, "QTP is activated..."},
      {"roi", &QTXCamera3::getROIstatus, &QTXCamera3::setROIstatus, "ROI is activated..."},
  };
  // The two position rows have no get and only store. tcp-port has a get but no set, so a value
  // given for it passes through RunTable without effect and is sent at the end of this function.
  static const Setting<int> kNumbers[] = {
      {"image-size-x", &QTXCamera3::getImageWidth, &QTXCamera3::setImageWidth, "Picture width..."},
      {"image-size-y", &QTXCamera3::getImageHeight, &QTXCamera3::setImageHeight, "Picture height..."},
      {"image-quality", &QTXCamera3::getImageQuality, &QTXCamera3::setImageQuality, "Picture quality..."},
      {"image-contrast", &QTXCamera3::getImageContrast, &QTXCamera3::setImageContrast, "Picture contrast..."},
      {"image-pos-x", nullptr, nullptr, nullptr, &QTXCamera3::setImagePosX},
      {"image-pos-y", nullptr, nullptr, nullptr, &QTXCamera3::setImagePosY},
      {"tcp-port", &QTXCamera3::getTCPport, nullptr, "TCP port..."},
      {"fps-divisor", &QTXCamera3::getFPSdivisor, &QTXCamera3::setFPSdivisor, "FPS divisor..."},
      {"roi-size-x", &QTXCamera3::getROIWidth, &QTXCamera3::setROIWidth, "ROI width..."},
      {"roi-size-y", &QTXCamera3::getROIHeight, &QTXCamera3::setROIHeight, "ROI height..."},
      {"roi-scale-x", &QTXCamera3::getROIWidthScale, &QTXCamera3::setROIWidthScale, "ROI width scale..."},
      {"roi-scale-y", &QTXCamera3::getROIHeightScale, &QTXCamera3::setROIHeightScale, "ROI height scale..."},
      {"roi-start-x", &QTXCamera3::getROIxPos, &QTXCamera3::setROIxPos, "ROI x start position..."},
      {"roi-start-y", &QTXCamera3::getROIyPos, &QTXCamera3::setROIyPos, "ROI y start position..."},
  };
  static const Setting<std::string, const std::string&> kTexts[] = {
      {"mac-address", &QTXCamera3::getMACaddress, &QTXCamera3::setMACaddress, "MAC address..."},
      {"ip-address", &QTXCamera3::getIPaddress, nullptr, "IP address..."},
  };
  RunTable(vm, camera, all, kOnOff, out, failures);
  RunTable(vm, camera, all, kNumbers, out, failures);
  RunTable(vm, camera, all, kTexts, out, failures);

  if (Switch(vm, "single")) {
    // Comes after the tables, so settings from the same command line have been sent before the
    // shot.
    const bool fired = camera.fireSingleShot();
    out << readoutLine("Single shot was fired...", fired ? "yes" : "failed") << std::endl;
    if (!fired) failures.Add("--single", "the camera did not acknowledge the single shot");
  }
  if (Switch(vm, "fpga-reset")) {
    const bool reset = camera.resetFPGA();
    out << readoutLine("Restart fpga core...", reset ? "yes" : "failed") << std::endl;
    if (!reset) failures.Add("--fpga-reset", "the camera did not acknowledge the restart");
  }

  using Identity = bool (QTXCamera3::*)(std::string&, bool);
  // Values that can only be read, which is why they are plain switches and not Setting rows: there
  // is no value that could be sent.
  static const struct {
    const char* option;
    Identity get;
    const char* label;
  } kIdentity[] = {
      {"temperature", &QTXCamera3::getTemperature, "Temperature is..."},
      {"voltage", &QTXCamera3::getSupplyVoltage, "Supply voltage is..."},
      {"current", &QTXCamera3::getHeatingCurrent, "Heating current is..."},
      {"serialnr", &QTXCamera3::getSerialNumber, "Serialnumber is..."},
      {"article", &QTXCamera3::getArticleCode, "Article code is..."},
      {"rav-ident", &QTXCamera3::getRAVIdentNumber, "RAV identification is..."},
      {"bootloader", &QTXCamera3::getBootloaderVersion, "Bootloader version is..."},
      {"innercore", &QTXCamera3::getInnerCoreVersion, "Inner core version is..."},
      {"outercore", &QTXCamera3::getOuterCoreVersion, "Outer core version is..."},
      {"app-version", &QTXCamera3::getApplicationVersion, "Application version is..."},
      {"fpga-version", &QTXCamera3::getFPGAversion, "FPGA version is..."},
  };
  for (const auto& id : kIdentity) {
    if (!all && !Switch(vm, id.option)) continue;
    std::string value;
    const bool read = (camera.*id.get)(value, false);
    out << readoutLine(id.label, read ? value : "not readable") << std::endl;
    if (!read) failures.ReadFailed(id.label);
  }

  // Has its own switch and is not part of --all, which prints these values one per line.
  if (Switch(vm, "all-versions")) {
    // The order is the output format promised in the option's help text; whoever splits the line
    // at the semicolons depends on it.
    static const Identity kVersions[] = {&QTXCamera3::getFPGAversion,      &QTXCamera3::getSerialNumber,
                                         &QTXCamera3::getArticleCode,      &QTXCamera3::getRAVIdentNumber,
                                         &QTXCamera3::getInnerCoreVersion, &QTXCamera3::getOuterCoreVersion,
                                         &QTXCamera3::getMACaddress};
    std::string joined;
    bool ok = true;
    // Empty before the first value and ";" from then on, so the line has no separator at either
    // end.
    const char* separator = "";
    for (Identity get : kVersions) {
      std::string value;
      // The read stands left of && so that it runs for each value; with ok in front, the first
      // failure would skip the remaining reads.
      ok = (camera.*get)(value, false) && ok;
      joined += separator + value;
      separator = ";";
    }
    // One unreadable value replaces the whole line by "failed", so a caller does not get a line
    // with a field silently left blank.
    out << (ok ? joined : "failed") << std::endl;
    if (!ok) failures.Add("--all-versions", "not every one of the seven values could be read");
  }

  // The address and the port change last: the camera reconfigures its network for them.
  const auto first = [&vm](const char* name) -> const std::vector<std::string>* {
    // Returns the option's whole vector: null if it was not given, empty if it was given without a
    // value, in which case the table above has already read it.
    const auto it = vm.find(name);
    return it != vm.end() ? &it->second.as<std::vector<std::string>>() : nullptr;
  };
  // When both are given, the address is sent before the port.
  if (const auto* address = first("ip-address"); address && !address->empty()) {
    camera.takeFailure();
    if (!camera.setIPaddress(address->front(), false)) failures.SetFailed("ip-address", address->front());
  }
  if (const auto it = vm.find("tcp-port"); it != vm.end() && !it->second.as<std::vector<int>>().empty()) {
    const int port = it->second.as<std::vector<int>>().front();
    camera.takeFailure();
    if (!camera.setTCPport(port, false)) failures.SetFailed("tcp-port", std::to_string(port));
  }
  // The individual failures have been printed already; the status only says whether there was one.
  return failures.failed() ? kCommandFailed : kCommandDone;
}

// Fills v from the configuration file, the command line or both, then runs the one-shot commands.
// v.generation must be set beforehand, since it selects the program name and how an unreachable
// camera is treated. On an error status v may be only partly filled.
int parseOptions(int argc, char** argv, QTXCamera3& camera, ViewerStartup& v, std::ostream& out, std::ostream& err) {
  const OptionGroups& groups = Groups();
  const std::string program = viewerProgramName(v.generation);
  po::variables_map vm;
  try {
    po::positional_options_description positional;
    // The first free-standing argument becomes the IP address and the second the TCP port; a third
    // one is a parse error.
    positional.add("ip", 1).add("tcp", 1);
    po::store(po::command_line_parser(argc, argv).options(groups.all).positional(positional).run(), vm);
    // Help and version end the call before any other check, so they need no address or number, and
    // v stays as the caller passed it.
    if (vm.count("help")) {
      printUsage(out, v.generation);
      return kCommandDone;
    }
    if (vm.count("version")) {
      out << GetVersionInformation(vm["version"].as<std::string>()) << "\n" << std::flush;
      return kCommandDone;
    }
    // The option is read as unsigned, and "-1" would come back as 4294967295.
    if (vm.count("keep-alive") && vm["keep-alive"].as<unsigned int>() > 65535) {
      // Thrown inside the try block so that it ends like a parse error: message, usage text and
      // kUsageError.
      throw po::error("the keep-alive port must lie in 0 to 65535");
    }
    // All three are needed. If one is missing, the address on the command line counts as not
    // given.
    const bool address_given = vm.count("ip") && vm.count("tcp") && vm.count("number");
    v.from_config = vm.count("config") > 0;
    if (v.from_config) {
      if (!vm.count("number")) {
        err << "Camera app launched with use of config file, camera number missing." << std::endl;
        err << "Add parameter <number,n><int>" << std::endl;
        return kUsageError;
      }
      v.camera_number = vm["number"].as<int>();
      CameraConfiguration config;
      const int n = v.camera_number;
      // A missing file or record is fatal only here; with the address on the command line the
      // viewer knows its camera without the file.
      if (!address_given) {
        // Without the file's record the viewer has no camera to show.
        if (!config.readFault().empty()) {
          err << program << ": cannot read the camera configuration " << config.path() << ": " << config.readFault()
              << std::endl;
          return kConfigurationUnusable;
        }
        const std::vector<int> numbers = config.getCameraNumbers();
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
          err << program << ": camera " << n << " is not in the camera configuration " << config.path() << std::endl;
          return kConfigurationUnusable;
        }
      }
      v.keep_alive_port = static_cast<unsigned int>(config.getKeepAlivePort(n));
      v.log_level = config.getLoglevel(n);
      v.log_file = config.getLogfile(n);
      // An empty name is let through, because it means logging to the console. Any other name must
      // pass the check or is replaced by the camera's default file.
      if (!v.log_file.empty() && !CameraConfiguration::isAllowedLogfile(v.log_file)) {
        // The file may have been rewritten on a remote request: only the log folder is ours.
        VLOG_ERROR << "Log file " << v.log_file << " of camera " << n << " is not below "
                   << CameraConfiguration::logRoot() << "; using " << CameraConfiguration::defaultLogfile(n);
        v.log_file = CameraConfiguration::defaultLogfile(n);
      }
      // The check above works on the configured path, so the mapping by SystemPath comes after it.
      // An empty name is left out to keep its meaning.
      if (!v.log_file.empty()) v.log_file = vemtic::settings::SystemPath(v.log_file);
      v.wait = true;
      v.screen_width = config.getScreenWidth();
      v.screen_height = config.getScreenHeight();
      v.ip_address = config.getIP(n);
      v.tcp_port = config.getTCPPort(n);
      v.udp_port = config.getUDPPort(n);
      v.portrait = config.getIsPortrait();
    }
    // Beside -c this replaces the file's values, also where an option was not typed: its default
    // then counts, such as 800 by 480 for the screen or 0 for the UDP port. Of the file's values
    // only the keep-alive port and the portrait setting remain.
    if (address_given) {
      // Given beside -c, the command line's values stand.
      po::notify(vm);
      v.ip_address = vm["ip"].as<std::string>();
      v.tcp_port = vm["tcp"].as<int>();
      v.camera_number = vm["number"].as<int>();
      // Keeps the waiting that -c implies even without -w.
      v.wait = vm["wait"].as<bool>() || v.from_config;
      v.log_level = vm["loglevel"].as<std::string>();
      v.log_file = vm["logfile"].as<std::string>();
      v.screen_width = vm["screen-width"].as<int>();
      v.screen_height = vm["screen-height"].as<int>();
      v.udp_port = vm["udp-port"].as<int>();
    } else if (!v.from_config) {
      // Also reached when only the number is missing, since address_given asks for all three.
      err << "** Error: IP address and/or current TCP port is missing **" << std::endl;
      printUsage(err, v.generation);
      return kUsageError;
    } else {
      VLOG_INFO << "Positional args irrelevant while running from config.";
    }
  } catch (const po::error& e) {
    err << "** Error: " << e.what() << " **" << std::endl;
    printUsage(err, v.generation);
    return kUsageError;
  }

  // Done before the camera is contacted, so that messages from the one-shot commands follow the
  // chosen level and file.
  setupViewerLogging(v.log_level, v.log_file);
  // Comes after both sources, so the option beats the file's port. keep_alive_given makes
  // viewerRestartArguments repeat the option after -c; otherwise a restarted viewer would fall
  // back to the file's port.
  if (vm.count("keep-alive")) {
    v.keep_alive_port = vm["keep-alive"].as<unsigned int>();
    v.keep_alive_given = true;
  }
  // The number is certain to be present: the -c path returned without it, and the other path
  // requires it through address_given. Camera 0 gives the prefix "cam0".
  const std::string name = "cam" + std::to_string(vm["number"].as<int>());
  vemtic::log::SetLinePrefix(name);
  camera.setCameraName(name);
  const int status = runOneShotCommands(vm, camera, v.ip_address, v.tcp_port, out, err);
  // A generation-2 viewer with a keep-alive port goes on without its camera and waits for it.
  if (status == kCameraUnreachable && v.generation == 2 && v.keep_alive_port != 0) return kCommandDone;
  return status;
}

// Form with separate reference parameters around the one above, writing to the standard streams.
// No generation is passed in, so the default of ViewerStartup applies.
bool parseOptions(int argc, char** argv, QTXCamera3& camera, unsigned int& keepAlivePort, std::string& loglevel,
                  std::string& logfile, int& number, bool& wait, int& screenWidth, int& screenHeight,
                  std::string& ip, int& tcpPort, int& udpPort, bool& portrait) {
  ViewerStartup v;
  // These three are inputs as well as outputs: the caller's value survives where neither the file
  // nor the command line supplies one. The other parameters are overwritten in any case.
  v.keep_alive_port = keepAlivePort;
  v.udp_port = udpPort;
  v.portrait = portrait;
  // Anything but kCommandDone becomes false, so a single failed command cannot be told from a
  // usage error here. The values are copied back in both cases.
  const bool result = parseOptions(argc, argv, camera, v, std::cout, std::cerr) == kCommandDone;
  keepAlivePort = v.keep_alive_port;
  loglevel = v.log_level;
  logfile = v.log_file;
  number = v.camera_number;
  wait = v.wait;
  screenWidth = v.screen_width;
  screenHeight = v.screen_height;
  ip = v.ip_address;
  tcpPort = v.tcp_port;
  udpPort = v.udp_port;
  portrait = v.portrait;
  return result;
}
