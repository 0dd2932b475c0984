/*
 * Applies settings to the running system and checks the address texts that go with them. Network
 * changes take eth0 down, edit one value in its stanza of the interfaces file and bring it up
 * again; volume, CAN and Bluetooth go through external commands, and brightness is written to the
 * backlight device. The text functions for the interfaces file work on strings in memory, so
 * reading and editing share the same rules for what a stanza and a value are. The setters at the
 * end return false and log when a step fails.
 */
#include "panelcfg/system_commands.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/config_file.h"

namespace panelcfg {

namespace {

// Taking the interface down and up again may take a while; a command that hangs beyond this
// must not hold the configuration locks for ever.
constexpr std::chrono::minutes kCommandLimit{2};

// The defaults describe a command that never ran.
struct Outcome {
  bool ok = false;
  int code = -1;  // exit status (128 + signal), -1 when it could not be started
};

// The argument list must not be empty, since its first element names the command in the log. A
// failure is logged here with the command's output, so callers only add what they were trying to
// do.
Outcome Run(const std::vector<std::string>& argv) {
  const vemtic::CommandResult r = vemtic::Commands().Run(argv, kCommandLimit);
  Outcome o;
  o.ok = r.ok();
  o.code = r.started ? r.exit_code : -1;
  if (!o.ok) {
    VLOG_ERROR << argv[0] << (r.started ? (r.timed_out ? " timed out" : " failed") : " could not be started")
               << (r.output.empty() ? "" : ": ") << r.output;
  }
  return o;
}

}  // namespace

bool RunCommand(const std::vector<std::string>& argv, int* code) {
  const Outcome o = Run(argv);
  // Filled in on success as well as on failure; callers that do not need the code pass null.
  if (code) *code = o.code;
  return o.ok;
}

namespace {

std::string OnOff(bool on) { return on ? "On" : "Off"; }

// Keeps at most two words: "iface eth0 inet static" gives "iface" and "eth0". A blank line gives
// an empty list, so callers that use words[0] have to test for Blank first.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w && words.size() < 2) words.push_back(w);
  return words;
}

bool Blank(const std::string& line) {
  for (char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// First words that open a new stanza of an interfaces file.
bool StanzaStart(const std::string& word) {
  // rfind with position 0 is a prefix test, so "allow-hotplug" and "source-directory" count as
  // well.
  return word == "iface" || word == "auto" || word == "mapping" || word.rfind("allow-", 0) == 0 ||
         word.rfind("source", 0) == 0;
}

// Length of a dotted quad (1-3 digits, four groups) at the start of text; 0 when none.
std::size_t DottedQuadLength(const std::string& text, std::size_t from) {
  std::size_t i = from;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (i >= text.size() || text[i] != '.') return 0;
      ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) ++i, ++digits;
    if (digits == 0 || digits > 3) return 0;
  }
  if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
  return i - from;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets a text that ends in a newline give one last empty line: "a\n" becomes "a" and "".
  // EditEth0 joins the lines again and so gets the final newline back.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Walks the eth0 stanzas; `visit` gets every line inside one with its first two words.
template <typename Visit>
void ForEachEth0Line(std::vector<std::string>& lines, Visit visit) {
  bool inside = false;
  for (std::string& line : lines) {
    if (Blank(line)) {
      // A blank line closes the stanza, so key lines after it are ignored until the next "iface
      // eth0".
      inside = false;
      continue;
    }
    const std::vector<std::string> words = Words(line);
    if (StanzaStart(words[0])) {
      // "auto eth0" also starts a stanza but is not an iface line, so it leaves inside false.
      inside = words[0] == "iface" && words.size() > 1 && words[1] == "eth0";
      continue;
    }
    if (inside) visit(line, words);
  }
}

// Where the value of a key line starts (after the key and its blanks).
std::size_t ValueStart(const std::string& line, const std::string& key) {
  std::size_t i = line.find(key);
  i += key.size();
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

// eth0 down, the interfaces file edited, eth0 up: all three run whatever one of them gives.
bool NetworkChange(const char* key, const std::string& value) {
  // The interface goes down while the file still holds the configuration it was brought up with;
  // ifup below then reads the edited file.
  const Outcome down = Run({"ifdown", "eth0"});
  const std::string path = vemtic::settings::SystemPath("/etc/network/interfaces");
  bool edited = false;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    if (EditEth0(content, key, value)) {
      edited = ReplaceFile(path, content);
    } else {
      VLOG_ERROR << "No " << key << " line in the eth0 stanza of " << path;
    }
  } else {
    VLOG_ERROR << "interfaces file could not be opened!";
  }
  // Also runs after a failed edit, so that the interface comes back with its old settings instead
  // of staying down.
  const Outcome up = Run({"ifup", "eth0"});
  return down.ok && edited && up.ok;
}

bool Switch(const char* on_command, const char* off_command, bool on, const char* what) {
  const Outcome o = Run({on ? on_command : off_command});
  if (o.ok) {
    VLOG_DEBUG << what << " is set to: " << OnOff(on);
  } else {
    VLOG_ERROR << "Could not set " << what << " to: " << OnOff(on) << " EC: " << o.code;
  }
  return o.ok;
}

}  // namespace

namespace {

int Percent(int percent) { return percent < 0 ? 0 : (percent > 100 ? 100 : percent); }

}  // namespace

int BacklightValue(int percent) {
  // Scales 0 to 100 onto 0 to 255 and cuts off the fraction: 50 gives 127.5 and so 127. Input
  // outside the range is clamped first, so 150 gives 255.
  return static_cast<int>(static_cast<float>(Percent(percent)) * 255.0f / 100.0f);
}
// Same rule with 189 as the top value: 50 gives 94.5 and so 94.
int MixerValue(int percent) { return static_cast<int>(static_cast<float>(Percent(percent)) * 189.0f / 100.0f); }

Eth0Values ReadEth0(const std::string& text) {
  Eth0Values values;
  std::vector<std::string> lines = SplitLines(text);
  ForEachEth0Line(lines, [&](const std::string& line, const std::vector<std::string>& words) {
    // Both pointers stay null for a line with any other key, which is then skipped. If a key
    // appears more than once, the last usable line wins.
    std::string* field = nullptr;
    bool* has = nullptr;
    if (words[0] == "address") field = &values.address, has = &values.has_address;
    else if (words[0] == "netmask") field = &values.netmask, has = &values.has_netmask;
    else if (words[0] == "gateway") field = &values.gateway, has = &values.has_gateway;
    if (!field) return;
    // A line without a dotted quad carries no value, for the reader as for the editor.
    const std::size_t start = ValueStart(line, words[0]);
    const std::size_t length = DottedQuadLength(line, start);
    if (length == 0) return;
    *field = line.substr(start, length);
    *has = true;
  });
  return values;
}

bool EditEth0(std::string& text, const std::string& key, const std::string& value) {
  std::vector<std::string> lines = SplitLines(text);
  // Becomes true only when a value was really replaced; a key line without a dotted quad does not
  // count. Every matching line in the eth0 stanzas is changed, not just the first.
  bool found = false;
  ForEachEth0Line(lines, [&](std::string& line, const std::vector<std::string>& words) {
    if (words[0] != key) return;
    const std::size_t start = ValueStart(line, key);
    const std::size_t length = DottedQuadLength(line, start);
    if (length == 0) return;
    // Only the quad is exchanged, so indentation and anything behind the address, such as "/24",
    // are kept.
    line.replace(start, length, value);
    found = true;
  });
  // The caller's text is still unchanged at this point, so a failed edit leaves it as it was.
  if (!found) return false;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  text = joined;
  return true;
}

bool ParseIPv4(const std::string& text, std::string& reason) {
  std::size_t i = 0;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (i >= text.size() || text[i] != '.') {
        reason = "expected four numbers joined by points";
        return false;
      }
      ++i;
    }
    const std::size_t start = i;
    int number = 0;
    // Stops after four digits, so the number stays at 9999 or below and cannot overflow however
    // long the input is.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4) {
      number = number * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) {
      reason = "expected a decimal number";
      return false;
    }
    // A lone "0" is allowed but "010" is not, because some parsers read a leading zero as octal
    // and would reach another host.
    if (i - start > 1 && text[start] == '0') {
      reason = "a number with a leading zero";
      return false;
    }
    if (i - start > 3 || number > 255) {
      reason = "a number above 255";
      return false;
    }
  }
  if (i != text.size()) {
    reason = "unexpected text after the address";
    return false;
  }
  return true;
}

bool ParseUnicastIPv4(const std::string& text, std::string& reason) {
  if (!ParseIPv4(text, reason)) return false;
  // atoi stops at the first point and so returns the first group, which the check above has
  // already proved to be 0 to 255.
  const int first = std::atoi(text.c_str());
  if (first == 0) {
    reason = "not an address of one host (0.x.x.x)";
    return false;
  }
  // 224 to 239 is the multicast range and 240 to 255 is reserved, including the broadcast address.
  if (first >= 224) {
    reason = first < 240 ? "a multicast address" : "a reserved or broadcast address";
    return false;
  }
  return true;
}

bool ParseUnicastAddress(const std::string& text, std::string& reason) {
  // Has to come first: inet_pton takes a C string and would judge only the part before the NUL.
  if (text.find('\0') != std::string::npos) {
    reason = "an embedded NUL";
    return false;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_UNSPECIFIED(&v6)) {
      reason = "the unspecified address";
      return false;
    }
    if (IN6_IS_ADDR_MULTICAST(&v6)) {
      reason = "a multicast address";
      return false;
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // A mapped address carries the IPv4 address in its last four bytes, so byte 12 is the first
      // group and gets the same limits as in ParseUnicastIPv4.
      const unsigned first = v6.s6_addr[12];
      if (first == 0 || first >= 224) {
        reason = "not an address of one host";
        return false;
      }
    }
    return true;
  }
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) != 1) {
    reason = "Invalid argument";
    return false;
  }
  return ParseUnicastIPv4(text, reason);
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Control characters become a visible escape, so a newline turns into "\x0a" and the result
    // stays on one line. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace panelcfg

using panelcfg::NetworkChange;
using panelcfg::Switch;

bool setSystemIpAddress(const std::string& address) {
  // False can also mean that only ifdown or ifup failed, in which case the file may already hold
  // the new address. The same goes for the mask and the gateway below.
  if (!NetworkChange("address", address)) {
    VLOG_ERROR << "Could not set new IP Address!" << address;
    return false;
  }
  VLOG_INFO << "New system IP Address: " << address;
  return true;
}

bool setSystemSubnetMask(const std::string& mask) {
  if (!NetworkChange("netmask", mask)) {
    VLOG_ERROR << "Could not set new Subnet Mask: " << mask;
    return false;
  }
  VLOG_INFO << "New system Subnet Mask: " << mask;
  return true;
}

bool setSystemGatewayAddress(const std::string& gateway) {
  if (!NetworkChange("gateway", gateway)) {
    VLOG_ERROR << "Could not set new Gateway address: " << gateway;
    return false;
  }
  VLOG_INFO << "New system Gateway Address: " << gateway;
  return true;
}

bool setSystemLCDBrightness(int percent) {
  // Written directly: the backlight device takes the raw value as text.
  const std::string path = vemtic::settings::SystemPath("/sys/class/backlight/backlight/brightness");
  std::ofstream out(path, std::ios::trunc);
  out << panelcfg::BacklightValue(percent) << '\n';
  // The stream buffers the text, so a write that the device refuses shows only after the flush.
  // The single test that follows covers opening, writing and flushing.
  out.flush();
  if (!out) {
    VLOG_ERROR << "Could not set brightness!: " << percent << " (" << path << " not writable)";
    return false;
  }
  VLOG_DEBUG << "New LCD brightness: " << percent;
  return true;
}

bool setSystemVolume(int percent) {
  int code = 0;
  // The percentage is converted to the mixer's raw value first, so 50 is passed as "94".
  if (!panelcfg::RunCommand({"amixer", "sset", "PCM", std::to_string(panelcfg::MixerValue(percent)), "P"}, &code)) {
    VLOG_ERROR << "Could not set Display volume!: " << percent << " EC: " << code;
    return false;
  }
  VLOG_DEBUG << "New Display volume: " << percent;
  return true;
}

// Each switch runs one of two commands that take no arguments, and succeeds only if that command
// does.
bool setSystemCan1(bool on) { return Switch("can1_on", "can1_off", on, "Can line 1"); }
bool setSystemCan2(bool on) { return Switch("can2_on", "can2_off", on, "Can line 2"); }
bool setSystemBluetooth(bool on) { return Switch("bluetooth_on", "bluetooth_off", on, "Bluetooth"); }
