#pragma once
// String helpers of the standard-library extension shared by the display programs.
#include <string>

namespace vtb::string {

// A copy of the text without its last character (e.g. the newline behind an address read
// from a command's output). An empty text gives an empty text.
template <typename CharT, typename Traits, typename Alloc>
std::basic_string<CharT, Traits, Alloc> TrimRight(const std::basic_string<CharT, Traits, Alloc>& text) {
  if (text.empty()) return text;
  return text.substr(0, text.size() - 1);
}

template <typename CharT>
std::basic_string<CharT> TrimRight(const CharT* text) {
  return TrimRight(std::basic_string<CharT>(text ? text : std::basic_string<CharT>().c_str()));
}

}  // namespace vtb::string
