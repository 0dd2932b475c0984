// The type-name printers: every member's name, and the fixed text for the zero member and
// for numbers outside the enum.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "camhub/instruction_names.h"

namespace {

// Every instantiation has the plain signature std::string(int), so the table below can hold
// printers of different enum types in one array. The cast also carries numbers that belong to no
// member, such as -1, to the printer.
template <typename T>
std::string Name(int value) {
  std::ostringstream out;
  out << static_cast<T>(value);
  return out.str();
}

struct NameCase {
  std::string (*print)(int);
  int value;
  const char* name;
};

// Each enum is probed at zero, at its first and last member and one past the last: for
// InstrControlType these are 0, 1, 3 and 4. A member appended to an enum therefore breaks its
// "Unknown" row, and both that row and the last-member row have to move.
TEST(InstructionNames, MembersAndFallbacks) {
  const NameCase cases[] = {
      {Name<InstrControlType>, 1, "stop_all"},
      {Name<InstrControlType>, 3, "update_all"},
      {Name<InstrControlType>, 0, "Unknown control command"},
      {Name<InstrControlType>, 4, "Unknown control command"},
      {Name<InstrControlType>, -1, "Unknown control command"},
      {Name<InstrBoolType>, 1, "stream"},
      {Name<InstrBoolType>, 9, "image_contrast_auto"},
      {Name<InstrBoolType>, 14, "text_overlay_enable"},
      {Name<InstrBoolType>, 0, "Unknown bool command"},
      {Name<InstrBoolType>, 15, "Unknown bool command"},
      {Name<InstrNumType>, 1, "image_size_x"},
      {Name<InstrNumType>, 18, "roi_source_size_x"},
      {Name<InstrNumType>, 27, "lane_overlay_x3"},
      {Name<InstrNumType>, 34, "text_overlay_size"},
      {Name<InstrNumType>, 0, "Unknown num command"},
      {Name<InstrNumType>, 35, "Unknown num command"},
      {Name<InstrStrType>, 1, "mac_address"},
      {Name<InstrStrType>, 5, "lane_overlay_col0_R"},
      {Name<InstrStrType>, 13, "lane_overlay_col2_B"},
      {Name<InstrStrType>, 17, "text_overlay_colB"},
      {Name<InstrStrType>, 0, "Unknown string command"},
      {Name<InstrStrType>, 18, "Unknown string command"},
      {Name<InstrFlagType>, 1, "single_shot"},
      {Name<InstrFlagType>, 9, "rav_identfication"},
      {Name<InstrFlagType>, 15, "is_online"},
      {Name<InstrFlagType>, 23, "frame_maxtime"},
      {Name<InstrFlagType>, 0, "Unknown flag command"},
      {Name<InstrFlagType>, 24, "Unknown flag command"},
      {Name<InstrFlagType>, 2147483647, "Unknown flag command"},
  };
  // The printer returns a std::string, so the comparison is by content, not by pointer. The number
  // is added because several rows share the same expected text.
  for (const NameCase& c : cases) EXPECT_EQ(c.print(c.value), c.name) << c.value;
}

}  // namespace
