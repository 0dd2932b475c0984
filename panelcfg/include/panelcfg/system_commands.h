#pragma once
// The system side of the display's settings: eth0's address, mask and gateway in the
// interfaces file (the interface taken down and up again), the LCD backlight, the audio mixer,
// the two CAN lines and Bluetooth. Every program runs through the command runner as an
// argument vector; a command that cannot be started, is killed or exits non-zero is a failure.
// The callers check the values first.
#include <string>
#include <vector>

bool setSystemIpAddress(const std::string& address);
bool setSystemSubnetMask(const std::string& mask);
bool setSystemGatewayAddress(const std::string& gateway);
bool setSystemLCDBrightness(int percent);
bool setSystemVolume(int percent);
bool setSystemCan1(bool on);
bool setSystemCan2(bool on);
bool setSystemBluetooth(bool on);

namespace panelcfg {

// Runs argv through the command runner: true when it started and exited with status 0;
// `code` gets the exit status (128 + signal), or -1 when it could not be started.
bool RunCommand(const std::vector<std::string>& argv, int* code = nullptr);

// Raw device values of a percentage, computed in single precision as the platform expects;
// a percentage outside 0 to 100 counts as the nearest end.
int BacklightValue(int percent);
int MixerValue(int percent);

// The values of the "iface eth0" stanzas of an interfaces text. A stanza opens at a line whose
// first two words are "iface" and "eth0" and ends at a blank line or the next stanza; inside
// it only lines whose first word is "address", "netmask" or "gateway" count, their value being
// the dotted quad at the start of the second word (empty when there is none).
struct Eth0Values {
  std::string address, netmask, gateway;
  bool has_address = false, has_netmask = false, has_gateway = false;
};
Eth0Values ReadEth0(const std::string& text);
// The text with the dotted quad of every `key` line of the eth0 stanzas replaced by `value`;
// false when no such line exists.
bool EditEth0(std::string& text, const std::string& key, const std::string& value);

// True for four decimal numbers 0-255 without leading zeros joined by points; otherwise the
// reason is set.
bool ParseIPv4(const std::string& text, std::string& reason);
// ParseIPv4 for an address of one host: not 0.x.x.x, not multicast (224-239.x.x.x) and not
// reserved or broadcast (240-255.x.x.x).
bool ParseUnicastIPv4(const std::string& text, std::string& reason);
// An IPv6 or an IPv4 text of one host (loopback included): no embedded NUL, not the
// unspecified address, not multicast, for IPv4 the same test as ParseUnicastIPv4.
bool ParseUnicastAddress(const std::string& text, std::string& reason);
// The text for a log line: control characters (an embedded NUL among them) as \xNN.
std::string Printable(const std::string& text);

// The highest TCP port.
constexpr int kMaxPort = 65535;

}  // namespace panelcfg
