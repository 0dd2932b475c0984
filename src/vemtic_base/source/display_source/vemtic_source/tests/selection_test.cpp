// Selections of a runtime: host records to selectable elements and shapes, and the IF words
// that ranges of source lines compiled to, over a real project of two files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_source/selection.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_source/vemtic_runtime.h"
#include "vemtic_test/temp_root.h"

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

constexpr uint32_t kCairoFb = 2;
constexpr errorcode_t kNoCompiler = 0x47000090;

using PostScript::SelectableElement;
using PostScript::SelectableElements;
using PostScript::SelectionPoint;
using VemticDll::SelectionElementRecord;
using VemticDll::SelectionShape;
using VemticDll::SourceRangeRecord;

// ---------------------------------------------------------------- conversions

struct ConversionCase {
  const char* what;
  std::vector<SelectionElementRecord> records;
};

class SelectionConversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SelectionConversions, RecordsBecomeFreshElementsAndShapes) {
  const ConversionCase& c = GetParam();
  // Left-overs of an earlier selection must not survive a conversion.
  SelectableElements elements;
  elements.push_back(std::make_unique<SelectableElement>());
  elements.back()->id = 999;
  ASSERT_EQ(VemticRuntimePrivate::ToSelectableElements(c.records, elements), 0u);
  ASSERT_EQ(elements.size(), c.records.size());
  for (size_t i = 0; i < c.records.size(); ++i) {
    SCOPED_TRACE(i);
    const SelectableElement& e = *elements[i];
    EXPECT_EQ(e.name, c.records[i].name);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(e.numbers[n], c.records[i].numbers[n]);
    EXPECT_EQ(e.id, c.records[i].id);
    EXPECT_TRUE(e.outline.empty());
    EXPECT_TRUE(e.extra.empty());
    for (double b : e.bounds) EXPECT_EQ(b, 0.0);
    EXPECT_EQ(e.first_position, -1);
    EXPECT_EQ(e.second_position, -1);
  }

  // The back-end fills in the geometry; the shapes carry it back with the identifiers.
  for (size_t i = 0; i < elements.size(); ++i) {
    const double d = static_cast<double>(i);
    elements[i]->outline = {{d, 1.0}, {d + 2.0, 3.5}, {d, 7.25}};
    elements[i]->bounds[0] = d;
    elements[i]->bounds[1] = 1.0;
    elements[i]->bounds[2] = d + 2.0;
    elements[i]->bounds[3] = 7.25;
  }
  std::vector<SelectionShape> shapes(3);
  ASSERT_EQ(VemticRuntimePrivate::ToSelectionShapes(elements, shapes), 0u);
  ASSERT_EQ(shapes.size(), elements.size());
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shapes[i].id, c.records[i].id);
    ASSERT_EQ(shapes[i].outline.size(), 3u);
    EXPECT_EQ(shapes[i].outline[1].x, static_cast<double>(i) + 2.0);
    EXPECT_EQ(shapes[i].outline[2].y, 7.25);
    EXPECT_EQ(shapes[i].bounds[0], static_cast<double>(i));
    EXPECT_EQ(shapes[i].bounds[3], 7.25);
  }
  // A copy: changing the element afterwards leaves the shape as it was.
  if (!elements.empty()) {
    elements[0]->outline.clear();
    EXPECT_EQ(shapes[0].outline.size(), 3u);
  }

  std::vector<uint32_t> ids{42, 43};
  ASSERT_EQ(VemticRuntimePrivate::GetElementIds(elements, ids), 0u);
  std::vector<uint32_t> expected;
  for (const auto& r : c.records) expected.push_back(r.id);
  EXPECT_EQ(ids, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionConversions,
    ::testing::Values(ConversionCase{"none", {}},
                      ConversionCase{"one", {{"button", {1, 2, 3}, 17}}},
                      ConversionCase{"several in order",
                                     {{"gauge", {4, 5, 6}, 30}, {"", {0, 0, 0}, 0}, {"gauge", {4, 5, 6}, 2}}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// ---------------------------------------------------------------- IF positions

// IF words come from "{ ... } if" on lines 2 and 5 of the main file and line 2 of the library.
const char* const kMain =
    "1 2 add\n"
    "1 1 eq { 10 } if\n"
    "(checks.ps) run\n"
    "3 4 add\n"
    "2 2 eq { 20 } if\n";
const char* const kLibrary =
    "5 6 add\n"
    "3 3 eq { 30 } if\n";

class IfPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vemtic::test::WriteFile(root_.path() + "/vemprj.ps", kMain));
    ASSERT_TRUE(vemtic::test::WriteFile(root_.path() + "/checks.ps", kLibrary));
    compiler_ = std::make_unique<VemticDll::VemticCompiler>(root_.path().c_str(), "vemprj.ps");
    ASSERT_EQ(compiler_->CompileProject(), 0u);
    // Every IF word of the table, found without the line records.
    const CPSTab* table = compiler_->GetPSTab();
    for (int i = 0; i < table->GetWordCount(); ++i) {
      if (table->GetCode()[i] == PsOpcode::IF) all_.push_back(i);
    }
    ASSERT_EQ(all_.size(), 3u);  // main line 2, the library, main line 5 in code order
  }
  // The runtime takes the compiler's table as it is when the runtime is made.
  void MakeRuntime() { runtime_ = std::make_unique<VemticRuntimePrivate>(40, 30, compiler_->GetPrivate(), kCairoFb); }
  void TearDown() override {
    runtime_.reset();
    compiler_.reset();
  }

  vemtic::test::TempRoot root_;
  std::unique_ptr<VemticDll::VemticCompiler> compiler_;
  std::unique_ptr<VemticRuntimePrivate> runtime_;
  std::vector<int32_t> all_;
};

TEST_F(IfPositions, EachRangeAddsItsOwnInTheOrderOfTheRanges) {
  struct Case {
    const char* what;
    std::vector<SourceRangeRecord> ranges;
    std::vector<int> expected;  // indices into all_
  };
  const std::vector<Case> cases = {
      {"one line of the main file", {{"vemprj.ps", 2, 2}}, {0}},
      // The library's code lies between lines 3 and 4 of the main file, inside its range.
      {"the whole main file", {{"vemprj.ps", 1, 5}}, {0, 1, 2}},
      {"main lines around the library", {{"vemprj.ps", 2, 2}, {"vemprj.ps", 5, 5}}, {0, 2}},
      {"library before main", {{"checks.ps", 1, 2}, {"vemprj.ps", 5, 5}}, {1, 2}},
      {"lines without IF", {{"vemprj.ps", 3, 4}, {"checks.ps", 1, 1}}, {}},
      {"an unknown file is passed over", {{"nosuch.ps", 1, 9}, {"checks.ps", 2, 2}}, {1}},
      {"last line beyond the file", {{"vemprj.ps", 5, 99}}, {2}},
      {"lines after the file", {{"vemprj.ps", 50, 60}}, {}},
      {"first after last", {{"vemprj.ps", 5, 2}}, {}},
      {"no ranges", {}, {}},
  };
  MakeRuntime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> positions{-7};
    ASSERT_EQ(runtime_->GetIfPositions(c.ranges, positions), 0u);
    std::vector<int32_t> expected{-7};  // what the list held stays in front
    for (int i : c.expected) expected.push_back(all_[i]);
    EXPECT_EQ(positions, expected);
  }
}

TEST_F(IfPositions, NothingOnceTheCompilerIsGone) {
  MakeRuntime();
  compiler_.reset();
  std::vector<int32_t> positions;
  EXPECT_EQ(runtime_->GetIfPositions({{"vemprj.ps", 1, 5}}, positions), kNoCompiler);
  EXPECT_TRUE(positions.empty());
}

TEST_F(IfPositions, ALoadedSnapshotHasNoLinesToAsk) {
  uint32_t length = 0;
  ASSERT_EQ(compiler_->GetCompileSnapshotBufferLength(&length), 0u);
  std::vector<uint8_t> snapshot(length);
  ASSERT_EQ(compiler_->GetCompileSnapshot(snapshot.data(), length), 0u);
  ASSERT_EQ(compiler_->SetCompileSnapshot(snapshot.data(), length), 0u);
  MakeRuntime();
  std::vector<int32_t> positions;
  EXPECT_EQ(runtime_->GetIfPositions({{"vemprj.ps", 1, 5}}, positions), 0u);
  EXPECT_TRUE(positions.empty());
}

}  // namespace
