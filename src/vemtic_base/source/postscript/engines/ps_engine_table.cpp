/*
 * Fills one table with the maker functions of the cairo, canvas, legacy and recording back-ends
 * and hands out the same constant instance on each call.
 */
#include "ps_engines/ps_engine_table.h"

#include "ps_cairo/PS_Cairo_Backends.h"
#include "ps_canvas/ps_canvas.h"
#include "ps_legacy/PS_Legacy.h"
#include "ps_recording/ps_clipping.h"

namespace {
PSEngineMakers MakeTable() {
  PSEngineMakers table;
  table.cairo_fb = ps_cairo_make_fb;
  table.cairo_recording = ps_cairo_make_recording;
  table.canvas = PostScript::make_canvas;
  table.legacy_page = ps_legacy_make_page;
  table.legacy_copy = ps_legacy_make_copy;
  table.clipping = PostScript::ps_clipping_make;
  return table;
}
}  // namespace

const PSEngineMakers& ps_engine_table() {
  // Built on the first call; C++ guarantees a single initialisation even when threads arrive
  // together.
  static const PSEngineMakers table = MakeTable();
  return table;
}
