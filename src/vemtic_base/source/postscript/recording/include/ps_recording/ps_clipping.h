#pragma once
// The display's cairo engine for PS-online pages. It records each page, compares it with the
// page before and lets the frame buffer redraw only inside the rectangles that changed; a page
// that changes nothing is not presented. Every 21st page on this path is drawn whole.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "clipping_region_generator.h"
#include "ps_recording.h"

namespace PostScript {

class PS_Clipping : public PS_Recording {
 public:
  // Takes ownership of the frame buffer engine.
  PS_Clipping(PsBackendHost& container, std::unique_ptr<PS> renderer);
  ~PS_Clipping() override;

  uint32_t getType() override { return renderer->getType(); }
  const char* getName() override { return renderer->getName(); }
  void erasepage() override;
  // Ends the page; the renderer's result when a page is presented, else 0. Never throws.
  errorcode_t copypage() override;
  void setClippingEnabled(bool_t on) override;
  // Asks for the next page to be drawn whole (page switch, start of a run).
  void invalidate() override { requestredraw(); }
  void requestredraw() { redrawPending.store(1); }
  // Asks for the next page to be drawn whole into an emptied frame buffer (touch events).
  void requestRedrawAll() { redrawAllPending.store(1); }

  // Debug dump of any call list, in the form of printCalls.
  static void dumpCallList(const CallList& list);

  // The flashing phase: what is drawn inside a flashing span takes the background colour.
  static void applyFlashPhase(std::vector<PostScriptCall>& calls, bool phase, bool inverse);
  // Chooses the measured parts to replay for the changed indices and regions.
  std::map<int32_t, int> selectPartsToRedraw(const std::map<int32_t, int>& changed, const std::vector<Box>& regions) const;

  int32_t getFrameCounter() const { return frameCounter; }
  int32_t getPagesSinceReset() const { return pagesSinceReset; }
  const std::vector<PostScriptCall>& getPreviousCalls() const { return previousCalls; }
  // The regions of the last changed-region redraw, for tests and debugging.
  const std::vector<Box>& getLastRegions() const { return lastRegions_; }

 private:
  errorcode_t endPage();
  bool redrawChanged();
  void markFullRedraw();
  void restartFullRedraw();
  // The page becomes the previous page; the recording is emptied.
  void keepAsPrevious();
  void dropPageForRedraw();

  ClippingRegionGenerator regionGenerator;
  int32_t fullRedrawPending = 1;
  std::atomic<int32_t> redrawPending{0};
  std::atomic<int32_t> redrawAllPending{0};
  int32_t lastForcedFrame = 0;
  int32_t frameCounter = 0;
  int32_t pagesSinceReset = 0;
  std::vector<PostScriptCall> previousCalls;
  std::vector<std::string> previousStrings;
  std::vector<Box> lastRegions_;
};

// The engine factory's maker of the clipping wrapper (engine code 102); takes the engine over.
PS* ps_clipping_make(PsBackendHost& container, PS* engine);

}  // namespace PostScript
