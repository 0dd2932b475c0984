/*
 * Captures the page on show as a BMP image in memory, then either writes it to a numbered file or
 * sends it through the output stream. The constructor makes the capture and, if the settings ask
 * for it, writes the file as well; otherwise each update() call sends one byte. Both ways share
 * capture_, capture_size_ and send_position_, and a position equal to the size means nothing is
 * left to send. The progress bar is drawn over the page on show, and the destructor erases the
 * pages.
 */
#include "vemtic_source/screendump.h"

#include <cstdio>
#include <streambuf>
#include <string>

#include "display_source/GraphicController.h"
#include "graphic/graph_font.h"
#include "graphic/graph_image.h"
#include "graphic/graph_screen.h"
#include "graphic/graphic.h"
#include "message_component/msg_put.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_functions.h"

namespace {

constexpr uint32_t kBarStep = 500;
// These size the capture buffer only; the encoder is given the engine's own width and height.
constexpr uint32_t kDumpWidth = 640, kDumpHeight = 480;

errorcode_t ReadTuple132(RuntimeContainer* container, uint8_t* data, uint16_t max_len, uint16_t* length) {
  return MonitorParameters(container).TupleRead(0, 132, data, max_len, length);
}

// An output buffer over a fixed area: writing past its end fails instead of growing.
class FixedBuffer : public std::streambuf {
 public:
  FixedBuffer(uint8_t* data, size_t size) {
    char* begin = reinterpret_cast<char*>(data);
    // overflow() is not overridden, so once the area is full the base version reports failure and
    // the stream over it goes bad. The bytes already stored stay.
    setp(begin, begin + size);
  }
};

// The colour, raster mode, layer and draw page in force, restored at the end of the scope.
class SavedDrawing {
 public:
  SavedDrawing(PS* ps, vemtic::display::GraphicController* g, graph_screen_t* screen) : ps_(ps), g_(g) {
    ps_->currentcolor(&colour_);
    legacy_ = dynamic_cast<PS_Legacy*>(ps_);
    if (legacy_) {
      raster_ = legacy_->graphic() ? static_cast<uint32_t>(legacy_->graphic()->currentrastermode())
                                  : static_cast<uint32_t>(kRasterStore);
      layer_ = legacy_->currentlayer();
    }
    // -1 means there was no screen to ask, and the destructor then leaves the page selection
    // alone.
    page_ = screen ? static_cast<int32_t>(graph_get_draw_page(screen)) : -1;
  }
  ~SavedDrawing() {
    ps_->setcolor(colour_);
    if (legacy_) {
      legacy_->setrastermode(raster_);
      legacy_->setlayer(layer_);
    }
    if (g_ && page_ >= 0) g_->SelectPage(page_);
  }
  PS_Legacy* legacy() const { return legacy_; }

 private:
  PS* ps_;
  vemtic::display::GraphicController* g_;
  PS_Legacy* legacy_ = nullptr;
  uint32_t colour_ = 0;
  uint32_t raster_ = kRasterStore;
  uint32_t layer_ = 0;
  int32_t page_ = -1;
};

}  // namespace

screendump::screendump(std::istream* input, std::ostream* output, const MonitorImageRecord* /*image*/,
                       TermCtrl* controller, RuntimeContainer* surface, ScreendumpSettingsReader settings)
    : settings_(settings ? settings : ReadTuple132) {
  if (controller) {
    draw_on(*static_cast<base_terminal*>(controller));
  } else {
    surface_ = surface;
  }
  input_ = input;
  output_ = output;
  set_name("Screen Dump Terminal");
  request_ = 0;
  Cursor* cursor = text_cursor();
  // Remembers whether Hide() reported a change, so that a cursor which was already hidden is not
  // switched on later.
  cursor_was_shown_ = cursor && cursor->Hide() != 0;
  // Without a container no capture runs, and a cursor hidden above is shown again by the
  // destructor.
  if (container() == nullptr) return;
  run_capture();
  if (cursor_was_shown_) cursor->Show();
  request_ = static_cast<int32_t>(kTermRequestPrevious);
}

screendump::~screendump() {
  if (Cursor* cursor = cursor_was_shown_ ? text_cursor() : nullptr) cursor->Show();
  if (container()) erase_pages();
}

void screendump::run_capture() {
  uint8_t settings[256] = {};
  uint16_t length = 0;
  // Two bytes or fewer count as no settings: nothing is captured and the terminal asks to go back.
  if (settings_(container(), settings, sizeof settings, &length) != 0 || length <= 2) {
    request_ = static_cast<int32_t>(kTermRequestPrevious);
    return;
  }
  PS* ps = backend();
  RuntimeContainer* c = container();
  graph_screen_t* screen = c ? vemtic::engine::LegacyScreen(*c) : nullptr;
  if (!ps || !screen) return;
  // Zero-filled at full size, so if no pixel pointer comes back, the output is that many zero
  // bytes.
  capture_.assign(export_graphic::BmpFileSize(kDumpWidth, kDumpHeight), 0);
  capture_size_ = static_cast<uint32_t>(capture_.size());
  uint8_t* pixels = nullptr;
  graph_get_show_page(&pixels, screen);
  // The encoder writes into the buffer only; a larger engine size is cut at its end.
  FixedBuffer buffer(capture_.data(), capture_.size());
  std::ostream out(&buffer);
  if (pixels) {
    export_graphic(static_cast<uint32_t>(ps->getwidth()), static_cast<uint32_t>(ps->getheight()), pixels, out, 1);
  }
  send_position_ = 0;
  // With bit 0 clear the capture waits at position 0 for update() to send it.
  if ((settings[0] & 1) == 0) return;
  write_file();
}

void screendump::write_file() {
  const std::string dir = ffs_download_dir();
  FILE* file = nullptr;
  // Takes the first number that is free: with _1 and _2 present, _3 is created. A name that cannot
  // be created leaves file null, so the next number is tried.
  for (int n = 1; n <= kScreendumpMaxFiles && file == nullptr; ++n) {
    char name[300];
    snprintf(name, sizeof name, "%s%s_%i.bmp", dir.c_str(), ".\\Screendump", n);
    if (FILE* existing = fopen(name, "rb")) {
      fclose(existing);
      continue;
    }
    file = fopen(name, "wb");
  }
  if (file == nullptr) {
    msg_put_info(kScreendumpNoFreeName, 0xA000, 0, 0, 0);
    // Marks the capture as used up, so that update() does not send it after the failed save.
    send_position_ = capture_size_;
    request_ = static_cast<int32_t>(kTermRequestPrevious);
    return;
  }
  // Byte by byte through the file's own buffer.
  for (uint32_t i = 0; i < capture_size_; ++i) {
    // For a capture of 2000 bytes the bar is drawn at 0, 25, 50 and 75 percent. The product fits
    // 32 bits up to about 42 million bytes.
    if (i % kBarStep == 0) progress_bar(i * 100 / capture_size_);
    fputc(capture_[i], file);
  }
  ffs_fclose(file);
  send_position_ = capture_size_;
  request_ = static_cast<int32_t>(kTermRequestPrevious);
}

void screendump::progress_bar(uint32_t percent) {
  PS* ps = backend();
  RuntimeContainer* c = container();
  if (!ps || !c) return;
  graph_screen_t* screen = vemtic::engine::LegacyScreen(*c);
  auto* g = graphics();
  SavedDrawing saved(ps, g, screen);
  ps->setcolorindex(15);
  if (saved.legacy()) {
    saved.legacy()->setrastermode(kRasterLayer);
    saved.legacy()->setlayer(16);
  }
  // The draw page may differ from the page on show, so the bar goes to the latter; saved selects
  // the old page again on return.
  if (g && screen) g->SelectPage(static_cast<int32_t>(graph_get_show_page(nullptr, screen)));
  // At 25 percent of a 640 pixel page the width passed is 159.
  ps->rectfill(0, 0, percent * ps->getwidth() / 100 - 1, 20);
}

void screendump::erase_pages() {
  PS* ps = backend();
  RuntimeContainer* c = container();
  auto* g = graphics();
  if (!ps || !c || !g) return;
  SavedDrawing saved(ps, g, vemtic::engine::LegacyScreen(*c));
  if (saved.legacy()) {
    saved.legacy()->setrastermode(kRasterBackCopy);
    saved.legacy()->setlayer(16);
  }
  for (int32_t page = 0; page < 5; ++page) {
    g->SelectPage(page);
    ps->erasepage();
  }
}

errorcode_t screendump::update() {
  // Without an output stream the waiting capture has nowhere to go: the terminal is done.
  if (send_position_ >= capture_size_ || output_ == nullptr) {
    request_ = static_cast<int32_t>(kTermRequestFinished);
    return 0;
  }
  if (send_position_ % kBarStep == 0) progress_bar(send_position_ * 100 / capture_size_);
  output_->put(static_cast<char>(capture_[send_position_]));
  output_->flush();
  ++send_position_;
  return 0;
}

errorcode_t screendump::process_input() {
  if (input_ && input_->get() != EOF) {
    request_ = static_cast<int32_t>(kTermRequestPrevious);
  } else if (input_) {
    // A read at the end of input sets the stream's end state; without clearing it, later calls
    // could not read new bytes.
    input_->clear();
  }
  return 0;
}

errorcode_t screendump::put_char(uint8_t /*byte*/) {
  request_ = static_cast<int32_t>(kTermRequestPrevious);
  return 0;
}
