/*
 * Checks the checksum routines by computing each value along independent routes and comparing
 * them. Known texts pin down the byte-by-byte update chains; these chains, or a table-free bitwise
 * CRC, then serve as the reference for the buffer, text, file and writing forms. Seeded generators
 * supply the bulk data, so a failing length or offset shows up again on the next run. The buffer
 * forms take any running value and return it unclosed, which is why the references are mostly
 * compared without the close step.
 */
#include "vemtic_crc/crc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vemtic_test/temp_root.h"

// Defined in the C test source; C linkage makes the names match when the two objects are linked.
extern "C" uint32_t crc_c_crc32_of(const char* text);
extern "C" crc16_t crc_c_crc16_of(const char* text);

namespace {

// With close false the result is the bare register, the value the buffer and text forms return.
crc16_t Crc16Chain(const std::string& s, crc16_t init, bool close) {
  crc16_t crc = init;
  // Going through unsigned char keeps bytes from 0x80 upward positive before they reach the update
  // routine.
  for (unsigned char c : s) crc = crc16_update(crc, c);
  return close ? crc16_close(crc) : crc;
}

crc16_t Crc16Ibm(const std::string& s) {
  crc16_t crc = crc16_init_ibm();
  for (unsigned char c : s) crc = crc16_update_ibm(crc, c);
  return crc16_close_ibm(crc);
}

// Leaves out init and close so that it can stand beside crc32_memory for an arbitrary incoming
// value.
uint32_t Crc32Chain(const uint8_t* data, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; ++i) crc = crc32_update(crc, data[i]);
  return crc;
}

uint32_t Crc32Chain(const std::string& s) {
  return crc32_close(Crc32Chain(reinterpret_cast<const uint8_t*>(s.data()), s.size(), crc32_init()));
}

struct WorkedValue {
  const char* text;
  uint16_t xmodem;     // init 0, close
  uint16_t itut;       // init 0xFFFF, close
  uint16_t unclosed;   // init 0, no close
  uint16_t ibm;
  uint32_t crc32;
};

TEST(Crc, WorkedValuesOfTheByteChains) {
  const WorkedValue table[] = {
      {"abc", 0x9DD6, 0x8CDA, 0x1EE4, 0x9738, 0xCADBBE3D},
      {"123456789", 0x31C3, 0xE5CC, 0xBEEF, 0xBB3D, 0x340BC6D9},
  };
  for (const auto& w : table) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(Crc16Chain(w.text, crc16_init(), true), w.xmodem);
    EXPECT_EQ(Crc16Chain(w.text, crc16_init_itut(), true), w.itut);
    EXPECT_EQ(Crc16Chain(w.text, crc16_init(), false), w.unclosed);
    EXPECT_EQ(Crc16Ibm(w.text), w.ibm);
    EXPECT_EQ(Crc32Chain(w.text), w.crc32);
    // The buffer and text forms agree with the byte chains.
    auto bytes = reinterpret_cast<const uint8_t*>(w.text);
    auto len = static_cast<uint32_t>(std::strlen(w.text));
    // crc16_memory does not feed the two closing zero bytes, so "abc" must give 0x1EE4 here and
    // not the closed 0x9DD6.
    EXPECT_EQ(crc16_memory(bytes, len, crc16_init()), w.unclosed);
    EXPECT_EQ(crc16_string(w.text, crc16_init_itut()), Crc16Chain(w.text, crc16_init_itut(), false));
    // The same expected value serves the closed chain above and this unclosed buffer form, so
    // crc32_close has to leave the register as it is for these texts.
    EXPECT_EQ(crc32_memory(bytes, len, crc32_init()), w.crc32);
    EXPECT_EQ(crc32_string(w.text, crc32_init()), w.crc32);
  }
}

TEST(Crc, StandardCheckValues) {
  // CRC-16/XMODEM, CRC-16/ARC and CRC-32 (the last one complemented, as the system stores it).
  EXPECT_EQ(Crc16Chain("123456789", 0, true), 0x31C3);
  EXPECT_EQ(Crc16Ibm("123456789"), 0xBB3D);
  // Complementing the stored form 0x340BC6D9 gives the customary CRC-32 check value 0xCBF43926.
  EXPECT_EQ(static_cast<uint32_t>(~Crc32Chain("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc16tab[1], 0x1021);
  EXPECT_EQ(crc32tab[1], 0x77073096u);
  EXPECT_EQ(crc32tab[255], 0x2D02EF8Du);
}

TEST(Crc, BufferFormEqualsTheByteStepOverEveryByteValue) {
  // 65536 is a multiple of the 16-byte step; the 7 extra bytes leave a remainder that must be
  // handled as well.
  std::vector<uint8_t> bytes(65536 + 7);
  uint32_t seed = 4711;
  // A linear congruential generator; the shift by 16 skips its low bits, which repeat after short
  // periods.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  for (crc16_t start : {crc16_t{0}, crc16_t{0xFFFF}, crc16_t{0x1D0F}}) {
    crc16_t chain = start;
    for (uint8_t b : bytes) chain = crc16_update(chain, b);
    EXPECT_EQ(crc16_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), start), chain) << start;
  }
}

// The CRC-16 bit by bit, without a table: the polynomial 0x1021, each message bit shifted in
// behind the register, no final step.
crc16_t Crc16Bitwise(const uint8_t* data, size_t n, crc16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      // The top bit has to be read before the shift pushes it out. For example, register 0x8000
      // with message bit 0 shifts to 0x0000 and then becomes 0x1021.
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<crc16_t>((crc << 1) | ((data[i] >> bit) & 1));
      if (top) crc ^= 0x1021;
    }
  }
  return crc;
}

// However many bytes crc16_memory takes per step, it gives the bitwise CRC for every length,
// every alignment and any incoming value, also with the running value split across calls.
TEST(Crc, Crc16MemoryEqualsTheBitwiseCrcOnAllLengthsAndAlignments) {
  std::mt19937 rng(2024);
  std::vector<uint8_t> data(8192 + 16);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Sixteen offsets cover each alignment relative to a 16-byte step, and lengths 0 to 300 cover
  // the empty buffer, each possible remainder and runs of several steps.
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t len = 0; len <= 300; ++len) {
      const auto seed = static_cast<crc16_t>(rng());
      ASSERT_EQ(crc16_memory(data.data() + offset, static_cast<uint32_t>(len), seed),
                Crc16Bitwise(data.data() + offset, len, seed))
          << "offset " << offset << " length " << len;
    }
  }
  for (size_t len : {1023u, 1024u, 4099u, 8192u}) {
    // 29 bytes are one full step and 13 left over, so the second call starts at an uneven address
    // with a running value taken from the middle of the data.
    crc16_t split = crc16_memory(data.data() + 1, 29, 0x1D0F);
    split = crc16_memory(data.data() + 30, static_cast<uint32_t>(len - 29), split);
    EXPECT_EQ(split, Crc16Bitwise(data.data() + 1, len, 0x1D0F)) << len;
  }
  const auto* check = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc16_close(crc16_memory(check, 9, crc16_init())), 0x31C3) << "CRC-16/XMODEM";
}

TEST(Crc, UsableFromC) {
  EXPECT_EQ(crc_c_crc32_of("123456789"), 0x340BC6D9u);
  EXPECT_EQ(crc_c_crc16_of("abc"), 0x9DD6);
}

TEST(Crc, EmptyAndNullInputsReturnTheIncomingValue) {
  const uint8_t byte = 0x55;
  EXPECT_EQ(crc16_memory(&byte, 0, 0x1234), 0x1234);
  // A null buffer counts as empty even when the length says otherwise.
  EXPECT_EQ(crc16_memory(nullptr, 10, 0x1234), 0x1234);
  EXPECT_EQ(crc16_string("", 0xBEEF), 0xBEEF);
  EXPECT_EQ(crc16_string(nullptr, 0xBEEF), 0xBEEF);
  EXPECT_EQ(crc16_file(nullptr, 0x4321), 0x4321);
  EXPECT_EQ(crc32_memory(&byte, 0, 0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(crc32_memory(nullptr, 100, 0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(crc32_string("", 0x12345678), 0x12345678u);
  EXPECT_EQ(crc32_string(nullptr, 0x12345678), 0x12345678u);
  EXPECT_EQ(crc32_file(nullptr, 0x12345678), 0x12345678u);
  uint32_t crc = 7;
  EXPECT_EQ(crc32_fputs(nullptr, stdout, &crc), EOF);
  EXPECT_EQ(crc32_fputs("x", nullptr, &crc), EOF);
  EXPECT_EQ(crc32_fputc('x', nullptr, &crc), EOF);
  // The three refused writes above must not have moved the running value.
  EXPECT_EQ(crc, 7u);
}

// The sliced (many bytes per step) path of crc32_memory must give exactly the byte-wise chain for
// every length, every alignment and any incoming value, including running values split
// across calls.
TEST(Crc, FastCrc32EqualsByteChainOnAllLengthsAndAlignments) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> data(4096 + 16);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t len = 0; len <= 300; ++len) {
      uint32_t seed = rng();
      ASSERT_EQ(crc32_memory(data.data() + offset, static_cast<uint32_t>(len), seed),
                Crc32Chain(data.data() + offset, len, seed))
          << "offset " << offset << " length " << len;
    }
  }
  // The longest run starts at offset 3 and ends at 4099, inside the 4112 bytes that were filled.
  for (size_t len : {1021u, 2048u, 4095u, 4096u}) {
    EXPECT_EQ(crc32_memory(data.data() + 3, static_cast<uint32_t>(len), crc32_init()),
              Crc32Chain(data.data() + 3, len, crc32_init()));
    // Split at an odd place: the running value carries over.
    uint32_t split = crc32_memory(data.data(), 13, crc32_init());
    split = crc32_memory(data.data() + 13, static_cast<uint32_t>(len - 13), split);
    EXPECT_EQ(split, Crc32Chain(data.data(), len, crc32_init()));
  }
}

TEST(Crc, FilesAreReadFromTheStartWhateverThePosition) {
  vemtic::test::TempDir dir;
  std::string path = dir / "data.bin";
  std::string content;
  // 7 and 256 share no factor, so the content runs through all 256 byte values, zero included.
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(vemtic::test::WriteFile(path, content));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 1234, SEEK_SET);
  auto bytes = reinterpret_cast<const uint8_t*>(content.data());
  auto len = static_cast<uint32_t>(content.size());
  EXPECT_EQ(crc32_file(f, crc32_init()), Crc32Chain(bytes, len, crc32_init()));
  // At the end of the file a routine that did not rewind would read nothing and return the init
  // value.
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(crc16_file(f, crc16_init_itut()), crc16_memory(bytes, len, crc16_init_itut()));
  std::fclose(f);
}

TEST(Crc, WritingAdvancesTheRunningValueOverWhatWasWritten) {
  vemtic::test::TempDir dir;
  std::string path = dir / "doc.xml";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  uint32_t crc = crc32_init();
  EXPECT_GE(crc32_fputs("<Doc>12345", f, &crc), 0);
  EXPECT_EQ(crc32_fputc('6', f, &crc), '6');
  EXPECT_GE(crc32_fputs("789</Doc>", f, &crc), 0);
  // Closing flushes the buffered output; the file is read back by path afterwards.
  std::fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(path), "<Doc>123456789</Doc>");
  EXPECT_EQ(crc, Crc32Chain("<Doc>123456789</Doc>"));
}

}  // namespace
