#pragma once
// The cairo drawing engine shared by the frame buffer, the document outputs and the recording
// surface: graphics state, page set-up with the y-up user space, matrices, paths snapped to
// the pixel grid, gradients, clipping, dashes, images and TrueType text through FreeType.
// Each concrete back-end (PS_Cairo_Backends.h) creates the surface and decides what a
// finished page becomes.
#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vemtic_engine/PS.h"
#include "vemtic_engine/ps_measuring_renderer.h"
#include "syscheck/errorcode.h"
#include "text_measure_cache.h"

class CPSTab;

// The FreeType library of the process; every loaded font opens its faces on it.
class FreeTypeModule {
 public:
  FreeTypeModule();
  ~FreeTypeModule();
  FreeTypeModule(const FreeTypeModule&) = delete;
  FreeTypeModule& operator=(const FreeTypeModule&) = delete;
  void* library() const { return library_; }  // FT_Library
  static FreeTypeModule& instance();

 private:
  void* library_ = nullptr;
};

// One font file read into memory with its FreeType and cairo faces. The cairo face owns the
// FreeType face (closed when the last cairo reference goes); the buffer outlives both.
class FontData {
 public:
  FontData() = default;
  ~FontData() { release(); }
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;

  errorcode_t load_ft_font_face(const std::string& path);
  // Keeps what is loaded when the path is the same; otherwise reloads from the path.
  errorcode_t load(const std::string& path);
  void release();

  void* ft_face = nullptr;  // FT_Face
  cairo_font_face_t* cr_font_face = nullptr;
  unsigned char* buffer = nullptr;
  uint32_t size = 0;
  std::string path;
};

// A requested font: the project's family, size, style and weight and the size factor that
// brings the TrueType glyphs to the height the project was designed with.
struct FontKey {
  std::string family;
  double size = 0.0;
  int32_t style = 0;
  int32_t weight = 4;
  float factor = 1.35f;
};

// True when the zero-terminated text is well-formed UTF-8 without surrogates, non-characters
// or values above U+10FFFF (null counts as invalid).
bool ps_utf8_valid(const char* text);

class PS_Cairo : public PS, public PsMeasuringRenderer {
 public:
  PS_Cairo(PsBackendHost& container, double width, double height, int32_t unit);
  ~PS_Cairo() override;

  void initgraphics() override;
  void setantialias(int32_t mode) override;
  int32_t currentantialias() override;
  void setlinecap(int32_t cap) override;
  int32_t currentlinecap() override;
  void setlinejoin(int32_t join) override;
  int32_t currentlinejoin() override;
  void initpage(double width, double height) override;
  void setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                   double height) override;
  void currentpagesize(double* width, double* height) override;
  void setrgbcolor(double red, double green, double blue) override;
  void setrgbacolor(double red, double green, double blue, double alpha) override;
  void currentrgbcolor(double* red, double* green, double* blue) override;
  double currentfitscale() override;
  double getwidth() override { return width_; }
  double getheight() override { return height_; }
  double currentdevicex() override;
  double currentdevicey() override;
  // Computes and stores the page placement that a later initmatrix re-uses.
  void setscalingmode(uint32_t scaling_mode) override;
  void initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) override;
  void defaultmatrix(double m[6]) override;
  void currentmatrix(double m[6]) override;
  void setmatrix(const double m[6]) override;
  void translate(double tx, double ty) override;
  void translate_fit_to_raster() override {}
  void scale(double sx, double sy) override;
  void rotate(double angle) override;
  void transform(double x, double y, double* dx, double* dy) override;
  void dtransform(double dx, double dy, double* ddx, double* ddy) override;
  void itransform(double dx, double dy, double* x, double* y) override;
  double devicedistancex(double dx, double dy, double factor) override;
  double devicedistancey(double dx, double dy, double factor) override;
  void newpath() override;
  void currentpoint(double* x, double* y) override;
  void moveto(double x, double y) override;
  void rmoveto(double dx, double dy) override;
  void lineto(double x, double y) override;
  void rlineto(double dx, double dy) override;
  void arc(double x, double y, double radius, double angle1, double angle2) override;
  void arcn(double x, double y, double radius, double angle1, double angle2) override;
  void curveto(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closepath() override;
  void erasepage() override;
  void stroke() override;
  void fill() override;
  void eofill() override;
  void rectstroke(double x, double y, double width, double height) override;
  void rectfill(double x, double y, double width, double height) override;
  bool_t ineofill(double x, double y) override;
  void setlinewidth(double width) override;
  void currentlinewidth(double* width) override;

  // Text (PS_Cairo_text.cpp).
  void setfont(PSFontRecord*) override {}
  // A new legacy font record (graph_font_t) owned by the caller, to be freed with
  // graph_font_destroy: its size is the default font size (limited to 0..65535), every other
  // field is zero. Null only when memory is exhausted.
  PSFontRecord* currentfont() override;
  int32_t selectfont(const char* font_id, double size) override;
  // Selects the configured default font file (the container's; the argument only when the
  // container has none) at the size.
  int32_t selectfontfile(const char* font_file, double size) override;
  void show(const char* text) override;
  // Moves to (x, y) and shows the text there.
  void movetodevice(const char* text, double x, double y) override;
  void stringwidth(const char* text, double* width, double* height) override;

  // Text extents with the font and matrix in force; generation tells for which font and matrix
  // they hold (0 when they may not be kept). False when the text is not valid UTF-8.
  bool measuretext(const char* text, cairo_text_extents_t* extents, uint32_t* generation);
  // The generation of text extents that hold for the font and matrix in force now.
  uint32_t measuregeneration() override;
  // Shows a text whose extents were measured earlier, under the given generation: a region
  // redraw then need not measure it again. Otherwise the same as show.
  void showmeasured(const char* text, const cairo_text_extents_t& extents, uint32_t generation);
  // Whether a text of extents measured under the given generation, shown at the user point
  // (x, y), paints nothing inside the region clip: false without a region clip, for extents
  // of another font or matrix and for a point that is not finite.
  bool inkmissesregions(double x, double y, const cairo_text_extents_t& extents, uint32_t generation);
  // The same three for a recording that keeps the extents without knowing cairo.
  bool measuretext(const char* text, PsTextExtents* extents, uint32_t* generation) override;
  void showmeasured(const char* text, const PsTextExtents& extents, uint32_t generation) override;
  bool inkmissesregions(double x, double y, const PsTextExtents& extents, uint32_t generation) override;

  void rectclip(const std::vector<PSClipRect>& rects) override;
  void initclip() override;
  void show_image(const char* image_file) override;
  // Source rows of source_stride bytes, source_height of them; the result is width x height.
  errorcode_t show_bitmap(int32_t x, int32_t y, int32_t source_stride, int32_t source_height, int32_t width,
                          int32_t height, const uint8_t* indices, const uint32_t* palette) override;
  // An 80 x 80 one-bit picture of 800 bytes.
  void show_rawimage(const PSRawImage* image) override;
  // The page orientation: 1 turns the page by 90 degrees (next setupscreen / initmatrix).
  void setfillmode(int32_t mode) override { orientation_ = mode == 1 ? 1 : 0; }
  int32_t currentfillmode() override { return orientation_ != 0; }
  void setorientation(int32_t mode) { setfillmode(mode); }
  int32_t currentorientation() { return currentfillmode(); }
  void selectlinestyle(int32_t) override {}
  void setlinestyle(int32_t style) override;
  void setdash(const std::vector<double>& lengths, int32_t offset) override;
  int32_t setzoom(int32_t, int32_t) override { return 0; }
  int32_t currentzoomx() override { return 100; }
  int32_t currentzoomy() override { return 100; }

  void gradient_linear(double x0, double y0, double x1, double y1) override;
  void gradient_radial(double x, double y, double radius) override;
  void gradient_color_stop_rgb(double offset, double red, double green, double blue) override;
  void gradient_color_stop_rgba(double offset, double red, double green, double blue, double alpha) override;
  void gradient_reset() override;
  void gradient_size(double width, double height) override;
  void gradient_boundingbox(double x, double y, double width, double height) override;
  void gradient_finish() override;

  // Operations the cairo engine adds.
  void settolerance(double tolerance) override;
  virtual void snapstrokepath();
  virtual void snapfillpath();
  virtual int32_t currentdash(std::vector<double>& lengths);
  virtual cairo_surface_t* createsurface() = 0;
  virtual void onSurfaceCreated();
  virtual void clearrect(double x, double y, double width, double height);

  bool initsurface();
  double minlinewidth();
  double currentfontsize() const { return default_font_size_; }
  const FontKey& currentfontkey() const { return font_; }
  // The context, with the colour in force set as its source.
  cairo_t* context() {
    applycolour();
    return cr_;
  }
  // The font file for a key: the mapped file beside the default font file, or the default.
  static std::string fontpath(const std::string& font_file, const FontKey& key);
  // The key of a font id text (decimal) at a size.
  FontKey makefontkey(const char* font_id, double size);
  // Number of font files this engine has tried to load (cache entries).
  size_t fontcachesize() const { return font_cache_.size(); }
  // The cached data of a font file, null when the file was never asked for.
  const FontData* findfontdata(const std::string& path) const {
    auto found = font_cache_.find(path);
    return found == font_cache_.end() ? nullptr : found->second.get();
  }
  const FontData& defaultfontdata() const { return default_font_data_; }

 protected:
  // Paints one device rectangle of a region clip (identity matrix, clip set) in what the
  // page's background is; the colour in force stays.
  virtual void clearregion(double x, double y, double width, double height);
  bool setupsurfaceandcontext();
  bool setupcontext();
  // Destroys the context (finishing a document surface) and forgets the surface.
  void releasecontext();
  // The interpreter's text typesetting mode (0 PostScript, 1 FreeType, 2 cairo).
  virtual int32_t typesettingmode();
  // The project font behind a font id: family name, style and weight; false when the id names
  // no font of the running table.
  virtual bool decodefontid(int32_t id, std::string* family, int32_t* style, int32_t* weight);
  void background(double* r, double* g, double* b);
  // A colour is given to cairo only when something is painted with it: a page sets a colour
  // for every element, and a region redraw paints few of them.
  void applycolour() {
    if (colour_pending_) setsource();
  }
  // Forgets a colour not yet given to the context (a new context starts with cairo's own).
  void dropcolour() { colour_pending_ = false; }
  FontData* getfontdata(const std::string& path);
  // Sets the face of the key from the configured font file's directory (FreeType typesetting
  // only); false when the typesetting mode uses no face of its own.
  bool setfontface(const FontKey& key);
  std::string defaultfontfile(const char* given);

  double width_;
  double height_;
  double page_width_ = -1.0;
  double page_height_ = -1.0;
  double offset_x_ = 0.0;
  double offset_y_ = 0.0;
  double scale_x_ = 1.0;
  double scale_y_ = 1.0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;

 private:
  void gradientfill();
  void setcolour(double red, double green, double blue, double alpha);
  void setsource();
  // Text extents of the current font (cached per scaled font: a page measures and shows the
  // same texts again and again); false when the text is not valid UTF-8.
  bool textextents(const char* text, cairo_text_extents_t* extents);
  void forgetmeasures();
  // Whether the device box of a text's ink at the current point touches a clip rectangle.
  bool inkvisible(const cairo_text_extents_t& extents, double x, double y);
  // Shows a text of known extents inside a region clip, or only moves past it.
  void showclipped(const char* text, const cairo_text_extents_t& extents);
  void pagescales(uint32_t mode, const cairo_matrix_t& m, double* sx, double* sy, double* ox, double* oy);
  void snappath(bool stroke);

  cairo_pattern_t* gradient_ = nullptr;
  int32_t gradient_mode_ = 0;
  double gradient_box_[4] = {0, 0, 0, 0};
  bool gradient_finished_ = false;
  double unit_;
  double angle_factor_;
  int32_t orientation_ = 0;
  int32_t default_font_loaded_ = 0;
  FontKey font_;
  double default_font_size_ = 0.0;
  double applied_scale_x_ = 1.0;
  double applied_scale_y_ = 1.0;
  double last_matrix_[6] = {0, 0, 0, 0, 0, 0};
  cairo_matrix_t context_matrix_ = {0, 0, 0, 0, 0, 0};
  bool context_matrix_invertible_ = false;
  double requested_line_width_;
  double tolerance_ = 0.5;
  int32_t antialias_ = CAIRO_ANTIALIAS_GOOD;
  std::map<std::string, std::unique_ptr<FontData>> font_cache_;
  // The faces chosen for the last keys; the faces belong to font_cache_, which keeps them.
  struct FaceChoice {
    std::string configured;  // the container's font file when the face was chosen
    std::string family;
    int32_t style;
    int32_t weight;
    cairo_font_face_t* face;
  };
  static constexpr size_t kFaceChoices = 16;
  std::vector<FaceChoice> face_choices_;
  FontData default_font_data_;
  double remembered_[3] = {0, 0, 0};
  bool colour_pending_ = false;
  double pending_[4] = {0, 0, 0, 1};  // red, green, blue, alpha
  // What text extents depend on: the font face (reference held while cached), the font
  // matrix and the linear part of the current matrix.
  struct MeasureKey {
    cairo_font_face_t* face = nullptr;
    double font[4] = {0, 0, 0, 0};
    double ctm[4] = {0, 0, 0, 0};
  };
  // The extents of the last few fonts and matrices stay remembered, so that a page that
  // changes between fonts measures each text once. A generation names one key as long as it
  // stays remembered; a key remembered anew gets a new one.
  struct MeasureSlot {
    MeasureKey key;
    uint32_t generation = 0;  // 0: the slot is unused
    uint64_t used = 0;        // when the slot last became the current one
    TextMeasureCache texts{1024};
  };
  static constexpr size_t kMeasureSlots = 8;
  MeasureSlot measure_slots_[kMeasureSlots];
  size_t measure_slot_ = 0;  // the slot of the font and matrix in force when last asked
  uint32_t last_generation_ = 0;
  uint64_t measure_clock_ = 0;
  std::vector<PSClipRect> clip_boxes_;  // device rectangles of the region clip, empty without

  // A region redraw into an image draws without a clip into a side image of the frame's size,
  // cleared in each region grown by a margin, and copies only the regions back: under a clip
  // cairo shades antialiased edges a few levels differently, without one the kept pixels are
  // those of a page drawn whole. Texts whose ink misses every region are not drawn.
  bool beginsideregions(const std::vector<PSClipRect>& boxes);
  void endsideregions();
  cairo_surface_t* side_surface_ = nullptr;
  cairo_t* frame_cr_ = nullptr;  // the frame's context while cr_ draws into the side image
  std::vector<PSClipRect> side_boxes_;  // the regions to copy back
};
