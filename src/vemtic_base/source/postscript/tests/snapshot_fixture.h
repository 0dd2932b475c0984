/*
 * Gives the snapshot tests two sources of bytes. SnapshotBytes spells out a snapshot field by
 * field without using the table's writer, so it can also produce malformed ones, while Serialize
 * returns what a real table writes. FillTable prepares such a table; its fixed positions and texts
 * are the values the tests expect to read back.
 */
#pragma once
// Snapshot bytes for the tests: a little-endian field writer, and a table that fills every
// section of the format.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"

// Each call appends at the end and returns the object, so a chain of calls reads in the order of
// the bytes.
class SnapshotBytes {
 public:
  SnapshotBytes& U16(uint16_t v) {
    data_.push_back(static_cast<char>(v & 0xFF));
    data_.push_back(static_cast<char>(v >> 8));
    return *this;
  }
  SnapshotBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  SnapshotBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // The bits are copied into an integer and shifted out, which gives the same byte order on every
  // host.
  SnapshotBytes& F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) data_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  // The last byte is always a NUL: text is cut to size - 1 characters and the rest cleared. The
  // size must be at least 1.
  SnapshotBytes& Fixed(const std::string& text, std::size_t size) {
    std::string field = text.substr(0, size - 1);
    field.resize(size, '\0');
    data_ += field;
    return *this;
  }
  SnapshotBytes& Padded(const std::string& text) {
    // Length including the terminator, rounded up to a multiple of four: "abc" takes 4 bytes,
    // "abcd" takes 8.
    std::size_t length = (text.size() + 1 + 3) & ~std::size_t{3};
    U32(static_cast<uint32_t>(length));
    std::string field = text;
    field.resize(length, '\0');
    data_ += field;
    return *this;
  }
  SnapshotBytes& Plain(const std::string& text) {
    // The count includes the NUL but no padding, so "alpha" is written as 6.
    U32(static_cast<uint32_t>(text.size() + 1));
    data_ += text;
    data_.push_back('\0');
    return *this;
  }
  // The full header with the given counts.
  SnapshotBytes& Header(int32_t words, int32_t texts, int32_t variables) {
    // These fields take 36 bytes and the nine integers after them another 36, which puts the three
    // counts at offsets 60, 64 and 68. With the 64 and 640 byte texts and the last integer the
    // header is 780 bytes long.
    U32(1011).U16(0x1234).U32(1700000000).Fixed("1.2", 8).Fixed("", 8).Fixed("5.522", 8).U16(7);
    I32(0).I32(0).I32(800).I32(480).I32(1).I32(2).I32(words).I32(texts).I32(variables);
    return Fixed("table", 64).Fixed("info", 640).I32(-1);
  }
  // Font, page, cvx and map counts of an otherwise empty body.
  SnapshotBytes& EmptyTail() { return I32(0).I32(0).I32(0).I32(0); }

  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

inline std::string Serialize(CPSTab& table, int mode) {
  std::ostringstream out;
  table.SerializeToOstream(out, mode);
  return out.str();
}

// A table with something in every section that the writer produces from its own state.
inline void FillTable(CPSTab& t) {
  namespace op = PsOpcode;
  t.SetSourceCrc(0xBEEF);
  t.SetSourceTime(1690000000);
  t.SetProjectVersion("2.01");
  t.SetCompilerVersion("5.522.3");
  t.SetBoundingBox(0, 0, 800, 480);
  t.SetPosition(PSTAB_POSITION_LEFT_BOTTOM);
  t.SetScalingMode(PSTAB_SCALING_BEST_FIT);
  t.SetTableName("snapshot table");
  t.SetTableInfo("carried only by snapshots");
  const int page = t.AddStringConstant("main", false, false);
  t.AddStringConstant("abc", false, false);
  t.AddStringConstant("abcd", false, false);
  t.AddStringConstant(std::string(639, 'L').c_str(), false, false);
  t.AddStringConstant("", false, false);
  t.SetStringConstantPosition(page, 5);
  t.AppendWord(op::NOPERATION);
  // One word and these four precede the first push, so the page's code begins at word 5, the
  // position used for "main" throughout.
  t.AppendWords(op::PAGE, op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(page));
  for (int i = 0; i < 10; ++i) t.AppendWordPair(op::PUSH_num, static_cast<uint32_t>(i * 1000));
  t.AppendWord(op::RETURN);
  t.BuildPageTable();
  t.AddCvxTargetAt(page, 5);
  t.AddCvxTarget(1);
  t.AddProcedure("main", 5);
  t.AddProcedure("a_procedure", 7);
  t.AddProcedure(std::string(200, 'p'), 9);  // longer than any fixed name buffer

  CPSVars& vars = *t.GetVars();
  int i = -1;
  vars.Add("counter", &i);
  vars.SetInitialInteger(i, 7);
  vars.SetInteger(i, -3);
  vars.SetDeclaration("counter", "/counter 7 def", 3, PSVAR_INTEGER);
  vars.Add("speed", &i);
  vars.SetInitialReal(i, 1.5f);
  vars.SetReal(i, 2.25f);
  vars.Add("label", &i);
  vars.SetInitialText(i, "(hello)");
  vars.SetString(i, std::string(639, 's').c_str());
  // Set directly in the entry, so that these two fields also carry something recognisable through
  // a snapshot.
  vars.GetEntry(i)->second_text = "second";
  vars.GetEntry(i)->reserved = 0xA5A5A5A5;
  vars.GetString(i);  // read flag
  vars.Add("flag", &i);
  vars.SetBoolean(i, true);
  vars.StoreBoolean(i, false);  // written flag
}
