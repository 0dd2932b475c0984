// The frame buffer's hand-off, clearing and PPM output, and the PNG, SVG and PDF documents as
// the host receives them, checked with cairo, qpdf and xmllint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cairo_fixture.h"
#include "graphic/graph_screen.h"
#include "ps_engines/ps_engine_table.h"

namespace {

namespace fs = std::filesystem;

// The probe's record is static because Flip has no object to write to, so it is shared by all
// tests in the program. The page number starts at 99 so that a later 0 can only come from a real
// call; the odd answer 0x1234 lets a test tell the flip's result from the host's.
struct FlipProbe {
  static errorcode_t Flip(PsBackendHost&, uint32_t page) {
    calls++;
    last_page = page;
    return 0x1234;
  }
  static int calls;
  static uint32_t last_page;
};
int FlipProbe::calls = 0;
uint32_t FlipProbe::last_page = 99;

// Sets nothing but the page flip, so a container built with these services differs from the
// default one in that single respect.
RuntimeContainerServices FlipServices() {
  RuntimeContainerServices services;
  services.page_flip = &FlipProbe::Flip;
  return services;
}

// Two frame buffers report to one host: host.frames counts the hand-offs of both. They differ in
// whether their container has a page flip to fall back on when the frame isn't taken.
struct FbHandoff : ::testing::Test {
  void SetUp() override {
    FlipProbe::calls = 0;
    // Both pages start white, so a pixel that reads 0 afterwards was cleared and one that reads
    // 0xFFFFFFFF was kept. The fill relies on white being the engine's initial colour. The probe's
    // counter is reset as well, since it outlives each test.
    for (CairoFbFixture* each : {&f, &flipping}) {
      each->container.SetCallbackHandler(&host);
      each->fb->rectfill(0, 0, 640, 480);  // white page
    }
  }
  CairoFbFixture f;                                   // its container has no page flip
  CairoFbFixture flipping{640, 480, FlipServices()};  // its container flips through the probe
  RecordingHost host;
};

// An answer of 0 from the handler means the frame was taken, and only then may the page be
// cleared. The handler's first pixel is still white while the buffer reads 0 afterwards, which
// shows that the hand-off comes before the clearing.
TEST_F(FbHandoff, TakenFrameIsClearedForTheNextPage) {
  EXPECT_EQ(f.fb->copypage(), 0u);
  EXPECT_EQ(host.frames, 1);
  EXPECT_EQ(host.last_width, 640u);
  EXPECT_EQ(host.last_height, 480u);
  EXPECT_EQ(host.first_pixel, 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(320, 240), 0u);
  // Inverse display clears to opaque white.
  f.container.SetInverseMode(1);
  EXPECT_EQ(f.fb->copypage(), 0u);
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
}

// With clipping on, the next page may redraw just some regions, so copypage has to leave the rest
// of the frame standing. Clearing is then left to an explicit erasepage.
TEST_F(FbHandoff, ClippingKeepsThePixels) {
  f.fb->setClippingEnabled(1);
  EXPECT_EQ(f.fb->copypage(), 0u);
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
  f.fb->erasepage();  // with clipping the erase clears
  EXPECT_EQ(f.Pixel(320, 240), 0u);
}

// Without clipping the clearing belongs to copypage, and the frame buffer's own erasepage does
// nothing. The base class version, tested elsewhere by its qualified name, does paint.
TEST_F(FbHandoff, ErasepageWithoutClippingLeavesThePage) {
  f.fb->erasepage();
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
}

// Any frame answer other than 0 counts as a refusal. The engine then asks the container's page
// flip and passes on its result, 0x1234 here; without a flip the caller gets the host's 7
// unchanged. Nobody took the pixels, so they stay.
TEST_F(FbHandoff, RefusedFrameShowsTheLegacyPage) {
  host.frame_answer = 7;
  EXPECT_EQ(f.fb->copypage(), 7u);  // no flip: the refusal's own answer
  EXPECT_EQ(FlipProbe::calls, 0);
  EXPECT_EQ(flipping.fb->copypage(), 0x1234u);
  EXPECT_EQ(FlipProbe::calls, 1);
  EXPECT_EQ(FlipProbe::last_page, 0u);
  EXPECT_EQ(flipping.Pixel(320, 240), 0xFFFFFFFFu);  // not cleared
}

// Removing the handler takes the same path as a refusal, except that there is no host answer to
// return: 4095 stands in for it when the container has no flip either.
TEST_F(FbHandoff, WithoutHandlerTheFlipAnswers) {
  for (CairoFbFixture* each : {&f, &flipping}) {
    each->container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
  }
  EXPECT_EQ(f.fb->copypage(), 4095u);  // no flip: the missing handler's answer
  EXPECT_EQ(flipping.fb->copypage(), 0x1234u);
  EXPECT_EQ(host.frames, 0);
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
  EXPECT_EQ(flipping.Pixel(320, 240), 0xFFFFFFFFu);
}

// flushpage shows the page while it is still being drawn, so later drawing must add to the same
// pixels. It differs from copypage in that even a taken frame is kept.
TEST_F(FbHandoff, FlushpageHandsOverWithoutClearing) {
  EXPECT_EQ(f.fb->flushpage(), 0u);
  EXPECT_EQ(host.frames, 1);
  EXPECT_EQ(f.Pixel(320, 240), 0xFFFFFFFFu);
}

TEST_F(FbHandoff, ContextInErrorHandsNothingOver) {
  cairo_restore(f.fb->context());  // restore without save: the context is in error
  // A cairo error stays with the context for good, so both calls look at the status before they
  // ask the handler. The host therefore never sees a frame whose drawing stopped half way.
  EXPECT_EQ(f.fb->copypage(), 0x47000010u);
  EXPECT_EQ(f.fb->flushpage(), 0x47000010u);
  EXPECT_EQ(host.frames, 0);
}

TEST(CairoFb, PixelSizesAreRounded) {
  CairoFbFixture f(640.4, 480.6);
  cairo_surface_t* surface = cairo_get_target(f.fb->context());
  EXPECT_EQ(cairo_image_surface_get_width(surface), 640);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 481);
  EXPECT_EQ(f.fb->getstride() % 4, 0);
  // The turning point lies just below one half: 2.499 goes up to 3 and 2.498 down to 2, so a value
  // that arithmetic left slightly short of .5 still rounds up. Negative values mirror this, with
  // -2.5 going away from zero to -3.
  EXPECT_EQ(ps_cairo_round(-2.5), -3);
  EXPECT_EQ(ps_cairo_round(2.499), 3);
  EXPECT_EQ(ps_cairo_round(2.498), 2);
}

// A page that cairo cannot make (too large, or no memory for it) is a missing engine the caller
// hears of, never the end of the program.
TEST(CairoFb, PageWithoutSurfaceIsNoEngine) {
  vemtic::test::TempRoot root;
  RuntimeContainer container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0);
  // Each engine code is tried with one side too long and then the other. Cairo limits an image
  // surface to 32767 pixels a side, so 40000 fails in either direction, and the factory must turn
  // that into a null pointer.
  for (uint32_t engine : {2u, 102u, 202u}) {
    SCOPED_TRACE(engine);
    EXPECT_EQ(ps_create_engine(container, engine, 1, nullptr, 40000, 240), nullptr);
    EXPECT_EQ(ps_create_engine(container, engine, 1, nullptr, 320, 40000), nullptr);
  }
  // The same container still yields an engine of ordinary size after six failed attempts, so a
  // failure leaves nothing behind in it.
  std::unique_ptr<PS> fine(ps_create_engine(container, 2, 1, nullptr, 320, 240));
  EXPECT_NE(fine, nullptr);
}

// The frame buffer's clearrect counts rows from the top of the surface and rounds both edges of
// the rectangle, not its size. From 20, 30 with size 4 by 2 it clears columns 20 to 23 and rows 30
// to 31, and the neighbours at 24 and 32 stay white.
TEST(CairoFb, ClearrectWritesBackgroundPixels) {
  CairoFbFixture f;
  f.fb->rectfill(0, 0, 640, 480);
  f.fb->clearrect(10, 10, 0.4, 5);  // round(10.4) == round(10): nothing
  EXPECT_EQ(f.Pixel(10, 12), 0xFFFFFFFFu);
  f.fb->clearrect(20, 30, 4, 2);
  EXPECT_EQ(f.Pixel(20, 30), 0u);
  EXPECT_EQ(f.Pixel(23, 31), 0u);
  EXPECT_EQ(f.Pixel(24, 31), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(20, 32), 0xFFFFFFFFu);
  f.fb->setrgbcolor(0, 0, 1);
  f.fb->rectfill(0, 0, 640, 480);
  f.container.SetInverseMode(1);
  f.fb->clearrect(-5, -5, 10, 10);  // only the part inside the surface; white is opaque
  EXPECT_EQ(f.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(f.Pixel(5, 5), 0xFF0000FFu);
  // The far edges, 730 and 570, are cut back to 640 and 480 before any pixel is written; otherwise
  // the writes would run past the end of the buffer.
  f.fb->clearrect(630, 470, 100, 100);
  EXPECT_EQ(f.Pixel(639, 479), 0xFFFFFFFFu);
}

std::string ReadBytes(const std::string& path) { return vemtic::test::ReadFile(path); }

TEST(CairoFb, PpmFileAndStreamCarryRedGreenBlue) {
  CairoFbFixture f(3, 2);
  // Channel values that are whole multiples of 1/255 come back as exactly 0x10, 0x20 and 0x30. The
  // rectangle overlaps the 3 by 2 surface on all sides so that no edge pixel is blended.
  f.fb->setrgbcolor(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0);
  f.fb->rectfill(-1, -1, 10, 10);
  const std::string path = f.root.path() + "/frame.ppm";
  f.fb->dumpppm(path.c_str());
  const std::string bytes = ReadBytes(path);
  const std::string header = "P6\n3 2\n255\n";
  // Three bytes a pixel and no row padding: 11 header bytes plus 3 * 2 * 3 = 18 give 29. The
  // surface's stride must not leak into the file.
  ASSERT_EQ(bytes.size(), header.size() + 3 * 2 * 3);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.substr(header.size(), 3), std::string("\x10\x20\x30"));
  std::ostringstream stream;
  f.fb->generatePpmStream(stream);
  EXPECT_EQ(stream.str(), bytes);
  // Pixels are read as 0xAARRGGBB and alpha is dropped: the second one is fully transparent, yet
  // is written as FF FF FF.
  const uint32_t pixels[2] = {0xFF102030, 0x00FFFFFF};
  writeppm(2, 1, (f.root.path() + "/two.ppm").c_str(), pixels);
  EXPECT_EQ(ReadBytes(f.root.path() + "/two.ppm"), std::string("P6\n2 1\n255\n\x10\x20\x30\xFF\xFF\xFF"));
  f.fb->dumpppm((f.root.path() + "/no/such/dir/x.ppm").c_str());  // skipped silently
}

// A dump without a name goes to the system's temporary folder under the settings' root.
TEST(CairoFb, DefaultPpmNamesCycleThroughTwentyInTheTemporaryFolder) {
  CairoFbFixture f(2, 2);
  const fs::path folder = fs::path(f.root.Prepare("/tmp/Cairo_0.ppm")).parent_path();
  // One dump more than there are names: the number wraps after 19, so the last dump overwrites a
  // file. The result is twenty files whatever number the first dump gets, provided nothing else
  // writes to the folder.
  for (int i = 0; i < 21; ++i) f.fb->dumpppm("");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Cairo_" + std::to_string(i) + ".ppm";
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

// Holds the container and the host but no engine: each test builds the backend it needs on top of
// them. The host keeps every document it is offered, in order, so a test can look at each page by
// its index.
struct Documents : ::testing::Test {
  void SetUp() override { container.SetCallbackHandler(&host); }
  void Draw(PS_Cairo& engine) {
    engine.setrgbcolor(1, 0, 0);
    engine.rectfill(10, 10, 50, 30);
    engine.setrgbcolor(0, 0, 1);
    engine.moveto(0, 0);
    engine.lineto(100, 80);
    engine.stroke();
  }
  // Hands back the raw status of std::system, where 0 means the command ran and succeeded. A tool
  // that isn't installed gives another value, so the test fails instead of passing unchecked.
  int Run(const std::string& command) { return std::system(command.c_str()); }

  vemtic::test::TempRoot root;
  RuntimeContainer container{200, 100, PostScript::RenderingEngineType::WithoutBackend, 0};
  RecordingHost host;
};

TEST(FrameBufferOverlay, LegacyScreenForgetsTheFrameOfADeletedEngine) {
  struct Case {
    uint32_t code;
    int32_t option;
    bool secondary;  // the frame goes to the secondary overlay slot
  };
  for (const Case c : {Case{2, 0, false}, Case{202, 0, false}, Case{2, 1, true}}) {
    vemtic::test::TempRoot root;
    RuntimeContainer container{64, 32, PostScript::RenderingEngineType::WithoutBackend, 0};
    graph_screen_t* screen = nullptr;
    ASSERT_EQ(graph_screen_create(64, 32, &screen, &container), 0u);
    container.SetLegacyScreen(screen);
    std::vector<uint32_t> other(64 * 32, 0x00FF00);
    graph_set_overlay(screen, other.data(), 1, c.secondary ? 0 : 1);  // the other slot belongs to someone else
    std::unique_ptr<PS> engine(ps_create_engine(container, c.code, c.option, nullptr, 64, 32));
    ASSERT_NE(engine, nullptr) << c.code;
    // Points at the screen's slot rather than copying its value, so that the check after the
    // engine is gone reads what the slot holds by then.
    const uint32_t* const* slot = c.secondary ? &screen->overlay2 : &screen->overlay;
    ASSERT_NE(*slot, nullptr) << c.code;
    // The overlay slot points into pixels the engine owns. Its destructor must therefore empty the
    // slot, but just its own one, as the other holds a frame of a different owner.
    engine.reset();
    EXPECT_EQ(*slot, nullptr) << c.code;
    EXPECT_EQ(c.secondary ? screen->overlay : screen->overlay2, other.data()) << "the other slot stays";
    uint8_t page[64 * 32] = {};
    graph_compose_overlay(screen, page);  // reads no freed frame (the sanitizer watches)
    // The container is told first, so that it never holds a pointer to a freed screen.
    container.SetLegacyScreen(nullptr);
    graph_screen_free(&screen);
  }
}

// Every copypage closes the current document, delivers it and opens another, so two pages arrive
// as two separate files. The end marker is searched in the last 8 bytes, which leaves room for a
// line break after it.
TEST_F(Documents, PdfPagesAreCompleteDocuments) {
  PS_Cairo_Pdf pdf(container, 200, 100, 1, "out.pdf");
  EXPECT_EQ(pdf.getType(), 7u);
  EXPECT_EQ(pdf.filename(), "out.pdf");
  Draw(pdf);
  EXPECT_EQ(pdf.copypage(), 0u);
  Draw(pdf);
  EXPECT_EQ(pdf.copypage(), 0u);
  ASSERT_EQ(host.pdf.size(), 2u);
  for (size_t i = 0; i < host.pdf.size(); ++i) {
    const std::string& doc = host.pdf[i];
    EXPECT_EQ(doc.rfind("%PDF-", 0), 0u);
    EXPECT_NE(doc.find("%%EOF", doc.size() - 8), std::string::npos);
    const std::string path = root.path() + "/page" + std::to_string(i) + ".pdf";
    ASSERT_TRUE(vemtic::test::WriteFile(path, doc));
    EXPECT_EQ(Run("qpdf --check " + path + " > /dev/null 2>&1"), 0) << path;
  }
  // A fresh page after the document ended: the graphics state starts again.
  EXPECT_EQ(pdf.currentlinecap(), 1);
}

TEST_F(Documents, UnfinishedPdfPageIsNotDelivered) {
  {
    // The inner block destroys the engine before the host is looked at. Closing a document makes
    // cairo write its remaining bytes, and these must not reach the host as a page that nobody
    // finished.
    PS_Cairo_Pdf pdf(container, 200, 100, 1, nullptr);
    EXPECT_EQ(pdf.filename(), "");
    Draw(pdf);
  }
  EXPECT_TRUE(host.pdf.empty());
}

TEST_F(Documents, SvgPagesParseAsXml) {
  PS_Cairo_Svg svg(container, 200, 100, 1);
  Draw(svg);
  EXPECT_EQ(svg.copypage(), 0u);
  svg.setrgbcolor(0, 1, 0);
  svg.rectfill(0, 0, 20, 20);
  EXPECT_EQ(svg.copypage(), 0u);
  ASSERT_EQ(host.svg.size(), 2u);
  for (size_t i = 0; i < host.svg.size(); ++i) {
    EXPECT_NE(host.svg[i].find("</svg>"), std::string::npos);
    const std::string path = root.path() + "/page" + std::to_string(i) + ".svg";
    ASSERT_TRUE(vemtic::test::WriteFile(path, host.svg[i]));
    EXPECT_EQ(Run("xmllint --noout " + path + " 2>/dev/null"), 0) << path;
  }
}

// A region clip ends with the document's page: texts of the next page are all written.
TEST_F(Documents, ClipDoesNotOutliveItsSvgPage) {
  PS_Cairo_Svg svg(container, 200, 100, 1);
  svg.rectclip({PSClipRect{0, 0, 2, 2}});
  EXPECT_EQ(svg.copypage(), 0u);
  svg.setrgbcolor(1, 1, 1);
  svg.moveto(50, 50);
  // The text starts at 50, 50, far outside the 2 by 2 clip of the first page. Were that clip still
  // in force, cairo would leave the text out and the second document would hold no glyphs.
  svg.show("Pump");
  EXPECT_EQ(svg.copypage(), 0u);
  ASSERT_EQ(host.svg.size(), 2u);
  EXPECT_NE(host.svg[1].find("glyph"), std::string::npos);
}

TEST_F(Documents, PngPageDecodesToTheDrawing) {
  PS_Cairo_Png png(container, 200, 100, 1);
  Draw(png);
  EXPECT_EQ(png.copypage(), 0u);
  ASSERT_EQ(host.png.size(), 1u);
  const std::string doc = host.png[0];
  EXPECT_EQ(doc.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  // Feeds the document to cairo piece by piece, keeping the read position between calls. A request
  // beyond the end is an error, so a truncated PNG shows up in the surface's status.
  struct Reader {
    const std::string* data;
    size_t at = 0;
    static cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
      auto* r = static_cast<Reader*>(closure);
      if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
      std::memcpy(out, r->data->data() + r->at, length);
      r->at += length;
      return CAIRO_STATUS_SUCCESS;
    }
  } reader{&doc};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&Reader::Read, &reader);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
  const int pitch = cairo_image_surface_get_stride(image) / 4;
  // Row 70 is user y 100 - 1 - 70 = 29, so the pixel lies inside the rectangle of x 10 to 60 and y
  // 10 to 40. The blue line is at y 44 for x 55 and doesn't touch it. The mask drops the alpha
  // byte.
  EXPECT_EQ(pixels[70 * pitch + 55] & 0xFFFFFF, 0xFF0000u);  // inside the red rectangle
  cairo_surface_destroy(image);
  // The image is not cleared: the next page holds it again.
  EXPECT_EQ(png.copypage(), 0u);
  EXPECT_EQ(host.png.size(), 2u);
  EXPECT_EQ(host.png[1], doc);
}

// A document the host refuses is offered a second time as Base64 text, with length 0 to tell text
// from bytes. writepng returns 0 even when both offers are refused.
TEST_F(Documents, RefusedDocumentsAreOfferedOnceAsBase64) {
  host.document_answer = 1;
  PS_Cairo_Png png(container, 4, 4, 1);
  EXPECT_EQ(png.writepng(), 0u);
  ASSERT_EQ(host.png.size(), 2u);
  EXPECT_EQ(host.lengths[1], 0u);
  const std::string bytes = host.png[0];
  const std::string text = host.png[1];
  // Base64 writes 4 characters for every 3 bytes begun: 100 bytes make (100 + 2) / 3 * 4 = 136.
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(text.substr(0, 8), "iVBORw0K");  // the PNG signature in Base64
  PS_Cairo_Svg svg(container, 4, 4, 1);
  svg.copypage();
  ASSERT_EQ(host.svg.size(), 2u);
  EXPECT_EQ(host.svg[1].substr(0, 4), "PD94");  // "<?x"
  PS_Cairo_Pdf pdf(container, 4, 4, 1, nullptr);
  pdf.copypage();
  EXPECT_EQ(host.pdf.size(), 1u);  // PDF is offered as bytes only
}

// Unlike a frame, a document without a handler isn't reported as a failure. Its bytes are dropped
// at once, since the next page would otherwise be appended to them.
TEST_F(Documents, WithoutHandlerTheBufferIsEmptiedAllTheSame) {
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::DocumentRendered);
  PS_Cairo_Png png(container, 4, 4, 1);
  EXPECT_EQ(png.copypage(), 0u);
  container.SetCallbackHandler(&host);
  EXPECT_EQ(png.copypage(), 0u);
  ASSERT_EQ(host.png.size(), 1u);
  EXPECT_EQ(host.png[0].substr(1, 3), "PNG");
}

TEST_F(Documents, RecordingMeasuresWithoutPages) {
  PS_Cairo_Recording recording(container, 200, 100, 1);
  EXPECT_EQ(recording.getName(), std::string("PS_Cairo_Recording"));
  Draw(recording);
  EXPECT_EQ(recording.copypage(), 0u);
  double x, y;
  recording.transform(10, 10, &x, &y);
  // Measuring uses the same flipped page as drawing does: 100 - 1 - 10 = 89.
  EXPECT_DOUBLE_EQ(y, 89);
  double w = 0;
  recording.stringwidth("abc", &w, nullptr);
  EXPECT_GT(w, 0);
}

}  // namespace
