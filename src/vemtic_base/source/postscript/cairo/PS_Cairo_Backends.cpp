/*
 * Turns pages drawn with cairo into output for a PsBackendHost: a pixel frame, a complete PNG, SVG
 * or PDF document, or a recording surface. Each engine's createsurface chooses the surface kind,
 * and its constructor calls initsurface to set it up. Document bytes flow from cairo through
 * collect into the engine's buffer_, and deliver hands them to the host and empties the buffer.
 * The SVG and PDF engines finish their surface at each copypage and start a new one, while the
 * frame buffer and PNG engines go on with the same image. The frame buffer engine also writes
 * pixels behind cairo's back, so it has to flush before such access and mark the surface dirty
 * after a change.
 */
#include "ps_cairo/PS_Cairo_Backends.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphic/graph_screen.h"
#include "utilities/base64.h"
#include "vemtic_engine/ps_check.h"

namespace {

enum class DocumentKind { Pdf, Png, Svg };

// Write callback that cairo calls with successive pieces of a document, so the bytes are appended.
// While discarding is set they are dropped but success is still reported, which lets cairo finish
// the surface without entering an error state.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  PS_CHECK(data != NULL);
  auto* buffer = static_cast<PSCairoDocumentBuffer*>(closure);
  if (!buffer->discarding) buffer->bytes.append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

uint32_t deliver_once(PsBackendHost& container, DocumentKind kind, const uint8_t* data, uint32_t length) {
  switch (kind) {
    case DocumentKind::Pdf:
      return container.OnPdfDocumentRendered(data, length);
    case DocumentKind::Png:
      return container.OnPngDocumentRendered(data, length);
    case DocumentKind::Svg:
      return container.OnSvgDocumentRendered(data, length);
  }
  // Zero counts as "taken" in deliver, so a kind outside the enum would not cause a second offer.
  return 0;
}

// Hands one complete document to the host. A PNG or SVG document that the host does not take
// as bytes is offered once more as zero-terminated Base64 text (length 0).
void deliver(PsBackendHost& container, DocumentKind kind, PSCairoDocumentBuffer& buffer) {
  // The bytes move to a local first, so the engine's buffer is already empty while the host runs.
  // The local keeps them alive for both offers, and the pointer given to the host is valid only
  // until deliver returns.
  const std::string document = std::move(buffer.bytes);
  buffer.bytes.clear();
  if (document.empty()) return;
  const uint32_t rc = deliver_once(container, kind, reinterpret_cast<const uint8_t*>(document.data()),
                                   static_cast<uint32_t>(document.size()));
  if (rc != 0 && kind != DocumentKind::Pdf) {
    const std::string text = base64_encode(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    deliver_once(container, kind, reinterpret_cast<const uint8_t*>(text.c_str()), 0);
  }
}

// The pitch is counted in pixels, not bytes, and may exceed the width; the padding is not written.
// The top byte of each pixel is dropped: 0xFF102030 becomes the bytes 10 20 30 in hexadecimal.
void write_ppm_rows(std::FILE* file, int32_t width, int32_t height, const uint32_t* pixels, int32_t pitch) {
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<size_t>(width > 0 ? width : 0) * 3);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* line = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(line[x] >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(line[x] >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(line[x]);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
}

// Shared by all frame buffer engines of the process, and atomic so that engines on different
// threads can use it for default dump names.
std::atomic<uint32_t> g_ppm_counter{0};

}  // namespace

// The caller owns the returned engine and must be ready for a null result.
PS* ps_cairo_make_fb(PsBackendHost& container, uint32_t code, int32_t option, bool_t has_legacy, double width,
                     double height) {
  auto* fb = new PS_Cairo_Fb(container, width, height, option);
  if (fb->getpixels() == nullptr) {
    // No memory for the page (or a size cairo refuses): the caller hears of a missing engine.
    delete fb;
    return nullptr;
  }
  auto* screen = static_cast<graph_screen_t*>(container.GetLegacyScreen());
  if (screen) {
    // The second overlay slot is used only for code 2 with option 1 and no legacy engine; other
    // combinations go to the first slot.
    const uint32_t secondary = code == 2 && option == 1 && !has_legacy ? 1 : 0;
    graph_set_overlay(screen, fb->getpixels(), code == 102 ? 1 : 0, secondary);
  }
  return fb;
}

PS* ps_cairo_make_recording(PsBackendHost& container, double width, double height, int32_t option) {
  return new PS_Cairo_Recording(container, width, height, option);
}

// Rows must be packed without padding, because the width is also passed as the pitch. A null path
// or null pixels create no file.
void writeppm(int32_t width, int32_t height, const char* path, const uint32_t* pixels) {
  if (!path || !pixels) return;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return;
  write_ppm_rows(file, width, height, pixels, width);
  std::fclose(file);
}

// ---- frame buffer ----

PS_Cairo_Fb::PS_Cairo_Fb(PsBackendHost& container, real64_t width, real64_t height, int32_t unit)
    : PS_Cairo(container, width, height, unit) {
  // A surface that cannot be made leaves the engine without pixels; the factory refuses it.
  if (!initsurface()) {
    pixels_ = nullptr;
    stride_ = 0;
  }
}

PS_Cairo_Fb::~PS_Cairo_Fb() {
  // The legacy screen merges this engine's frame into every page it shows: it must not keep a
  // pointer to pixels that go away with the engine (an engine switch deletes the old engine
  // while the screen lives on).
  if (auto* screen = static_cast<graph_screen_t*>(GetHost().GetLegacyScreen())) {
    // Only a slot that still points at this engine's pixels is cleared, since another engine may
    // have put its own frame there. The null test keeps an engine without pixels from matching an
    // empty slot.
    const uint32_t* mine = getpixels();
    if (mine != nullptr && screen->overlay == mine) graph_set_overlay(screen, nullptr, 0, 0);
    if (mine != nullptr && screen->overlay2 == mine) graph_set_overlay(screen, nullptr, 0, 1);
  }
}

cairo_surface_t* PS_Cairo_Fb::createsurface() {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ps_cairo_round(width_), ps_cairo_round(height_));
}

void PS_Cairo_Fb::onSurfaceCreated() {
  PS_Cairo::onSurfaceCreated();
  // Pointer and stride belong to the surface and are valid only as long as it lives. The stride is
  // in bytes; it must divide by 4 because the PPM writers step through rows in 32-bit pixels.
  pixels_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
  stride_ = cairo_image_surface_get_stride(surface_);
  PS_CHECK(stride_ % 4 == 0);
}

// Clears whole rows including padding, to opaque white in inverse mode and to transparent black
// otherwise. It neither flushes nor marks the surface dirty; callers must do both around it.
void PS_Cairo_Fb::clearpixels() {
  if (!pixels_) return;
  const size_t bytes = static_cast<size_t>(ps_cairo_round(height_)) * static_cast<size_t>(stride_);
  std::memset(pixels_, host_.GetInverseMode() ? 0xFF : 0x00, bytes);
}

errorcode_t PS_Cairo_Fb::handoff(bool* taken) {
  *taken = false;
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return PS_CAIRO_ERR_CAIRO;
  // Drawing that cairo still holds back must reach the pixels before the host reads them.
  cairo_surface_flush(surface_);
  const uint32_t rc = host_.OnRgbFrameRendered(pixels_, static_cast<uint32_t>(ps_cairo_round(width_)),
                                                    static_cast<uint32_t>(ps_cairo_round(height_)));
  if (rc == 0) {
    *taken = true;
    return 0;
  }
  // The host did not take the frame: the legacy page is shown instead.
  uint32_t flipped = 0;
  // If the flip succeeds, its own code is the result; if it fails, the host's refusal code is
  // returned.
  return host_.FlipPage(0, &flipped) ? flipped : rc;
}

// The frame is cleared for the next page only if the host took it and no clipping is enabled.
// Under clipping it stays, and erasepage is what clears it. No flush is needed before clearpixels
// because handoff has already done one.
errorcode_t PS_Cairo_Fb::copypage() {
  bool taken = false;
  const errorcode_t rc = handoff(&taken);
  if (!taken || isClippingEnabled()) return rc;
  clearpixels();
  cairo_surface_mark_dirty(surface_);
  return 0;
}

// Shows the frame like copypage but leaves the pixels as they are, so drawing can continue on the
// same page.
errorcode_t PS_Cairo_Fb::flushpage() {
  bool taken = false;
  return handoff(&taken);
}

void PS_Cairo_Fb::erasepage() {
  if (!isClippingEnabled()) return;
  cairo_surface_flush(surface_);
  clearpixels();
  cairo_surface_mark_dirty(surface_);
}

void PS_Cairo_Fb::clearregion(double x, double y, double width, double height) {
  // A region is a rectangle of whole pixels under the identity matrix, and any clip in force
  // holds it whole: its pixels are written directly, as the fill below would write them.
  cairo_surface_t* target = cairo_get_target(cr_);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Fractional or negative sizes, and NaN, fail this test and go through cairo, which can cover
  // pixels partly.
  const bool whole = x == std::trunc(x) && y == std::trunc(y) && width == std::trunc(width) &&
                     height == std::trunc(height) && width >= 0 && height >= 0;
  if (whole && m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0 &&
      cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
    const double w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    // Clamping happens in double before the cast, because converting an out-of-range double to int
    // is undefined. With x = -5 and width = 20 the columns are 0 up to, but not including, 15.
    const int x0 = static_cast<int>(std::clamp(x, 0.0, w)), x1 = static_cast<int>(std::clamp(x + width, 0.0, w));
    const int y0 = static_cast<int>(std::clamp(y, 0.0, h)), y1 = static_cast<int>(std::clamp(y + height, 0.0, h));
    if (x1 <= x0 || y1 <= y0) return;
    fillcleared(target, x0, y0, x1, y1);
    return;
  }
  cairo_save(cr_);
  // SOURCE replaces the pixels. With the default OVER operator, filling with a transparent colour
  // would change nothing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  if (host_.GetInverseMode()) {
    cairo_set_source_rgba(cr_, 1, 1, 1, 1);
  } else {
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, width, height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Works in page pixels on surface_, without regard to the context's matrix or clip. The edges are
// rounded rather than the size, so rectangles sharing an edge neither overlap nor leave a gap. On
// a page 100 pixels wide, columns 90 to 120 are cut to 90 to 100.
void PS_Cairo_Fb::clearrect(double x, double y, double width, double height) {
  int32_t x0 = ps_cairo_round(x), y0 = ps_cairo_round(y);
  int32_t x1 = ps_cairo_round(x + width), y1 = ps_cairo_round(y + height);
  if (y1 <= y0 || x1 <= x0) return;
  const int32_t w = ps_cairo_round(width_), h = ps_cairo_round(height_);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w);
  y1 = std::min(y1, h);
  if (y1 <= y0 || x1 <= x0) return;
  fillcleared(surface_, x0, y0, x1, y1);
}

// The right and bottom bounds are exclusive. Callers must pass a non-empty rectangle already cut
// to the target, as nothing is checked here.
void PS_Cairo_Fb::fillcleared(cairo_surface_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // White is written opaque, the black background transparent, as the page's clear does.
  const uint32_t value = host_.GetInverseMode() ? 0xFFFFFFFFu : 0u;
  // Flushing first keeps pending drawing from landing on top of the cleared pixels later; marking
  // the rectangle dirty afterwards makes cairo drop what it has cached of it.
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(target));
  for (int32_t r = y0; r < y1; ++r) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(r) * stride);
    std::fill(row + x0, row + x1, value);
  }
  cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
}

void PS_Cairo_Fb::dumpppm(const char* file_name) {
  const std::string path = file_name && *file_name ? file_name : DefaultDumpPath("Cairo", g_ppm_counter);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  cairo_surface_flush(surface_);
  write_ppm_rows(file, ps_cairo_round(width_), ps_cairo_round(height_), pixels_, stride_ / 4);
  std::fclose(file);
}

// Produces the same bytes as dumpppm, but into a caller's stream and with the stream state checked
// after each write.
void PS_Cairo_Fb::generatePpmStream(std::ostringstream& stream) {
  const int32_t w = ps_cairo_round(width_), h = ps_cairo_round(height_);
  cairo_surface_flush(surface_);
  stream << "P6\n" << w << ' ' << h << "\n255\n";
  PS_CHECK(stream.good());
  const int32_t pitch = stride_ / 4;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* line = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int32_t x = 0; x < w; ++x) {
      const char rgb[3] = {static_cast<char>(line[x] >> 16), static_cast<char>(line[x] >> 8),
                           static_cast<char>(line[x])};
      stream.write(rgb, 3);
      PS_CHECK(stream.good());
    }
  }
}

// ---- PNG ----

PS_Cairo_Png::PS_Cairo_Png(PsBackendHost& container, real64_t width, real64_t height, int unit)
    : PS_Cairo(container, width, height, unit) {
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Png::PS_Cairo_Png");
}

PS_Cairo_Png::~PS_Cairo_Png() = default;

cairo_surface_t* PS_Cairo_Png::createsurface() {
  // RGB24 has no alpha channel, so the PNG comes out opaque, unlike the frame buffer's ARGB32
  // image.
  return cairo_image_surface_create(CAIRO_FORMAT_RGB24, ps_cairo_round(width_), ps_cairo_round(height_));
}

errorcode_t PS_Cairo_Png::copypage() {
  writepng();
  return 0;
}

errorcode_t PS_Cairo_Png::writepng() {
  // collect only appends, so leftovers would end up in front of the new document. After a failure
  // the partial bytes are dropped and nothing reaches the host.
  buffer_.bytes.clear();
  // The document is complete when the encoder returns.
  if (cairo_surface_write_to_png_stream(surface_, collect, &buffer_) != CAIRO_STATUS_SUCCESS) {
    buffer_.bytes.clear();
    return PS_CAIRO_ERR_CAIRO;
  }
  deliver(host_, DocumentKind::Png, buffer_);
  return 0;
}

// ---- SVG ----

PS_Cairo_Svg::PS_Cairo_Svg(PsBackendHost& container, real64_t width, real64_t height, int unit)
    : PS_Cairo(container, width, height, unit) {
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Svg::PS_Cairo_Svg");
}

PS_Cairo_Svg::~PS_Cairo_Svg() {
  // The unfinished page is not a document the host asked for.
  buffer_.discarding = true;
  // Releasing the context can make cairo write its remaining bytes through collect, so it happens
  // here while buffer_ still exists, and after discarding is set.
  releasecontext();
}

cairo_surface_t* PS_Cairo_Svg::createsurface() {
  // cairo keeps the address of buffer_ for the life of the surface, so the buffer must not move.
  // The size is passed unrounded, in points.
  return cairo_svg_surface_create_for_stream(collect, &buffer_, width_, height_);
}

// Finishes the page's document: the context holds the last reference to the surface, so
// destroying it makes cairo write the rest of the document.
static void finish_document(cairo_t*& cr, cairo_surface_t*& surface) {
  PS_CHECK(surface != NULL);
  PS_CHECK(cr != NULL);
  // cairo_get_target lends its reference, so one more is taken to keep the surface alive past
  // cairo_destroy and finish it explicitly. The caller's surface pointer is only set to null, not
  // destroyed, because the context owned that reference.
  cairo_surface_t* target = cairo_surface_reference(cairo_get_target(cr));
  surface = nullptr;
  cairo_destroy(cr);
  cr = nullptr;
  cairo_surface_finish(target);
  cairo_surface_destroy(target);
}

void PS_Cairo_Svg::resetupsvgsurfaceandcontext() {
  // The order matters: finishing completes the bytes, deliver empties the buffer, and only then
  // may a new surface start writing into it.
  finish_document(cr_, surface_);
  deliver(host_, DocumentKind::Svg, buffer_);
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Svg::resetupsvgsurfaceandcontext");
}

errorcode_t PS_Cairo_Svg::copypage() {
  resetupsvgsurfaceandcontext();
  return 0;
}

// ---- PDF ----

PS_Cairo_Pdf::PS_Cairo_Pdf(PsBackendHost& container, real64_t width, real64_t height, int unit,
                           const char* file_name)
    : PS_Cairo(container, width, height, unit), file_name_(file_name ? file_name : "") {
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Pdf::PS_Cairo_Pdf");
}

PS_Cairo_Pdf::~PS_Cairo_Pdf() {
  // Must be set before the release, or the unfinished page's closing bytes would be collected.
  buffer_.discarding = true;
  releasecontext();
}

cairo_surface_t* PS_Cairo_Pdf::createsurface() {
  return cairo_pdf_surface_create_for_stream(collect, &buffer_, width_, height_);
}

// Every page becomes a PDF document of its own, since the surface is finished and replaced each
// time.
errorcode_t PS_Cairo_Pdf::copypage() {
  finish_document(cr_, surface_);
  deliver(host_, DocumentKind::Pdf, buffer_);
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Pdf::copypage");
  return 0;
}

// ---- recording ----

PS_Cairo_Recording::PS_Cairo_Recording(PsBackendHost& container, real64_t width, real64_t height, int unit)
    : PS_Cairo(container, width, height, unit) {
  if (!initsurface()) PS_CHECK(false && "PS_Cairo_Recording::PS_Cairo_Recording");
}

cairo_surface_t* PS_Cairo_Recording::createsurface() {
  // The extents bound the recording to the page; passing null instead would make it unbounded.
  const cairo_rectangle_t extents = {0, 0, width_, height_};
  return cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
}
