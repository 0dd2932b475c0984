/*
 * Checks that both overloads of TrimRight drop exactly one character, whatever it is, and that an
 * empty text stays empty.
 */
#include <gtest/gtest.h>

#include "vtb/string.h"

namespace {

TEST(VtbStringTrimRight, DropsTheLastCharacterOnly) {
  EXPECT_EQ(vtb::string::TrimRight(std::string("192.168.2.50\n")), "192.168.2.50");
  EXPECT_EQ(vtb::string::TrimRight("10.0.0.1\n"), "10.0.0.1");
  EXPECT_EQ(vtb::string::TrimRight(std::string("x")), "");
  EXPECT_EQ(vtb::string::TrimRight(std::string()), "");
  EXPECT_EQ(vtb::string::TrimRight(std::wstring(L"ab")), L"a");
}

}  // namespace
