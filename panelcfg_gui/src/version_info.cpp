/*
 * Gathers output from programs and files as lines and turns it into text or camera fields that the
 * view can show. ProgramLines and FileLines both deliver a vector of lines held to the same size
 * limit; LinesText joins such a vector into one text, and ShownText makes a text fit for a widget.
 * A camera's joined answer goes through SplitCameraAnswer, which falls back to UnreachableCamera
 * when a field reports a connection problem. No state is kept between calls.
 */
#include "panelcfg_gui/version_info.h"

#include <glib.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <fstream>
#include <sstream>

#include "display_std_lib/command_runner.h"

namespace panelcfg {

namespace {

constexpr std::size_t kMaxAnswer = 1 << 20;

// A final newline adds no empty last line, but blank lines inside are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string LinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string ShownText(const std::string& text) {
  // The text ends at the first NUL byte; without one, find gives npos and the whole text is kept.
  const std::string cut = text.substr(0, text.find('\0'));
  // GTK text must be UTF-8, so invalid bytes are replaced here. The result is a new allocation
  // that g_free must release after the copy.
  gchar* valid = g_utf8_make_valid(cut.data(), static_cast<gssize>(cut.size()));
  std::string shown(valid);
  g_free(valid);
  return shown;
}

std::optional<std::string> CameraInfoExcerpt(const std::string& json_text) {
  boost::property_tree::ptree tree;
  std::ostringstream pretty;
  try {
    std::istringstream in(json_text);
    boost::property_tree::read_json(in, tree);
    boost::property_tree::write_json(pretty, tree, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string text = LinesText(SplitLines(pretty.str()));
  for (char& c : text) {
    if (c == '"' || c == ',') c = ' ';
  }
  const std::string::size_type from = text.find("version");
  if (from == std::string::npos) return std::nullopt;
  // The search starts at the beginning, so "load_to" may lie before "version". With from 50 and to
  // 20 the unsigned length wraps to 4294967263, which substr cuts to the text's end; with from 10
  // and to 40 it is 27.
  const std::string::size_type to = text.find("load_to");
  // Three characters before "load_to" (the blanked quote, the line end and the indentation's
  // last blank); a missing or too close "load_to" runs to the end.
  const uint32_t length = static_cast<uint32_t>(to == std::string::npos ? 0 : to) - static_cast<uint32_t>(from) - 3u;
  return text.substr(from, to == std::string::npos ? std::string::npos : length);
}

CameraDetails UnreachableCamera() {
  CameraDetails details;
  for (auto& field : details) field = std::string("-");
  return details;
}

CameraDetails SplitCameraAnswer(const std::string& joined) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = joined.find(';', start);
    fields.push_back(joined.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const std::string& field : fields) {
    if (field.compare(0, 21, "The camera connection") == 0) return UnreachableCamera();
  }
  CameraDetails details;
  // Fields beyond the answer stay unset, and surplus answer fields are dropped.
  for (std::size_t i = 0; i < details.size() && i < fields.size(); ++i) details[i] = fields[i];
  return details;
}

bool IsDottedIPv4(const std::string& text) {
  int parts = 0;
  std::string::size_type i = 0;
  while (true) {
    std::string::size_type digits = 0;
    unsigned value = 0;
    // Reading up to four digits lets "1234" be told from a valid part and keeps value at 9999 or
    // less, so it cannot overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (parts == 4) return i == text.size();
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
}

std::vector<std::string> ProgramLines(const std::vector<std::string>& argv, int cancel_fd) {
  std::vector<std::string> lines;
  std::size_t size = 0;
  vemtic::RunOptions options;
  options.timeout = kCommandTimeout;
  options.cancel_fd = cancel_fd;
  options.with_stderr = false;
  options.on_line = [&lines, &size](const std::string& line) {
    // The limit is tested before adding, so the last accepted line may pass it; later lines are
    // dropped.
    if (size >= kMaxAnswer) return;
    size += line.size() + 1;
    lines.push_back(line);
  };
  vemtic::Commands().RunLines(argv, options);
  return lines;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(kMaxAnswer, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer makes read fail at its end, yet gcount still tells how many
  // bytes arrived.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return SplitLines(text);
}

}  // namespace panelcfg
