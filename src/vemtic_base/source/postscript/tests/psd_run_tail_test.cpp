// The run entry with the host's own error handling, the typesetting mode chosen at the start of
// a run and after an engine switch, the page background and the marking cross.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphic/graph_screen.h"
#include "message_component/msg_put.h"
#include "message_component/test_message_store.h"
#include "syscheck/taskinfo.h"
#include "text_engine_fixture.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_test/temp_root.h"

using namespace PsOpcode;

namespace {

// Palette index n comes out as the colour (n, 0, 0), so the log names the index.
void IndexAsRed(uint32_t index, double* r, double* g, double* b, uint32_t, uint32_t) {
  *r = index;
  *g = 0.0;
  *b = 0.0;
}
// The 256-colour answer makes PaintBackground fill a rectangle, the 16-colour answer makes it call
// erasepage; the background tests below check both ways.
uint32_t Palette256() { return 1; }
uint32_t Palette16() { return 0; }

// Installs a palette for the scope of a test.
struct PaletteScope {
  // Declare it before the fixture of a test, so that the palette outlives the interpreter that
  // asks for colours.
  explicit PaletteScope(bool palette256) {
    LegacyGraphicServices services{};
    services.palette_rgb = IndexAsRed;
    services.uses_palette256 = palette256 ? Palette256 : Palette16;
    ps_set_legacy_services(&services);
  }
  // The services are set for the whole process and not for one container, so without this the
  // palette would carry over into later tests.
  ~PaletteScope() { ps_set_legacy_services(nullptr); }
};

// The text log with the page operations the run entry and the background use.
class PageLog : public TextLog {
 public:
  explicit PageLog(RuntimeContainer& c) : TextLog(c) {}
  void initpage(double w, double h) override { note("initpage " + num(w) + " " + num(h)); }
  // Logs the red part alone, which is where IndexAsRed puts the palette index. The colour is also
  // passed on to TextLog, because the marking cross test reads it back through currentrgbcolor.
  void setrgbcolor(double r, double g, double b) override {
    note("colour " + num(r));
    TextLog::setrgbcolor(r, g, b);
  }
  void erasepage() override { note("erasepage"); }
  void rectfill(double x, double y, double w, double h) override {
    note("rectfill " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
  }
  void stroke() override { note("stroke"); }
  // The device size is fixed at 320 by 240. The background rectangle -1 -1 321 241 follows from
  // it: it starts one unit outside and is one unit larger than the device each way.
  double getwidth() override { return 320.0; }
  double getheight() override { return 240.0; }
  errorcode_t copypage() override {
    note("copypage");
    return copypage_result;
  }
  errorcode_t copypage_result = 0;
};

struct TailFixture : RunFixture {
  TailFixture() {
    container.SetActiveBackend(&log);
    psd().SetBackendFailurePause(0);
  }
  // Gives the container its former engine back before log, a member of this class, is destroyed;
  // otherwise the container would be left with a dangling pointer.
  ~TailFixture() { container.SetActiveBackend(&engine); }
  errorcode_t Go(ByteCode& b) {
    Load(b);
    // Loading may call the engine too, so the log is emptied after it and holds the calls of the
    // run alone.
    log.calls.clear();
    return psd().StartOrResumeInterpret(-1, static_cast<uint32_t>(-1));
  }
  PageLog log{container};
};

// Code of three pushes: words 0, 2 and 4 push 1, 2 and 3.
void ThreePushes(ByteCode& b) { b.Num(1).Num(2).Num(3); }

// Reads the integer field of the live entries from the bottom up without looking at their tags, so
// it suits programs that push nothing but integers.
std::vector<int32_t> Integers(RunFixture& f) {
  std::vector<int32_t> out;
  for (int k = PS_STACK_BOTTOM; k < f.psd().GetStackPointer(); ++k) out.push_back(f.psd().Entry(k).v.i);
  return out;
}

TEST(InterpretWithCallback, StartWordAndEndOfTheCode) {
  struct Case {
    int32_t start;
    int32_t end;
    std::vector<int32_t> stack;
  };
  // A start that is negative or not below the end falls back to word 0: -3 with 6, 4 with 4 and 2
  // with -1 all run the three pushes. 2 with 3 is accepted, and the run still goes past word 3 and
  // pushes both 2 and 3.
  const Case cases[] = {
      {2, 6, {2, 3}},   {0, 6, {1, 2, 3}}, {-3, 6, {1, 2, 3}}, {4, 4, {1, 2, 3}},
      {2, -1, {1, 2, 3}}, {2, 3, {2, 3}},  // the end only checks the start; the code runs to its end
  };
  for (const Case& c : cases) {
    TailFixture f;
    ByteCode b;
    ThreePushes(b);
    f.Load(b);
    EXPECT_EQ(f.psd().InterpretWithCallback(nullptr, c.start, c.end, 100, 50), 0u) << c.start << " " << c.end;
    EXPECT_EQ(Integers(f), c.stack) << c.start << " " << c.end;
    EXPECT_EQ(f.psd().GetPageWidth(), 100);
    EXPECT_EQ(f.psd().GetPageHeight(), 50);
  }
}

TEST(InterpretWithCallback, PageSizeFromTheTable) {
  for (const auto& size : {std::pair<int32_t, int32_t>{-1, 50}, {100, -1}}) {
    TailFixture f;
    ByteCode b;
    // One negative dimension is enough to drop both arguments: -1 by 50 gives 400 by 300 from this
    // box, not 400 by 50.
    b.table.SetBoundingBox(0, 0, 400, 300);
    ThreePushes(b);
    f.Load(b);
    f.log.calls.clear();
    EXPECT_EQ(f.psd().InterpretWithCallback(nullptr, 0, 6, size.first, size.second), 0u);
    EXPECT_EQ(Only(f.log.calls, "initpage"), std::vector<std::string>{"initpage 400 300"});
  }
}

TEST(InterpretWithCallback, OperatorErrorsGoToTheCallback) {
  struct Case {
    const char* name;
    bool with_callback;
    // What the callback returns: 0 lets the run go on with the word after the failing one, and any
    // other value ends the run and becomes its result.
    errorcode_t verdict;
    errorcode_t result;
    std::vector<int32_t> stack;
    uint32_t error_stop;
  };
  const Case cases[] = {
      {"no callback: the error ends the run", false, 0, 0x47000019, {1}, 1},
      {"callback goes on", true, 0, 0, {1, 3}, 0},
      {"callback ends the run with its own code", true, 0x1234, 0x1234, {1}, 1},
  };
  for (const Case& c : cases) {
    TailFixture f;
    ByteCode b;
    // The push fills words 0 and 1, so IFELSE is word 2, the position reported to the callback. A
    // lone integer does not satisfy it and it fails with 0x47000019; the 1 stays on the stack, and
    // the 3 is added only if the run goes on.
    b.Num(1).Op(IFELSE).Num(3);
    f.Load(b);
    std::vector<std::pair<errorcode_t, int32_t>> seen;
    const CPSTab* seen_table = nullptr;
    PsInterpretErrorCallback callback;
    if (c.with_callback) {
      callback = [&](errorcode_t rc, const PsInterpretErrorRecord& where) {
        seen.emplace_back(rc, where.position);
        seen_table = where.table;
        return c.verdict;
      };
    }
    EXPECT_EQ(f.psd().InterpretWithCallback(callback, 0, 5, 100, 50), c.result) << c.name;
    EXPECT_EQ(Integers(f), c.stack) << c.name;
    EXPECT_EQ(f.container.GetRunStatus(PS_RUN_STATUS_ERROR_STOP), c.error_stop) << c.name;
    if (c.with_callback) {
      ASSERT_EQ(seen.size(), 1u) << c.name;
      EXPECT_EQ(seen[0].first, 0x47000019u) << c.name;
      EXPECT_EQ(seen[0].second, 2) << c.name << ": the failing word";
      EXPECT_EQ(seen_table, &b.table) << c.name;
    }
    EXPECT_TRUE(f.recorder.errors.empty()) << c.name << ": the container's report is not used";
  }
}

TEST(InterpretWithCallback, BackEndFailureEndsTheRunWithoutTheCallback) {
  vemtic::test::TempRoot root;
  // The store is opened before the run, so that the message the failure sends can be read back
  // from it.
  vemtic::test::MessageStore store;
  ASSERT_TRUE(store.open());
  TailFixture f;
  f.log.copypage_result = 0x47000010;
  ByteCode b;
  b.Num(1).Op(COPYPAGE).Num(3);
  f.Load(b);
  int calls = 0;
  const auto callback = [&](errorcode_t, const PsInterpretErrorRecord&) {
    ++calls;
    // Returning 0 would let the run go on, so a stack without the 3 also shows that the callback
    // had no say.
    return errorcode_t{0};
  };
  EXPECT_EQ(f.psd().InterpretWithCallback(callback, 0, 5, 100, 50), 0x47000010u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Integers(f), std::vector<int32_t>{1});
  // The position stays on COPYPAGE, word 2, instead of moving past it.
  EXPECT_EQ(f.psd().GetPc(), 2);
  EXPECT_NE(taskinfo_get_last_run(TASKINFO_ID_PS), 0u) << "the watchdog heard of the run";
  // The message store hears of it as an error, with the failing word and its position.
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, 0x47000010u);
  // Compares the top four of the low 16 flag bits and leaves the other flags open.
  EXPECT_EQ(records[0].flags & 0xF000u, 0xA000u);
  uint16_t pos = 0;
  uint32_t word = 0, at = 0;
  // The data is read in the order it was written, first the word and then its position; pos moves
  // on with each read.
  msg_data_get_u32(records[0].data, &pos, &word);
  msg_data_get_u32(records[0].data, &pos, &at);
  EXPECT_EQ(word, static_cast<uint32_t>(COPYPAGE));
  EXPECT_EQ(at, 2u);
}

// ---- typesetting mode at the start of a run and after an engine switch ----

TEST(RunStart, ChoosesTheTypesettingMode) {
  vemtic::test::TempDir dir;
  // The content is not a real font. With this logging engine the presence of the file is enough
  // for mode 1.
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "font.ttf", "font"));
  struct Case {
    const char* name;
    bool legacy;
    bool font_file;
    bool compiled_font;
    int32_t mode;
    bool selects_default_font;
  };
  // The legacy engine is decided first: with fonts in the program it takes mode 0, without them
  // the mode stays at 3, as it was before the run. Other engines take mode 1 if the font file
  // exists and mode 2 if not, and both of these select the default font once.
  const Case cases[] = {
      {"FreeType first", false, true, true, 1, true},
      {"Cairo without the font file", false, false, true, 2, true},
      {"legacy graphic with project fonts", true, true, true, 0, false},
      {"legacy graphic without any font keeps the mode", true, false, false, 3, false},
  };
  for (const Case& c : cases) {
    TailFixture f;
    f.log.legacy = c.legacy;
    f.container.SetFontFile(c.font_file ? dir / "font.ttf" : dir / "none.ttf");
    ByteCode b;
    if (c.compiled_font) AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}});
    b.Num(1);
    EXPECT_EQ(f.Go(b), 0u) << c.name;
    EXPECT_EQ(f.psd().GetTypesettingMode(), c.mode) << c.name;
    EXPECT_EQ(Only(f.log.calls, "selectfont").size(), c.selects_default_font ? 1u : 0u) << c.name;
    // The same choice for the host's run entry.
    f.log.calls.clear();
    EXPECT_EQ(f.psd().InterpretWithCallback(nullptr, 0, 1, 10, 10), 0u) << c.name;
    EXPECT_EQ(f.psd().GetTypesettingMode(), c.mode) << c.name;
  }
}

TEST(RunStart, FailedDefaultFontEndsTheRunBeforeItsFirstWord) {
  // An engine whose font machinery cannot give its default font.
  struct NoFonts : PageLog {
    using PageLog::PageLog;
    // An arbitrary non-zero code that has to come out unchanged as the result of both run entries.
    int32_t selectfont(const char*, double) override { return 9; }
  };
  RunFixture f;
  NoFonts log(f.container);
  f.container.SetActiveBackend(&log);
  ByteCode b;
  b.Num(1);
  EXPECT_EQ(f.Run(b), 9u);
  // An empty stack shows that not even the first push was carried out.
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  EXPECT_EQ(f.psd().InterpretWithCallback(nullptr, 0, 2, 10, 10), 9u);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  // The log is declared after the fixture and is destroyed before it, so the container must let go
  // of it here.
  f.container.SetActiveBackend(&f.engine);
}

TEST(EngineSwitch, NewDrawingEngineSetsTextsItself) {
  RunFixture f;
  ByteCode b;
  b.Num(1);
  f.Load(b);
  f.psd().SetPageSize(200, 100);
  // The container owns the engine the switch replaces.
  f.container.ReplaceActiveBackend(std::make_unique<PS_Without_Backend>(f.container));
  // The type is chosen first and the switch happens in execute(), which puts a new engine into the
  // container.
  f.psd().GetEngineSwitch().SetEngineType(PostScript::RenderingEngineType::WithoutBackend);
  f.psd().GetEngineSwitch().execute();
  PS* fresh = f.container.GetActiveBackend();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getType(), PS_TYPE_WITHOUT_BACKEND);
  EXPECT_EQ(f.psd().GetTypesettingMode(), 2) << "a drawing engine sets texts itself";
  // The engine owned by the container is dropped first. The fixture's engine is then set as a
  // plain pointer, since it belongs to the fixture and must not be handed over for deletion.
  f.container.ReplaceActiveBackend(nullptr);
  f.container.SetActiveBackend(&f.engine);
}

// ---- page background and marking cross ----

TEST(PaintBackground, FillsTheWholeDeviceInTheBackgroundColour) {
  PaletteScope palette(true);
  TailFixture f;
  ByteCode b;
  b.Num(7);
  f.Load(b);
  // Stands for an entry of the running program. PaintBackground keeps the matrix on the same stack
  // while it paints, so this 5 has to be on top again afterwards.
  f.psd().PushInteger(5);
  f.log.calls.clear();
  EXPECT_EQ(f.psd().PaintBackground(), 0u);
  const std::vector<std::string> expected = {
      "colour 17",                    // background
      "initmatrix 1 2 1",             // the page's initial matrix (plain container: centred, fitted)
      "rectfill -1 -1 321 241",       // every device pixel
      "setmatrix 1 1 0 0",            // the program's matrix again
      "colour 16",                    // foreground
  };
  // The initial matrix depends on the container; compare the rest.
  std::vector<std::string> heard = f.log.calls;
  // The arguments are overwritten but the call stays in the list, so its place between the
  // background colour and the rectangle is still checked.
  for (std::string& c : heard) {
    if (c.rfind("initmatrix", 0) == 0) c = "initmatrix 1 2 1";
  }
  EXPECT_EQ(heard, expected);
  ASSERT_EQ(f.psd().GetStackCount(), 1u) << "the saved matrix is taken off again";
  EXPECT_EQ(f.Top().v.i, 5);
}

TEST(PaintBackground, SixteenColoursEraseOnTheLegacyEngine) {
  PaletteScope palette(false);
  // With a terminal engine set the painting goes there and the active engine hears nothing;
  // without one the active engine does the same three calls.
  for (bool terminal : {true, false}) {
    TailFixture f;
    PageLog legacy(f.container);
    if (terminal) f.container.SetTerminalBackend(&legacy);
    f.log.calls.clear();
    EXPECT_EQ(f.psd().PaintBackground(), 0u);
    const std::vector<std::string> expected = {"colour 17", "erasepage", "colour 16"};
    EXPECT_EQ(terminal ? legacy.calls : f.log.calls, expected) << terminal;
    if (terminal) {
      EXPECT_TRUE(f.log.calls.empty());
    }
    // Done in both passes, before legacy goes out of scope while the container still lives.
    f.container.SetTerminalBackend(nullptr);
  }
}

TEST(MarkingCross, FourteenLinesInTwoColoursAndTheColourBack) {
  PaletteScope palette(true);
  TailFixture f;
  ByteCode b;
  // Makes w 100 and h 50 in the line ends checked below.
  b.table.SetBoundingBox(0, 0, 100, 50);
  b.Num(1);
  f.Load(b);
  f.log.setrgbcolor(0.0, 0.0, 1.0);  // the program's colour: blue
  f.log.calls.clear();
  EXPECT_EQ(f.psd().DrawMarkingCross(), 0u);
  const std::vector<std::string>& calls = f.log.calls;
  EXPECT_EQ(Only(calls, "stroke").size(), 14u);
  // Index 0 draws the edges and index 15 the inner lines. The last entry is the program's blue,
  // which logs as 0 because its red part is 0; the check of the blue part at the end tells it from
  // black.
  EXPECT_EQ(Only(calls, "colour"), (std::vector<std::string>{"colour 0", "colour 15", "colour 0"}));
  const std::vector<std::string> lines = Only(calls, "lineto");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines.front(), "lineto 97 50");  // (0,3)-(w-3,h): black edge
  EXPECT_EQ(lines[9], "lineto 100 50");       // (0,0)-(w,h): the diagonal itself
  EXPECT_EQ(lines.back(), "lineto 99 0");     // (0,h-1)-(w-1,0)
  double r = 0, g = 0, bl = 0;
  f.log.currentrgbcolor(&r, &g, &bl);
  EXPECT_DOUBLE_EQ(bl, 1.0) << "the program's colour is set again";
}

// The cross comes from the legacy screen's marking switch or from the communication-fault
// marker that the PS-online link sets while the master does not answer; a container without a
// legacy screen still shows the fault.
TEST(MarkingCross, FrameEndDrawsItWhileTheLegacyScreenOrTheBrokenLinkAsksForIt) {
  // The cross is drawn when the fault marker is 1, with or without a screen, or when a screen's
  // marking is 1. The value 2 does not ask for it in either field, but a marking of 2 does not
  // hold back a fault of 1 either.
  const struct {
    bool screen;
    uint32_t marking, fault;
    bool cross;
  } cases[] = {{true, 0, 0, false}, {true, 1, 0, true},  {true, 2, 0, false}, {true, 0, 1, true},
               {true, 2, 1, true},  {false, 0, 1, true}, {false, 0, 0, false}, {false, 0, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "screen " << c.screen << " marking " << c.marking << " fault " << c.fault);
    PaletteScope palette(true);
    TailFixture f;
    graph_screen_t* screen = nullptr;
    if (c.screen) {
      ASSERT_EQ(graph_screen_create(16, 8, &screen, &f.container), 0u);
      screen->marking = c.marking;
      f.container.SetLegacyScreen(screen);
    }
    f.container.SetCommFaultMarker(c.fault);
    ByteCode b;
    b.table.SetBoundingBox(0, 0, 100, 50);
    b.Num(1);
    f.Load(b);
    f.log.calls.clear();
    // Calls the frame end directly instead of running a COPYPAGE word, so the log holds the calls
    // of a single frame.
    EXPECT_EQ(f.psd().psd_copypage(), 0u);
    const std::vector<std::string>& calls = f.log.calls;
    ASSERT_FALSE(calls.empty());
    const size_t strokes = Only(calls, "stroke").size();
    EXPECT_EQ(strokes, c.cross ? 14u : 0u);
    const auto shown = std::find(calls.begin(), calls.end(), "copypage");
    ASSERT_NE(shown, calls.end());
    // Counts the strokes up to the copypage call; the number equals the total only if none follows
    // it.
    EXPECT_EQ(static_cast<size_t>(std::count(calls.begin(), shown, "stroke")), strokes) << "the cross comes before the frame is shown";
    // The marker is taken back: the next frame is clean.
    f.container.SetCommFaultMarker(0);
    // Both requests are withdrawn, and the second frame shows that the cross is decided anew for
    // each frame and not remembered.
    if (screen) screen->marking = 0;
    f.log.calls.clear();
    EXPECT_EQ(f.psd().psd_copypage(), 0u);
    EXPECT_TRUE(Only(f.log.calls, "stroke").empty());
    if (screen) {
      // Detached before it is freed, so that the container does not keep a pointer to released
      // memory.
      f.container.SetLegacyScreen(nullptr);
      graph_screen_free(&screen);
    }
  }
}

}  // namespace
