#pragma once
// A DisplayConfigService on loopback over the configuration objects of a temporary root: the
// camera file of two cameras (1 and 2 on 127.0.0.71/72), the EEPROM image written on demand.
#include <memory>
#include <string>

#include <grpcpp/grpcpp.h>

#include "display_config_interface.grpc.pb.h"
#include "display_std_lib/command_runner.h"
#include "panelcfg/panelcfg_objects.h"
#include "panelcfg/panelcfg_server.h"
#include "vemtic_test/temp_root.h"

namespace panelcfg::test {

// camera_config.json with cameras 1 and 2 and a 1280 x 800 screen.
std::string TwoCameraFile();
// An EEPROM image: the INI text behind the header at 16384.
std::string EepromImage(const std::string& ini_text);
// The INI text of a 1280 x 800 display with article code "91000006".
std::string HorskDisplayText();

struct ServiceFixture {
  // `interfaces`: the text of "/etc/network/interfaces" (none when empty).
  explicit ServiceFixture(const std::string& interfaces = "");
  ~ServiceFixture();
  // Writes the EEPROM image and reads it.
  void ReadEeprom(const std::string& ini_text);
  std::unique_ptr<DisplayConfigInterface::DisplayConfigService::Stub> NewStub() const;

  // Every system command is recorded, none is run (the objects apply their values at start).
  vemtic::RecordingCommandRunner commands;
  vemtic::ScopedCommandRunner scoped_commands{commands};
  vemtic::test::TempRoot root;
  std::unique_ptr<PanelcfgObjects> objects;  // made once the camera file is in place
  int splash_calls = 0;
  std::unique_ptr<PanelcfgServer> service;
  uint16_t port = 0;
  std::unique_ptr<PanelcfgServiceHost> host;
};

// A call with a deadline that waits for the server to be ready.
std::unique_ptr<grpc::ClientContext> CallContext();

}  // namespace panelcfg::test
