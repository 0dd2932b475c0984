/*
 * Builds a panelcfg gRPC service on a free loopback port for tests. The files go into the
 * temporary root first, then the configuration objects are made, then the service over them and
 * last the host that listens. The EEPROM stays unread until a test calls ReadEeprom, which works
 * on the same objects the running service uses. Tests call in through NewStub with a CallContext.
 */
#include "panelcfg_test/panelcfg_fixture.h"

#include <chrono>

namespace panelcfg::test {

std::string TwoCameraFile() {
  auto camera = [](int n) {
    const std::string k = std::to_string(n);
    return "\"cam" + k + "\": {\"cam_num\": \"" + k + "\", \"cam_type\": \"qtx_camera" + (n == 1 ? "3" : "2") +
           "\", \"ip_address\": \"127.0.0.7" + k + "\", \"udp_port\": \"5326" + k +
           "\", \"tcp_port\": \"53252\", \"keep_alive_port\": \"5316" + k +
           "\", \"loglevel\": \"DEBUG\", \"logfile\": \"/var/log/qtx_camera_" + k + ".log\", \"sa_brightness\": \"" +
           std::to_string(30 + n) + "\", \"sa_cam_on\": \"true\", \"sa_flip\": \"" + (n == 2 ? "true" : "false") +
           "\", \"sa_mirror\": \"false\"}";
  };
  return "{\"camera_configs\": {" + camera(1) + ", " + camera(2) +
         "}, \"screen_width\": \"1280\", \"screen_height\": \"800\", \"is_portrait\": \"false\"}\n";
}

std::string EepromImage(const std::string& ini_text) {
  return std::string(16384, '\0') + "STARTOFINI\n\n" + ini_text;
}

std::string HorskDisplayText() {
  return "[HardwareInformation]\nAC=91000006\nSN=1234567\nSPF=002\nMAC=00A0B1C2D3E4\nSCREEN_RES=1280x800\n"
         "SCREEN_TYPE=IPS10\n[FactoryInformation]\nREV=B\nEOFEOF\n";
}

ServiceFixture::ServiceFixture(const std::string& interfaces) {
  root.Prepare("/sys/class/backlight/backlight/brightness");  // the backlight device's folder
  if (!interfaces.empty()) vemtic::test::WriteFile(root.Prepare("/etc/network/interfaces"), interfaces);
  vemtic::test::WriteFile(root.Prepare("/etc/korvalde/camera_config.json"), TwoCameraFile());
  objects = std::make_unique<PanelcfgObjects>();
  auto& o = *objects;
  // The splash callback only counts its calls and reports success; it leaves mode and distro as
  // they were.
  service = std::make_unique<PanelcfgServer>(
      o.camera, o.system, o.legacy, o.hw, o.touch, o.user_data,
      [this](std::string, DisplayConfigInterface::StandaloneMode&, DisplayConfigInterface::Distro&,
             DisplayConfigInterface::ScreenOrientation) { return ++splash_calls > 0; },
      &o.locks);
  port = vemtic::test::FreeTcpPort();
  host = std::make_unique<PanelcfgServiceHost>(*service, "127.0.0.1:" + std::to_string(port));
}

// The host was built on *service, so it goes first. The objects the service refers to are members
// and outlive both.
ServiceFixture::~ServiceFixture() {
  host.reset();
  service.reset();
}

void ServiceFixture::ReadEeprom(const std::string& ini_text) {
  vemtic::test::WriteFile(root.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"), EepromImage(ini_text));
  objects->hw.readEeprom();
}

std::unique_ptr<DisplayConfigInterface::DisplayConfigService::Stub> ServiceFixture::NewStub() const {
  return DisplayConfigInterface::DisplayConfigService::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

// A ClientContext serves one call only, so make a new one each time. The ten seconds also bound
// the wait for the server.
std::unique_ptr<grpc::ClientContext> CallContext() {
  auto context = std::make_unique<grpc::ClientContext>();
  context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  context->set_wait_for_ready(true);
  return context;
}

}  // namespace panelcfg::test
