#pragma once
// The viewer's command service: camhub's camera commands (QTXCamera2Service) turned into calls
// of the camera client or the video pipeline, and the camera monitor, a thread that probes the
// camera, follows whether it is reachable and streams, and counts its returns.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "camera_basics/qtx_camera2.h"
#include "camera_basics/qtx_camera3.h"
#include "camera_basics/udp_pipeline.h"
#include "instruction.grpc.pb.h"

class QTXCamera3Server : public QTXCamera2Service::Service {
 public:
  // Starts the monitor thread unless told not to (tests drive monitorPass themselves). The
  // instruction set served follows the camera's generation.
  QTXCamera3Server(QTXCamera3& camera, UDPPipeline& pipeline, bool startMonitor = true);
  // Stops the monitor and joins it.
  ~QTXCamera3Server() override;

  grpc::Status BoolCommand(grpc::ServerContext* context, const Instruction_Boolean_Request* request,
                           Instruction_Boolean_Response* response) override;
  grpc::Status NumCommand(grpc::ServerContext* context, const Instruction_Numeric_Request* request,
                          Instruction_Numeric_Response* response) override;
  grpc::Status StrCommand(grpc::ServerContext* context, const Instruction_String_Request* request,
                          Instruction_String_Response* response) override;
  grpc::Status FlagCommand(grpc::ServerContext* context, const Instruction_Flag_Request* request,
                           Instruction_Flag_Response* response) override;

  // The monitor thread's body: passes until stopMonitor.
  void monitorCamera();
  // One pass of the monitor; the result is the pause before the next one, in ms.
  int monitorPass();
  void stopMonitor();

  int monitorState();
  uint32_t revisionNumber() const { return revision_number.load(); }

 private:
  enum class Result { ok, failed, not_implemented };
  Result boolAction(InstrBoolType type, bool set, bool force, bool& value);
  Result numAction(InstrNumType type, bool set, bool force, int& value, int32_t magic);
  Result roiAction(InstrNumType type, bool set, bool force, int& value);
  Result strAction(InstrStrType type, bool set, bool force, std::string& value, int32_t magic);
  Result flagAction(InstrFlagType type, bool force, std::string& value);
  bool setRenderSize(bool roi);

  // Generation 2: ROI values scaled by the source factor, sensor shift refused, no automatic
  // modes, brightness, white balance, saturation or bit rate.
  bool second_generation() const { return camera->generation() == 2; }
  int roiFactor();

  QTXCamera3* camera;
  UDPPipeline* pipeline;
  std::thread monitor_thread;
  int monitor_state = 0;
  std::mutex state_mutex;
  std::atomic<uint32_t> revision_number{0};

  // Local state of the monitor thread.
  int pass_state_ = 0;
  int failures_ = 0;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
};

// The generation-2 viewer's command service.
class QTXCamera2Server final : public QTXCamera3Server {
 public:
  QTXCamera2Server(QTXCamera2& camera, UDPPipeline& pipeline, bool startMonitor = true)
      : QTXCamera3Server(camera, pipeline, startMonitor) {}
};
