// CamhubService over loopback: CamhubServer relaying to fake viewers, the control commands,
// and a Python grpcio client that speaks the schema on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "camhub/camhub_port.h"
#include "camhub_server/camhub_server.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

using camhub::Camhub;
using camhub::CamhubServiceHost;
using camhub::test::Act;
using camhub::test::FakeViewer;
using vemtic::log::Capture;
using vemtic::log::Severity;

// Puts a real gRPC stub in front of a CamhubServiceHost, whose hub relays to in-process
// FakeViewers. A test sends a request through Call, then checks the reply, the captured log lines
// and what the viewers recorded.
class ServerTest : public ::testing::Test {
 protected:
  // Two cameras, both ready.
  void SetUp() override { Start(2); }

  // Clients are added in the order of the viewers, so viewers_[i] is the camera behind index i. A
  // fatal assertion here ends SetUp early, and gtest then skips the test body.
  void Start(int cameras) {
    for (int i = 0; i < cameras; ++i) {
      viewers_.push_back(std::make_unique<FakeViewer>());
      ASSERT_NE(viewers_.back()->port(), 0);
      hub_.addClient(viewers_.back()->port());
      // The flag exists before WarmUp, which therefore leaves it in place; the tests start with
      // connected channels and empty viewer records.
      camhub::test::CreateReadyFlag(i);
      camhub::test::WarmUp(hub_.getClient(i), *viewers_.back(), i);
    }
    port_ = vemtic::test::FreeTcpPort();
    host_ = std::make_unique<CamhubServiceHost>(&hub_, port_);
    ASSERT_TRUE(host_->running());
    stub_ = CamhubService::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port_), grpc::InsecureChannelCredentials()));
  }

  template <typename Method, typename Request, typename Reply>
  grpc::Status Call(Method method, const Request& request, Reply* reply) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    // Lets a call wait for the channel to connect instead of failing at once while the service is
    // still coming up. The five second deadline bounds that wait too.
    context.set_wait_for_ready(true);
    // The method arrives as a pointer to a Stub member, so one helper serves all request and reply
    // types.
    return ((*stub_).*method)(&context, request, reply);
  }

  // The default magic of 55 is what the tests look for as {55} at the end of the log lines.
  static Instruction_Numeric_Request Num(bool set, int value, int index, int magic = 55) {
    Instruction_Numeric_Request r;
    r.set_instr_type(IMAGE_QUALITY);
    r.set_force(true);
    r.set_set(set);
    r.set_value(value);
    r.set_camera_index(index);
    r.set_magic(magic);
    return r;
  }
  // Takes a plain int so that tests can also send numbers that are not control commands, such as
  // -3. The default magic shows up as {21} in the log.
  static Instruction_Control_Request Control(int type, int value = 0, int magic = 21) {
    Instruction_Control_Request r;
    r.set_instr_type(static_cast<InstrControlType>(type));
    r.set_value(value);
    r.set_magic(magic);
    return r;
  }
  std::size_t TotalCalls() const {
    std::size_t n = 0;
    for (const auto& v : viewers_) n += v->Calls().size();
    return n;
  }

  // Members are destroyed in reverse order: the stub and the host go before the hub they use, the
  // hub before its viewers, and the temporary root last. Keep this order when adding members.
  vemtic::test::TempRoot root_;
  std::vector<std::unique_ptr<FakeViewer>> viewers_;
  Camhub hub_;
  uint16_t port_ = 0;
  std::unique_ptr<CamhubServiceHost> host_;
  std::unique_ptr<CamhubService::Stub> stub_;
};

TEST_F(ServerTest, IndexOutsideTheListIsRefusedWithoutReachingAViewer) {
  // With two cameras the valid indices are 0 and 1, so this covers one below the range, the first
  // one past it and one far outside.
  for (int index : {-1, 2, 1000}) {
    Capture log;
    Instruction_Numeric_Response reply;
    const grpc::Status status = Call(&CamhubService::Stub::NumCommand, Num(true, 7, index), &reply);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
    // Proto3 leaves default values off the wire, so a size of zero proves that every field of the
    // reply is unset, not only the type.
    EXPECT_EQ(reply.ByteSizeLong(), 0u);
    const std::string tag = "[cam" + std::to_string(index) + "] ";
    EXPECT_TRUE(log.Contains(Severity::warning, tag + "Selection " + std::to_string(index) + " is invalid! {55}"));
    EXPECT_TRUE(log.Contains(Severity::warning, tag + "Execution of numeric instr [image_quality] failed! {55}"));
  }
  EXPECT_EQ(TotalCalls(), 0u);
}

TEST_F(ServerTest, NumericWriteAndReadAreRelayedAndRepliesLeaveIndexAndMagicUnset) {
  Capture log;
  Instruction_Numeric_Response reply;
  ASSERT_TRUE(Call(&CamhubService::Stub::NumCommand, Num(true, 7, 1), &reply).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_QUALITY);
  EXPECT_EQ(reply.value(), 7);
  // The request carried index 1 and magic 55, so zeros here mean the reply does not echo them. The
  // viewer did receive both, as its record shows below.
  EXPECT_EQ(reply.camera_index(), 0);
  EXPECT_EQ(reply.magic(), 0);
  EXPECT_TRUE(log.Contains(Severity::info, "[cam1] Numeric request [set image_quality to 7, force it] {55}"));
  EXPECT_TRUE(log.Contains(Severity::info, "[cam1] Numeric reply [image_quality = 7] {55}"));
  ASSERT_EQ(viewers_[1]->Calls().size(), 1u);
  EXPECT_EQ(viewers_[1]->Calls()[0].camera_index, 1);
  EXPECT_EQ(viewers_[1]->Calls()[0].magic, 55);
  EXPECT_TRUE(viewers_[0]->Calls().empty());

  viewers_[1]->SetNumValue(63);
  // A read still carries 7 in its value field, but the viewer ignores that when set is false and
  // answers its stored 63.
  ASSERT_TRUE(Call(&CamhubService::Stub::NumCommand, Num(false, 7, 1), &reply).ok());
  EXPECT_EQ(reply.value(), 63);
}

TEST_F(ServerTest, RelayOutcomesOfTheViewerBecomeStatusAndReply) {
  struct Case {
    Act act;
    grpc::StatusCode code;
    int reply_type;
    const char* log;
  };
  const Case cases[] = {
      {Act::kCancelled, grpc::StatusCode::CANCELLED, 0, "[cam0] Flag Command - temperature: not implemented {3}"},
      {Act::kTypeZero, grpc::StatusCode::OK, 0, "[cam0] Execution of flag instr [temperature] failed! {3}"},
      {Act::kEcho, grpc::StatusCode::OK, TEMPERATURE, "[cam0] Flag reply   [temperature = 41.5] {3}"},
  };
  // Only the echo case returns this text: kCancelled and kTypeZero leave Answer before a value is
  // set.
  viewers_[0]->SetFlagText(TEMPERATURE, "41.5");
  for (const Case& c : cases) {
    Capture log;
    // Each scripted step is used up by one call, so every round of the loop queues its own.
    viewers_[0]->Script("Flag", c.act);
    Instruction_Flag_Request request;
    request.set_instr_type(TEMPERATURE);
    request.set_magic(3);
    Instruction_Flag_Response reply;
    const grpc::Status status = Call(&CamhubService::Stub::FlagCommand, request, &reply);
    EXPECT_EQ(status.error_code(), c.code);
    EXPECT_EQ(reply.instr_type(), c.reply_type);
    if (c.code == grpc::StatusCode::CANCELLED) {
      EXPECT_EQ(reply.ByteSizeLong(), 0u);
    }
    // At least two records are required, which also keeps back() off an empty list. The expected
    // text is looked up under the severity of the last record, so the table needs no severity
    // column.
    EXPECT_TRUE(log.Records().size() >= 2 && log.Contains(log.Records().back().severity, c.log)) << c.log;
  }
}

TEST_F(ServerTest, StringFailureLineIsInfoAndBoolReadAnswersTheViewersValue) {
  Capture log;
  viewers_[0]->Script("Str", Act::kWrongValue);
  Instruction_String_Request request;
  request.set_instr_type(IP_ADDRESS);
  request.set_set(true);
  request.set_value("192.168.2.70");
  Instruction_String_Response reply;
  ASSERT_TRUE(Call(&CamhubService::Stub::StrCommand, request, &reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_S);
  EXPECT_TRUE(log.Contains(Severity::info, "[cam0] Execution of string instr [ip_address] failed! {0}"));

  viewers_[0]->SetBoolValue(true);
  Instruction_Boolean_Request read;
  // Neither set nor magic is filled in, which makes this a read and gives the {0} in its log
  // lines.
  read.set_instr_type(STREAM);
  Instruction_Boolean_Response bool_reply;
  ASSERT_TRUE(Call(&CamhubService::Stub::BoolCommand, read, &bool_reply).ok());
  EXPECT_EQ(bool_reply.instr_type(), STREAM);
  EXPECT_TRUE(bool_reply.value());
  EXPECT_TRUE(log.Contains(Severity::info, "[cam0] Bool request [get stream] {0}"));
  EXPECT_TRUE(log.Contains(Severity::info, "[cam0] Bool reply [stream = true] {0}"));
}

TEST_F(ServerTest, UpdatingCameraRefusesRelaysButStopAndQuitStillReachIt) {
  // Only camera 1 is marked as updating; camera 0 stays normal, so the loop further down compares
  // both states.
  hub_.getClient(1).setUpdating(true);
  Capture log;
  Instruction_Numeric_Response reply;
  ASSERT_TRUE(Call(&CamhubService::Stub::NumCommand, Num(true, 7, 1), &reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
  EXPECT_TRUE(log.Contains(Severity::warning, "[cam1] Camera is currently updating! {55}"));
  EXPECT_TRUE(viewers_[1]->Calls().empty());

  // STOP_ALL reaches each viewer as a forced Bool write of PIPE to false, and QUIT_ALL as a forced
  // QUIT flag. In this order the two commands leave exactly two calls per viewer, which the
  // indices below rely on.
  for (int type : {STOP_ALL, QUIT_ALL}) {
    Instruction_Control_Response control;
    ASSERT_TRUE(Call(&CamhubService::Stub::ControlCommand, Control(type, 4), &control).ok());
    EXPECT_EQ(control.instr_type(), type);
    EXPECT_EQ(control.value(), 4);
  }
  for (int i = 0; i < 2; ++i) {
    const auto calls = viewers_[i]->Calls();
    ASSERT_EQ(calls.size(), 2u) << i;
    EXPECT_EQ(calls[0].method, "Bool");
    EXPECT_EQ(calls[0].instr_type, PIPE);
    EXPECT_TRUE(calls[0].force);
    EXPECT_TRUE(calls[0].set);
    EXPECT_EQ(calls[0].value, "false");
    // The relayed index is the position of each client in the hub, since a control request from
    // Control names no camera.
    EXPECT_EQ(calls[0].camera_index, i);
    EXPECT_EQ(calls[0].magic, 21);
    EXPECT_EQ(calls[1].method, "Flag");
    EXPECT_EQ(calls[1].instr_type, QUIT);
    EXPECT_TRUE(calls[1].force);
    EXPECT_EQ(calls[1].camera_index, i);
  }
  EXPECT_TRUE(log.Contains(Severity::info, "Control request [stop_all - 4] {21}"));
  EXPECT_TRUE(log.Contains(Severity::info, "Control reply [quit_all = 4] {21}"));
}

TEST_F(ServerTest, UpdateAllOnlySetsTheFlagAndUnknownControlIsCancelled) {
  Instruction_Control_Response reply;
  ASSERT_TRUE(Call(&CamhubService::Stub::ControlCommand, Control(UPDATE_ALL, 9), &reply).ok());
  EXPECT_EQ(reply.instr_type(), UPDATE_ALL);
  EXPECT_EQ(reply.value(), 9);
  // The command is answered with its own type and value, while its effect is just this state in
  // the hub; no viewer is called.
  EXPECT_TRUE(hub_.isUpdateAll());
  EXPECT_EQ(TotalCalls(), 0u);

  // Proto3 enums are open, so undefined numbers, negative ones included, travel over the wire and
  // reach the server's own handling of unknown commands.
  for (int type : {0, 4, -3}) {
    Capture log;
    Instruction_Control_Response cancelled;
    EXPECT_EQ(Call(&CamhubService::Stub::ControlCommand, Control(type), &cancelled).error_code(),
              grpc::StatusCode::CANCELLED);
    EXPECT_EQ(cancelled.ByteSizeLong(), 0u);
    EXPECT_TRUE(log.Contains(Severity::warning, "Control command [Unknown control command] is not implemented! {21}"));
  }
  EXPECT_EQ(TotalCalls(), 0u);
}

// One failing client is enough to make the whole command fail, whatever the last one answers. The
// last client only settles whether that failure is reported as CANCELLED or as status OK with the
// zero type.
TEST_F(ServerTest, QuitAllAnswersByTheLastClientCalled) {
  struct Case {
    Act first;
    Act second;
    grpc::StatusCode code;
  };
  // One viewer failing for another reason and one not implementing QUIT: the last one decides.
  const Case cases[] = {
      {Act::kCancelled, Act::kTypeZero, grpc::StatusCode::OK},
      {Act::kTypeZero, Act::kCancelled, grpc::StatusCode::CANCELLED},
      {Act::kCancelled, Act::kEcho, grpc::StatusCode::OK},
  };
  for (const Case& c : cases) {
    Capture log;
    // Both viewers get a step in every round and QUIT_ALL calls both, so no step is left over to
    // shift the next case.
    viewers_[0]->Script("Flag", c.first);
    viewers_[1]->Script("Flag", c.second);
    Instruction_Control_Response reply;
    const grpc::Status status = Call(&CamhubService::Stub::ControlCommand, Control(QUIT_ALL, 1), &reply);
    EXPECT_EQ(status.error_code(), c.code);
    EXPECT_EQ(reply.instr_type(), UNKNOWN_C);
    if (c.code == grpc::StatusCode::OK) {
      EXPECT_TRUE(log.Contains(Severity::info, "Execution of control instr [quit_all] failed! {21}"));
    } else {
      EXPECT_TRUE(log.Contains(Severity::warning, "Control command [quit_all] is not implemented! {21}"));
    }
  }
}

TEST_F(ServerTest, InvalidUtf8RequestFailsTheCallAndNothingIsRelayed) {
  // The C++ stub sends the invalid text all the same; camhub cannot parse it.
  Instruction_String_Request request;
  request.set_instr_type(TEXT_OVERLAY_TEXT);
  request.set_set(true);
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the proto3
  // string field is rejected while parsing.
  request.set_value("\xc3\x28");
  Instruction_String_Response reply;
  const grpc::Status status = Call(&CamhubService::Stub::StrCommand, request, &reply);
  EXPECT_FALSE(status.ok());
  // CANCELLED is the status for a command that is not implemented, so a malformed request has to
  // stay distinguishable from it.
  EXPECT_NE(status.error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_EQ(TotalCalls(), 0u);
}

// With no clients there is nothing that could fail, so the command counts as done. The method is
// called directly, without a network or a server context.
TEST(ServerWithoutCameras, StopAllSucceedsAndEchoes) {
  vemtic::test::TempRoot root;
  Camhub hub;
  camhub::CamhubServer server(&hub);
  Instruction_Control_Request request;
  request.set_instr_type(STOP_ALL);
  request.set_value(12);
  Instruction_Control_Response reply;
  EXPECT_TRUE(server.ControlCommand(nullptr, &request, &reply).ok());
  EXPECT_EQ(reply.instr_type(), STOP_ALL);
  EXPECT_EQ(reply.value(), 12);
}

TEST(CamhubServiceSettings, ListensOnLoopbackByDefaultAndPort53159) {
  EXPECT_EQ(camhub::CamhubListenHost(), "127.0.0.1");
  camhub::SetCamhubListenHost("0.0.0.0");
  EXPECT_EQ(camhub::CamhubListenHost(), "0.0.0.0");
  camhub::SetCamhubListenHost("");
  // The listen host outlives each call, so the test ends with loopback in force again for whatever
  // runs later in this process.
  EXPECT_EQ(camhub::CamhubListenHost(), "127.0.0.1");
  vemtic::test::TempRoot root;
  EXPECT_EQ(camhub::CamhubServicePort(), 53159);
  // Mapping 53159 to 41000 shows in the very next call, so the service port is looked up each time
  // and not remembered from the first read.
  vemtic::settings::SetPort(53159, 41000);
  EXPECT_EQ(camhub::CamhubServicePort(), 41000);
}

TEST_F(ServerTest, PythonGrpcioClientSpeaksTheSchema) {
  // The numeric read goes to camera 1 and the flag read to camera 0; different values on different
  // viewers show that the index picked the right one.
  viewers_[1]->SetNumValue(480);
  viewers_[0]->SetFlagText(IS_ONLINE, "yes");
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result = runner.Run(
      {"/usr/bin/python3", CAMHUB_PEER_SCRIPT, CAMHUB_PY_DIR, std::to_string(port_),
       "NumCommand:instr_type=2,camera_index=1,magic=99",
       "NumCommand:instr_type=3,set=true,value=7,camera_index=5,magic=98",
       "FlagCommand:instr_type=15,camera_index=0,magic=97",
       "BoolCommand:instr_type=15,camera_index=0",
       "ControlCommand:instr_type=3,value=-2,magic=96"},
      std::chrono::seconds(30));
  ASSERT_TRUE(result.ok()) << result.output;
  // The bytes pin the wire format. In 080210e003, field 1 is 2 and field 2 is the varint e0 03,
  // which is 96 + 3 * 128 = 480. Index 5 yields an empty reply, a false bool is left out, and -2
  // takes ten bytes because negative int32 values are sign-extended to 64 bits.
  EXPECT_EQ(result.output,
            "OK instr_type=2 value=480 bytes=080210e003\n"
            "OK bytes=\n"
            "OK instr_type=15 value=yes bytes=080f1203796573\n"
            "OK instr_type=15 bytes=080f\n"
            "OK instr_type=3 value=-2 bytes=080310feffffffffffffffff01\n");
  EXPECT_TRUE(hub_.isUpdateAll());
}

// A viewer written in Python behind camhub: the relay reaches "/QTXCamera2Service/..." and
// passes every field of the request on unchanged.
TEST(PythonViewer, CamhubRelaysToAViewerOfAnotherImplementation) {
  vemtic::test::TempRoot root;
  FILE* peer = ::popen((std::string("/usr/bin/python3 ") + CAMHUB_PEER_SCRIPT + " " + CAMHUB_PY_DIR + " viewer 3").c_str(), "r");
  ASSERT_NE(peer, nullptr);
  // Blocks until the peer has printed a line and returns it without its newline; an empty string
  // means the output has ended.
  auto line = [peer] {
    char buffer[512];
    if (!std::fgets(buffer, sizeof(buffer), peer)) return std::string();
    std::string text(buffer);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  const std::string ready = line();
  // rfind with position 0 tests for a prefix. It must hold before the port is cut out after these
  // six characters, because std::stoi throws on text that is not a number.
  ASSERT_EQ(ready.rfind("READY ", 0), 0u) << ready;
  Camhub hub;
  hub.addClient(std::stoi(ready.substr(6)));
  camhub::test::CreateReadyFlag(0);
  std::string ignored;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Repeats the first call until the channel is connected, for at most ten seconds. Running out of
  // time is not reported here; the expectations below then fail.
  while (!hub.getClient(0).FlagCommand(SINGLE, ignored, false, 0, 0) && std::chrono::steady_clock::now() < give_up) {
  }
  camhub::CamhubServer server(&hub);

  Instruction_Numeric_Request read;
  read.set_instr_type(WINDOW_SIZE_X);
  read.set_force(true);
  read.set_magic(4242);
  Instruction_Numeric_Response number;
  EXPECT_TRUE(server.NumCommand(nullptr, &read, &number).ok());
  EXPECT_EQ(number.instr_type(), WINDOW_SIZE_X);
  EXPECT_EQ(number.value(), 321);

  Instruction_String_Request write;
  write.set_instr_type(LANE_OVERLAY_COL0R);
  write.set_set(true);
  // A valid two-byte character and a negative magic check that neither text nor sign is changed on
  // the way through two implementations.
  write.set_value("\xc3\xa4");
  write.set_magic(-7);
  Instruction_String_Response text;
  EXPECT_TRUE(server.StrCommand(nullptr, &write, &text).ok());
  EXPECT_EQ(text.value(), "\xc3\xa4");

  Instruction_Flag_Request flag;
  flag.set_instr_type(IS_ONLINE);
  Instruction_Flag_Response online;
  EXPECT_TRUE(server.FlagCommand(nullptr, &flag, &online).ok());
  EXPECT_EQ(online.value(), "yes");

  // The peer's lines come in the order of the calls and name only fields that differ from their
  // defaults, so camera_index 0 and an unset set flag do not appear.
  EXPECT_EQ(line(), "Instruction_Numeric_Request instr_type=20 force=True magic=4242");
  EXPECT_EQ(line(), "Instruction_String_Request instr_type=5 set=True value=\xc3\xa4 magic=-7");
  EXPECT_EQ(line(), "Instruction_Flag_Request instr_type=15");
  ::pclose(peer);
}

}  // namespace
