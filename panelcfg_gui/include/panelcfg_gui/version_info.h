#pragma once
// What the software page and the camera pages show of the installed programs and the cameras:
// the programs' answers turned into widget texts. The programs run through the command runner
// (argument vectors, standard output only, 30 s each); nothing here touches a widget.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace panelcfg {

// Every program the dialog runs is cut off after this long: a hung program must not keep a
// worker (and with it the camera lock) or the display in this dialog for good.
inline constexpr std::chrono::seconds kCommandTimeout{30};

// The first line of a text, without its newline.
std::string FirstLine(const std::string& text);
// Every line followed by "\n" (also the last one), as a text view shows a program's answer.
std::string LinesText(const std::vector<std::string>& lines);
// A text a widget can take: cut at the first NUL, invalid UTF-8 replaced.
std::string ShownText(const std::string& text);

// The camera firmware bundle's versions: its JSON pretty-printed, quotes and commas blanked,
// from "version" to three characters before "load_to" (or the end). Nothing for a text that is
// not JSON or has no "version".
std::optional<std::string> CameraInfoExcerpt(const std::string& json_text);

// The camera viewer's "--all-versions" answer (its lines joined) split into the seven detail
// fields; a field left empty keeps its label's text. An unreachable camera gives "-" in all seven.
using CameraDetails = std::array<std::optional<std::string>, 7>;
CameraDetails SplitCameraAnswer(const std::string& joined);
CameraDetails UnreachableCamera();

// Four decimal numbers 0-255 joined by dots, nothing else.
bool IsDottedIPv4(const std::string& text);

// Runs argv (standard output only, 30 s at most) and returns its lines; a program that cannot be
// started, or an answer beyond 1 MiB, gives what arrived. A readable cancel_fd kills the program
// (RunOptions::cancel_fd): what arrived before is returned.
std::vector<std::string> ProgramLines(const std::vector<std::string>& argv, int cancel_fd = -1);
// The lines of a file (none when it cannot be read), at most 1 MiB of it.
std::vector<std::string> FileLines(const std::string& path);

}  // namespace panelcfg
