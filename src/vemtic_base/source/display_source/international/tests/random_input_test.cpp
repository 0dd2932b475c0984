// Text from outside (pool files, projects, terminals) may hold any bytes: the conversions
// and character operations take arbitrary input without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "international/codepage.h"
#include "international/xml_write.h"

namespace {

// Both limits are inclusive, so empty texts occur too. The byte distribution runs over int because
// the standard does not allow character types for uniform_int_distribution.
std::string RandomBytes(std::mt19937& rng, size_t max_len) {
  std::uniform_int_distribution<size_t> len(0, max_len);
  std::uniform_int_distribution<int> byte(1, 255);  // NUL-terminated texts
  std::string s(len(rng), ' ');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

TEST(RandomInput, ConversionsAndCharacterOperationsStayInTheirBuffers) {
  // The fixed seed repeats the same inputs in each run of a build, so a failing round can be
  // reproduced.
  std::mt19937 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    const std::string input = RandomBytes(rng, 40);
    // Covers ids 0 to 12, where 12 is an unknown id.
    const uint32_t id = static_cast<uint32_t>(round % 13);
    const size_t size = 1 + static_cast<size_t>(round % 50);

    std::vector<char> dest(size);
    size_t n = codepage_convert(dest.data(), size, input.c_str(), id);
    // Has to hold before the next line may index dest with n.
    ASSERT_LT(n, size);
    ASSERT_EQ(dest[n], '\0');
    uint32_t count = 0;
    // Id 10 and the unknown id 12 copy the bytes unchanged, so their result need not be valid
    // UTF-8.
    if (id != CODEPAGE_NONE && id < 12) {
      EXPECT_EQ(utf8_count(dest.data(), &count), 0u) << "converted text is UTF-8";
    }

    std::vector<char> in_place(input.begin(), input.end());
    // At least one byte more than the input, so the text is terminated even when size is the
    // smaller number.
    in_place.resize(std::max(size, input.size() + 1), '\0');
    codepage_to_utf8_in_place(in_place.data(), id, in_place.size());
    ASSERT_LT(strlen(in_place.data()), in_place.size());

    std::string text = input;
    utf8_to_codepage_in_place(&text[0], id);
    // Writing a single-byte page can only shorten the text, as each character takes at least one
    // byte in UTF-8.
    ASSERT_LE(strlen(text.c_str()), input.size());

    std::vector<char> buffer(input.begin(), input.end());
    buffer.resize(input.size() + 24, '\0');
    std::string insert = RandomBytes(rng, 12);
    std::vector<char> insert_buffer(insert.begin(), insert.end());
    insert_buffer.push_back('\0');
    (void)utf8_insert(buffer.data(), static_cast<uint32_t>(round % 20), insert_buffer.data(), buffer.size());
    ASSERT_LT(strlen(buffer.data()), buffer.size());
    (void)utf8_delete_char(buffer.data(), static_cast<uint32_t>(round % 7));
    (void)utf8_char_at(buffer.data(), static_cast<uint32_t>(round % 3));
    // Holds for success and error alike: one character has at most three bytes, and an error
    // empties the text.
    ASSERT_LE(strlen(buffer.data()), 3u);

    std::vector<char> xml(input.begin(), input.end());
    // Between 0 and 39 spare bytes let the escaping succeed in some rounds and run out of room in
    // others.
    xml.resize(input.size() + 1 + static_cast<size_t>(round % 40), '\0');
    const errorcode_t rc = xml_escape_in_place(xml.data(), xml.size());
    if (rc == 0) {
      EXPECT_EQ(std::string(xml.data()), xml_escape(input));
    } else {
      // A refused escape must leave the text untouched, not partly replaced.
      EXPECT_EQ(std::string(xml.data()), input);
    }
  }
}

}  // namespace
