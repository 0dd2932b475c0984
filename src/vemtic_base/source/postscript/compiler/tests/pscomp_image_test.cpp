// The compiled image of generated projects, byte for byte: the table's snapshot (code words,
// variables, texts, procedures, fonts and header) is held against a digest taken from a build
// known to be right, so that work on the compiler's speed cannot change what it produces.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "compile_fixture.h"
#include "generated_project.h"

namespace {

using compiler_test::Project;

// FNV-1a over the image: any changed, missing or extra byte changes it.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return h;
}

struct ImageCase {
  int lines;
  int words;
  int variables;
  int texts;
  std::size_t size;
  uint64_t digest;
};

class Image : public ::testing::TestWithParam<ImageCase> {};

TEST_P(Image, GeneratedProjectCompilesToTheKnownImage) {
  const ImageCase& c = GetParam();
  const Project project;
  compiler_test::GenerateProject(project.path(), c.lines);
  compiler_test::Compilation compiled;
  pscomp_open_source(compiled.ctx.get(), "vemprj.ps", compiler_test::OpenBelowRoot, compiler_test::CloseFile, 1,
                     16384);
  ASSERT_EQ(pscomp_compile(compiled.ctx.get()), 0u);
  CPSTab& table = compiled.Table();
  EXPECT_EQ(table.GetWordCount(), c.words);
  EXPECT_EQ(table.GetVars()->GetCount(), c.variables);
  EXPECT_EQ(table.GetStringConstantCount(), c.texts);
  std::ostringstream image;
  table.SerializeToOstream(image, PSTAB_SNAPSHOT_FULL);
  EXPECT_EQ(image.str().size(), c.size);
  EXPECT_EQ(Digest(image.str()), c.digest) << std::hex << Digest(image.str());
}

// A project smaller than every table's first allocation, and one that outgrows them all.
INSTANTIATE_TEST_SUITE_P(Generated, Image,
                         ::testing::Values(ImageCase{300, 3046, 64, 124, 23796, 0x1afcf678e191c43eULL},
                                           ImageCase{30000, 277996, 5914, 10474, 2115924, 0xa60f2d1568a77405ULL}),
                         [](const auto& info) { return std::to_string(info.param.lines) + "Lines"; });

}  // namespace
