// The pieces of the firmware check that read outside text: "camera_info.json" of a downloaded
// project, its version texts and its article list.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "camhub_server/cam_state_update.h"
#include "display_std_lib/json_depth.h"

namespace camhub {

namespace {

// The JSON reader descends once per nesting level; a file nested deeper than any
// camera_info.json could be is refused before it can exhaust the stack.
constexpr int kMaxJsonDepth = 64;

bool NestingWithinBound(const std::string& text) { return vemtic::JsonNestingDepth(text) <= kMaxJsonDepth; }

// A piece that begins with a 32-bit decimal number (blanks and a sign before it allowed).
bool PieceNumber(const std::string& piece, long& value) {
  const char* start = piece.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtol(start, &end, 10);
  return end != start && errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

}  // namespace

int32_t VersionToNumber(const std::string& version) {
  const std::size_t dot = version.find('.');
  if (dot == std::string::npos || version.find('.', dot + 1) != std::string::npos) return 0;
  long major = 0;
  long minor = 0;
  if (!PieceNumber(version.substr(0, dot), major) || !PieceNumber(version.substr(dot + 1), minor)) return 0;
  // The minor number is not masked: it is or-ed in as it stands.
  return static_cast<int32_t>((static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor));
}

bool LoadToNames(const std::string& load_to, const std::string& article) {
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = load_to.find(' ', start);
    if (load_to.compare(start, blank == std::string::npos ? std::string::npos : blank - start, article) == 0) {
      return true;
    }
    if (blank == std::string::npos) return false;
    start = blank + 1;
  }
}

bool ParseCameraInfo(const std::string& text, CameraInfo& info) {
  if (!NestingWithinBound(text)) return false;
  boost::property_tree::ptree tree;
  try {
    std::istringstream in(text);
    boost::property_tree::read_json(in, tree);
  } catch (const std::exception&) {
    return false;
  }
  std::string* targets[] = {&info.version, &info.cam_out, &info.cam_fpga, &info.load_to};
  const char* names[] = {"version", "cam_out", "cam_fpga", "load_to"};
  for (int i = 0; i < 4; ++i) {
    const auto member = tree.find(names[i]);
    if (member == tree.not_found()) return false;
    // Scalars stand as written (a number keeps its digits); an object or array gives "".
    *targets[i] = member->second.data();
  }
  return true;
}

}  // namespace camhub
