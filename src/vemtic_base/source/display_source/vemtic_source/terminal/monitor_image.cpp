// The monitor image record of the terminals: the download file store's record in the 300-byte
// layout the terminals read, and the image kept beside it so that the character terminals
// find the national tables, pictograms and bitmap fonts of the project's image.
#include "vemtic_source/monitor_image.h"

#include <cstring>
#include <map>
#include <mutex>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "graphic/graph_font.h"
#include "message_component/msg_put.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/terminals.h"

namespace {

constexpr uint32_t kPicturesEnd = 0x50000;
constexpr uint32_t kTrailerBytes = 10;
constexpr uint32_t kPictogramBytes = 800;
constexpr uint32_t kPictograms = 225;
constexpr uint32_t kNationalEntries = 12;

// An image kept for the terminals while its record lives.
struct KeptImage {
  std::shared_ptr<std::vector<uint8_t>> image;
  std::string fonts[4];
  TerminalImageParts parts;
};

std::mutex g_kept_lock;
std::map<const MonitorImageRecord*, KeptImage>& Kept() {
  static std::map<const MonitorImageRecord*, KeptImage> kept;
  return kept;
}


// The store's record and the terminals' layout name their fields alike: one copy serves both
// directions.
template <class To, class From>
To CopyPart(const From& from) {
  To to{};
  to.type = from.type;
  to.byte1 = from.byte1;
  std::memcpy(to.name, from.name, sizeof to.name);
  to.name[sizeof to.name - 1] = 0;
  to.byte10 = from.byte10;
  to.nibble_high = from.nibble_high;
  to.nibble_low = from.nibble_low;
  to.value24 = from.value24;
  to.byte15 = from.byte15;
  to.data = from.data;
  return to;
}

template <class To, class From>
To CopyTrailer(const From& from) {
  To to{};
  to.region_word = from.region_word;
  to.date = from.date;
  to.crc = from.crc;
  to.valid = from.valid != 0;
  to.end_address = from.end_address;
  return to;
}

template <class PartTo, class TrailerTo, class To, class From>
void CopyRecord(const From& from, To* to) {
  to->pictures = CopyPart<PartTo>(from.pictures);
  to->pictures_trailer = CopyTrailer<TrailerTo>(from.pictures_trailer);
  to->init = CopyPart<PartTo>(from.init);
  to->init_trailer = CopyTrailer<TrailerTo>(from.init_trailer);
  for (int k = 0; k < 4; ++k) to->fonts[k] = CopyPart<PartTo>(from.fonts[k]);
  to->fonts_trailer = CopyTrailer<TrailerTo>(from.fonts_trailer);
  to->national = CopyPart<PartTo>(from.national);
  to->keys = CopyPart<PartTo>(from.keys);
  to->init2 = CopyPart<PartTo>(from.init2);
}

// The parts a kept image offers the character terminals; only data that lies inside the image.
void FillParts(const MonitorImageLayout& layout, KeptImage* kept) {
  TerminalImageParts& parts = kept->parts;
  parts = TerminalImageParts{};
  const std::vector<uint8_t>* image = kept->image.get();
  if (!image || image->size() < kRomImageSize) return;
  const uint8_t* base = image->data();
  const MonitorImagePart& national = layout.national;
  if (national.type == 'T' && national.data >= 0 &&
      static_cast<uint64_t>(national.data) + kNationalEntries * 42 <= image->size()) {
    parts.national_tables = base + national.data;
    parts.national_count = kNationalEntries;
  }
  const MonitorImagePart& pictures = layout.pictures;
  if (pictures.type == 'P' && pictures.data >= 0 && static_cast<uint32_t>(pictures.data) < kPicturesEnd) {
    const uint32_t room = kPicturesEnd - kTrailerBytes - static_cast<uint32_t>(pictures.data);
    parts.pictograms = base + pictures.data;
    parts.pictogram_count = std::min(kPictograms, room / kPictogramBytes);
  }
  // The first two fonts hold the whole code range, the third the lower half ("X"), the
  // fourth the line graphics.
  const char** names[4] = {&parts.font1, &parts.font2, &parts.font_x, &parts.graphics_font};
  for (int k = 0; k < 4; ++k) {
    const MonitorImagePart& font = layout.fonts[k];
    // The four headers of a fonts part are taken as they stand once the first one is a font.
    if (layout.fonts[0].type != 'Z') break;
    if (font.data < 0 || static_cast<uint64_t>(font.data) >= image->size()) continue;
    kept->fonts[k] = std::string(font.name, strnlen(font.name, sizeof font.name));
    *names[k] = kept->fonts[k].c_str();
  }
  parts.font_size = 1;
}

}  // namespace

const TerminalImageParts* monitor_image_parts(const MonitorImageRecord* record) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  auto it = Kept().find(record);
  return it == Kept().end() ? nullptr : &it->second.parts;
}

void monitor_image_pack(const RomImageRecord& r, MonitorImageRecord* out) {
  // Zeroed first: the padding between the fields is part of the record too.
  MonitorImageLayout layout;
  std::memset(&layout, 0, sizeof layout);
  CopyRecord<MonitorImagePart, MonitorImageTrailer>(r, &layout);
  std::memcpy(out->bytes, &layout, sizeof layout);
}

MonitorImageLayout monitor_image_layout(const MonitorImageRecord& record) {
  MonitorImageLayout layout;
  std::memcpy(&layout, record.bytes, sizeof layout);
  return layout;
}

RomImageRecord monitor_image_unpack(const MonitorImageRecord& record) {
  RomImageRecord r;
  CopyRecord<RomPartHeader, RomPartTrailer>(monitor_image_layout(record), &r);
  return r;
}

RomImageHost monitor_rom_image_host(RuntimeContainer* container) {
  RomImageHost host;
  host.has_container = container != nullptr;
  host.put_message = [](errorcode_t code, uint32_t priority) { msg_put_info(code, priority, 0, 0, 0); };
  host.delay = [](int ms) { taskDelay(ms); };
  host.keyboard_table_set = &keyboard_table_set;
  if (!container) return host;
  host.draw_builtin_screens = [container](int mode) {
    if (auto* g = vemtic::display::GraphicController::Of(*container)) g->DrawDisplayPostscriptProject(mode);
  };
  host.on_configuration_set = [container](const char* key, const char* value) {
    if (auto* handler = vemtic::engine::ConfigurationHandler(*container)) handler->OnConfigurationSet(key, value);
  };
  const MonitorParameters parameters(container);
  host.download_install = [parameters](const char* target) { return parameters.DownloadInstall(target); };
  // An image's volume tuple sets the main volume as the monitor's own tuple write does.
  host.set_display_volume = [parameters](uint8_t volume) { parameters.TupleWriteValue(136, volume); };
  // The image's fonts join the legacy font list under their own names. The list itself is not
  // emptied first: the legacy graphic and the terminals hold fonts of it while they draw. A font
  // of the same name gets the new image's glyphs in place instead.
  host.load_font = [](const char* name, const uint8_t* data, int first, int last) -> errorcode_t {
    graph_font_t* font = nullptr;
    return graph_font_reload(name, 1, data, static_cast<uint32_t>(first), static_cast<uint32_t>(last), &font);
  };
  return host;
}

errorcode_t monitor_image_init(RuntimeContainer* container, const std::string& project_dir,
                               MonitorImageRecord* record) {
  if (!record) return 0;
  monitor_image_release(record);
  RomImage store(monitor_rom_image_host(container));
  RomImageRecord* built = nullptr;
  const errorcode_t rc = store.init(&built, project_dir.c_str());
  std::unique_ptr<RomImageRecord> owned(built);
  const RomImageRecord absent;
  // A failed build leaves every part absent: no terminal reads a half-built image.
  const RomImageRecord& source = owned && (rc == 0 || rc == kRomNoContainer) ? *owned : absent;
  monitor_image_pack(source, record);
  std::lock_guard<std::mutex> hold(g_kept_lock);
  // Filled in place: the parts point into the entry's own font names.
  KeptImage& kept = Kept()[record];
  kept.image = source.image;
  FillParts(monitor_image_layout(*record), &kept);
  return rc;
}

void monitor_image_release(const MonitorImageRecord* record) {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  Kept().erase(record);
}

size_t monitor_image_kept_count() {
  std::lock_guard<std::mutex> hold(g_kept_lock);
  return Kept().size();
}
