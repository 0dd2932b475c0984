// A whole page from byte-code to drawing calls: a small program assembled here runs through the
// real run loop into a recording engine, and the recording must hold exactly the calls the page
// asks for, in order and with their operands where the program put them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ps_recording/ps_recording.h"
#include "text_engine_fixture.h"

// Failures name the calls instead of dumping their bytes.
void PrintTo(const PostScriptCall& call, std::ostream* os) { *os << call.toString(); }

using namespace PsOpcode;
using T = PostScriptCallType;

namespace {

constexpr uint32_t MOVETO = 0x7B03;
constexpr uint32_t LINETO = 0x7B05;
constexpr uint32_t CURVETO = 0x7B0C;
constexpr uint32_t STROKE = 0x7B0F;
constexpr uint32_t TRANSFORM = 0x7A0B;
constexpr uint32_t ITRANSFORM = 0x7A0D;
constexpr uint32_t SHOW = 0x7E00;
constexpr uint32_t CURVETO_OPTIMISED = 0x8301;
constexpr uint32_t TYPESET_POSTSCRIPT = 0x8501;

// Records every call; the engine behind it keeps a real matrix and draws nothing. A page is
// shown by counting it.
class PageRecorder : public PostScript::PS_Recording {
 public:
  explicit PageRecorder(RuntimeContainer& c) : PS_Recording(c, std::make_unique<TextLog>(c)) {
    setState(PostScript::RecordingState::RecordCalls);
  }
  errorcode_t copypage() override {
    ++pages;
    return 0;
  }
  int pages = 0;
};

TEST(PageProgram, RecordedCallsAreExactlyThePage) {
  RunFixture f;
  PageRecorder recorder(f.container);
  f.container.SetActiveBackend(&recorder);

  ByteCode b;
  AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}, {'B', 5, 8}, {11, 0, 9}});
  b.table.SelectFont(4, 20.0);
  auto matrix = [&b] {
    b.Op(PUSH_m);
    for (int32_t v : {2, 0, 0, 3, 10, 20}) b.Word(static_cast<uint32_t>(v));
  };
  b.Op(TYPESET_POSTSCRIPT);
  // A path: a point, a curve with its six numbers, and the compiler's packed curve.
  b.Num(10).Num(20).Op(MOVETO);
  b.Num(1).Num(2).Num(3).Num(4).Num(5).Num(6).Op(CURVETO);
  b.Op(CURVETO_OPTIMISED);
  for (int32_t v : {1, 4, 2, 5, 3, 6}) b.Word(static_cast<uint32_t>(v));
  // Points mapped through a matrix operand: (1, 2) goes to (12, 26) and back.
  b.Num(1).Num(2);
  matrix();
  b.Op(TRANSFORM).Op(MOVETO);
  b.Num(12).Num(26);
  matrix();
  b.Op(ITRANSFORM).Op(LINETO).Op(STROKE);
  // A text in the project's own font: each character re-enters SHOW through its glyph.
  b.Num(30).Num(40).Op(MOVETO).Str("AB").Op(SHOW);
  b.Op(COPYPAGE);

  f.Load(b);
  recorder.clearRecording();
  ASSERT_EQ(f.psd().StartOrResumeInterpret(-1, static_cast<uint32_t>(-1)), 0u);
  EXPECT_TRUE(f.recorder.errors.empty());
  EXPECT_EQ(f.recorder.completions, 1);
  EXPECT_EQ(recorder.pages, 1);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  EXPECT_EQ(f.psd().GetTextMarker(), -1);
  EXPECT_EQ(f.psd().GetCallDepth(), 0);

  std::vector<PostScriptCall> calls = recorder.getCalls();
  // The font choice of the run's start and the colours around the run are not the page's.
  while (!calls.empty() && calls.front().type != T::MOVETO) calls.erase(calls.begin());
  while (!calls.empty() && calls.back().type == T::SETCOLOR) calls.pop_back();
  // Texts are kept beside the calls; a call holds the text's index.
  for (PostScriptCall& call : calls) {
    if (call.type != T::SHOW_START) continue;
    ASSERT_LT(call.paramA, recorder.getStrings().size());
    EXPECT_EQ(recorder.getStrings()[static_cast<size_t>(call.paramA)], "AB");
    call.paramA = 0;
  }
  const std::vector<PostScriptCall> expected = {
      {T::MOVETO, 10, 20},
      {T::CURVETO, 1, 2, 3, 4, 5, 6},
      {T::CURVETO, 1, 2, 3, 4, 5, 6},
      {T::MOVETO, 12, 26},
      {T::LINETO, 1, 2},
      {T::STROKE},
      {T::MOVETO, 30, 40},
      {T::SETANTIALIAS, 1},
      {T::SHOW_START, 0, 1, 22, 18, 30, 40},  // the text AB
      {T::SETLINEWIDTH, 0},
      {T::TRANSLATE, 30, 40},
      {T::SCALE, 2, 2},
      {T::TRANSLATE_FIT_TO_RASTER},
      // A
      {T::SETMATRIX, 2, 0, 0, 2, 30, 40},
      {T::MOVETO, 0, 0},
      {T::TRANSLATE, 0, 0},
      {T::TRANSLATE_FIT_TO_RASTER},
      {T::LINETO, 65, 65},
      // B
      {T::SETMATRIX, 2, 0, 0, 2, 30, 40},
      {T::MOVETO, 0, 0},
      {T::TRANSLATE, 6, 0},
      {T::TRANSLATE_FIT_TO_RASTER},
      {T::LINETO, 66, 66},
      // the point after the text, the state before it
      {T::MOVETO, 5, 0},
      {T::SHOW_END},
      {T::SETANTIALIAS, 0},
      {T::SETMATRIX, 1, 0, 0, 1, 0, 0},
      {T::SETLINEWIDTH, 1},
      // the frame's end: the foreground colour and a hairline for the next frame
      {T::SETCOLOR, 1, 1, 1},
      {T::SETLINEWIDTH, 0},
  };
  EXPECT_EQ(calls, expected);
  f.container.SetActiveBackend(&f.engine);
}

}  // namespace
