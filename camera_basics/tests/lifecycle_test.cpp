// The viewer's start-up, main loop, quit, signal stop and self-restart: the start-up runs in a
// program of its own with the start-up values passed in, against the fake camera, the test
// compositor, a ZeroMQ PULL socket as the system monitor and a gRPC caller.
#include <gtest/gtest.h>
#include <iostream>
#include <grpcpp/grpcpp.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>
#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera_basics/viewer_lifecycle.h"
#include "display_std_lib/settings.h"
#include "fake_camera/fake_camera.h"
#include "healthmon_interface.pb.h"
#include "instruction.grpc.pb.h"
#include "vemtic_test/foreign_libraries.h"
#include "vemtic_test/temp_root.h"
#include "video_test_support.h"
#include "wayland_test/mir_session.h"
#include "wayland_test/test_compositor.h"

namespace {

using fakecam::Fault;
using fakecam::FakeCamera;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vemtic::test::ReadFile;
using vemtic::test::TestCompositor;

// The system monitor: a PULL socket on a free loopback port.
class Monitor {
 public:
  // The system picks the port, so tests running side by side do not collide. The port is then read
  // back from the bound endpoint, which is why the bind has to come first.
  Monitor() : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_PULL)) {
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    EXPECT_EQ(zmq_bind(socket_, "tcp://127.0.0.1:*"), 0);
    char endpoint[64];
    size_t len = sizeof endpoint;
    // The length goes in as the buffer's size and comes back as the length written, so it must be
    // set before the call.
    zmq_getsockopt(socket_, ZMQ_LAST_ENDPOINT, endpoint, &len);
    port_ = static_cast<uint16_t>(std::stoi(std::string(endpoint).substr(std::string(endpoint).rfind(':') + 1)));
  }
  // The socket goes first: zmq_ctx_term blocks until the sockets of its context are closed, so the
  // other order would hang the test.
  ~Monitor() {
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  // Hands out the next message of whatever kind, heartbeats included, or nothing when the time
  // runs out or the receive fails. Tests that wait for a registration or deregistration use
  // ReceiveChange instead.
  std::optional<SystemMonitor::Task> Receive(int timeout_ms) {
    // The timeout is an option of the socket, not of one receive, so it is set anew on each call
    // and does not carry over from the last caller.
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    if (zmq_msg_recv(&msg, socket_, 0) < 0) {
      zmq_msg_close(&msg);
      return std::nullopt;
    }
    SystemMonitor::Task task;
    // Parsing copies the content into the task, so the message's memory can be released before the
    // task is returned.
    task.ParseFromArray(zmq_msg_data(&msg), static_cast<int>(zmq_msg_size(&msg)));
    zmq_msg_close(&msg);
    return task;
  }
  // The next message that is not a heartbeat.
  std::optional<SystemMonitor::Task> ReceiveChange(int timeout_ms) {
    // One deadline covers the whole wait. A fresh timeout per message would let a steady stream of
    // heartbeats keep the loop going without end.
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (steady_clock::now() < deadline) {
      // Waiting in slices of 100 ms brings the loop back to its deadline. The last slice may start
      // just before it, so the call can overrun by about 100 ms. Heartbeats taken here are dropped
      // for good.
      auto task = Receive(100);
      if (task && !task->has_heartbeat()) return task;
    }
    return std::nullopt;
  }
  uint16_t port() const { return port_; }

 private:
  void* context_;
  void* socket_;
  uint16_t port_ = 0;
};

// One viewer or probe process as a child of the test, with its output in files under the root so
// that it can be read while the process still runs. The destructor kills and reaps a child that
// has not been waited for, so a failed assertion leaves no process behind.
class Viewer {
 public:
  // split_stderr: standard error into a file of its own (Errors) instead of beside the output.
  Viewer(const std::string& root, std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
         const char* program = VIEWER_PROBE, bool split_stderr = false)
      : out_(root + "/viewer.out"), err_(split_stderr ? root + "/viewer.err" : "") {
    // The program's path becomes argv[0], which is also the path that execv runs.
    args.insert(args.begin(), program);
    const auto foreign = vemtic::test::ForeignLibraryEnvironment();
    // These go to the front so that the caller's entries are set after them: on a shared name the
    // later setenv overwrites the earlier one.
    env.insert(env.begin(), foreign.begin(), foreign.end());
    // The child sets its environment and its output before the exec, so the test's own process
    // keeps its environment and its standard output.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("VEMTIC_ROOT", root.c_str(), 1);
      for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
      // Truncating means that a second Viewer in the same root starts with an empty output and
      // wipes that of the first. Without the split, both streams are duplicates of this one
      // descriptor and share its file offset; opened separately, they would write over each other.
      int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(err_.empty() ? fd : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      // The pointers lead into the strings of args, which therefore must not change until the
      // exec. The null entry marks the end of the list, as execv requires.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Viewer() {
    // Once Wait has reaped the child, its process number may belong to another process, so it must
    // not be signalled again.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Polls until the child ends and returns its exit status, or 128 plus the signal number if a
  // signal ended it: SIGKILL gives 137. A child still running at the deadline gives -1. A failed
  // exec shows as 127, from the child's own _exit.
  int Wait(int timeout_ms) {
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG makes the call return at once while the child runs, which leaves the timeout to
      // the loop. A successful call reaps the child, so its status can be fetched just once; a
      // later Wait runs to its deadline and returns -1.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // Stays valid across a self-restart, because an exec replaces the program and keeps the process
  // number. The restart test compares it with what the new program reports.
  pid_t pid() const { return pid_; }
  // Reads the file afresh on each call, so tests can poll it for a line that has yet to come.
  std::string Output() const { return ReadFile(out_); }
  std::string Errors() const { return ReadFile(err_); }

 private:
  std::string out_;
  // Empty when standard error goes into the same file as the output.
  std::string err_;
  pid_t pid_ = -1;
  // Set once the child has been reaped; from then on pid_ must not be signalled.
  bool exited_ = false;
};

// The reply is dropped, so callers learn that the call went through but not what the viewer
// answered. The deadline turns a viewer that does not answer into a failed status instead of a
// hanging test.
grpc::Status SendQuit(QTXCamera2Service::Stub& stub) {
  Instruction_Flag_Request request;
  request.set_instr_type(QUIT);
  Instruction_Flag_Response reply;
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  return stub.FlagCommand(&context, request, &reply);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Gives each test its own root, camera, compositor, monitor and command port, and builds the
// arguments and environment that point a viewer at them. The tests create the Viewer as a local
// variable, so it is gone before these members are torn down.
class LifecycleTest : public ::testing::Test {
 protected:
  // Arguments in the key=value form of the probe program, not the options of the real command
  // line. The camera number 2 here is the one in Flag() and in the task names that the tests
  // expect.
  std::vector<std::string> Args(const std::string& extra = "") {
    std::vector<std::string> args = {"ip=" + camera_.address(), "tcp=" + std::to_string(camera_.port()),
                                     "keepalive=" + std::to_string(keep_alive_), "number=2", "width=320",
                                     "height=240"};
    if (!extra.empty()) args.push_back(extra);
    return args;
  }
  // The monitor's port differs from run to run, so it is handed over in the environment, as are
  // the compositor's directory and socket.
  std::vector<std::pair<std::string, std::string>> Env() {
    return {{"XDG_RUNTIME_DIR", compositor_.runtime_dir()},
            {"WAYLAND_DISPLAY", compositor_.socket_name()},
            {"VEMTIC_PORT_62100", std::to_string(monitor_.port())}};
  }
  std::string Flag() const { return root_.path() + "/tmp/qtx_camera_2_is_ready"; }
  bool WaitFor(const std::string& path, int timeout_ms) {
    return TestCompositor::WaitUntil([&] { return Exists(path); }, timeout_ms);
  }
  // Opens a channel of its own and drops it on return, so no connection from the test is left
  // while the viewer shuts down. Each call has a new context, as gRPC requires, and so can be
  // repeated until the viewer listens.
  grpc::Status Quit(Instruction_Flag_Response& reply) {
    auto stub = QTXCamera2Service::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(keep_alive_), grpc::InsecureChannelCredentials()));
    Instruction_Flag_Request request;
    request.set_instr_type(QUIT);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    return stub->FlagCommand(&context, request, &reply);
  }

  vemtic::test::TempRoot root_;
  // Called for its effect on the root; the value itself is not read. It has to stand after root_,
  // because members are initialised in the order of their declaration.
  std::string prepared_ = root_.Prepare("/tmp/x");
  FakeCamera camera_{"127.0.0.79"};
  TestCompositor compositor_;
  Monitor monitor_;
  // Picked before the viewer starts, because both the viewer's arguments and the gRPC caller need
  // the number.
  uint16_t keep_alive_ = vemtic::test::FreeTcpPort();
};

TEST_F(LifecycleTest, StartsAnnouncesAndQuitsOnCommand) {
  Viewer viewer(root_.path(), Args(), Env());
  // Twenty seconds cover a slow start. The wait returns as soon as the message arrives, so a fast
  // machine does not pay for it.
  auto registration = monitor_.ReceiveChange(20000);
  // An assertion, not an expectation, since the lines below dereference the registration.
  ASSERT_TRUE(registration && registration->has_registration()) << viewer.Output();
  // The task registers only once the readiness flag exists.
  EXPECT_TRUE(Exists(Flag()));
  // The name joins the generation and the camera number: generation 3 and camera 2 give
  // qtx_camera3_2.
  EXPECT_EQ(registration->registration().task_info().task_name(), "qtx_camera3_2");
  EXPECT_EQ(registration->registration().task_info().application(), SystemMonitor::QtxCamera);
  // Receive is used here because ReceiveChange would throw away the very heartbeat that is wanted.
  auto heartbeat = monitor_.Receive(3000);
  EXPECT_TRUE(heartbeat && heartbeat->has_heartbeat());

  Instruction_Flag_Response reply;
  ASSERT_TRUE(Quit(reply).ok());
  // The clock starts once the reply is in, so the bound covers the shutdown and not the call.
  const auto quit = steady_clock::now();
  EXPECT_EQ(reply.instr_type(), QUIT);
  EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
  // One turn of the 100 ms loop and the shutdown; the bound tells that from a viewer that waits
  // on something, on a loaded machine with the sanitizers.
  EXPECT_LT(steady_clock::now() - quit, std::chrono::seconds(10));
  // Messages wait in the monitor's socket, so the deregistration can still be read after the
  // viewer has exited. Heartbeats queued before it are skipped.
  auto goodbye = monitor_.ReceiveChange(3000);
  EXPECT_TRUE(goodbye && goodbye->has_deregistration());
  EXPECT_FALSE(Exists(Flag()));
  const std::string out = viewer.Output();
  EXPECT_NE(out.find("QTXCamera2Server is listening on 127.0.0.1:" + std::to_string(keep_alive_)), std::string::npos);
  EXPECT_NE(out.find("Camera quit signal received, shutting down!"), std::string::npos);
  EXPECT_NE(out.find("Join gstreamer thread!"), std::string::npos);
  EXPECT_NE(out.find("Exit program!"), std::string::npos);
  // The camera's streaming port, its settings read once and the image format.
  bool format_set = false;
  // One matching frame is enough, wherever it stands among the frames the camera got. The hex
  // escape ends before the M, which is no hex digit.
  for (const std::string& frame : camera_.Frames()) format_set |= frame == "\x1BMSSELECT_IMAGE_FORMAT\t2\r";
  EXPECT_TRUE(format_set);
}

// A quit while the caller keeps its channel (as camhub does, idle between its calls): the
// command service is shut down with a short deadline instead of waiting for that channel, and
// the viewer ends. Only a generous bound here (sanitizer builds on a busy machine are slow);
// the time it took is printed (about 1 s on the sanitizer build, against about 6 s while the
// shutdown waited for the caller).
TEST_F(LifecycleTest, QuitEndsTheViewerWhileTheCallersChannelStaysOpen) {
  Viewer viewer(root_.path(), Args(), Env());
  auto registration = monitor_.ReceiveChange(20000);
  ASSERT_TRUE(registration && registration->has_registration()) << viewer.Output();
  // Declared in the test's own scope so that the channel stays open past the viewer's exit, unlike
  // the one inside Quit().
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(keep_alive_), grpc::InsecureChannelCredentials());
  auto stub = QTXCamera2Service::NewStub(channel);
  // Request and context are new for each call, since a client context serves a single call; the
  // reply belongs to the caller and is overwritten each time.
  const auto call = [&](InstrFlagType type, Instruction_Flag_Response& reply) {
    Instruction_Flag_Request request;
    request.set_instr_type(type);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    return stub->FlagCommand(&context, request, &reply);
  };
  Instruction_Flag_Response reply;
  // A gRPC channel connects on first use. This call makes sure that a live connection exists
  // before the quit, which is the situation under test.
  ASSERT_TRUE(call(IS_ONLINE, reply).ok());
  EXPECT_EQ(reply.value(), "yes");
  ASSERT_TRUE(call(QUIT, reply).ok());
  const auto quit = steady_clock::now();
  EXPECT_EQ(reply.instr_type(), QUIT);
  EXPECT_EQ(viewer.Wait(10000), 0) << viewer.Output();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - quit);
  std::cout << "Quit to exit with the caller's channel open: " << took.count() << " ms" << std::endl;
  EXPECT_NE(viewer.Output().find("Exit program!"), std::string::npos);
}

// The generation-2 build: its own heartbeat name, no image format, and the flag stays after
// a quit command.
TEST_F(LifecycleTest, Generation2KeepsItsFlagAfterQuit) {
  // Must come before the viewer starts, since the viewer talks to the camera during its start-up.
  camera_.UseGeneration2();
  Viewer viewer(root_.path(), Args("generation=2"), Env());
  auto registration = monitor_.ReceiveChange(20000);
  ASSERT_TRUE(registration && registration->has_registration()) << viewer.Output();
  EXPECT_EQ(registration->registration().task_info().task_name(), "qtx_camera2_2");
  Instruction_Flag_Response reply;
  ASSERT_TRUE(Quit(reply).ok());
  EXPECT_EQ(viewer.Wait(10000), 0) << viewer.Output();
  auto goodbye = monitor_.ReceiveChange(3000);
  EXPECT_TRUE(goodbye && goodbye->has_deregistration());
  // The opposite of the generation 3 run, where the flag is gone after the same command.
  EXPECT_TRUE(Exists(Flag()));
  for (const std::string& frame : camera_.Frames()) EXPECT_EQ(frame.find("SELECT_IMAGE_FORMAT"), std::string::npos);
}

TEST_F(LifecycleTest, GivenUdpPortIsSetOnTheCameraAndSigtermKeepsTheFlag) {
  // Differs from the port given below, so the start-up has a mismatch to put right: the camera
  // holds 53261 and the viewer is told 53260.
  camera_.SetValue("STREAMING_PORT", "53261");
  ::close(::open(Flag().c_str(), O_WRONLY | O_CREAT, 0644));  // left over from an earlier run
  Viewer viewer(root_.path(), Args("udp=53260"), Env());
  ASSERT_TRUE(monitor_.ReceiveChange(20000).has_value()) << viewer.Output();
  // Read after the viewer's first message to the monitor, so the start-up has had its chance to
  // write the port.
  EXPECT_EQ(camera_.Value("STREAMING_PORT"), "53260");
  viewer.Signal(SIGTERM);
  // Status 0 shows that the signal was handled. Had it killed the process, Wait would return 128 +
  // 15 = 143.
  EXPECT_EQ(viewer.Wait(10000), 0) << viewer.Output();
  EXPECT_TRUE(Exists(Flag()));
  const std::string out = viewer.Output();
  EXPECT_NE(out.find("The provided UDP port does not equal the UDP port from the camera!"), std::string::npos);
  // The absence of this line tells the signal's way out from that of the quit command.
  EXPECT_EQ(out.find("Camera quit signal received"), std::string::npos);
}

TEST_F(LifecycleTest, StartUpFailures) {
  // One way for the start-up to fail: what to change on the camera, an extra argument, the
  // environment and the message to expect.
  struct Case {
    std::function<void()> prepare;
    std::string extra;
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  };
  // The lambdas are stored here and run in the loop, so each fault is set just before its own
  // viewer starts.
  const Case cases[] = {
      {[&] { camera_.SetFault("STREAMING_PORT", Fault::no_reply); }, "", Env(), "Failed to determine the UDP port!"},
      {[&] { camera_.SetFault("STREAMING_PORT", Fault::wrong_echo); }, "udp=53262", Env(),
       "The provided UDP port could not be changed on the camera!"},
      {[] {}, "udp=70000", Env(), "Pipeline initialization failed!"},
      {[] {}, "udp=53260",
       {{"XDG_RUNTIME_DIR", compositor_.runtime_dir()}, {"WAYLAND_DISPLAY", "no-compositor-here"}},
       "wl_init failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Faults and port are reset before prepare() runs, so that no case inherits the state of the
    // one before it.
    camera_.ClearFaults();
    camera_.SetValue("STREAMING_PORT", "53260");
    c.prepare();
    Viewer viewer(root_.path(), Args(c.extra), c.env);
    // An exit status has eight bits, so a program that ends with -1 is seen here as 255.
    EXPECT_EQ(viewer.Wait(20000), 255) << viewer.Output();
    EXPECT_NE(viewer.Output().find(c.message), std::string::npos) << viewer.Output();
    // Said on standard error as well, whatever the log level.
    EXPECT_NE(viewer.Output().find(std::string("qtx_camera3: ") + c.message + "\n"), std::string::npos)
        << viewer.Output();
    EXPECT_FALSE(Exists(Flag()));
  }
}

// A camera that reports UDP port 0 gives the pipeline no port: its error flag makes the viewer
// take its restart path (the same process, a fresh image that asks the camera again) instead of
// ending for good, until the camera reports a port; then it comes up on it.
TEST_F(LifecycleTest, CameraReportingUdpPortZeroRestartsUntilItReportsOne) {
  camera_.SetValue("STREAMING_PORT", "0");
  // The restart runs the program at its installed path below the root. The link puts the built
  // program there; without it the exec would find nothing to run.
  std::filesystem::create_symlink(QTX_CAMERA3, root_.Prepare("/opt/korvalde/camhub/qtx_camera3"));
  Viewer viewer(root_.path(),
                {camera_.address(), std::to_string(camera_.port()), "-n", "2", "--keep-alive",
                 std::to_string(keep_alive_), "--loglevel", "INFO", "--screen-width", "320", "--screen-height", "240"},
                Env(), QTX_CAMERA3);
  // The output can be polled across restarts, because an exec keeps the open descriptors 1 and 2
  // and the new image goes on writing to the same file.
  ASSERT_TRUE(TestCompositor::WaitUntil(
      [&] { return viewer.Output().find("Error flag received, restart camera!") != std::string::npos; }, 20000))
      << viewer.Output();
  EXPECT_NE(viewer.Output().find("The camera reports the UDP port 0, which is no port!"), std::string::npos);
  EXPECT_NE(viewer.Output().find("The UDP port is specified with 0. This will not work!"), std::string::npos);
  EXPECT_EQ(viewer.Output().find("Failed to determine the UDP port!"), std::string::npos);
  EXPECT_EQ(viewer.Wait(0), -1) << viewer.Output();  // the same process runs on

  const uint16_t video = videotest::FreeUdpPort();
  // The viewer is not told of the change; it learns the new port when a restarted image asks the
  // camera again.
  camera_.SetValue("STREAMING_PORT", std::to_string(video));
  ASSERT_TRUE(TestCompositor::WaitUntil(
      [&] {
        return viewer.Output().find("Create new UDPPipeline with UDP port " + std::to_string(video)) !=
               std::string::npos;
      },
      20000))
      << viewer.Output();
  Instruction_Flag_Response reply;
  // Repeated because the command service may not be listening yet when the pipeline's line
  // appears. A refused call just fails and is tried again.
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return Quit(reply).ok(); }, 20000)) << viewer.Output();
  EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
}

TEST_F(LifecycleTest, ServiceThatCannotListenEndsTheStartUp) {
  // Something else holds the keep-alive port.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(keep_alive_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without a successful bind and listen the port would be free and the viewer would start
  // normally, so both are asserted.
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  Viewer viewer(root_.path(), Args(), Env());
  EXPECT_EQ(viewer.Wait(20000), 255) << viewer.Output();
  EXPECT_NE(viewer.Output().find("QTXCamera2Server could not listen on 127.0.0.1:"), std::string::npos);
  EXPECT_FALSE(Exists(Flag()));
  // The start-up ended before it registered. The 300 ms allow for a message still on its way.
  EXPECT_FALSE(monitor_.ReceiveChange(300).has_value());
  ::close(holder);
}

TEST_F(LifecycleTest, WaitsForTheMainProgramsWindowUntilStopped) {
  Viewer viewer(root_.path(), Args("wait=1"), Env());
  ASSERT_TRUE(TestCompositor::WaitUntil(
      [&] { return viewer.Output().find("Wait for wayland init from extern!") != std::string::npos; }, 20000));
  // Gives a viewer that does not wait the time to connect; without the pause, the check for zero
  // clients could pass merely by being early.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(compositor_.Clients(), 0);
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(10000), 0) << viewer.Output();
  EXPECT_FALSE(Exists(Flag()));

  // With the flag there, the wait ends and the viewer comes up.
  ::close(::open((root_.path() + "/tmp/wayland_is_ready").c_str(), O_WRONLY | O_CREAT, 0644));
  // Takes over the output file, which is why it starts after the first viewer has been waited for
  // and its output checked.
  Viewer ready(root_.path(), Args("wait=1"), Env());
  EXPECT_TRUE(WaitFor(Flag(), 20000)) << ready.Output();
  // SIGINT is tried here and SIGTERM above; both must end with status 0, not with 130 or 143.
  ready.Signal(SIGINT);
  EXPECT_EQ(ready.Wait(10000), 0) << ready.Output();
}

TEST(RestartTest, ArgumentLists) {
  // The one object is changed step by step, so each expectation builds on the settings made before
  // it.
  ViewerStartup v;
  v.ip_address = "192.168.2.7";
  v.tcp_port = 53252;
  v.camera_number = 1;
  v.udp_port = 53261;
  v.keep_alive_port = 53161;
  v.log_level = "INFO";
  v.log_file = "/var/log/qtx_camera3_1.log";
  const std::string path = viewerProgramPath();
  // The whole list is compared, so order counts. The camera number is a single argument, "-n1",
  // while the other options stand apart from their values.
  EXPECT_EQ(viewerRestartArguments(v),
            (std::vector<std::string>{path, "192.168.2.7", "53252", "-n1", "--udp-port", "53261", "--keep-alive",
                                      "53161", "--loglevel", "INFO", "--logfile", "/var/log/qtx_camera3_1.log"}));
  v.wait = true;
  // Index 6 follows the path, address, TCP port, -n1, --udp-port and its value. The flag is
  // inserted there and moves --keep-alive one place on.
  EXPECT_EQ(viewerRestartArguments(v)[6], "-w");
  v.from_config = true;
  // With the configuration in use, address, ports and log settings are left out, and so is -w
  // although wait is still set.
  EXPECT_EQ(viewerRestartArguments(v), (std::vector<std::string>{path, "-c", "-n1"}));
  v.keep_alive_given = true;
  // A keep-alive port given by the caller is passed on even with the configuration, so the
  // restarted viewer can be reached at the same port.
  EXPECT_EQ(viewerRestartArguments(v), (std::vector<std::string>{path, "-c", "-n1", "--keep-alive", "53161"}));
}

// Help and version are the whole output of both viewers: the camera client built at start
// (whose settings cache has no camera name) puts no warning in front of them.
TEST(ProgramTest, HelpAndVersionPrintNothingElse) {
  vemtic::test::TempRoot root;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* start;
  };
  const Case cases[] = {
      {QTX_CAMERA3, {"--help"}, "Description:\n"},
      {QTX_CAMERA3, {"--version", "all"}, "Version: 1.000\nRevision: "},
      {QTX_CAMERA2, {"--help"}, "Description:\n"},
      {QTX_CAMERA2, {"-v", "All"}, "Version: 1.000\nRevision: "},
  };
  for (const Case& c : cases) {
    // The display name leads to no compositor, so a run that tried to open a window could not
    // succeed.
    Viewer viewer(root.path(), c.args, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, c.program);
    EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
    // A search from the back limited to position 0 finds the text only at the very start. A
    // warning printed in front of it would therefore fail the check.
    EXPECT_EQ(viewer.Output().rfind(c.start, 0), 0u) << c.program << " " << c.args[0] << ":\n" << viewer.Output();
    EXPECT_EQ(viewer.Output().find("Failed to convert camera name"), std::string::npos) << viewer.Output();
  }
}

// The program from a shell: help, version and one-shot reads end at once, without a window,
// pipeline, server or readiness flag.
TEST(ProgramTest, OneShotRunsEndWithoutAViewer) {
  vemtic::test::TempRoot root;
  root.Prepare("/tmp/x");
  FakeCamera camera("127.0.0.79");
  camera.SetValue("CAMERA_STREAMING", "1");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* output;
  };
  // The last case uses a free port on another loopback address, where nothing listens, so the
  // connection is refused and the status is 3.
  const Case cases[] = {
      {{"--help"}, 0, "Usage:\n  qtx_camera3 <IP ADDRESS> <TCP PORT> -n [NUM] [-op [ARG]] [--flag]\n"},
      {{"--version", "all"}, 0, "Version: 1.000\nRevision: "},
      {{camera.address(), std::to_string(camera.port()), "-n", "0", "-s"}, 0, "Camera is streaming......yes\n"},
      {{"127.0.0.80", std::to_string(vemtic::test::FreeTcpPort()), "-n", "0"}, 3, "] is not working!\n"},
  };
  for (const Case& c : cases) {
    Viewer viewer(root.path(), c.args, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, QTX_CAMERA3);
    EXPECT_EQ(viewer.Wait(20000), c.status) << viewer.Output();
    EXPECT_NE(viewer.Output().find(c.output), std::string::npos) << viewer.Output();
    // The runs use camera number 0 or none, hence the 0 in the flag's name here.
    EXPECT_FALSE(Exists(root.path() + "/tmp/qtx_camera_0_is_ready"));
  }
}

// A one-shot command that fails ends the program with a status that says so and one line on
// standard error naming what and why, at every log level; read-outs stay on standard output.
TEST(ProgramTest, OneShotFailuresEndNonZeroAndSayWhy) {
  vemtic::test::TempRoot root;
  root.Prepare("/tmp/x");
  FakeCamera camera("127.0.0.79");
  // The two faults fail in different ways: one setting gets no answer, the other an answer that
  // does not match what was sent.
  camera.SetFault("CAMERA_STREAMING", fakecam::Fault::no_reply);
  camera.SetFault("PICTURE_MIRROR", fakecam::Fault::wrong_echo);
  const std::string ip = camera.address();
  const std::string port = std::to_string(camera.port());
  const std::string closed = std::to_string(vemtic::test::FreeTcpPort());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the line on standard error ("" : nothing there); the log's own console lines may stand beside it
    std::string out;  // what the output holds
  };
  // The statuses keep the causes apart: 1 for a command that failed, 2 for wrong arguments, 3 for
  // no connection and 4 for the camera configuration. The pair with value 150 shows that switching
  // the log off does not silence the error line.
  const Case cases[] = {
      {{ip, port, "-n", "0", "--image-quality", "50"}, 0, "", ""},
      {{ip, port, "-n", "0", "--image-quality", "150"}, 1,
       "qtx_camera3: --image-quality 150: The value 150 is not supported for the image quality!\n", ""},
      {{ip, port, "-n", "0", "--image-quality", "150", "--loglevel", "NONE"}, 1,
       "qtx_camera3: --image-quality 150: The value 150 is not supported for the image quality!\n", ""},
      {{ip, port, "-n", "0", "--mirror", "1"}, 1, "qtx_camera3: --mirror 1: Activate mirror mode...failed!\n", ""},
      {{ip, port, "-n", "0", "-s"}, 1, "qtx_camera3: Camera is streaming: the camera's answer could not be read\n",
       "Camera is streaming......failed\n"},
      {{ip, port, "-n", "0", "--image-quality", "abc"}, 2,
       "** Error: the argument ('abc') for option '--image-quality' is invalid **\nDescription:\n", ""},
      {{ip, port, "-n", "0", "--bogus"}, 2, "** Error: unrecognised option '--bogus' **\n", ""},
      {{ip, port, "-n", "0", "--keep-alive"}, 2, "** Error: the required argument for option '--keep-alive' is", ""},
      {{"-n", "0", "-s"}, 2, "** Error: IP address and/or current TCP port is missing **\nDescription:\n", ""},
      {{"-c"}, 2, "Camera app launched with use of config file, camera number missing.\nAdd parameter <number,n><int>\n",
       ""},
      {{"127.0.0.80", closed, "-n", "0", "-s"}, 3, "qtx_camera3: The camera connection [127.0.0.80, " + closed +
                                                  "] is not working!\n", ""},
      {{"-c", "-n", "9"}, 4, "qtx_camera3: camera 9 is not in the camera configuration " + root.path() +
                             "/etc/korvalde/camera_config.json\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The streams are split so that the checks can tell an error line from a read-out.
    Viewer viewer(root.path(), c.args, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, QTX_CAMERA3, true);
    EXPECT_EQ(viewer.Wait(20000), c.status) << viewer.Output() << viewer.Errors();
    // A find for an empty string succeeds on any text, so silence needs a comparison of its own.
    if (c.err.empty()) {
      EXPECT_EQ(viewer.Errors(), "");
    } else {
      EXPECT_NE(viewer.Errors().find(c.err), std::string::npos) << viewer.Errors();
    }
    // Compared as a whole: an error text that strayed to standard output would fail here.
    EXPECT_EQ(viewer.Output(), c.out);
  }

  // With -c and a camera configuration that cannot be read: the path and the reason.
  const std::string config = root.path() + "/etc/korvalde/camera_config.json";
  std::filesystem::remove(config);
  // A folder in the file's place cannot be read as a file by any user, whereas taking away the
  // read permission would not stop root.
  std::filesystem::create_directory(config);
  Viewer viewer(root.path(), {"-c", "-n", "0"}, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, QTX_CAMERA2, true);
  EXPECT_EQ(viewer.Wait(20000), 4);
  EXPECT_NE(viewer.Errors().find("qtx_camera2: cannot read the camera configuration " + config +
                                 ": a folder stands in its place\n"),
            std::string::npos)
      << viewer.Errors();
  // The program must leave what it found there and not put a file of its own in its place.
  EXPECT_TRUE(std::filesystem::is_directory(config));
}

// Help names the program that runs, in every line that names one; neither help nor the version
// makes the log folder.
TEST(ProgramTest, HelpNamesTheProgramThatRuns) {
  vemtic::test::TempRoot root;
  // The log file is named on purpose in a folder that does not exist, so that a program that
  // prepares its log would show itself by creating it.
  const std::string log = root.path() + "/var/log/fresh/cam.log";
  for (const char* program : {QTX_CAMERA3, QTX_CAMERA2}) {
    const std::string own = std::filesystem::path(program).filename().string();
    // The other program's name must not occur anywhere in the help, which catches an example line
    // with a fixed name.
    const std::string other = own == "qtx_camera3" ? "qtx_camera2" : "qtx_camera3";
    Viewer version(root.path(), {"-v", "all", "--logfile", log}, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, program);
    EXPECT_EQ(version.Wait(20000), 0);
    // Same root and same output file as the version run, which has been waited for, so the output
    // read below is that of the help alone.
    Viewer viewer(root.path(), {"--help", "--logfile", log}, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, program,
                  true);
    EXPECT_EQ(viewer.Wait(20000), 0);
    const std::string help = viewer.Output();
    EXPECT_NE(help.find("   1) " + own + " <IP> <TCP> -n 0       (implicit)\n"), std::string::npos) << help;
    EXPECT_NE(help.find("Usage:\n  " + own + " <IP ADDRESS> <TCP PORT>"), std::string::npos) << help;
    EXPECT_NE(help.find("  " + own + " 192.168.2.70 53252 -n 0 -a "), std::string::npos) << help;
    EXPECT_EQ(help.find(other), std::string::npos) << own << ":\n" << help;
    EXPECT_EQ(viewer.Errors(), "");
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/var/log/fresh"));
  }
}

// qtx_camera2 from a shell: its examples, the read-out lines camhub parses, and a camera out of
// reach with a keep-alive port: the run goes on as the viewer (and ends without a UDP port).
TEST(ProgramTest, Generation2Program) {
  vemtic::test::TempRoot root;
  root.Prepare("/tmp/x");
  FakeCamera camera("127.0.0.78");
  camera.UseGeneration2();
  const std::string ip = camera.address();
  const std::string port = std::to_string(camera.port());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"--help"}, 0, "  qtx_camera2 192.168.2.70 53252 -n 0 -a             -->  Connect via TCP port 53252"},
      {{"-v", "All"}, 0, "Version: 1.000\nRevision: "},
      {{ip, port, "-n", "1", "--article"}, 0, "Article code is..........5410.301\n"},
      {{ip, port, "-n", "1", "--all"}, 0, "Picture width............640\nPicture height...........480\n"},
      {{ip, port, "-n", "1", "--all-versions"}, 0, "V1.1;30471108;5410.301;RAV-3-0042;V1.4;V1.10;00:1a:2b:3c:4d:5e\n"},
      {{"127.0.0.80", std::to_string(vemtic::test::FreeTcpPort()), "-n", "0", "--keep-alive", "53999"}, 255,
       "qtx_camera2: Failed to determine the UDP port!\n"},
      {{"127.0.0.80", std::to_string(vemtic::test::FreeTcpPort()), "-n", "0", "--article"}, 3, "] is not working!\n"},
  };
  for (const Case& c : cases) {
    Viewer viewer(root.path(), c.args, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, QTX_CAMERA2);
    EXPECT_EQ(viewer.Wait(20000), c.status) << viewer.Output();
    EXPECT_NE(viewer.Output().find(c.output), std::string::npos) << viewer.Output();
  }
  // camhub takes the article code from the 26th character of its line.
  Viewer article(root.path(), {ip, port, "-n", "1", "--article"}, {}, QTX_CAMERA2);
  ASSERT_EQ(article.Wait(20000), 0);
  const std::string out = article.Output();
  const std::string::size_type at = out.find("Article");
  // Guards the arithmetic below: a position of npos plus 25 would wrap round to 24 and cut out
  // unrelated text.
  ASSERT_NE(at, std::string::npos);
  // "Article code is" has 15 characters and 10 dots follow, so the code starts 25 places after the
  // A. The length runs from there to the end of the line.
  EXPECT_EQ(out.substr(at + 25, out.find('\n', at) - at - 25), "5410.301");
}

TEST(RestartTest, Generation2RestartsItsOwnProgram) {
  ViewerStartup v;
  v.generation = 2;
  v.ip_address = "127.0.0.71";
  v.tcp_port = 53252;
  v.camera_number = 2;
  // Just the program is checked here; it comes first in the list.
  EXPECT_EQ(viewerRestartArguments(v).front(), vemtic::settings::SystemPath("/opt/korvalde/camhub/qtx_camera2"));
}

TEST(RestartTest, ReplacesTheProcessWithoutHandingOnDescriptors) {
  vemtic::test::TempRoot root;
  FakeCamera camera("127.0.0.79");
  const std::string program = root.Prepare("/opt/korvalde/camhub/qtx_camera3");
  const std::string record = root.path() + "/argv.txt";
  // A shell script stands in for the viewer. It records its process number, its arguments one per
  // line, and whether descriptor 42 is still open. The final exit 0 hides the result of that last
  // test, which is false when the descriptor is closed.
  ASSERT_TRUE(vemtic::test::WriteFile(program,
                                      "#!/bin/sh\n"
                                      "{ echo \"pid $$\"; for a in \"$0\" \"$@\"; do echo \"arg $a\"; done;\n"
                                      "  [ -e /proc/$$/fd/42 ] && echo 'fd 42 open'; } > " + record + "\nexit 0\n"));
  ::chmod(program.c_str(), 0755);
  // The probe connects, opens a log file without close-on-exec as descriptor 42 and restarts.
  Viewer viewer(root.path(),
                {"ip=" + camera.address(), "tcp=" + std::to_string(camera.port()), "number=3", "udp=53263",
                 "keepalive=53163", "restart=1"},
                {});
  // Because the exec keeps the process number, this waits for the script, and the status 0 is the
  // script's own. The record is complete once it returns.
  EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
  const std::string text = ReadFile(record);
  // The same number as the forked child proves that the process was replaced and no second one was
  // started.
  EXPECT_NE(text.find("pid " + std::to_string(viewer.pid()) + "\n"), std::string::npos) << text;
  // The log level was not given, and it is handed on as an empty argument, so that each option
  // still has a value after it.
  EXPECT_NE(text.find("arg " + program + "\narg " + camera.address() + "\narg " + std::to_string(camera.port()) +
                      "\narg -n3\narg --udp-port\narg 53263\narg --keep-alive\narg 53163\narg --loglevel\narg \n"
                      "arg --logfile\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("fd 42 open"), std::string::npos) << text;
}

}  // namespace

namespace {

// On Mir (headless, scripts/mir-headless.sh) with a Python system monitor: the window opens, the
// task registers, beats and deregisters on QUIT.
TEST(ViewerOnMir, WindowHeartbeatsAndQuit) {
  vemtic::test::MirSession mir;
  ASSERT_TRUE(mir.ok()) << mir.error();
  vemtic::test::TempRoot root;
  root.Prepare("/tmp/x");
  FakeCamera camera("127.0.0.79");
  const uint16_t keep_alive = vemtic::test::FreeTcpPort();
  FILE* peer = popen((std::string("/usr/bin/python3 ") + MONITOR_PEER_SCRIPT + " " + HEALTHMON_PY_DIR).c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[256] = {};
  // Blocks until the peer has printed its port, which must be known before the viewer's
  // environment is built.
  ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
  const std::string port_line = line;
  ASSERT_EQ(port_line.rfind("port ", 0), 0u) << port_line;
  // Five characters, "port ", are cut off in front and the line's end behind: in "port 41000\n"
  // the newline is at 10, which leaves 10 - 5 = 5 digits.
  const std::string monitor_port = port_line.substr(5, port_line.find('\n') - 5);

  Viewer viewer(root.path(),
                {"ip=" + camera.address(), "tcp=" + std::to_string(camera.port()),
                 "keepalive=" + std::to_string(keep_alive), "number=2"},
                {{"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")},
                 {"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY")},
                 {"VEMTIC_PORT_62100", monitor_port}});
  const std::string flag = root.path() + "/tmp/qtx_camera_2_is_ready";
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return Exists(flag); }, 30000)) << viewer.Output();
  std::this_thread::sleep_for(milliseconds(500));  // a few heartbeats
  auto stub = QTXCamera2Service::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(keep_alive), grpc::InsecureChannelCredentials()));
  ASSERT_TRUE(SendQuit(*stub).ok());
  EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
  EXPECT_FALSE(Exists(flag));

  // Read after the viewer has ended, up to the end of the peer's output, so the last line is the
  // last message the peer reported.
  std::vector<std::string> kinds;
  while (std::fgets(line, sizeof line, peer)) kinds.push_back(line);
  pclose(peer);
  // Registration, one heartbeat and deregistration make three; asserted because the checks below
  // index into the list.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "registration qtx_camera3_2\n");
  EXPECT_EQ(kinds[1], "heartbeat qtx_camera3_2\n");
  EXPECT_EQ(kinds.back(), "deregistration qtx_camera3_2\n");
}

// The program itself on Mir: the camera's stream (a green picture) appears in the window once
// the pipeline is switched on over gRPC, drawn by waylandsink into the viewer's surface.
// Both generations' video in the window: RTP/JPEG into qtx_camera3, plain JPEG datagrams into
// qtx_camera2.
TEST(ViewerOnMir, VideoShowsInTheWindow) {
  vemtic::test::MirSession mir;
  ASSERT_TRUE(mir.ok()) << mir.error();
  for (const int generation : {3, 2}) {
    SCOPED_TRACE(generation);
    vemtic::test::TempRoot root;
    root.Prepare("/tmp/x");
    FakeCamera camera("127.0.0.78");
    if (generation == 2) camera.UseGeneration2();
    const uint16_t video_port = videotest::FreeUdpPort();
    // Set before the viewer starts, since it asks the camera for the port to listen on and the
    // sender below uses the same one.
    camera.SetValue("STREAMING_PORT", std::to_string(video_port));
    camera.SetValue("PICTURE_SIZE_X", "320");
    camera.SetValue("PICTURE_SIZE_Y", "240");
    const uint16_t keep_alive = vemtic::test::FreeTcpPort();
    Viewer viewer(root.path(),
                  {camera.address(), std::to_string(camera.port()), "-n", "1", "--keep-alive",
                   std::to_string(keep_alive), "--screen-width", "640", "--screen-height", "480"},
                  {{"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")},
                   {"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY")},
                   {"VEMTIC_PORT_62100", std::to_string(vemtic::test::FreeTcpPort())}},
                  generation == 2 ? QTX_CAMERA2 : QTX_CAMERA3);
    const std::string flag = root.path() + "/tmp/qtx_camera_1_is_ready";
    ASSERT_TRUE(TestCompositor::WaitUntil([&] { return Exists(flag); }, 30000)) << viewer.Output();
    // The colour is opaque green, 0xff00ff00 as alpha, red, green, blue. The last argument chooses
    // the form of the stream that fits the generation.
    videotest::Sender sender(video_port, 320, 240,
                             "videotestsrc is-live=true pattern=solid-color foreground-color=0xff00ff00",
                             generation == 3);
    ASSERT_TRUE(sender.ok());
    sender.Play();
    auto stub = QTXCamera2Service::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(keep_alive), grpc::InsecureChannelCredentials()));
    {
      Instruction_Boolean_Request request;
      // The pipeline does not show the stream until it is switched on, so this has to come before
      // the wait for green pixels.
      request.set_instr_type(PIPE);
      request.set_set(true);
      request.set_value(true);
      Instruction_Boolean_Response reply;
      grpc::ClientContext context;
      ASSERT_TRUE(stub->BoolCommand(&context, request, &reply).ok());
      EXPECT_EQ(reply.instr_type(), PIPE);
    }
    const std::string shot = root.path() + "/shot.png";
    // Counts the green pixels in a screenshot of the session. A failed screenshot or an unreadable
    // image counts as 0, so the polling below simply tries again.
    const auto green_pixels = [&] {
      if (!mir.Screenshot(shot)) return 0;
      cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
      int n = 0;
      // Cairo returns a surface object even when loading failed, so the status decides whether it
      // can be read, and it is destroyed in both cases.
      if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        // Rows are stepped by the stride, which may be larger than the width times four.
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
          for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
            const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
            // Pure green would be 0, 255, 0; the limits leave room for what JPEG and the colour
            // conversion change. A pixel of 0, 200, 40 counts, one of 100, 200, 40 does not.
            n += p[1] > 180 && p[0] < 90 && p[2] < 90;
          }
        }
      }
      cairo_surface_destroy(image);
      return n;
    };
    int green = 0;
    // A picture of 320 by 240 has 76800 pixels, so a little over a quarter of that is enough. The
    // last count is kept for the failure message.
    EXPECT_TRUE(TestCompositor::WaitUntil([&] { return (green = green_pixels()) > 20000; }, 20000))
        << green << "\n" << viewer.Output();

    // Picture sizes that no camera sends are refused while the stream plays, and the picture
    // stays (they once reached the sink, which crashed on them).
    for (const InstrNumType type : {IMAGE_SIZE_X, IMAGE_SIZE_Y}) {
      // 65536 is the first value beyond 16 bits; the others are the ends of the int range. The
      // smallest is written as a subtraction because 2147483648 does not fit an int.
      for (const int value : {65536, 2147483647, -2147483647 - 1}) {
        Instruction_Numeric_Request request;
        request.set_instr_type(type);
        request.set_set(true);
        request.set_force(true);
        request.set_value(value);
        Instruction_Numeric_Response reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        ASSERT_TRUE(stub->NumCommand(&context, request, &reply).ok()) << value << "\n" << viewer.Output();
        // A refusal comes back as a successful call whose type is UNKNOWN_N, so the call's status
        // alone does not tell whether the value was taken.
        EXPECT_EQ(reply.instr_type(), UNKNOWN_N) << value;
      }
    }
    // Half a second gives a crash in the pipeline's own threads time to end the process after the
    // reply has been sent.
    EXPECT_EQ(viewer.Wait(500), -1) << viewer.Output();  // still running
    EXPECT_GT(green_pixels(), 20000);

    ASSERT_TRUE(SendQuit(*stub).ok());
    EXPECT_EQ(viewer.Wait(20000), 0) << viewer.Output();
    // Generation 3 removes its flag on a quit command, generation 2 leaves it.
    EXPECT_EQ(Exists(flag), generation == 2);
  }
}

}  // namespace
