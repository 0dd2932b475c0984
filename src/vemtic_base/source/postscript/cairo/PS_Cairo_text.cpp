// Text of the cairo engine: TrueType faces loaded through FreeType, the family-to-file
// mapping, the per-file font cache, drawing and measuring of UTF-8 text.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_std_lib/settings.h"
#include "graphic/graph_font.h"
#include "ps_cairo/PS_Cairo.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_check.h"

namespace {

// Attaches the FreeType face to its cairo face, so that it is closed with the cairo face.
const cairo_user_data_key_t kFaceKey = {};

void close_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Size factors that bring the TrueType glyphs to the height the project's fonts had.
float size_factor(double size, int32_t weight) {
  if (size == 10) return 1.44f;
  if (size == 20) return weight == 7 ? 1.35f : 1.18f;
  if (size == 30) return 1.4f;
  return 1.35f;
}

// Every process holds its FreeType library from static initialisation to exit.
FreeTypeModule& g_freetype = FreeTypeModule::instance();

}  // namespace

FreeTypeModule::FreeTypeModule() {
  FT_Library library = nullptr;
  const FT_Error error = FT_Init_FreeType(&library);
  PS_CHECK(error == 0 && "FreeTypeModule::FreeTypeModule");
  library_ = library;
}

FreeTypeModule::~FreeTypeModule() {
  // cairo may still hold faces of this library in its font caches until it is reset.
  cairo_debug_reset_static_data();
  const FT_Error error = FT_Done_FreeType(static_cast<FT_Library>(library_));
  PS_CHECK(error == 0 && "FreeTypeModule::~FreeTypeModule");
}

FreeTypeModule& FreeTypeModule::instance() {
  static FreeTypeModule module;
  return module;
}

// ---- FontData ----

void FontData::release() {
  if (cr_font_face) cairo_font_face_destroy(cr_font_face);
  cr_font_face = nullptr;
  ft_face = nullptr;
  std::free(buffer);
  buffer = nullptr;
  size = 0;
  path.clear();
}

errorcode_t FontData::load(const std::string& file) {
  if (file == path && cr_font_face) return 0;
  release();
  path = file;
  return load_ft_font_face(file);
}

errorcode_t FontData::load_ft_font_face(const std::string& file) {
  PS_CHECK(NULL == ft_face);
  PS_CHECK(NULL == cr_font_face);
  if (buffer) return PS_CAIRO_ERR_FONT_FILE;
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (!stream) return PS_CAIRO_ERR_FONT_FILE;
  long length = -1;
  if (std::fseek(stream, 0, SEEK_END) == 0) length = std::ftell(stream);
  if (length <= 0 || std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return PS_CAIRO_ERR_FONT_FILE;
  }
  buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
  if (!buffer) {
    std::fclose(stream);
    return PS_CAIRO_ERR_FONT_FILE;
  }
  size = static_cast<uint32_t>(std::fread(buffer, 1, static_cast<size_t>(length), stream));
  std::fclose(stream);

  FT_Face face = nullptr;
  if (FT_New_Memory_Face(static_cast<FT_Library>(FreeTypeModule::instance().library()), buffer,
                         static_cast<FT_Long>(size), 0, &face) != 0) {
    return PS_CAIRO_ERR_FONT_FILE;
  }
  cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(cairo_face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairo_face, &kFaceKey, face, close_face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairo_face);
    FT_Done_Face(face);
    return PS_ERR_OUT_OF_MEMORY;
  }
  ft_face = face;
  cr_font_face = cairo_face;
  return 0;
}

// ---- keys and paths ----

bool PS_Cairo::decodefontid(int32_t id, std::string* family, int32_t* style, int32_t* weight) {
  // A font id holds the project's font index in bits 0-5, the style in 6-8 and the weight in
  // 9-11.
  const CPSTab* table = host_.GetPSTab();
  if (!table || id < 0 || id >= 4096) return false;
  const PSFontEntry* entry = table->GetFont(static_cast<int>(id & 63));
  if (!entry) return false;
  family->assign(entry->name, strnlen(entry->name, sizeof(entry->name)));
  *style = (id >> 6) & 7;
  *weight = (id >> 9) & 7;
  return true;
}

FontKey PS_Cairo::makefontkey(const char* font_id, double size) {
  FontKey key;
  key.size = size;
  if (font_id && *font_id) {
    // Leading decimal digits; none give 0.
    int32_t id = 0;
    for (const char* p = font_id; *p >= '0' && *p <= '9' && id < 0x7FFFFFFF / 10 - 9; ++p) id = id * 10 + (*p - '0');
    std::string family;
    int32_t style = key.style, weight = key.weight;
    if (decodefontid(id, &family, &style, &weight)) {
      if (!family.empty()) key.family = family;
      key.style = style;
      key.weight = weight;
    }
  }
  key.factor = size_factor(size, key.weight);
  return key;
}

std::string PS_Cairo::fontpath(const std::string& font_file, const FontKey& key) {
  const char* file = nullptr;
  if (key.family == "roboto") {
    if (key.style == 2 && key.weight == 7) file = "Roboto-BoldItalic.ttf";
    else if (key.style == 0 && key.weight == 7) file = "Roboto-Bold.ttf";
    else file = "Roboto-Regular.ttf";
  } else if (key.family == "droidsans") {
    file = "Droidsans.ttf";
  } else if (key.family == "arial") {
    file = "ARIALUNI.TTF";
  }
  if (!file) return font_file;
  const size_t cut = font_file.find_last_of("/\\");
  const std::string dir = cut == std::string::npos ? font_file : font_file.substr(0, cut);
  return dir + "/" + file;
}

FontData* PS_Cairo::getfontdata(const std::string& path) {
  auto found = font_cache_.find(path);
  if (found != font_cache_.end()) return found->second.get();
  auto data = std::make_unique<FontData>();
  data->load(path);  // a file that fails is remembered and not tried again
  FontData* raw = data.get();
  font_cache_.emplace(path, std::move(data));
  return raw;
}

bool PS_Cairo::setfontface(const FontKey& key) {
  if (typesettingmode() != 1) return false;
  // The face of a key changes only with the configured font file: a page that changes
  // between a few fonts finds the faces it chose before without building their paths again.
  const std::string configured = host_.GetFontFile();
  cairo_font_face_t* face = nullptr;
  auto chosen = std::find_if(face_choices_.begin(), face_choices_.end(), [&](const FaceChoice& choice) {
    return choice.configured == configured && choice.family == key.family && choice.style == key.style &&
           choice.weight == key.weight;
  });
  if (chosen != face_choices_.end()) {
    face = chosen->face;
  } else {
    face = getfontdata(fontpath(defaultfontfile(nullptr), key))->cr_font_face;
    if (face_choices_.size() >= kFaceChoices) face_choices_.clear();
    face_choices_.push_back(FaceChoice{configured, key.family, key.style, key.weight, face});
  }
  // Without a face cairo's own default face is used.
  cairo_set_font_face(cr_, face);
  return true;
}

std::string PS_Cairo::defaultfontfile(const char* given) {
  std::string file = host_.GetFontFile();
  if (file.empty() && given) file = given;
  return vemtic::settings::SystemPath(file);
}

// ---- selection ----

int32_t PS_Cairo::selectfont(const char* font_id, double size) {
  FontKey key = makefontkey(font_id, size);
  if (key.family == font_.family && key.size == font_.size && key.style == font_.style &&
      key.weight == font_.weight) {
    return 0;
  }
  font_ = key;
  setfontface(key);
  cairo_set_font_size(cr_, size * static_cast<double>(key.factor));
  cairo_matrix_t matrix;
  cairo_get_font_matrix(cr_, &matrix);
  cairo_matrix_scale(&matrix, 1, -1);
  cairo_set_font_matrix(cr_, &matrix);
  return 0;
}

int32_t PS_Cairo::selectfontfile(const char* font_file, double size) {
  if (default_font_loaded_ == 0) {
    default_font_loaded_ = 1;
    if (!default_font_data_.cr_font_face) {
      default_font_data_.release();
      const errorcode_t rc = default_font_data_.load_ft_font_face(defaultfontfile(font_file));
      if (rc != 0) {
        default_font_data_.release();
        return rc;
      }
    }
    cairo_set_font_face(cr_, default_font_data_.cr_font_face);
    if (size != default_font_size_) {
      default_font_size_ = size;
      cairo_set_font_size(cr_, size * static_cast<double>(size_factor(size, 4)));
    }
  } else {
    if (size == default_font_size_) return 0;
    default_font_size_ = size;
    cairo_set_font_size(cr_, size * static_cast<double>(size_factor(size, 4)));
  }
  cairo_matrix_t matrix;
  cairo_get_font_matrix(cr_, &matrix);
  cairo_matrix_scale(&matrix, 1, -1);
  cairo_set_font_matrix(cr_, &matrix);
  return 0;
}

PSFontRecord* PS_Cairo::currentfont() {
  auto* record = static_cast<graph_font_t*>(std::calloc(1, sizeof(graph_font_t)));
  if (!record) return nullptr;
  // A size the record cannot hold is limited rather than wrapped.
  const double size = default_font_size_ > 0.0 ? default_font_size_ : 0.0;
  record->size = size >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(size);
  return reinterpret_cast<PSFontRecord*>(record);
}

// ---- drawing and measuring ----

bool ps_utf8_valid(const char* text) {
  if (!text) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const unsigned char first = *p;
    if (first < 0x80) {
      ++p;
      continue;
    }
    int length;
    uint32_t value;
    if (first < 0xC0 || first >= 0xFE) return false;
    if (first < 0xE0) length = 2, value = first & 0x1F;
    else if (first < 0xF0) length = 3, value = first & 0x0F;
    else if (first < 0xF8) length = 4, value = first & 0x07;
    else if (first < 0xFC) length = 5, value = first & 0x03;
    else length = 6, value = first & 0x01;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;  // also stops at the terminating zero
      value = (value << 6) | (p[i] & 0x3F);
    }
    const int shortest = value < 0x800 ? 2 : value < 0x10000 ? 3 : value < 0x200000 ? 4 : value < 0x4000000 ? 5 : 6;
    if (value < 0x80 || length != shortest || value > 0x10FFFF) return false;
    if ((value >= 0xD800 && value <= 0xDFFF) || (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE) {
      return false;
    }
    p += length;
  }
  return true;
}

void PS_Cairo::forgetmeasures() {
  for (MeasureSlot& slot : measure_slots_) {
    slot.texts.clear();
    if (slot.key.face) cairo_font_face_destroy(slot.key.face);
    slot.key = MeasureKey{};
    slot.generation = 0;
  }
}

uint32_t PS_Cairo::measuregeneration() {
  cairo_matrix_t font, ctm;
  cairo_get_font_matrix(cr_, &font);
  cairo_get_matrix(cr_, &ctm);
  MeasureKey key;
  key.face = cairo_get_font_face(cr_);
  const double font_linear[4] = {font.xx, font.yx, font.xy, font.yy};
  const double ctm_linear[4] = {ctm.xx, ctm.yx, ctm.xy, ctm.yy};
  std::memcpy(key.font, font_linear, sizeof(key.font));
  std::memcpy(key.ctm, ctm_linear, sizeof(key.ctm));
  auto holds = [&key](const MeasureSlot& slot) {
    return slot.generation != 0 && slot.key.face == key.face && std::memcmp(slot.key.font, key.font, sizeof(key.font)) == 0 &&
           std::memcmp(slot.key.ctm, key.ctm, sizeof(key.ctm)) == 0;
  };
  if (holds(measure_slots_[measure_slot_])) return measure_slots_[measure_slot_].generation;
  size_t oldest = 0;
  for (size_t k = 0; k < kMeasureSlots; ++k) {
    if (holds(measure_slots_[k])) {
      measure_slot_ = k;
      measure_slots_[k].used = ++measure_clock_;
      return measure_slots_[k].generation;
    }
    if (measure_slots_[k].used < measure_slots_[oldest].used) oldest = k;
  }
  // The font and matrix used longest ago make room; the face is held while it is remembered,
  // so that no other face can take its place at the same address.
  MeasureSlot& slot = measure_slots_[oldest];
  slot.texts.clear();
  if (slot.key.face) cairo_font_face_destroy(slot.key.face);
  slot.key = key;
  cairo_font_face_reference(slot.key.face);
  if (++last_generation_ == 0) last_generation_ = 1;
  slot.generation = last_generation_;
  slot.used = ++measure_clock_;
  measure_slot_ = oldest;
  return slot.generation;
}

bool PS_Cairo::measuretext(const char* text, cairo_text_extents_t* extents, uint32_t* generation) {
  *generation = 0;
  if (!ps_utf8_valid(text)) return false;
  const uint32_t current = measuregeneration();
  TextMeasureCache& measures = measure_slots_[measure_slot_].texts;
  const size_t length = std::strlen(text);
  if (const cairo_text_extents_t* known = measures.find(text, length)) {
    *extents = *known;
    *generation = current;
    return true;
  }
  cairo_text_extents(cr_, text, extents);
  // A font in error measures nothing; only good answers are kept.
  if (cairo_status(cr_) == CAIRO_STATUS_SUCCESS) {
    measures.insert(text, length, *extents);
    *generation = current;
  }
  return true;
}

bool PS_Cairo::textextents(const char* text, cairo_text_extents_t* extents) {
  uint32_t generation = 0;
  return measuretext(text, extents, &generation);
}

bool PS_Cairo::inkvisible(const cairo_text_extents_t& extents, double x, double y) {
  if (extents.width <= 0.0 || extents.height <= 0.0) return false;  // nothing to paint
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double ux = x + extents.x_bearing + (corner & 1 ? extents.width : 0.0);
    const double uy = y + extents.y_bearing + (corner & 2 ? extents.height : 0.0);
    const double cx = m.xx * ux + m.xy * uy + m.x0;
    const double cy = m.yx * ux + m.yy * uy + m.y0;
    left = std::min(left, cx);
    right = std::max(right, cx);
    top = std::min(top, cy);
    bottom = std::max(bottom, cy);
  }
  // Antialiasing and hinting may touch the pixels around the outline's box.
  constexpr double kInkMargin = 2.0;
  // Of a side image only the regions themselves are copied to the frame: a text that paints
  // only around them changes nothing that is shown.
  const std::vector<PSClipRect>& shown = frame_cr_ ? side_boxes_ : clip_boxes_;
  for (const PSClipRect& box : shown) {
    if (left - kInkMargin < box.x1 && right + kInkMargin > box.x0 && top - kInkMargin < box.y1 &&
        bottom + kInkMargin > box.y0) {
      return true;
    }
  }
  return false;
}

void PS_Cairo::show(const char* text) {
  if (clip_boxes_.empty()) {
    if (!ps_utf8_valid(text)) return;
    applycolour();
    cairo_show_text(cr_, text);
    return;
  }
  cairo_text_extents_t extents;
  if (!textextents(text, &extents)) return;
  showclipped(text, extents);
}

void PS_Cairo::showmeasured(const char* text, const cairo_text_extents_t& extents, uint32_t generation) {
  if (clip_boxes_.empty() || generation == 0 || measuregeneration() != generation) {
    show(text);
    return;
  }
  showclipped(text, extents);
}

bool PS_Cairo::inkmissesregions(double x, double y, const cairo_text_extents_t& extents, uint32_t generation) {
  // The point is compared before cairo rounds it to its fixed-point grid; the ink margin is
  // far larger than that rounding. A point cairo cannot hold is left to cairo.
  constexpr double kLargest = 1e6;
  if (clip_boxes_.empty() || generation == 0 || !(std::fabs(x) < kLargest) || !(std::fabs(y) < kLargest)) {
    return false;
  }
  return measuregeneration() == generation && !inkvisible(extents, x, y);
}

namespace {
cairo_text_extents_t ToCairo(const PsTextExtents& e) {
  return {e.x_bearing, e.y_bearing, e.width, e.height, e.x_advance, e.y_advance};
}
}  // namespace

bool PS_Cairo::measuretext(const char* text, PsTextExtents* extents, uint32_t* generation) {
  cairo_text_extents_t e;
  if (!measuretext(text, &e, generation)) return false;
  *extents = PsTextExtents{e.x_bearing, e.y_bearing, e.width, e.height, e.x_advance, e.y_advance};
  return true;
}

void PS_Cairo::showmeasured(const char* text, const PsTextExtents& extents, uint32_t generation) {
  showmeasured(text, ToCairo(extents), generation);
}

bool PS_Cairo::inkmissesregions(double x, double y, const PsTextExtents& extents, uint32_t generation) {
  return inkmissesregions(x, y, ToCairo(extents), generation);
}

// Inside a region clip most texts of a page lie outside every rectangle: those only move the
// current point on, as showing them would.
void PS_Cairo::showclipped(const char* text, const cairo_text_extents_t& extents) {
  if (!*text) return;
  double x = 0.0, y = 0.0;
  if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
  if (inkvisible(extents, x, y)) {
    applycolour();
    cairo_show_text(cr_, text);
  } else {
    cairo_move_to(cr_, x + extents.x_advance, y + extents.y_advance);
  }
}

void PS_Cairo::movetodevice(const char* text, double x, double y) {
  moveto(x, y);
  show(text);
}

void PS_Cairo::stringwidth(const char* text, double* width, double* height) {
  cairo_text_extents_t extents;
  if (!textextents(text, &extents)) return;
  if (width) *width = extents.x_advance;
  if (height) *height = extents.height + extents.y_bearing;
}
