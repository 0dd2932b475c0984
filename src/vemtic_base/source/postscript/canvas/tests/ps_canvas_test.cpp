// The canvas engine's page scripts: header and trailer, the statements of each call, the
// clip, the bounding-box hit test, and the script run in Node against a stand-in for the
// canvas 2D context that records every call, with texts that try to break out of the script.
#include "ps_canvas/ps_canvas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "ps_engines/ps_engine_table.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

namespace {
using PostScript::PS_Canvas;

// Registration runs while the program's globals are set up, so the environment is in place before
// the first test starts. The test framework takes ownership and deletes it; the pointer kept here
// must not be deleted.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// The comparison is byte for byte, line feeds included. The background is 1024 by 768 although the
// fixture's page is 640 by 480, so its size does not follow the page.
const char kHeader[] = "ctx.fillStyle = '#000';\nctx.fillRect(0,0, 1024, 768);\n";
const char kTrailer[] = "END_CANVAS";

// Member order matters: the container is built before the canvas that receives it, and goes away
// after it. The canvas is also given the fixture's own address for its page output, so a fixture
// must stay where it was built and not be copied or moved.
struct CanvasFixture {
  CanvasFixture() : container(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0), canvas(container, 640, 480, 1) {
    canvas.setPageOutput(&CanvasFixture::Keep, this);
  }
  // Static because the output hook is a plain function with a user pointer. The text is copied at
  // its given length, so a page can be inspected after the call has returned.
  static void Keep(void* self, const char* text, uint32_t length) {
    static_cast<CanvasFixture*>(self)->pages.emplace_back(text, length);
  }
  // The statements of one page, without header and trailer.
  std::string Body() {
    // Taking the body ends the page, so a second call would look at a new page and not at the same
    // one. The 10 below is the length of the trailer; sizeof counts the terminating zero of the
    // header, hence the minus one.
    canvas.copypage();
    const std::string& page = pages.back();
    EXPECT_EQ(page.rfind(kHeader, 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 10), kTrailer);
    return page.substr(sizeof(kHeader) - 1, page.size() - (sizeof(kHeader) - 1) - 10);
  }

  vemtic::test::TempRoot root;
  RuntimeContainer container;
  PS_Canvas canvas;
  std::vector<std::string> pages;
};

TEST(Canvas, EmptyPageIsHeaderAndTrailer) {
  CanvasFixture f;
  EXPECT_EQ(f.canvas.copypage(), 0u);
  ASSERT_EQ(f.pages.size(), 1u);
  // Spelled out in full, this also pins the two constants that the other tests compare with.
  EXPECT_EQ(f.pages[0], "ctx.fillStyle = '#000';\nctx.fillRect(0,0, 1024, 768);\nEND_CANVAS");
  EXPECT_EQ(f.canvas.getType(), 5u);
  EXPECT_STREQ(f.canvas.getName(), "PS_Cairo_Canvas");
}

TEST(Canvas, StatementsOfTheCalls) {
  // The calls go through the base class PS, as a program being drawn would make them. A
  // std::function lets the one case that captures the matrix stand in the same table as the
  // others.
  struct Case {
    const char* name;
    std::function<void(PS&)> draw;
    std::string body;
  };
  // The matrix turns y around: the point (0, 0) lands on (5, 479) and (0, 479) on (5, 0). One case
  // captures it by reference, so it must outlive the table.
  const double m[6] = {1, 0, 0, -1, 5, 479};
  // The expected texts fix the number rules. Colour parts are multiplied by 255, cut to a whole
  // number and written as hex: 0.5 gives 127.5 and so 7f, 1.5 gives 382 and so 17e, and -0.004
  // gives -1 and so ffffffff. Angles arrive in degrees and leave in radians, 90 as 1.5708, and
  // numbers keep six significant digits. Line joins end without a line feed, so the next statement
  // follows on the same line.
  const Case cases[] = {
      {"colour", [](PS& p) { p.setrgbcolor(1, 0.5, 0); }, "ctx.fillStyle='#ff7f00';\nctx.strokeStyle='#ff7f00';\n"},
      {"colour above one", [](PS& p) { p.setrgbcolor(1.5, 0, 0); }, "ctx.fillStyle='#17e0000';\nctx.strokeStyle='#17e0000';\n"},
      {"negative colour", [](PS& p) { p.setrgbcolor(-0.004, 0, 0); }, "ctx.fillStyle='#ffffffff0000';\nctx.strokeStyle='#ffffffff0000';\n"},
      {"rotation", [](PS& p) { p.rotate(90); }, "ctx.rotate(1.5708);\n"},
      {"numbers", [](PS& p) { p.moveto(0.1, 1234567); }, "ctx.moveTo(0.1,1.23457e+06);\n"},
      {"small number", [](PS& p) { p.lineto(0.00001, -2.5); }, "ctx.lineTo(1e-05,-2.5);\n"},
      {"not a number", [](PS& p) { p.lineto(std::nan(""), INFINITY); }, "ctx.lineTo(NaN,Infinity);\n"},
      {"join continues the line", [](PS& p) { p.setlinejoin(1); p.newpath(); }, "ctx.lineJoin='round';ctx.beginPath();\n"},
      {"relative move", [](PS& p) { p.rmoveto(-3, 4); }, "ctx.translate(-3,4);\nctx.moveTo(-3,4);\nctx.translate(3,-4);\n"},
      {"relative line", [](PS& p) { p.rlineto(2, 0); }, "ctx.translate(2,0);\nctx.lineTo(2,0);\nctx.translate(-2,-0);\n"},
      {"arcs", [](PS& p) { p.arc(1, 2, 3, 0, 180); p.arcn(1, 2, 3, 90, 0); },
       "ctx.arc(1,2,3,0,3.14159);\nctx.arc(1,2,3,1.5708,0,true);\n"},
      {"curve", [](PS& p) { p.curveto(1, 2, 3, 4, 5, 6); }, "ctx.bezierCurveTo(1,2,3,4,5,6);\n"},
      {"paints", [](PS& p) { p.closepath(); p.stroke(); p.fill(); p.eofill(); },
       "ctx.closePath();\nctx.stroke();\nctx.fill();\nctx.fill('evenodd');\n"},
      {"rectangles", [](PS& p) { p.rectstroke(1, 2, 3, 4); p.rectfill(5, 6, 7, 8); },
       "ctx.strokeRect(1,2,3,4);\nctx.fillRect(5,6,7,8);\n"},
      {"line settings", [](PS& p) { p.setlinewidth(2.5); p.setlinecap(0); p.setlinecap(1); p.setlinecap(7); },
       "ctx.lineWidth=2.5;\nctx.lineCap='butt';\nctx.lineCap='round';\nctx.lineCap='square';\n"},
      {"joins", [](PS& p) { p.setlinejoin(2); p.setlinejoin(0); }, "ctx.lineJoin='bevel';ctx.lineJoin='miter';"},
      {"antialias", [](PS& p) { p.setantialias(1); p.setantialias(5); },
       "ctx.imageSmoothingEnabled=false;\nctx.imageSmoothingEnabled=true;\n"},
      {"matrices", [&m](PS& p) { p.initmatrix(1, 1, 1); p.setmatrix(m); p.translate(2, 3); p.scale(2, 0.5); },
       "ctx.setTransform(1,0,0,1,0,0);\nctx.setTransform(1,0,0,-1,5,479);\nctx.translate(2,3);\nctx.scale(2,0.5);\n"},
      {"raster fit", [](PS& p) { p.translate_fit_to_raster(); },
       "//svgmatrix=new SVGMatrix();//matrix=ctx.getTransform();//svgmatrix.e=matrix.e;//svgmatrix.f=matrix.f;\n"},
      {"silent calls", [](PS& p) { p.initgraphics(); p.setfont(nullptr); p.selectfont("12", 14); p.erasepage(); }, ""},
      {"current point", [](PS& p) { p.moveto(10, 20); double x, y; p.currentpoint(&x, &y); },
       "ctx.moveTo(10,20);\ncx=10;\ncy=20;\n"},
      {"text at the current point", [](PS& p) { p.moveto(7, 8); p.show("Pump"); },
       "ctx.moveTo(7,8);\nctx.fillText('Pump',7,8);\n"},
  };
  // Each case gets a new canvas, so calls and settings of one case cannot show up in the next. The
  // trace adds the case's name to a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f;
    c.draw(f.canvas);
    EXPECT_EQ(f.Body(), c.body);
  }
}

// A call the script has no statement for is a programming error: the program stops as a
// failed assertion does, naming the function.
TEST(CanvasDeathTest, CallWithoutStatementStops) {
  CanvasFixture f;
  // The statement runs in a child process, whose error output is matched against the text; the
  // test process itself goes on.
  EXPECT_DEATH(f.canvas.executeOneCall(PostScriptCall(PostScriptCallType::SHOW_IMAGE)),
               "executeOneCall: Assertion `false' failed");
}

TEST(Canvas, TrackedStateAndGeometry) {
  CanvasFixture f;
  // The start values of -1 cannot be mistaken for a coordinate that the canvas reported as 0.
  double x = -1, y = -1, r = 0, g = 0, b = 0;
  f.canvas.moveto(10, 20);
  f.canvas.currentpoint(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  f.canvas.rlineto(5, -5);
  f.canvas.currentpoint(&x, &y);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 15);
  // Stroking uses up the path and its current point, which then reads as 0 again.
  f.canvas.stroke();
  f.canvas.currentpoint(&x, &y);
  EXPECT_EQ(x, 0);
  // A text moves the current point by its width, as the geometry engine measures it.
  double width = 0;
  f.canvas.stringwidth("Boom", &width, nullptr);
  EXPECT_GT(width, 0);
  f.canvas.moveto(3, 4);
  f.canvas.show("Boom");
  f.canvas.currentpoint(&x, &y);
  // The new position is a floating-point sum, so a few units of rounding in the last place are
  // allowed.
  EXPECT_DOUBLE_EQ(x, 3 + width);
  f.canvas.setrgbcolor(0.25, 0.5, 0.75);
  f.canvas.setlinecap(2);
  f.canvas.copypage();
  // The page end starts afresh; colour and line settings stay.
  EXPECT_TRUE(f.canvas.getCalls().empty());
  EXPECT_TRUE(f.canvas.getStrings().empty());
  f.canvas.currentpoint(&x, &y);
  EXPECT_EQ(x, 0);
  f.canvas.currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(g, 0.5);
  EXPECT_EQ(f.canvas.currentlinecap(), 2);
  // Geometry comes from the cairo engine: y grows upwards on the page.
  f.canvas.initmatrix(1, 1, 1);
  // On a page 480 high the rows run from 0 to 479, so the origin at the bottom lands on row 479.
  f.canvas.transform(0, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 479);
  EXPECT_EQ(f.canvas.getwidth(), 640);
  EXPECT_EQ(f.canvas.currentzoomx(), 100);
}

TEST(Canvas, ClipStandsAheadOfThePageAndIsTakenBack) {
  CanvasFixture f;
  // The fill is called before the clip, yet its statement must come out after it: the clip is kept
  // apart and put directly behind the header.
  f.canvas.rectfill(0, 0, 5, 5);
  // A clip rectangle is given by two corners, while the script's rect takes a width and a height:
  // 110 - 10 = 100 and 70 - 20 = 50.
  f.canvas.rectclip({PSClipRect{10, 20, 110, 70}, PSClipRect{0, 0, 1, 2}});
  f.canvas.copypage();
  EXPECT_EQ(f.pages[0], std::string(kHeader) +
                            "ctx.save();\nctx.rect(10,20,100,50);\nctx.rect(0,0,1,2);\nctx.clip();\n"
                            "ctx.fillRect(0,0,5,5);\nctx.restore();\nEND_CANVAS");
  // An empty list clips to nothing new and sets no flag: no restore at the page end.
  f.canvas.rectclip({});
  f.canvas.copypage();
  EXPECT_EQ(f.pages[1], std::string(kHeader) + "ctx.clip();\nEND_CANVAS");
  // The flag lasts one page.
  f.canvas.copypage();
  EXPECT_EQ(f.pages[2], std::string(kHeader) + kTrailer);
}

TEST(Canvas, HitTestByTheBoundingBoxOfThePath) {
  struct Case {
    const char* name;
    std::function<void(PS&)> path;  // drawn after an identity matrix
    double x, y;
    bool_t hit;
    size_t calls_left;  // the path leaves the page, from its last path end on
  };
  // The identity matrix is the first recorded call, so one call left means that everything from
  // the path end on was removed. In the stroke case, six calls are recorded and the stroke is the
  // fourth, which leaves three. The point (20, 20) lies in the first box, 0 to 50, but only the
  // points after the stroke count, and they span 100 to 110. A relative line counts from the
  // current point: 100 + 10 = 110.
  const Case cases[] = {
      {"inside", [](PS& p) { p.newpath(); p.moveto(0, 0); p.lineto(10, 10); }, 5, 5, 1, 1},
      {"outside", [](PS& p) { p.newpath(); p.moveto(0, 0); p.lineto(10, 10); }, 20, 5, 0, 1},
      {"relative points", [](PS& p) { p.rectfill(0, 0, 1, 1); p.moveto(100, 100); p.rlineto(10, 10); }, 105, 105, 1, 1},
      {"only after the last path end",
       [](PS& p) { p.moveto(0, 0); p.lineto(50, 50); p.stroke(); p.moveto(100, 100); p.lineto(110, 110); }, 20, 20, 0, 3},
      {"arcs are not points", [](PS& p) { p.newpath(); p.arc(50, 50, 40, 0, 360); }, 50, 50, 0, 1},
      {"no path end: the whole page", [](PS& p) { p.setrgbcolor(1, 1, 1); p.moveto(0, 0); p.lineto(4, 4); }, 2, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    // With the identity matrix the path's coordinates and those of the hit test are the same
    // numbers.
    f.canvas.setmatrix(identity);
    c.path(f.canvas);
    EXPECT_EQ(f.canvas.ineofill(c.x, c.y), c.hit);
    EXPECT_EQ(f.canvas.getCalls().size(), c.calls_left);
  }
  CanvasFixture empty;
  // Without recorded calls there are no points, so there is no box to hit.
  EXPECT_EQ(empty.canvas.ineofill(0, 479), 0);
}

TEST(Canvas, TextsBecomeInertStringLiterals) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // An HTML parser ends a script element at "</" even inside a quoted string, so that pair is
  // escaped, while a lone "<" stays. U+2028 and U+2029 are line separators to JavaScript and get
  // escapes; other UTF-8 characters pass unchanged. The last literal is split before the C because
  // a hex escape would otherwise take it in as a further digit.
  const Case cases[] = {
      {"plain", "'plain'"},
      {"it's", "'it\\'s'"},
      {"say \"hi\"", "'say \\\"hi\\\"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"two\nlines\r", "'two\\nlines\\r'"},
      {"</script><script>x()</script>", "'\\x3c/script><script>x()\\x3c/script>'"},
      {"a < b", "'a < b'"},
      {"*/ end", "'*/ end'"},
      {"tab\tbell\a", "'tab\\x09bell\\x07'"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "'line\\u2028para\\u2029'"},
      {"\xC3\x96l 80\xC2\xB0" "C", "'\xC3\x96l 80\xC2\xB0" "C'"},
  };
  for (const Case& c : cases) EXPECT_EQ(PostScript::canvas_js_string(c.text), c.literal) << c.text;
}

// ---- the script in a real script engine ----

const char kHarness[] = R"js(
const fs = require('fs');
const vm = require('vm');
const text = fs.readFileSync(process.argv[2], 'utf8');
if (!text.endsWith('END_CANVAS')) { console.log('NO TRAILER'); process.exit(2); }
const calls = [];
const ctx = new Proxy({}, {
  get(target, name) { return (...args) => { calls.push(String(name) + JSON.stringify(args)); }; },
  set(target, name, value) { calls.push(String(name) + '=' + JSON.stringify(value)); return true; },
});
const sandbox = { ctx };
vm.createContext(sandbox);
vm.runInContext(text.slice(0, -'END_CANVAS'.length), sandbox);
for (const call of calls) console.log(call);
console.log('injected=' + (sandbox.injected !== undefined));
)js";

// The harness cuts off the trailer, runs the rest with ctx as the only name supplied, and prints
// one line per call or property set. Its last line tells whether the script created a variable
// named injected.
std::vector<std::string> RunInNode(vemtic::test::TempRoot& root, const std::string& page) {
  const std::string harness = root.Prepare("/canvas/harness.js");
  const std::string script = root.Prepare("/canvas/page.js");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before Node reads it. The page is written in binary mode to keep its bytes as they are.
  std::ofstream(harness) << kHarness;
  std::ofstream(script, std::ios::binary) << page;
  const vemtic::CommandResult result =
      vemtic::Commands().Run({"node", harness, script}, std::chrono::milliseconds(20000));
  // A failure is noted with the program's output, but the function goes on: the fatal ASSERT form
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(result.ok()) << result.output;
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CanvasInNode, SmallPageMakesTheExpectedCalls) {
  CanvasFixture f;
  // The text tries several ways out of its literal: a closing quote and bracket, a line feed, a
  // double quote, a script end tag, a comment end and a Unicode line separator. Any one that
  // worked could run an assignment to injected.
  const std::string hostile = "P1 'x');injected=1;//\n\"</script>*/\xE2\x80\xA8injected=2;";
  const double m[6] = {1, 0, 0, -1, 0, 479};
  f.canvas.setmatrix(m);
  f.canvas.setrgbcolor(1, 0.5, 0);
  f.canvas.setlinewidth(2);
  // Called after the matrix and the settings, the clip is still expected ahead of them in the
  // script.
  f.canvas.rectclip({PSClipRect{0, 0, 320, 240}});
  f.canvas.newpath();
  f.canvas.moveto(10, 20);
  f.canvas.lineto(30, 40);
  f.canvas.stroke();
  f.canvas.moveto(5, 6);
  f.canvas.show(hostile.c_str());
  double x, y;
  f.canvas.currentpoint(&x, &y);
  f.canvas.copypage();
  ASSERT_EQ(f.pages.size(), 1u);
  // The whole page is searched, not just the text literal, because a tag end anywhere would close
  // the script element.
  EXPECT_EQ(f.pages[0].find("</"), std::string::npos);

  // This is the text as JSON.stringify prints it: the quote and the line feed are escaped, while
  // U+2028 comes out as the character itself.
  const std::string text_json = "\"P1 'x');injected=1;//\\n\\\"</script>*/\u2028injected=2;\"";
  const std::vector<std::string> expected = {
      "fillStyle=\"#000\"",
      "fillRect[0,0,1024,768]",
      "save[]",
      "rect[0,0,320,240]",
      "clip[]",
      "setTransform[1,0,0,-1,0,479]",
      "fillStyle=\"#ff7f00\"",
      "strokeStyle=\"#ff7f00\"",
      "lineWidth=2",
      "beginPath[]",
      "moveTo[10,20]",
      "lineTo[30,40]",
      "stroke[]",
      "moveTo[5,6]",
      "fillText[" + text_json + ",5,6]",
      "restore[]",
      "injected=false",
  };
  std::vector<std::string> lines = RunInNode(f.root, f.pages[0]);
  // cx and cy are plain assignments in the script, not context calls.
  EXPECT_EQ(lines, expected);
}

TEST(CanvasFactory, EngineCodeFiveBuildsTheCanvas) {
  vemtic::test::TempRoot root;
  RuntimeContainer container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0);
  // The caller owns the new engine. It is declared after the container, so it is destroyed first.
  std::unique_ptr<PS> engine(ps_create_engine(container, 5, 1, nullptr, 320, 240));
  ASSERT_NE(engine, nullptr);
  // The cast checks the real class, which the type number alone would not prove.
  EXPECT_NE(dynamic_cast<PS_Canvas*>(engine.get()), nullptr);
  EXPECT_EQ(engine->getType(), 5u);
  EXPECT_EQ(engine->getwidth(), 320);
}

}  // namespace
