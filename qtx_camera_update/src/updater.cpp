/*
 * Takes one run from the command line to the exit code, with all its state in a single ProgramData
 * that the steps hand on. The options fill that record and the image is read whole into memory;
 * then the progress publisher is bound, the camera connected and the update requested. The reply
 * to that request sets the block size, and the blocks are cut from the image one after another,
 * with read_position as the shared cursor, until none is left and the finish command goes out. The
 * steps return 0 to go on or the exit code to end with. From the bind on, a failing step leaves
 * through Fail, which closes publisher and connection.
 */
#include "qtx_camera_update/updater.h"

#include <zmq.h>

#include <boost/program_options.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "camera_basics/camera_logging.h"
#include "camera_basics/camera_pause.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"

namespace po = boost::program_options;
using namespace updater;

namespace {

// The program's name in its texts.
constexpr const char* kProgram = "qtx_camera_update";
// The camera's escape: a byte below 0x20 goes as this byte and the byte + 0x40.
constexpr unsigned char kEscapeByte = 0x10;
// Added to a byte of 0x00 to 0x1F it gives 0x40 to 0x5F, so the second byte of an escape never
// needs escaping itself. A CR, 0x0D, goes out as 0x10 0x4D.
constexpr unsigned char kEscapeOffset = 0x40;
// The usage text names the same 10 seconds beside exit code 10; change both together.
constexpr size_t kConnectTimeoutMs = 10000;
constexpr int kPublisherSettleMs = 1000;

// The file time stamp of the command line: an unsigned number that, unlike the library's own
// unsigned conversion, does not take a minus sign and wrap it round to a huge stamp.
struct TimeStamp {
  unsigned int value = 0;
};

// Boost finds this overload through the TimeStamp pointer in the argument list, so it has to stay
// in the namespace of TimeStamp. Giving the option twice is refused by the first check.
void validate(boost::any& store, const std::vector<std::string>& values, TimeStamp*, int) {
  po::validators::check_first_occurrence(store);
  const std::string& text = po::validators::get_single_string(values);
  const std::size_t first = text.find_first_not_of(" \t");
  // Leading blanks are skipped first, so " -1" is refused just like "-1".
  if (first != std::string::npos && text[first] == '-') throw po::invalid_option_value(text);
  boost::any number;
  // The library does the conversion and throws for text that is no number or does not fit. It gets
  // an any of its own, still empty, because it stores a plain unsigned int while the option has to
  // hold a TimeStamp.
  po::validate(number, values, static_cast<unsigned int*>(nullptr), 0);
  store = TimeStamp{boost::any_cast<unsigned int>(number)};
}

// Parsing and the usage text both build their options here, so the two cannot drift apart. Boost
// is not told which options are required: ParseUpdaterOptions checks that itself, after help and
// version. The CRC is taken as text so that a hexadecimal value such as 0x1234 gets through to
// ParseCrc.
po::options_description Options() {
  po::options_description options("Allowed options");
  options.add_options()
      ("help", "produce help message")
      ("version,v", po::value<std::string>(),
       "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate")
      ("ip,i", po::value<std::string>()->value_name("IP"), "REQUIRED: Current IP address of the camera")
      ("port,p", po::value<int>()->value_name("PORT"), "REQUIRED: Current TCP port of the camera")
      ("index,n", po::value<int>()->value_name("INDEX"), "REQUIRED: Current camera index")
      ("updatefile", po::value<std::string>()->value_name("UPDATEFILE"), "REQUIRED: filename to upload (full path)")
      ("updatever", po::value<std::string>()->value_name("UPDATEVER"), "REQUIRED: version of the filename to upload")
      ("crc,c", po::value<std::string>()->value_name("CRC"), "REQUIRED: file crc (0x1234)")
      ("time,t", po::value<TimeStamp>()->value_name("TIME"),
       "REQUIRED: file timestamp (2018-12-31 00:00:00 = 1546214400)")
      ("loglevel,d", po::value<std::string>()->default_value("DEBUG"),
       "Set the current log level - mind: case sensitive\nNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB")
      ("logfile", po::value<std::string>()->default_value("/var/log/camhub/qtx_camera2_update.log"),
       "Set the log file name (full path required) - omit this parameter or set to '' to log to the console");
  return options;
}

// Closes the publisher and the camera connection (every end of a run after the bind).
int CleanUp(ProgramData& data, int code) {
  // Also reached when the bind failed and no connection was tried. The code passes through
  // unchanged, so a caller can return the result directly.
  ZmqClosePublisher(data);
  data.camera.closeConnection();
  return code;
}

// A failed step ends the run: the log names the step and the exit code that camhub gets, since
// the transport's own lines only show the frame that went unanswered. The step is not retried;
// the camera keeps the image it runs until a transfer is finished.
int Fail(ProgramData& data, const std::string& step, int code, std::ostream& err) {
  VLOG_ERROR << "The update of camera " << data.index << " failed at " << step << "; exit code " << code << "!";
  err << kProgram << ": the update of camera " << data.index << " (" << data.update_file << ") failed at " << step
      << "; exit code " << code << std::endl;
  return CleanUp(data, code);
}

// Goes through the value's stream output, which lets the enum values be joined into one string
// with the rest of a log line.
template <typename T>
std::string Text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

// Covers the returns that do not close the publisher themselves. After an earlier close both
// pointers are null and nothing more happens.
ProgramData::~ProgramData() { ZmqClosePublisher(*this); }

// Goes to the normal output for help and to the error output after a command-line error. The
// return values are plain text here, so a change to ExitCode has to be repeated in this list.
void PrintUsage(std::ostream& out) {
  out << kProgram << "\n";
  out << GetVersionInformation("All") << "\n";
  out << Options() << "\n";
  out << "Example:\n"
      << kProgram << " --ip 192.168.2.70  --port 53252  --index 0  --updatefile "
         "/opt/postscript/cam/cam_fpga.ps  --updatever 1.5  --crc 0x1234  --time 1546214400\n"
      << "\n"
      << "return values:\n"
      << "0 ... ok\n"
      << "1 ... help/version request\n"
      << "2 ... command line parameter failure or missing\n"
      << "3 ... camera version up to date - no update necessary\n"
      << "4 ... update file open failed\n"
      << "10 ... camera connect failed (for 10 seconds)\n"
      << "11 ... camera information read failed\n"
      << "12 ... camera update request command TI failed\n"
      << "13 ... camera update request command TU failed\n"
      << "16 ... camera update send block command TB failed\n"
      << "17 ... camera update finished TE failed\n"
      << "18 ... update level/progress send failed\n";
  out << std::flush;
}

// Base 0 lets the prefix choose: "0x1234" gives 4660, "1234" gives 1234 and "010" gives 8. Text
// without a leading number gives 0.
int32_t ParseCrc(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 0);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Text after the digits is ignored: "1024\r" gives 1024, while "abc" and "1" give false. On false
// the size is 0. The lower limit of 2 matches ReadUpdateBlock, which fills a block to one less
// than its size before it stops.
bool ParseBlockSize(const std::string& reply, int32_t& size) {
  size = 0;
  const char* text = reply.c_str();
  char* end = nullptr;
  // The conversion sets errno on overflow but never clears it, so an old ERANGE would reject a
  // good number.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < 2 || value > INT32_MAX) return false;
  size = static_cast<int32_t>(value);
  return true;
}

// The whole path is searched, directories included, so "/cam_out/cam_fpga.ps" counts as OUTER. A
// path with neither name still loads and returns true with kind_name empty; the caller has to
// reject it.
bool GetUpdateFileType(ProgramData& d, const std::string& path) {
  d.update_file = path;
  if (path.find("cam_fpga") != std::string::npos) {
    d.file_type = FPGA;
    d.kind = "cam_fpga";
    d.kind_name = "CAM_FPGA";
  }
  if (path.find("cam_out") != std::string::npos) {
    d.file_type = OUTER;
    d.kind = "cam_out";
    d.kind_name = "CAM_OUT";
  }
  // The caller reads errno after a false return, so a value left by an earlier call must not pass
  // for the reason.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;  // errno holds the open's reason
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The size limit keeps file_size and read_position within int32_t.
  if (file.bad() || content.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  d.file_content = std::move(content);
  d.file_size = static_cast<int32_t>(d.file_content.size());
  return true;
}

// The order decides which exit code wins: help and version come before the check for required
// options, so they work on their own. The image is loaded before its kind is judged, so a path of
// neither kind ends with 4 if the file is missing and with 2 if it can be read. The remaining
// settings are stored once the image has been accepted.
int ParseUpdaterOptions(int argc, char** argv, ProgramData& d, std::ostream& out, std::ostream& err) {
  const po::options_description options = Options();
  po::variables_map vm;
  try {
    // Storing is enough to fill the map, defaults included; no option has a notifier that would
    // need a separate notify call.
    po::store(po::command_line_parser(argc, argv).options(options).run(), vm);
  } catch (const po::error& e) {
    err << "** Error: " << e.what() << " **" << std::endl;
    PrintUsage(err);
    return kCommandLine;
  }
  if (vm.count("help")) {
    PrintUsage(out);
    return kHelp;
  }
  if (vm.count("version")) {
    out << GetVersionInformation(vm["version"].as<std::string>()) << "\n" << std::flush;
    return kHelp;
  }
  // Past this loop the required values can be read from the map without a further check.
  for (const char* required : {"ip", "port", "index", "updatefile", "updatever", "crc", "time"}) {
    if (!vm.count(required)) {
      err << "** One or more required options are missing **" << std::endl;
      PrintUsage(err);
      return kCommandLine;
    }
  }
  const std::string path = vm["updatefile"].as<std::string>();
  if (!GetUpdateFileType(d, path)) {
    // Copied at once, since writing to the stream may change errno. A failure that left it at 0 is
    // reported as EIO.
    const int reason = errno;
    err << "** Error: file open failed: " << path << ": " << std::strerror(reason ? reason : EIO) << " **"
        << std::endl;
    return kFileOpen;
  }
  if (d.kind_name.empty()) {
    // The camera is only ever told to take one of its two image kinds.
    err << "** Error: the update file is neither a cam_fpga nor a cam_out image: " << path << " **" << std::endl;
    return kCommandLine;
  }
  // An empty image would give no block at all, and the run would go straight from the request to
  // the finish command.
  if (d.file_size == 0) {
    err << "** Error: the update file is empty: " << path << " **" << std::endl;
    return kFileOpen;
  }
  d.update_version = vm["updatever"].as<std::string>();
  d.ip = vm["ip"].as<std::string>();
  d.index = vm["index"].as<int>();
  d.port = vm["port"].as<int>();
  d.log_file = vm["logfile"].as<std::string>();
  // The default log file lies below the system root in force; a given name stands as it is.
  if (vm["logfile"].defaulted()) d.log_file = vemtic::settings::SystemPath(d.log_file);
  d.log_level = vm["loglevel"].as<std::string>();
  d.crc = ParseCrc(vm["crc"].as<std::string>());
  d.time_stamp = vm["time"].as<TimeStamp>().value;
  return kOk;
}

void SettingsLog(const ProgramData& d) {
  char crc[16];
  // The cast prints a negative CRC as its 32-bit pattern, -1 as ffffffff; eight digits and the end
  // mark fit the buffer.
  std::snprintf(crc, sizeof crc, "%x", static_cast<unsigned>(d.crc));
  VLOG_INFO << "camera_index: " << d.index;
  VLOG_INFO << "updatefile: " << d.update_file;
  VLOG_INFO << "updatetype: " << d.file_type;
  VLOG_INFO << "updatever: " << d.update_version;
  VLOG_INFO << "ip: " << d.ip;
  VLOG_INFO << "tcp_port: " << d.port;
  VLOG_INFO << "logfile: " << d.log_file;
  VLOG_INFO << "loglevel: " << d.log_level;
  VLOG_INFO << "crc: 0x" << crc;
  VLOG_INFO << "timestamp: " << d.time_stamp;
}

int ZmqBindPublisher(ProgramData& d) {
  d.zmq_context = zmq_ctx_new();
  // Without a context the socket stays null, and both failures end in the same branch as a failed
  // bind.
  if (d.zmq_context) d.zmq_socket = zmq_socket(d.zmq_context, ZMQ_PUB);
  if (d.zmq_socket) {
    // A subscriber sends only its handshake and the empty subscription (a few bytes; READY
    // with the longest identity about 300): one that sends more is cut off at the frame's
    // header instead of being taken in.
    const int64_t max_frame = kMaxSubscriberFrame;
    // Has to come before the bind, because the limit applies to connections of later binds.
    zmq_setsockopt(d.zmq_socket, ZMQ_MAXMSGSIZE, &max_frame, sizeof max_frame);
  }
  const std::string address = camhub::CameraUpdatePublisherAddress();
  if (!d.zmq_socket || zmq_bind(d.zmq_socket, address.c_str()) != 0) {
    // Another updater holds the address, or it is not ours: the camera stays untouched.
    VLOG_ERROR << "Binding the progress publisher to " << address << " failed (" << zmq_strerror(zmq_errno())
               << ")!";
    // Comes after the log line, since closing could overwrite the ZeroMQ error. Fail closes again,
    // which then finds null pointers.
    ZmqClosePublisher(d);
    return kPublish;
  }
  return kOk;
}

// The socket goes before the context, because zmq_ctx_term waits until the context's sockets are
// closed. Linger 0 keeps it from also waiting for messages not yet sent. Resetting the pointers
// makes a repeated call do nothing.
int ZmqClosePublisher(ProgramData& d) {
  if (d.zmq_socket) {
    int linger = 0;
    zmq_setsockopt(d.zmq_socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(d.zmq_socket);
  }
  if (d.zmq_context) zmq_ctx_term(d.zmq_context);
  d.zmq_socket = nullptr;
  d.zmq_context = nullptr;
  return 0;
}

// Level and progress are stored before the send, so they are current even when it fails;
// RunUpdater reads update_level back for its progress messages. Without a socket the send counts
// as failed.
int ProgramData::ZmqSendCameraUpdateInformation(UpdateLevelType level, int value) {
  update_level = level;
  progress = value;
  CameraUpdateInformation message;
  message.set_camera_index(index);
  message.set_update_file(file_type);
  message.set_update_level(level);
  message.set_update_progress(value);
  const std::string bytes = message.SerializeAsString();
  const int sent = zmq_socket ? zmq_send(zmq_socket, bytes.data(), bytes.size(), 0) : -1;
  const std::string line = "zmq_send: cam" + std::to_string(index) + "-" + Text(file_type) +
                           "; UpdateLevel=" + Text(level) + "; UpdateProgress=" + std::to_string(value);
  VLOG_INFO << line;
  if (sent < 1) {
    VLOG_ERROR << line << " - failed (bytes sent: " << sent << ")";
    return kPublish;
  }
  return sent;
}

int CameraConnect(ProgramData& d) {
  if (d.camera.checkConnection(d.ip, d.port, kConnectTimeoutMs, false)) return kOk;
  VLOG_ERROR << "The camera connection [" << d.ip << ", " << d.port << "] is not working!";
  return kConnect;
}

// The caller supplies the exit code for a failure, so the function is not tied to one command. The
// reply to "TU" carries the block size that ParseBlockSize reads.
int CameraUpdateRequest(ProgramData& d, const char* command, int error, std::string& reply) {
  return d.camera.sendUpdateRequest(command, d.kind_name.c_str(), reply) ? kOk : error;
}

// On entry blockSize is the most a block may hold, on return what it does hold. Each call goes on
// from read_position, so the calls must run in order.
std::string ReadUpdateBlock(ProgramData& d, int& blockSize) {
  std::string block;
  if (d.read_position >= d.file_size || blockSize <= 1) {
    blockSize = 0;
    return block;
  }
  // One byte is held back because an escape adds two. With a size of 4 the limit is 3: 0x41 0x42
  // 0x0D becomes 0x41 0x42 0x10 0x4D, exactly 4, while three plain bytes stop at 3. An escape is
  // therefore never split between blocks.
  const std::size_t limit = static_cast<std::size_t>(blockSize) - 1;
  const unsigned char* image = reinterpret_cast<const unsigned char*>(d.file_content.data());
  std::size_t position = static_cast<std::size_t>(d.read_position);
  const std::size_t size = static_cast<std::size_t>(d.file_size);
  // The camera names the block size: room for this block, never more than the rest can fill.
  block.reserve(std::min(static_cast<std::size_t>(blockSize), 2 * (size - position)));
  while (position < size && block.size() < limit) {
    const unsigned char byte = image[position++];
    if (byte < 0x20) {
      block.push_back(static_cast<char>(kEscapeByte));
      block.push_back(static_cast<char>(byte + kEscapeOffset));
    } else {
      block.push_back(static_cast<char>(byte));
    }
  }
  // The position counts bytes of the image, not of the escaped block; the percentage is worked out
  // from it.
  d.read_position = static_cast<int32_t>(position);
  blockSize = static_cast<int>(block.size());
  return block;
}

// blockSize is a copy, so the reader's change to it does not shrink the caller's size for the next
// block. finished is set at the end of the image but never cleared, so the caller starts it as
// false. The read position has moved on even if the send fails: a second call would send the
// following block, not this one again.
int CameraSendBlock(ProgramData& d, int blockSize, bool& finished) {
  const std::string block = ReadUpdateBlock(d, blockSize);
  if (block.empty()) {
    finished = true;
    return kOk;
  }
  std::string reply;
  return d.camera.sendUpdateBlock(block.data(), blockSize, reply) ? kOk : kBlock;
}

// Rounds down and never reports less than 1: 5 of 1000 bytes gives 1, 999 gives 99, and 100 needs
// the whole image read. The product is taken in 64 bits because it would overflow 32 bits for
// positions above 21474836.
int UpdateProgressPercent(const ProgramData& d) {
  if (d.file_size <= 0) return 1;
  const int percent = static_cast<int>(static_cast<int64_t>(d.read_position) * 100 / d.file_size);
  return percent == 0 ? 1 : percent;
}

// The CRC is the one from the command line, not computed from the loaded bytes, and the size is
// that of the image before escaping.
int CameraUpdateFinish(ProgramData& d) {
  std::string reply;
  return d.camera.sendUpdateEnd(d.crc, static_cast<int32_t>(d.time_stamp), d.file_size, reply) ? kOk : kFinish;
}

int RunUpdater(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // ProgramData can be neither copied nor moved, so this works because the returned object is
  // built in place.
  ProgramData d = builtBeforeLogSetup<ProgramData>();
  // Help and version end here too, with code 1. The log is not set up yet, so up to this point
  // messages go to the two streams.
  if (const int code = ParseUpdaterOptions(argc, argv, d, out, err)) return code;
  setupViewerLogging(d.log_level, d.log_file);
  d.camera.setCameraName("cam" + std::to_string(d.index));
  SettingsLog(d);
  if (const int code = ZmqBindPublisher(d)) return Fail(d, "the progress publisher", code, err);
  // Subscribers that connect now still see the first message.
  camera::PauseMs(kPublisherSettleMs);
  // A message that cannot be published is logged; the camera's transfer goes on regardless.
  d.ZmqSendCameraUpdateInformation(INIT, 0);
  if (const int code = CameraConnect(d)) return Fail(d, "the camera connection", code, err);
  // A publisher keeps nothing for late subscribers; one that joined during the connection attempt
  // still gets INIT before CONNECTED.
  d.ZmqSendCameraUpdateInformation(INIT, 0);
  d.ZmqSendCameraUpdateInformation(CONNECTED, 1);

  std::string reply;
  if (const int code = CameraUpdateRequest(d, "TU", kRequest, reply)) {
    return Fail(d, "the update request (TU)", code, err);
  }
  int32_t block_size = 0;
  if (!ParseBlockSize(reply, block_size)) {
    // Without a block size no byte of the image would reach the camera, and a finish command
    // would then report an image the camera never got.
    VLOG_ERROR << "The camera's block size ('" << reply << "') is no number of 2 to 2147483647!";
    return Fail(d, "the update request (TU)", kRequest, err);
  }
  d.ZmqSendCameraUpdateInformation(RUNNING, 1);

  // RUNNING has just been published with 1, so 1 is not sent again. With blocks carrying 1000
  // bytes each of a 1000000-byte image, block 20 is the first to publish, with 2.
  int published = 1;
  // The number serves the error text. The loop ends on one extra call that finds the image used up
  // and sends nothing.
  for (int block = 1;; ++block) {
    bool finished = false;
    if (const int code = CameraSendBlock(d, block_size, finished)) {
      return Fail(d, "block " + std::to_string(block) + " (TB)", code, err);
    }
    if (finished) break;
    const int percent = UpdateProgressPercent(d);
    if (percent != published) {
      // update_level is still RUNNING, stored by the send before the loop.
      d.ZmqSendCameraUpdateInformation(d.update_level, percent);
      published = percent;
    }
  }
  // Reached when every block has been accepted; a failed block has already ended the run without a
  // finish command.
  if (const int code = CameraUpdateFinish(d)) return Fail(d, "the finish command (TE)", code, err);
  // Progress goes back to 0 here, so a subscriber has to tell the end by the level, not by the
  // percentage.
  d.ZmqSendCameraUpdateInformation(FINISHED, 0);
  d.camera.closeConnection();
  ZmqClosePublisher(d);
  return kOk;
}
