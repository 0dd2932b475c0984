// The connected program from the master's byte to the pixels on the output. The application
// object runs in this process as legacy_vemtic_app runs it (its main loop, the monitor
// emulation, the window presenting through EGL to the project's headless test compositor with
// Mesa's software renderer), in a network namespace of its own: the display's eth0
// 192.168.2.10/24 and the master's end 192.168.2.50/24 of one veth pair, so the subnet check,
// the ping and the TCP link run as built. A master of ours on 192.168.2.50:5012 sends the login
// prompt and takes the display's login, then
//  - terminal mode (ANSI): writes a row of 40 characters, or blanks it again; the time until a
//    committed buffer shows it (terminal screens are redrawn at most every 250 ms);
//  - PS online: shows a screen, asks the Tektronix terminal for its status report, selects PS
//    online, answers the link start and the list definition, then answers a value poll (MV)
//    with an mv frame that changes the one global of a small project; the time until the first
//    committed buffer shows the project's box in the new colour (frames are paced at the
//    deferred rendering time-out, 50 ms: the goal is p99 <= 55 ms). In the same runs: loopback
//    delivery (the master's send to the link's receive callback), the frame into the shared
//    frame buffer (put) and the engine's frame to the commit (the frame callback just before
//    PutFrame to the presented buffer).
// "Presented" is the compositor's commit of the buffer that eglSwapBuffers handed it.
// VEMTIC_BENCH_QUICK=1 runs a few runs only; VEMTIC_BENCH_LOG=1 prints the program's log.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_app/application.h"
#include "vemtic_app/callback_registries.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/psonline.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const int kPsRuns = std::getenv("VEMTIC_BENCH_QUICK") ? 20 : 500;
const int kTerminalRuns = std::getenv("VEMTIC_BENCH_QUICK") ? 6 : 200;
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 480;
constexpr uint16_t kMasterPort = 5012;

// The project: one global the master drives, drawn as the colour of a box in the middle of
// the page, every page erased first.
constexpr const char* kProject =
    "%!PS\n"
    "%?projecthead\n"
    "%?proj_name Latency\n"
    "%?proj_ver 1.0\n"
    "%?bbox 0 0 800 480\n"
    "/level 0 def\n"
    "%?use GLO\n"
    "%?type DINT\n"
    "{\n"
    "  erasepage\n"
    "  0.2 0.3 0.5 setrgbcolor\n"
    "  0 0 800 480 rectfill\n"
    "  level 2 mod 0 eq { 0.1 0.1 0.1 } { 0.9 0.9 0.9 } ifelse setrgbcolor\n"
    "  320 160 160 160 rectfill\n"
    "  copypage\n"
    "} loop\n";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  void Report(benchmark::State& state, const std::string& prefix) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[prefix + "median"] = values[values.size() / 2];
    state.counters[prefix + "p99"] = values[std::min(values.size() - 1, (values.size() * 99) / 100)];
    state.counters[prefix + "max"] = values.back();
  }
};

// What one run waits for: the master's send, the block's arrival at the link, the engine's
// frame showing the change and the commit showing it.
struct Probe {
  std::mutex lock;
  std::condition_variable done;
  bool armed = false;
  std::string bytes;  // what the master sends for this run
  std::optional<Clock::time_point> sent, received, rendered, put, presented;
  std::function<bool(const uint32_t*, int32_t, int32_t)> shows_rendered;
  std::function<bool(const uint32_t*, int32_t, int32_t)> shows_presented;

  void Arm(std::string b, decltype(shows_rendered) r, decltype(shows_presented) p) {
    std::lock_guard<std::mutex> g(lock);
    armed = true;
    bytes = std::move(b);
    sent.reset();
    received.reset();
    rendered.reset();
    put.reset();
    presented.reset();
    shows_rendered = std::move(r);
    shows_presented = std::move(p);
  }
  void Disarm() {
    std::lock_guard<std::mutex> g(lock);
    armed = false;
  }
  void Received(const uint8_t* data, uint32_t size) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(lock);
    if (!armed || !sent || received || bytes.empty()) return;
    const std::string block(reinterpret_cast<const char*>(data), size);
    if (block.find(bytes) != std::string::npos) received = now;
  }
  void Rendered(const uint32_t* pixels, uint32_t w, uint32_t h) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(lock);
    if (!armed || !sent || rendered || !shows_rendered) return;
    if (shows_rendered(pixels, static_cast<int32_t>(w), static_cast<int32_t>(h))) rendered = now;
  }
  // After the application's own frame target: the frame is in the shared frame buffer.
  void Put() {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(lock);
    if (armed && rendered && !put) put = now;
  }
  void Presented(const uint32_t* pixels, int32_t w, int32_t h) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(lock);
    if (!armed || !sent || presented || !shows_presented) return;
    if (shows_presented(pixels, w, h)) {
      presented = now;
      done.notify_all();
    }
  }
  bool WaitPresented(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock);
    return done.wait_for(g, limit, [&] { return presented.has_value(); });
  }
};

// The master controller's terminal service on 192.168.2.50:5012: the login prompt, raw
// terminal bytes, and the PS-online frames answered as a master does (CRC-32 and sequence
// numbers after ls); the answer to a value poll carries a queued change.
class Master {
 public:
  explicit Master(Probe& probe) : probe_(probe) {}
  ~Master() { Stop(); }

  bool Listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kMasterPort);
    ::inet_pton(AF_INET, "192.168.2.50", &a.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> g(send_lock_);
      if (peer_ >= 0) ::shutdown(peer_, SHUT_RDWR);
    }
    if (thread_.joinable()) thread_.join();
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
    peer_ = listener_ = -1;
  }

  // Sends raw terminal bytes, stamped as the probe's send.
  void SendStamped(const std::string& bytes) {
    std::lock_guard<std::mutex> g(send_lock_);
    {
      std::lock_guard<std::mutex> p(probe_.lock);
      probe_.sent = Clock::now();
    }
    SendLocked(bytes);
  }
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> g(send_lock_);
    SendLocked(bytes);
  }
  // The next mv answer carries this value of the global (and is stamped when stamp is set).
  void QueueValue(int value, bool stamp) {
    std::lock_guard<std::mutex> g(state_lock_);
    queued_ = value;
    stamp_ = stamp;
  }
  // The mv frame that carries a value, as the next answer will look apart from its sequence.
  std::string ValueField(int value) {
    std::lock_guard<std::mutex> g(state_lock_);
    return std::string(1, static_cast<char>(32 + position_)) + std::to_string(value);
  }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(state_lock_);
    return changed_.wait_for(g, limit, condition);
  }
  bool connected() const { return peer_ >= 0; }
  bool logged_in = false;  // guarded by state_lock_
  int polls = 0;           // MV requests seen
  int position_ = -1;      // the global's position in the defined list

 private:
  void SendLocked(const std::string& bytes) {
    if (peer_ < 0) return;
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::send(peer_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  std::string Frame(const std::string& code, std::vector<std::string> fields, const std::string& sequence) {
    if (sequence_mode_ && !sequence.empty()) fields.push_back(sequence);
    std::string body = code;
    for (size_t i = 0; i < fields.size(); ++i) body += (i ? "\t" : "") + fields[i];
    if (!fields.empty() && mode_ != kPsoChecksumNone) {
      body += "\t";
      PsoChecksums sums;
      sums.add(body.data(), body.size());
      char digits[16];
      std::snprintf(digits, sizeof digits, "%0*x", psonline_checksum_digits(mode_), sums.value(mode_));
      body += digits;
    }
    return "\x1b" + body + "\r";
  }

  void Run() {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int peer = ::accept4(listener_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (peer < 0) return;
    int one = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> g(send_lock_);
      peer_ = peer;
    }
    Send("\r\nLAN1 login: ");
    std::string buffer;
    char chunk[8192];
    while (!stop_) {
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      Consume(buffer);
    }
  }

  // Frames (ESC to CR or BEL) are answered; the bytes between them are terminal answers and
  // the login sequence, whose login word is looked for.
  void Consume(std::string& buffer) {
    for (;;) {
      const size_t esc = buffer.find('\x1b');
      plain_ += buffer.substr(0, esc);
      if (plain_.find("pfjgijrx\r") != std::string::npos) {
        std::lock_guard<std::mutex> g(state_lock_);
        logged_in = true;
        changed_.notify_all();
      }
      if (plain_.size() > 16) plain_.erase(0, plain_.size() - 16);
      if (esc == std::string::npos) {
        buffer.clear();
        return;
      }
      buffer.erase(0, esc);
      const size_t end = buffer.find_first_of("\r\x07", 1);
      if (end == std::string::npos) return;
      const std::string raw = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (raw.size() >= 3) Answer(raw);
    }
  }

  void Answer(const std::string& raw) {
    const std::string code = raw.substr(1, 2);
    std::vector<std::string> parts;
    const std::string rest = raw.substr(3);
    if (!rest.empty()) {
      size_t start = 0;
      for (;;) {
        const size_t tab = rest.find('\t', start);
        parts.push_back(rest.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (mode_ != kPsoChecksumNone) parts.pop_back();
    }
    std::string sequence;
    if (sequence_mode_ && !parts.empty()) {
      sequence = parts.back();
      parts.pop_back();
    }
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (code == "LS") {
      Send(Frame("ls", {}, ""));
      mode_ = kPsoChecksumCrc32;
      sequence_mode_ = true;
      return;
    }
    if (code == "CF") {
      Send(Frame("cf", parts, sequence));
      return;
    }
    if (code == "MC" || code == "MA") {
      if (code == "MC") names_.clear();
      names_.insert(names_.end(), parts.begin(), parts.end());
      {
        std::lock_guard<std::mutex> g(state_lock_);
        const auto it = std::find(names_.begin(), names_.end(), "level");
        position_ = it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
      }
      Send(Frame(lower, {}, sequence));
      return;
    }
    if (code == "MR") {
      std::vector<std::string> values;
      for (const auto& name : names_) values.push_back(name == "level" ? std::to_string(current_) : "0");
      Send(Frame("mr", values, sequence));
      return;
    }
    if (code == "MV") {
      std::optional<int> value;
      bool stamp = false;
      {
        std::lock_guard<std::mutex> g(state_lock_);
        ++polls;
        changed_.notify_all();
        if (queued_ && position_ >= 0) {
          value = queued_;
          stamp = stamp_;
          queued_.reset();
        }
      }
      if (!value) {
        Send(Frame("mv", {}, sequence));
        return;
      }
      current_ = *value;
      const std::string frame = Frame("mv", {std::string(1, static_cast<char>(32 + position_)) + std::to_string(*value)},
                                      sequence);
      if (stamp) {
        SendStamped(frame);
      } else {
        Send(frame);
      }
      return;
    }
    if (code == "MO") {
      std::vector<std::string> answer = parts;
      if (!answer.empty()) answer.resize(1), answer.push_back("0");
      Send(Frame("mo", answer, sequence));
      return;
    }
    // LP, MF, ER, LO, MS and the rest: a positive answer without fields.
    Send(Frame(lower, {}, sequence));
  }

  Probe& probe_;
  int listener_ = -1;
  int peer_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex send_lock_;
  std::mutex state_lock_;
  std::condition_variable changed_;
  std::optional<int> queued_;
  bool stamp_ = false;
  int current_ = 0;
  int32_t mode_ = kPsoChecksumSum;
  bool sequence_mode_ = false;
  std::vector<std::string> names_;  // the master thread's own
  std::string plain_;               // the master thread's own
};

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// The display's side of the namespace, made before any thread exists.
std::string g_namespace_error = "not tried";

bool EnterPrivateNetwork() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    g_namespace_error = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "add", "eth0", "type", "veth", "peer", "name", "master0"},
      {"ip", "addr", "add", "192.168.2.10/24", "dev", "eth0"},
      {"ip", "addr", "add", "192.168.2.50/24", "dev", "master0"},
      {"ip", "link", "set", "eth0", "up"},
      {"ip", "link", "set", "master0", "up"}};
  for (const auto& step : steps) {
    const auto result = vemtic::Commands().Run(step, 10s);
    if (!result.ok()) {
      g_namespace_error = step[1] + " " + step[2] + ": " + result.output;
      return false;
    }
  }
  g_namespace_error.clear();
  return true;
}

// The program with its master, started once for both benchmarks, in the order they run.
class Session {
 public:
  static Session& Get() {
    if (!instance_) instance_.reset(new Session);
    return *instance_;
  }
  // Ends the program and its master when a benchmark started them; the session goes while the
  // settings it restores still exist.
  static void EndIfStarted() {
    if (instance_) instance_->End();
  }
  static void Release() { instance_.reset(); }
  std::string error;
  Probe probe;
  Master master{probe};
  std::unique_ptr<vemtic::test::TestCompositor> compositor;
  std::unique_ptr<VemticApp::Application> app;

  ~Session() { End(); }

  void End() {
    if (!app) return;

    app->Shutdown();
    if (started_.valid()) started_.wait_for(30s);
    master.Stop();
    app.reset();
    // VEMTIC_BENCH_LOG=1 shows the program's log of the run.
    if (std::getenv("VEMTIC_BENCH_LOG")) std::fprintf(stderr, "%s\n", vemtic::test::ReadFile(root_.path() + "/log/app.log").c_str());
    vemtic::SetCommandRunner(nullptr);
    if (compositor) compositor->SetCommitObserver(nullptr);
    compositor.reset();
  }

  // The centre pixel of the last committed buffer and of the last engine frame.
  uint32_t PresentedCentre() {
    int w = 0, h = 0;
    const auto frame = compositor->LastFrame(&w, &h);
    if (frame.empty()) return 0;
    return frame[static_cast<size_t>(h / 2) * static_cast<size_t>(w) + static_cast<size_t>(w / 2)] & 0xFFFFFFu;
  }
  std::atomic<uint32_t> rendered_centre{0};

 private:
  Session() {
    if (!g_namespace_error.empty()) {
      error = "no network namespace for the display and its master: " + g_namespace_error;
      return;
    }
    vemtic::log::SetLevel(vemtic::log::Severity::warning);
    // The emulation's queues small: the per-user queue memory is shared with other programs.
    MonitorQueueDepths depths;
    depths.terminal = 8;
    depths.keyboard = 1;
    depths.psonline_send = 4;
    monitor_set_queue_depths(depths);
    for (uint16_t port : {62100, 62200, 62110, 53159, 53158}) vemtic::settings::SetPort(port, vemtic::test::FreeTcpPort());
    const std::string project = root_.path() + "/project";
    WriteText(project + "/vemprj.ps", kProject);
    WriteText(root_.Prepare("/etc/korvalde/legacy_vemtic_app.json"),
              "{\"camera_compatibility_mode\": \"false\", \"connection_timeout\": \"5000\", \"data_file\": \"\","
              " \"data_path\": \"/project\", \"display_role\": \"operator\", \"fullscreen\": \"true\","
              " \"graphic_level\": \"CairoFb\", \"height\": \"" + std::to_string(kHeight) + "\","
              " \"ip\": \"192.168.2.50\", \"log_filename\": \"app.log\", \"log_level\": \"" +
              std::string(std::getenv("VEMTIC_BENCH_LOG") ? "INFO" : "WARN") + "\","
              " \"log_path\": \"/log\", \"orientation\": \"landscape\", \"port\": \"" +
              std::to_string(kMasterPort) + "\", \"reconnect_timeout\": \"5000\", \"standalone\": \"false\","
              " \"width\": \"" + std::to_string(kWidth) + "\"}");
    compositor = std::make_unique<vemtic::test::TestCompositor>();
    compositor->SetCommitObserver([this](const uint32_t* p, int32_t w, int32_t h) { probe.Presented(p, w, h); });
    vemtic::SetCommandRunner(&runner_);
    if (!master.Listen()) {
      error = "the master cannot listen on 192.168.2.50:5012";
      return;
    }
    app = std::make_unique<VemticApp::Application>();
    // Observers ahead of the application's own targets: the block as the link hands it on,
    // the frame just before it goes into the shared frame buffer.
    app->link().AddReceiveCallback([this](uint8_t* data, uint32_t size) {
      probe.Received(data, size);
      return 0u;
    });
    VemticApp::FrameCallbacks().Add([this](uint32_t* p, uint32_t w, uint32_t h) {
      if (w > 0 && h > 0) rendered_centre = p[static_cast<size_t>(h / 2) * w + w / 2] & 0xFFFFFFu;
      probe.Rendered(p, w, h);
      return 0u;
    });
    started_ = std::async(std::launch::async, [this] { return app->Start(); });
    // A program that cannot make its queues ends at once with the reason in its log.
    const auto ended = [this] { return started_.wait_for(0s) == std::future_status::ready; };
    bool logged_in = false;
    for (int k = 0; k < 600 && !logged_in && !ended(); ++k) {
      logged_in = master.WaitFor([&] { return master.logged_in; }, 100ms);
    }
    if (!logged_in) {
      error = ended() ? "the display ended at start" : "the display did not log in";
      const std::string log = vemtic::test::ReadFile(root_.path() + "/log/app.log");
      if (const size_t at = log.find("cannot make the POSIX queue"); at != std::string::npos) {
        error += ": " + log.substr(at, log.find('\n', at) - at);
      }
    }
    // The application has bound its targets by now.
    VemticApp::FrameCallbacks().Add([this](uint32_t*, uint32_t, uint32_t) {
      probe.Put();
      return 0u;
    });
  }

  static std::unique_ptr<Session> instance_;
  vemtic::test::TempRoot root_;
  vemtic::RecordingCommandRunner runner_;
  std::future<int> started_;
};
std::unique_ptr<Session> Session::instance_;

std::mt19937 g_random(12345);

void Pause(int max_ms) { std::this_thread::sleep_for(std::chrono::milliseconds(g_random() % static_cast<unsigned>(max_ms))); }

// Terminal mode: a row of 40 characters written and blanked again in turn; the pixels that
// differ between the two screens tell which of them a buffer shows.
void BM_TerminalModeMasterByteToPixels(benchmark::State& state) {
  Session& s = Session::Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // The ANSI terminal, as the master shows its screens.
  s.master.Send("\x1b%!1\x1b[2J");
  const std::string full = "\x1b[11;21H" + std::string(40, '#') + "\x1b[H";
  const std::string blank = "\x1b[11;21H" + std::string(40, ' ') + "\x1b[H";
  // The two screens once they have settled.
  s.master.Send(full);
  std::this_thread::sleep_for(800ms);
  int w = 0, h = 0;
  const auto with_text = s.compositor->LastFrame(&w, &h);
  s.master.Send(blank);
  std::this_thread::sleep_for(800ms);
  const auto without_text = s.compositor->LastFrame();
  std::vector<size_t> mask;
  for (size_t i = 0; i < std::min(with_text.size(), without_text.size()); ++i) {
    if ((with_text[i] & 0xFFFFFF) != (without_text[i] & 0xFFFFFF)) mask.push_back(i);
  }
  if (std::getenv("VEMTIC_BENCH_LOG")) std::fprintf(stderr, "terminal: %zu pixels differ, %d commits\n", mask.size(), s.compositor->Commits());
  if (mask.size() < 100) {
    state.SkipWithError("the terminal's text does not reach the window");
    return;
  }
  auto shows = [&mask](const std::vector<uint32_t>& reference) {
    return [&mask, &reference](const uint32_t* p, int32_t width, int32_t height) {
      if (static_cast<size_t>(width) * static_cast<size_t>(height) != reference.size()) return false;
      size_t same = 0;
      for (size_t i : mask) same += (p[i] & 0xFFFFFF) == (reference[i] & 0xFFFFFF) ? 1 : 0;
      return same * 10 >= mask.size() * 9;
    };
  };
  Figures total, delivery;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTerminalRuns; ++i) {
      const bool text = i % 2 == 0;
      s.probe.Arm(text ? full : blank, nullptr, shows(text ? with_text : without_text));
      s.master.SendStamped(text ? full : blank);
      const bool seen = s.probe.WaitPresented(2s);
      {
        std::lock_guard<std::mutex> g(s.probe.lock);
        if (seen) {
          total.Add(Ms(*s.probe.presented - *s.probe.sent));
          if (s.probe.received) delivery.Add(Ms(*s.probe.received - *s.probe.sent) * 1000.0);
        } else {
          ++missed;
          if (std::getenv("VEMTIC_BENCH_LOG")) {
            const auto last = s.compositor->LastFrame();
            size_t a = 0, b = 0;
            for (size_t k : mask) {
              a += (last[k] & 0xFFFFFF) == (with_text[k] & 0xFFFFFF);
              b += (last[k] & 0xFFFFFF) == (without_text[k] & 0xFFFFFF);
            }
            std::fprintf(stderr, "missed run %d (%s): %zu text, %zu blank of %zu, %d commits\n", i, text ? "text" : "blank", a, b,
                         mask.size(), s.compositor->Commits());
          }
        }
      }
      s.probe.Disarm();
      Pause(250);
    }
  }
  state.counters["runs"] = static_cast<double>(total.values.size());
  state.counters["missed"] = missed;
  total.Report(state, "ms_");
  delivery.Report(state, "delivery_us_");
  state.counters["redraw_pace_ms"] = 250;
}

// PS online: the global's value changed by an mv answer; the box's colour tells the value.
void BM_PsRunMasterByteToPixels(benchmark::State& state) {
  Session& s = Session::Get();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // A master shows a screen, learns the display's page size from the Tektronix terminal's status
  // report (which moves the display on to "data received"), then selects PS online.
  s.master.Send("\x1b%!1\x1b[2J\x1b[1;1HKorvalde master");
  std::this_thread::sleep_for(300ms);
  s.master.Send("\x1b%!0\x1bIQ1");
  std::this_thread::sleep_for(300ms);
  s.master.Send("\x1b%!8");
  // Running once the values are polled.
  if (!s.master.WaitFor([&] { return s.master.polls >= 3 && s.master.position_ >= 0; }, 60s)) {
    state.SkipWithError("the display did not reach PS run (no value polls of the project's global)");
    return;
  }
  // The colours of both values once they have settled, in the engine's frame and on the output.
  uint32_t presented_ref[2], rendered_ref[2];
  for (int value : {1, 0}) {
    s.master.QueueValue(value, false);
    std::this_thread::sleep_for(600ms);
    presented_ref[value] = s.PresentedCentre();
    rendered_ref[value] = s.rendered_centre.load();
  }
  if (std::getenv("VEMTIC_BENCH_LOG")) {
    std::fprintf(stderr, "PS run: presented %06x %06x, rendered %06x %06x\n", presented_ref[0], presented_ref[1],
                 rendered_ref[0], rendered_ref[1]);
  }
  if (presented_ref[0] == presented_ref[1] || rendered_ref[0] == rendered_ref[1]) {
    state.SkipWithError("a value change of the project's global is not drawn");
    return;
  }
  Figures total, delivery, put_to_swap, put_only;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPsRuns; ++i) {
      const int value = i % 2 == 0 ? 1 : 0;
      const uint32_t on_output = presented_ref[value], in_frame = rendered_ref[value];
      auto centre_is = [](uint32_t colour) {
        return [colour](const uint32_t* p, int32_t width, int32_t height) {
          return (p[static_cast<size_t>(height / 2) * static_cast<size_t>(width) + static_cast<size_t>(width / 2)] &
                  0xFFFFFFu) == colour;
        };
      };
      s.probe.Arm(s.master.ValueField(value), centre_is(in_frame), centre_is(on_output));
      s.master.QueueValue(value, true);
      const bool seen = s.probe.WaitPresented(2s);
      {
        std::lock_guard<std::mutex> g(s.probe.lock);
        if (seen && s.probe.sent) {
          total.Add(Ms(*s.probe.presented - *s.probe.sent));
          if (s.probe.received) delivery.Add(Ms(*s.probe.received - *s.probe.sent) * 1000.0);
          if (s.probe.rendered) put_to_swap.Add(Ms(*s.probe.presented - *s.probe.rendered));
          if (s.probe.rendered && s.probe.put) put_only.Add(Ms(*s.probe.put - *s.probe.rendered));
        } else {
          ++missed;
        }
      }
      s.probe.Disarm();
      Pause(50);
    }
  }
  state.counters["runs"] = static_cast<double>(total.values.size());
  state.counters["missed"] = missed;
  total.Report(state, "ms_");
  state.counters["goal_p99_ms"] = 55;
  delivery.Report(state, "delivery_us_");
  put_to_swap.Report(state, "put_to_swap_ms_");
  put_only.Report(state, "put_ms_");
  state.counters["frame_pace_ms"] = 50;
  Session::EndIfStarted();
}

BENCHMARK(BM_TerminalModeMasterByteToPixels)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsRunMasterByteToPixels)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Only a process with a single thread may enter a user namespace of its own.
  EnterPrivateNetwork();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  Session::EndIfStarted();
  Session::Release();
  benchmark::Shutdown();
  return 0;
}
