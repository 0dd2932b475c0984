/*
 * Default bodies of the render callbacks, which ignore the picture handed to them. The RGB, BGRA
 * and RGBA frame callbacks answer FRAME_NOT_OVERRIDDEN, so a caller can tell the default from a
 * real result; the legacy frame and the document callbacks answer 0.
 */
#include "vemtic_engine/ps_callbacks.h"

namespace PostScript {

uint32_t FrameRenderedCallbackHandler::OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t) {
  return FRAME_NOT_OVERRIDDEN;
}
uint32_t FrameRenderedCallbackHandler::OnBgraFrameRendered(uint8_t*, uint32_t, uint32_t) {
  return FRAME_NOT_OVERRIDDEN;
}
uint32_t FrameRenderedCallbackHandler::OnRgbaFrameRendered(uint8_t*, uint32_t, uint32_t) {
  return FRAME_NOT_OVERRIDDEN;
}
uint32_t FrameRenderedCallbackHandler::OnLegacyFrameRendered(uint8_t*, uint32_t, uint32_t) { return 0; }

uint32_t DocumentRenderedCallbackHandler::OnSvgDocumentRendered(const uint8_t*, uint32_t) { return 0; }
uint32_t DocumentRenderedCallbackHandler::OnPdfDocumentRendered(const uint8_t*, uint32_t) { return 0; }
uint32_t DocumentRenderedCallbackHandler::OnPngDocumentRendered(const uint8_t*, uint32_t) { return 0; }

}  // namespace PostScript
