// camhub's command language: option tables, description, parsing, logging set-up, version,
// keep-alive, the client list and the dispatch of camera instructions to the viewers.
#include <boost/program_options.hpp>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_program.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/version.h"

namespace po = boost::program_options;

namespace camhub {
namespace {

// Turns one line of text into words, parses them with Boost.Program_options and acts on the
// result. One row table, kRows, drives both ends: it registers the camera options at first use,
// and for each command it tells which request goes to a viewer and how its answer is printed.
// ProgramCommandLine handles only help, version, usage errors and logging, while ExecuteCommand
// also rebuilds the client list and hands it to Dispatch. The option tables and the logging flag
// are shared by all calls, so the tables must be filled before a command is parsed; both entry
// points see to that first.
constexpr unsigned kLineLength = 80;
// Columns kept for the help texts within the 80 of a line. Boost requires this to be smaller than
// the line length.
constexpr unsigned kMinDescription = 40;
// In bytes: 10 * 1024 * 1024, which is 10 MiB.
constexpr std::size_t kLogFileSize = 10485760;

// The five groups are printed one by one under their captions, while the parser is given only the
// combined table. The filled mark keeps a second call from registering an option twice, which the
// parser would report as ambiguous.
struct OptionTables {
  po::options_description main{"Main options", kLineLength, kMinDescription};
  po::options_description booleans{"Boolean options", kLineLength, kMinDescription};
  po::options_description numbers{"Numeric options", kLineLength, kMinDescription};
  po::options_description strings{"String options", kLineLength, kMinDescription};
  po::options_description flags{"Flags", kLineLength, kMinDescription};
  // A copy of the other groups, made once they are complete. An option added to a group afterwards
  // would show in the help but be unknown to the parser.
  po::options_description all;
  bool filled = false;
};

// A function-local static is built at the first call, so the tables do not depend on the order in
// which other static objects are initialised.
OptionTables& Tables() {
  static OptionTables tables;
  return tables;
}

bool g_logging_initialised = false;

// The kind fixes the value type and what an option can do. kBool, kNum and kStr read without a
// value and set with one; kDebug only sets; kFlagSet only triggers; kFlagRead only reads. The
// reading kinds are also the ones that --all switches on.
enum class Kind { kBool, kNum, kDebug, kStr, kFlagSet, kFlagRead };

// One camera option and how it becomes a request and a result line.
struct Row {
  // Long name without the dashes. It is also the key into the parsed values, so it must be unique
  // among all groups.
  const char* option;
  Kind kind;
  // A value of the instruction enum that belongs to kind, kept as int because the enums differ.
  // Handle casts it back by kind, so a row with the wrong pairing would compile and send another
  // instruction.
  int type;
  // Start of the result line for a read. It may be null only for kinds that do not read (kDebug,
  // kFlagSet), since Handle streams it unchecked.
  const char* read_text;
  // Result text for a set, null only for kFlagRead. A kBool text begins with a blank because
  // "Enable" or "Disable" goes before it; a kNum or kDebug text ends with one because the value
  // follows.
  const char* set_text;
  // Null where the same value may go to several cameras at once.
  const char* single_target;  // the refusal when set on more than one camera
  const char* help;
  const char* value_name;
};

constexpr const char* kUdpRefusal =
    "The same UDP address should not used for multiple cameras! Please specify one target (use -c) and try again!";
constexpr const char* kMacRefusal =
    "The same MAC address should not used for multiple cameras! Please specify one target (use -c) and try again!";
constexpr const char* kIpRefusal =
    "The same IP address should not used for multiple cameras! Please specify one target (use -c) and try again!";

// In the order the options are handled for each camera.
const Row kRows[] = {
    {"stream", Kind::kBool, STREAM, "Camera is streaming...", " camera stream...", nullptr,
     "De-/Activate or read streaming mode", "[0/1]"},
    {"pipe", Kind::kBool, PIPE, "Pipeline is running...", " pipeline...", nullptr,
     "De-/Activate or read pipeline status", "[0/1]"},
    {"mirror", Kind::kBool, MIRROR, "Mirror is set...", " camera mirror...", nullptr,
     "De-/Activate or read mirror mode", "[0/1]"},
    {"flip", Kind::kBool, FLIP, "Flip is set...", " camera flip...", nullptr, "De-/Activate or read flip mode",
     "[0/1]"},
    {"live", Kind::kBool, LIVE, "Live indicator is set...", " live indicator...", nullptr,
     "De-/Activate or read live indicator", "[0/1]"},
    {"heat", Kind::kBool, HEAT, "Heating is activated...", " heating...", nullptr,
     "De-/Activate or read heating.", "[0/1]"},
    {"qtp", Kind::kBool, QTP, "QTP is activated...", " QTP...", nullptr, "De-/Activate or read QTP mode", "[0/1]"},
    {"roi", Kind::kBool, ROI, "ROI is activated...", " ROI...", nullptr,
     "De-/Activate or read ROI (region of interest) mode", "[0/1]"},
    {"image-size-x", Kind::kNum, IMAGE_SIZE_X, "Picture width...", "Set image width to ", nullptr,
     "Get/Set the image width", "[320/640]"},
    {"image-size-y", Kind::kNum, IMAGE_SIZE_Y, "Picture height...", "Set image height to ", nullptr,
     "Get/Set the image height", "[240/480]"},
    {"image-quality", Kind::kNum, IMAGE_QUALITY, "Picture quality...", "Set image quality to ", nullptr,
     "Get/Set the image quality", "[0..100]"},
    {"image-contrast", Kind::kNum, IMAGE_CONTRAST, "Picture contrast...", "Set image contrast to ", nullptr,
     "Get/Set the image contrast", "[0..100]"},
    {"image-pos-x", Kind::kNum, IMAGE_POS_X, "Video position x...", "Set video x position to ", nullptr,
     "Get/Set the x start position from the video in the framebuffer", "[POSX]"},
    {"image-pos-y", Kind::kNum, IMAGE_POS_Y, "Video position y...", "Set video y position to ", nullptr,
     "Get/Set the y start position from the video in the framebuffer\n", "[POSY]"},
    {"udp-port", Kind::kNum, UDP_PORT, "UDP port...", "Set UDP port to ", kUdpRefusal, "Get/Set the UDP port", "[UDP]"},
    {"tcp-port", Kind::kNum, TCP_PORT, "TCP port...", "Set TCP port to ", nullptr,
     "Get/Set the TCP port. Attention!!\nThe execution of this command takes some seconds because the network "
     "adapter of the target needs to be reconfigured!\n",
     "[TCP]"},
    {"fps-divisor", Kind::kNum, FPS_DIVISOR, "FPS divisor...", "Set fps-divisor to ", nullptr,
     "Get/Set the frame rate divisor\n", "[DIV]"},
    {"roi-size-x", Kind::kNum, ROI_SIZE_X, "ROI width...", "Set ROI width to ", nullptr,
     "Get/Set the ROI width. Should be a multiple of 16!", "[0..640]"},
    {"roi-size-y", Kind::kNum, ROI_SIZE_Y, "ROI height...", "Set ROI height to ", nullptr,
     "Get/Set the ROI height. Should be a multiple of 8!", "[0..480]"},
    {"roi-scale-x", Kind::kNum, ROI_SCALE_X, "ROI width scale...", "Set ROI width scale to ", nullptr,
     "Get/Set the ROI width scale factor [%]", "[0..400]"},
    {"roi-scale-y", Kind::kNum, ROI_SCALE_Y, "ROI height scale...", "Set ROI height scale to ", nullptr,
     "Get/Set the ROI height scale factor [%]", "[0..400]"},
    {"roi-start-x", Kind::kNum, ROI_START_X, "ROI x start position...", "Set ROI x start position to ", nullptr,
     "Get/Set the ROI X start position", "[0..640]"},
    {"roi-start-y", Kind::kNum, ROI_START_Y, "ROI y start position...", "Set ROI y start position to ", nullptr,
     "Get/Set the ROI Y start position\n", "[0..480]"},
    {"shift-x", Kind::kNum, SHIFT_X, "Sensor shift x...", "Set sensor shift x to ", nullptr,
     "Shift sensor in x direction. Attention!!\nYou have to use the following syntax for negative numbers:\n  e.g. "
     "shift-x=-6\n",
     "[-6..6]"},
    {"shift-y", Kind::kNum, SHIFT_Y, "Sensor shift y...", "Set sensor shift y to ", nullptr,
     "Shift sensor in y direction. Attention!!\nYou have to use the following syntax for negative numbers:\n  e.g. "
     "shift-y=-4",
     "[-4..4]"},
    {"cam-debug", Kind::kDebug, DEBUG_LEVEL, nullptr, "Set debug level of camera to ", nullptr,
     "Activate the debug log - mind: case sensitive\nNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB", nullptr},
    {"mac-address", Kind::kStr, MAC_ADDRESS, "Get MAC address...", "Set MAC address...", kMacRefusal,
     "Get/Set the MAC address", "[MAC]"},
    {"ip-address", Kind::kStr, IP_ADDRESS, "Get IP address...", "Set IP address...", kIpRefusal,
     "Get/Set the IP address", "[IP]"},
    {"fpga-reset", Kind::kFlagSet, FPGA_RESET, nullptr, "Restart fpga core...", nullptr, "Restart fpga core", nullptr},
    {"save-sensor-shift", Kind::kFlagSet, SAVE_SENSOR_SHIFT, nullptr, "Save sensor shift configuration...", nullptr,
     "Save the sensor shift configuration\n", nullptr},
    {"temperature", Kind::kFlagRead, TEMPERATURE, "Temperature is ", nullptr, nullptr, "Read camera temperature [°C]",
     nullptr},
    {"voltage", Kind::kFlagRead, VOLTAGE, "Supply voltage is ", nullptr, nullptr, "Read supply voltage [V]", nullptr},
    {"current", Kind::kFlagRead, CURRENT, "Heating current is ", nullptr, nullptr, "Read heating current [mA]\n",
     nullptr},
    {"serialnr", Kind::kFlagRead, SERIALNUMBER, "Serialnumber is ", nullptr, nullptr, "Read serialnumber", nullptr},
    {"article", Kind::kFlagRead, ARTICLE, "Article code is ", nullptr, nullptr, "Read article code", nullptr},
    {"rav-ident", Kind::kFlagRead, RAV_IDENTIFIAKTION, "RAV identification number is ", nullptr, nullptr,
     "Read RAV identification number", nullptr},
    {"bootloader", Kind::kFlagRead, BOOTLOADER, "Bootloader version is ", nullptr, nullptr, "Read bootloader version",
     nullptr},
    {"innercore", Kind::kFlagRead, INNERCORE, "Inner core version is ", nullptr, nullptr, "Read inner core version",
     nullptr},
    {"outercore", Kind::kFlagRead, OUTERCORE, "Outer core version is ", nullptr, nullptr, "Read outer core version",
     nullptr},
    {"app-version", Kind::kFlagRead, APP_VERSION, "Application version is ", nullptr, nullptr,
     "Read application version", nullptr},
    {"fpga-version", Kind::kFlagRead, FPGA_VERSION, "FPGA version is ", nullptr, nullptr, "Read fpga version", nullptr},
};

// Makes an option that may stand alone, which gives an empty list and later means "read". Both
// settings are needed: multitoken alone demands at least one value, zero_tokens alone accepts
// none. The returned pointer must go to add_options, which takes ownership of it.
template <typename T>
po::typed_value<std::vector<T>>* OptionalList(const char* value_name) {
  auto* value = po::value<std::vector<T>>()->multitoken()->zero_tokens();
  // A std::string must not be built from a null pointer, so rows without a value name skip this
  // call.
  if (value_name) value->value_name(value_name);
  return value;
}

// The type registered here must match the one Handle asks for with as<>(); a mismatch surfaces
// only when the option is used, as a bad cast exception.
void AddRow(po::options_description& group, const Row& row) {
  switch (row.kind) {
    case Kind::kBool:
      group.add_options()(row.option, OptionalList<bool>(row.value_name), row.help);
      break;
    case Kind::kNum:
      group.add_options()(row.option, OptionalList<int>(row.value_name), row.help);
      break;
    case Kind::kStr:
      group.add_options()(row.option, OptionalList<std::string>(row.value_name), row.help);
      break;
    case Kind::kDebug:
      // Takes exactly one value: unlike the lists above, --cam-debug without a level is a parse
      // error, not a read.
      group.add_options()(row.option, po::value<std::string>(), row.help);
      break;
    case Kind::kFlagSet:
    case Kind::kFlagRead:
      // A switch has the default false, so its value is there even when the option was not given
      // and Handle can read it without count().
      group.add_options()(row.option, po::bool_switch(), row.help);
      break;
  }
}

// The option library fills a word of the command into its error text by replacing
// "%name%" placeholders until none is left, so a word that holds its own placeholder (such as
// "%value%") would never finish. The percent signs of such words are shown bracketed.
struct ErrorText : po::error_with_option_name {
  // Errors without placeholders, and those whose words hold no percent sign, keep the library's
  // own text. Otherwise the text is built again from a copy with the words changed: "%value%" is
  // shown as "[%]value[%]", which no longer contains the placeholder.
  static std::string Of(const po::error& error) {
    auto* named = dynamic_cast<const po::error_with_option_name*>(&error);
    if (!named) return error.what();
    // The substitutions are a protected member of the base. Naming it through the derived
    // ErrorText is allowed and yields a pointer to a member of the base, which then works on any
    // error object of that type.
    const std::map<std::string, std::string>& substitutions = named->*(&ErrorText::m_substitutions);
    bool percent = false;
    // Must be checked before what() is called, because what() is the call that does the replacing.
    for (const auto& entry : substitutions) percent = percent || entry.second.find('%') != std::string::npos;
    if (!percent) return error.what();
    // The copy is changed, not the caught error, so the map being walked below stays as it is.
    po::error_with_option_name copy(*named);
    for (const auto& [name, value] : substitutions) {
      if (value.find('%') == std::string::npos) continue;
      std::string shown;
      for (char c : value) shown += c == '%' ? std::string("[%]") : std::string(1, c);
      copy.set_substitute(name, shown);
    }
    return copy.what();
  }
};

// Both options have defaults ("ERROR" and the empty string), so they can be read without asking
// whether they were given. Needs a vm that ParseCommand filled successfully.
void SetUpLogging(const po::variables_map& vm) {
  const std::string level = vm["loglevel"].as<std::string>();
  const std::string file = vm["logfile"].as<std::string>();
  vemtic::log::Config config;
  config.file = file;
  config.max_file_size = kLogFileSize;
  config.max_files = 0;
  if (!file.empty()) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // A directory that cannot be made leaves the file unopenable; the logging set-up then
    // falls back to the console with an error record.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
  }
  vemtic::log::Init(config);
  vemtic::log::SetLevel(vemtic::log::SeverityFromFirstLetter(level));
  // Later commands skip the set-up, so their --loglevel and --logfile are accepted but change
  // nothing.
  g_logging_initialised = true;
}

// The number printed before each port is the index that -c expects and the camera index sent in
// the requests.
void ListClients(const Camhub& camhub, std::ostream& out) {
  out << "--------------------------\n--  Saved gRPC cameras  --\n--------------------------\n\n";
  if (camhub.clients().empty()) {
    out << "! No cameras available.\n! Use -p to specify some\n";
  } else {
    for (std::size_t i = 0; i < camhub.clients().size(); ++i) {
      out << " " << i << ") Port " << camhub.clients()[i].port() << "\n";
    }
  }
  out << "\n--------------------------\n\n";
  out.flush();
}

// The dispatch of one command's camera instructions.
class Dispatch {
 public:
  // Keeps references to vm, camhub and out, which must outlive the object. The selection is fixed
  // here, so the client list must not change before Run has finished.
  Dispatch(const po::variables_map& vm, Camhub& camhub, std::ostream& out)
      : vm_(vm), camhub_(camhub), out_(out) {
    // Both are switches with a default, so the values exist even when the options are absent.
    all_ = vm["all"].as<bool>();
    force_ = vm["force"].as<bool>();
    const int count = static_cast<int>(camhub.clients().size());
    if (vm.count("cam")) {
      for (int index : vm["cam"].as<std::vector<int>>()) {
        // An index outside the list is dropped without a message: with three clients, "-c 1 5"
        // selects only camera 1, and "-c 5" selects nothing, so Run prints nothing. This check
        // also meets the precondition of getClient. Repeated indices are kept, so "-c 0 0" handles
        // camera 0 twice and counts as two targets.
        if (index >= 0 && index < count) selection_.push_back(index);
      }
    } else {
      for (int i = 0; i < count; ++i) selection_.push_back(i);
    }
  }

  // Finishes one camera before the next and follows the table, not the order of the words: "--flip
  // 1 --stream 1" sends stream first. With --all, each camera gets 38 reads: 8 boolean, 17
  // numeric, 2 string and 11 flag rows.
  void Run() {
    for (int index : selection_) {
      for (const Row& row : kRows) Handle(row, index);
      if (all_) out_ << "\n-----------------------------------" << std::endl;
    }
  }

 private:
  // Returns a copy of the values, or nothing when the option was not given; an empty list is a
  // different answer and means that it stood alone.
  template <typename T>
  std::optional<std::vector<T>> List(const char* option) const {
    if (!vm_.count(option)) return std::nullopt;
    return vm_[option].as<std::vector<T>>();
  }

  // Absent: nothing; present and empty (or "all"): read; else set with the first value.
  enum class Act { kNone, kRead, kSet };
  // Leaves value untouched unless the result is kSet, so the caller's initial value remains for a
  // read. Because --all is tested first, "--all --stream 1" reads the stream state and sets
  // nothing. Further values are ignored: "--stream 1 0" sets 1.
  template <typename T>
  Act ListAct(const Row& row, T& value) const {
    if (all_) return Act::kRead;
    const auto list = List<T>(row.option);
    if (!list) return Act::kNone;
    if (list->empty()) return Act::kRead;
    value = list->front();
    return Act::kSet;
  }

  // Asked only for a set, since reading the same field from several cameras does no harm. The size
  // of the selection counts, not the use of -c: with a single client, no -c is needed. As Handle
  // runs once per camera, three selected cameras print the refusal three times and none of them is
  // changed.
  bool SingleTargetRefused(const Row& row) {
    if (!row.single_target || selection_.size() == 1) return false;
    out_ << row.single_target << std::endl;
    return true;
  }

  // Writes the prefix and returns the stream, so that the caller can go on with the rest of the
  // line.
  std::ostream& Line(int index) {
    out_ << "[cam " << index << "]  ";
    return out_;
  }

  // Sends at most one request for this row and prints one result line. A call that failed and one
  // the viewer does not implement print the same text, since only the returned bool is looked at.
  void Handle(const Row& row, int index) {
    QTXCameraClient& client = camhub_.getClient(index);
    bool not_implemented = false;
    switch (row.kind) {
      case Kind::kBool: {
        bool wanted = false;
        const Act act = ListAct(row, wanted);
        if (act == Act::kNone) return;
        // The call may overwrite value with the answer, so wanted is kept apart and the line for a
        // set names what was asked for.
        bool value = wanted;
        const bool set = act == Act::kSet;
        const bool ok = client.BoolCommand(static_cast<InstrBoolType>(row.type), value, force_, set, index,
                                           NewMagic(), wanted);
        if (set) {
          Line(index) << (wanted ? "Enable" : "Disable") << row.set_text << (ok ? "ok!" : "failed!") << std::endl;
        } else {
          Line(index) << row.read_text << (ok ? (value ? "yes" : "no") : "failed") << std::endl;
        }
        return;
      }
      case Kind::kNum: {
        int wanted = 0;
        const Act act = ListAct(row, wanted);
        if (act == Act::kNone) return;
        const bool set = act == Act::kSet;
        // Stands before the call, so a refused option sends nothing at all.
        if (set && SingleTargetRefused(row)) return;
        int value = wanted;
        const bool ok = client.NumCommand(static_cast<InstrNumType>(row.type), value, force_, set, index,
                                          NewMagic(), wanted);
        if (set) {
          Line(index) << row.set_text << wanted << "..." << (ok ? "ok!" : "failed!") << std::endl;
        } else {
          Line(index) << row.read_text;
          if (ok) {
            out_ << value;
          } else {
            out_ << "failed";
          }
          out_ << std::endl;
        }
        return;
      }
      case Kind::kDebug: {
        // Does not look at all_: --all neither sends nor prints a line for the debug level. The
        // option has no default, so count() tells whether it was given.
        if (!vm_.count(row.option)) return;
        const std::string wanted = vm_[row.option].as<std::string>();
        std::string value;
        const bool ok = client.StrCommand(StrRequest(row, index, true, wanted), value, not_implemented);
        Line(index) << row.set_text << wanted << "..." << (ok ? "ok!" : "failed!") << std::endl;
        return;
      }
      case Kind::kStr: {
        std::string wanted;
        const Act act = ListAct(row, wanted);
        if (act == Act::kNone) return;
        const bool set = act == Act::kSet;
        if (set && SingleTargetRefused(row)) return;
        std::string value;
        const bool ok = client.StrCommand(StrRequest(row, index, set, wanted), value, not_implemented);
        if (set) {
          // Unlike the numeric case, the line does not repeat the address that was sent.
          Line(index) << row.set_text << (ok ? "ok" : "failed") << std::endl;
        } else {
          Line(index) << row.read_text << (ok ? value : std::string("failed")) << std::endl;
        }
        return;
      }
      case Kind::kFlagSet: {
        // Reset and save act on the camera, so --all does not trigger them; the option itself must
        // be given.
        if (!vm_[row.option].as<bool>()) return;
        std::string value;
        Instruction_Flag_Request request;
        request.set_instr_type(static_cast<InstrFlagType>(row.type));
        request.set_force(force_);
        request.set_camera_index(index);
        request.set_magic(NewMagic());
        const bool ok = client.FlagCommand(request, value, not_implemented);
        Line(index) << row.set_text << (ok ? "yes" : "failed") << std::endl;
        return;
      }
      case Kind::kFlagRead: {
        // The switch asks for this one value, --all for every row of this kind.
        if (!all_ && !vm_[row.option].as<bool>()) return;
        std::string value;
        const bool ok =
            client.FlagCommand(static_cast<InstrFlagType>(row.type), value, force_, index, NewMagic());
        Line(index) << row.read_text << (ok ? value : std::string("not available")) << std::endl;
        return;
      }
    }
  }

  // Builds the request for the two string kinds. A read carries an empty value, and the set field
  // tells the viewer which of the two is meant. Each request takes its own number from NewMagic.
  Instruction_String_Request StrRequest(const Row& row, int index, bool set, const std::string& value) const {
    Instruction_String_Request request;
    request.set_instr_type(static_cast<InstrStrType>(row.type));
    request.set_force(force_);
    request.set_set(set);
    request.set_value(set ? value : std::string());
    request.set_camera_index(index);
    request.set_magic(NewMagic());
    return request;
  }

  const po::variables_map& vm_;
  Camhub& camhub_;
  std::ostream& out_;
  bool all_ = false;
  bool force_ = false;
  std::vector<int> selection_;
};

}  // namespace

void SetLoggingInitialised(bool initialised) { g_logging_initialised = initialised; }
bool LoggingInitialised() { return g_logging_initialised; }

// Needs to run before anything parses or prints the options. The groups are filled in table order,
// which is therefore also the order in the help; cam-debug is listed among the numeric options
// although its value is a word.
void camhub_create_options() {
  OptionTables& t = Tables();
  if (t.filled) return;
  // Set before the filling starts, so a later call returns at once.
  t.filled = true;
  t.main.add_options()
      ("help", "Print this help message")
      ("port,p", OptionalList<int>("PORTS"), "Create a new gRPC port list")
      ("list,l", po::bool_switch(), "Print the gRPC port list")
      ("cam,c", po::value<std::vector<int>>()->multitoken()->value_name("INDICES"),
       "Instructions will only be sent to this camera indices")
      ("all,a", po::bool_switch(), "Read all settings from all cameras")
      ("force,f", po::bool_switch(), "Force the endpoint(s) to skip any cache values and issue the instruction")
      ("loglevel,d", po::value<std::string>()->default_value("ERROR"),
       "Set the current log level - mind: case sensitive\nNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB")
      ("logfile", po::value<std::string>()->default_value(""),
       "Set the log file name (full path required) - omit this parameter or set to '' to log to the console")
      ("version,v", po::value<std::string>(),
       "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate");
  for (const Row& row : kRows) {
    if (row.kind == Kind::kBool) AddRow(t.booleans, row);
  }
  t.numbers.add_options()("keep-alive", po::value<int>()->value_name("[PORT]"),
                          "Start a gRPC server with the provided port after parsing all options. This prevents the "
                          "program from exiting!\n");
  for (const Row& row : kRows) {
    if (row.kind == Kind::kNum || row.kind == Kind::kDebug) AddRow(t.numbers, row);
    if (row.kind == Kind::kStr) AddRow(t.strings, row);
  }
  t.flags.add_options()("wl-init", po::bool_switch(), "Send wl_init");
  for (const Row& row : kRows) {
    if (row.kind == Kind::kFlagSet || row.kind == Kind::kFlagRead) AddRow(t.flags, row);
  }
  // Comes last because add() copies the groups as they are at this moment.
  t.all.add(t.main).add(t.booleans).add(t.numbers).add(t.strings).add(t.flags);
}

// Creates the tables itself, so it can be called before any command was parsed.
void camhub_print_description(std::ostream& out) {
  camhub_create_options();
  const OptionTables& t = Tables();
  out << "Description:\n"
         "  This camhub provides useful functions to control network cameras.\n"
         "  While the connections to the cameras are established via gRPC and managed with Protobuf,\n"
         "  this tool can be controlled in two different ways:\n\n"
         "  1) Using a direct terminal input as described in the sections below.\n"
         "  2) Using a gRPC interface and response to requests.\n\n"
         "  Therefore, the following description is related to option 1)!\n\n"
         "Usage:\n"
         "  camhub [-op [ARG]] [--op [ARG]] [--flag]\n\n"
         "  The cameras come from /etc/korvalde/camera_config.json; its keys: docs/settings.md\n\n";
  out << t.main << "\n" << t.booleans << "\n" << t.numbers << "\n" << t.strings << "\n" << t.flags << "\n";
  out << "Examples:\n"
         "  To send or receive any data, the first step is to register some gRPC ports with -p or --port.\n"
         "  > -p 50051 50052 50053... Three channels with port 50051, 50052 and 50053 are created\n\n"
         "  You can check all current connections with -l or --list\n"
         "  > -l                  ... List all connections\n\n"
         "  The next step is to send some instructions to the cameras.\n"
         "  Use -c or --cam to select a specific cameras and send an instruction!\n"
         "  > -c 0 2 --stream 1   ... Enable the stream on camera 0 and 2\n\n"
         "  If you want to send the instruction to all cameras, just skip the -c (--cam) option!\n"
         "  > --stream 1          ... Enable the stream on all cameras\n\n\n";
  out.flush();
}

void camhub_print_description() { camhub_print_description(std::cout); }

// Quotes have no meaning here: a blank always ends a word, so a path with blanks cannot be passed.
// Only the first word is completed: "stream 1" becomes "--stream" and "1". Empty or blank text
// gives no words, which parses as a command without options.
std::vector<std::string> SplitCommand(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    // The cast matters because isspace is undefined for negative values, which a byte above 127
    // has where char is signed.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified content; clearing it gives the next word a known
      // start.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  // Words are stored only when they are not empty, so the first character can be read here.
  if (!words.empty() && words.front()[0] != '-') {
    std::string& first = words.front();
    if (first.size() == 1) {
      first = "-" + first;
    } else if (first.size() >= 3) {
      first = "--" + first;
    }
  }
  return words;
}

// The selector is lowered first, so "BuildTime" is looked up as "buildtime". A word that is not
// one of the four is not an error: "All" and a misspelt name both give the whole block.
std::string CamhubVersionInformation(const std::string& selector) {
  std::string key;
  for (char c : selector) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (key == "version" || key == "revision" || key == "buildtime" || key == "builddate") {
    return GetVersionInformation(key);
  }
  return "Version: " + GetVersionInformation("version") + "\nRevision: " + GetVersionInformation("revision") +
         "\nBuildTime: " + GetVersionInformation("buildtime") + "\nBuildDate: " + GetVersionInformation("builddate");
}

namespace {

// Parses one command into vm: false after a usage error, which err then names (the option
// library's text between "** Error: " and " **").
bool ParseCommand(const std::string& text, po::variables_map& vm, std::ostream& err) {
  try {
    // Values are converted here, so "--image-size-x abc" fails in this call and later as<>() reads
    // find the right type. The library's default style also accepts a unique beginning: "--temp"
    // stands for --temperature, while "--image-size" fits two options and is an error.
    po::store(po::command_line_parser(SplitCommand(text)).options(Tables().all).run(), vm);
    // notify is the step that would complain about missing required options; skipping it lets a
    // request for help through regardless.
    if (!vm.count("help")) po::notify(vm);
    return true;
  } catch (const po::error& error) {
    err << "\n** Error: " << ErrorText::Of(error) << " **\n" << std::endl;
    // The vm may be partly filled now; both callers return without reading it.
    return false;
  }
}

}  // namespace

// Help wins over version when both are given. The logging is set up only when the program goes on,
// so a wrong command line, help or version creates no log directory.
std::optional<int> ProgramCommandLine(const std::string& text, std::ostream& out, std::ostream& err) {
  camhub_create_options();
  po::variables_map vm;
  if (!ParseCommand(text, vm, err)) {
    // The description goes to err here, so out stays free of it when the command line is wrong; at
    // the prompt, ExecuteCommand prints it on out.
    camhub_print_description(err);
    return kUsageError;
  }
  if (vm.count("help")) {
    camhub_print_description(out);
    return 0;
  }
  if (vm.count("version")) {
    out << CamhubVersionInformation(vm["version"].as<std::string>()) << std::endl;
    return 0;
  }
  if (!g_logging_initialised) SetUpLogging(vm);
  return std::nullopt;
}

// Parse errors, help and version return before the client list is touched, so the clients of the
// previous command remain. result is 0 only after a parse error; help, version and a dispatched
// command leave it at 1, even when a camera call failed.
CommandOutcome ExecuteCommand(const std::string& text, Camhub& camhub, unsigned int& keep_alive_port,
                              CameraConfiguration& configuration, std::ostream& out, std::ostream& err) {
  camhub_create_options();
  CommandOutcome outcome;
  po::variables_map vm;
  if (!ParseCommand(text, vm, err)) {
    camhub_print_description(out);
    outcome.result = 0;
    return outcome;
  }
  if (vm.count("help")) {
    camhub_print_description(out);
    return outcome;
  }
  // The version is answered before the logging is set up: it makes no log folder.
  if (vm.count("version")) {
    out << CamhubVersionInformation(vm["version"].as<std::string>()) << std::endl;
    outcome.version = true;
    return outcome;
  }
  if (!g_logging_initialised) SetUpLogging(vm);
  // Without the option the caller's port stays as it was, so a value from an earlier command is
  // kept.
  if (vm.count("keep-alive")) keep_alive_port = static_cast<unsigned int>(vm["keep-alive"].as<int>());

  // The list is built anew for each command that gets this far, so ports given with -p serve this
  // command only. The old clients are destroyed, and a reference obtained from getClient must not
  // be kept across commands.
  camhub.clearClients();
  // The position in the list becomes the camera index: after "-p 50051 50052", index 1 is port
  // 50052. A bare -p gives an empty list and does not fall back to the configuration.
  if (vm.count("port")) {
    for (int port : vm["port"].as<std::vector<int>>()) camhub.addClient(port);
  } else {
    for (int number : configuration.getCameraNumbers()) camhub.addClient(configuration.getKeepAlivePort(number));
  }
  // Listing does not end the command: instructions on the same line are still sent.
  if (vm["list"].as<bool>()) ListClients(camhub, out);
  if (camhub.clients().empty()) return outcome;

  Dispatch(vm, camhub, out).Run();
  return outcome;
}

// Only the version ends the process; help and a usage error return to the caller.
int camhub_execute_command(const std::string& text, Camhub& camhub, unsigned int& keep_alive_port,
                           CameraConfiguration& configuration) {
  const CommandOutcome outcome = ExecuteCommand(text, camhub, keep_alive_port, configuration, std::cout, std::cerr);
  if (outcome.version) {
    std::cout.flush();
    // std::exit does not unwind the stack, so local objects of the callers are not destroyed; what
    // has been logged is written out before that.
    vemtic::log::Flush();
    std::exit(0);
  }
  return outcome.result;
}

}  // namespace camhub
