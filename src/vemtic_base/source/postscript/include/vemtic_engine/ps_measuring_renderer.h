#pragma once
// What a recording asks of the renderer it wraps beyond the drawing interface, when the renderer
// offers it (the cairo engines): texts measured once, kept with the recording and handed back
// when the page or a region of it is drawn again, and the tolerance curves are flattened with.
// Threads: called from the thread that draws with the recording (the PS task).
#include <cstdint>

// The extents of a shown text in user space: bearings, size and advance.
struct PsTextExtents {
  double x_bearing = 0.0;
  double y_bearing = 0.0;
  double width = 0.0;
  double height = 0.0;
  double x_advance = 0.0;
  double y_advance = 0.0;
};

class PsMeasuringRenderer {
 public:
  virtual ~PsMeasuringRenderer() = default;

  // Text extents with the font and matrix in force; generation tells for which font and matrix
  // they hold (0 when they may not be kept). False when the text cannot be measured.
  virtual bool measuretext(const char* text, PsTextExtents* extents, uint32_t* generation) = 0;
  // The generation of text extents that hold for the font and matrix in force now.
  virtual uint32_t measuregeneration() = 0;
  // Shows a text whose extents were measured earlier under the given generation.
  virtual void showmeasured(const char* text, const PsTextExtents& extents, uint32_t generation) = 0;
  // Whether a text of those extents, shown at the user point (x, y), paints nothing inside the
  // region clip.
  virtual bool inkmissesregions(double x, double y, const PsTextExtents& extents, uint32_t generation) = 0;
  // The largest distance a flattened curve may stray from the true one, in device pixels.
  virtual void settolerance(double tolerance) = 0;
};
