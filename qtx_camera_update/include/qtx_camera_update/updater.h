#pragma once
// qtx_camera_update: hands one firmware image to one generation-2 camera. The command line
// names the camera, the image and its CRC and time stamp; the image goes to the camera in
// escaped blocks between an update request ("TU") and a finish command ("TE"); the progress is
// published on a ZeroMQ PUB socket; the exit code tells camhub how the run went.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "camera_basics/qtx_camera2.h"
#include "camhub/camera_update.h"

namespace updater {

// Exit codes of the program.
enum ExitCode : int {
  kOk = 0,
  kHelp = 1,
  kCommandLine = 2,
  kUpToDate = 3,  // named by the usage only
  kFileOpen = 4,
  kConnect = 10,
  kInformation = 11,  // named by the usage only
  kRequestTI = 12,    // named by the usage only
  kRequest = 13,
  kBlock = 16,
  kFinish = 17,
  kPublish = 18,
};

}  // namespace updater

// The whole state of one run.
struct ProgramData {
  ProgramData() = default;
  ~ProgramData();
  ProgramData(const ProgramData&) = delete;
  ProgramData& operator=(const ProgramData&) = delete;

  // Stores level and progress and publishes them; the bytes sent, or 18 when the send failed.
  int ZmqSendCameraUpdateInformation(UpdateLevelType level, int progress);

  QTXCamera2 camera;
  std::string update_file;
  std::string update_version;
  std::string ip;
  int32_t port = 0;
  int32_t index = 0;
  std::string log_file;
  std::string log_level;
  int32_t crc = 0;
  uint32_t time_stamp = 0;
  UpdateFileType file_type = FILE_UNDEF;
  std::string kind;       // "cam_fpga", "cam_out" or empty
  std::string kind_name;  // "CAM_FPGA", "CAM_OUT" or empty: sent with the update request
  int32_t file_size = 0;
  std::string file_content;
  int32_t read_position = 0;
  void* zmq_context = nullptr;
  void* zmq_socket = nullptr;
  UpdateLevelType update_level = INIT;
  int32_t progress = 0;
};

// The usage text.
void PrintUsage(std::ostream& out);

// The command line into `data`, the image loaded; the exit code to end with, or 0 to go on.
// Help and the version go to out; a command-line error or an image that cannot be taken goes
// to err (with the usage after a command-line error).
int ParseUpdaterOptions(int argc, char** argv, ProgramData& data, std::ostream& out, std::ostream& err);

// The kind of image from its path ("cam_out" wins over "cam_fpga"), then the whole file read;
// false when it cannot be opened or read.
bool GetUpdateFileType(ProgramData& data, const std::string& path);

// The CRC option's text as strtol reads it with base detection, held to 32 bits.
int32_t ParseCrc(const std::string& text);

// The block size of the update request's reply: its leading decimal number. False when there
// is none or it is outside 2 .. 2^31-1 (a size below 2 carries no byte).
bool ParseBlockSize(const std::string& reply, int32_t& size);

// The ten settings lines of the log.
void SettingsLog(const ProgramData& data);

// The longest frame the progress publisher takes in from a subscriber (ZMQ_MAXMSGSIZE).
constexpr int64_t kMaxSubscriberFrame = 1024;
int ZmqBindPublisher(ProgramData& data);
int ZmqClosePublisher(ProgramData& data);

int CameraConnect(ProgramData& data);
int CameraUpdateRequest(ProgramData& data, const char* command, int error, std::string& reply);
// The next block of the image, escaped: bytes below 0x20 as 0x10 and the byte + 0x40, so that
// no payload byte is TAB, CR or ESC. On return blockSize holds the block's length (0: none).
std::string ReadUpdateBlock(ProgramData& data, int& blockSize);
int CameraSendBlock(ProgramData& data, int blockSize, bool& finished);
int UpdateProgressPercent(const ProgramData& data);
int CameraUpdateFinish(ProgramData& data);

// The whole run; the exit code. A run that fails says at which step on err as well as in the log.
int RunUpdater(int argc, char** argv, std::ostream& out, std::ostream& err);
