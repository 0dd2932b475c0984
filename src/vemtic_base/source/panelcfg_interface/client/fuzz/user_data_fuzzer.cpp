// Fuzz target: random bytes as user_data.json when a user configuration stub starts. The stub
// must take it without a crash; afterwards the file holds the four values in the shared
// format, and a file that was not taken whole lies beside it as user_data.json_invalid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>

#include "display_std_lib/logging.h"
#include "panelcfg_client/user_config_stub.h"
#include "vemtic_test/temp_root.h"

namespace {

struct Setting {
  vemtic::test::TempRoot root;
  std::string file;
  Setting() : file(root.Prepare("/etc/korvalde/user_data.json")) {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    // Nothing listens here; the stub never calls it.
    panelcfg_client::InstallPanelcfgClient(std::make_unique<panelcfg_client::PanelcfgClient>(1));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::remove((setting.file + "_invalid").c_str());
  if (!vemtic::test::WriteFile(setting.file, input)) std::abort();
  int32_t values[4];
  {
    panelcfg_client::UserConfigStub stub;
    stub.WaitForFile();
    for (uint32_t i = 0; i < 4; ++i) values[i] = stub.GetUserValue(i);
  }
  boost::property_tree::ptree tree;
  std::istringstream in(vemtic::test::ReadFile(setting.file));
  try {
    boost::property_tree::read_json(in, tree);
    // The stub holds what the file now says: the values it read, or the zeros it wrote.
    for (int i = 0; i < 4; ++i) {
      if (tree.get<int32_t>("user_data_" + std::to_string(i)) != values[i]) std::abort();
    }
  } catch (const std::exception&) {
    // What the stub leaves behind is always a file it can read again.
    std::abort();
  }
  const bool moved = !vemtic::test::ReadFile(setting.file + "_invalid").empty() || input.empty();
  if (moved && (values[0] || values[1] || values[2] || values[3])) std::abort();
  return 0;
}
