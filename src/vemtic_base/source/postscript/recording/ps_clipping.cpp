#include "ps_recording/ps_clipping.h"

#include <cstdio>
#include <exception>

#include "display_std_lib/logging.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/ps_legacy_services.h"

namespace PostScript {
namespace {
using T = PostScriptCallType;

// Pages compared between two pages drawn whole.
constexpr int32_t kPagesBetweenFullRedraws = 20;

bool paints(uint32_t type) {
  switch (type) {
    case T::CLOSEPATH: case T::STROKE: case T::FILL: case T::EOFILL: case T::RECTSTROKE: case T::RECTFILL:
    case T::SHOW:
      return true;
    default:
      return false;
  }
}

struct Rgb {
  double r, g, b;
};
Rgb foreground(bool inverse) { return inverse ? Rgb{0, 0, 0} : Rgb{1, 1, 1}; }
Rgb background(bool inverse) { return inverse ? Rgb{1, 1, 1} : Rgb{0, 0, 0}; }

// A press or release on the display may change what the project draws anywhere (pressed
// buttons, opened pages): the container asks the active engine for a whole page then.
bool redrawAllIfClipping(PS* engine) {
  auto* clipping = dynamic_cast<PS_Clipping*>(engine);
  if (!clipping) return false;
  clipping->requestRedrawAll();
  return true;
}

// Installed by every clipping engine when it is built (not during static initialisation,
// where the service table may not exist yet); the other services stay as they are.
void installTouchRedraw() {
  LegacyGraphicServices services = ps_legacy_services();
  if (services.invalidate_if_clipping == &redrawAllIfClipping) return;
  services.invalidate_if_clipping = &redrawAllIfClipping;
  ps_set_legacy_services(&services);
}
}  // namespace

PS_Clipping::PS_Clipping(PsBackendHost& container, std::unique_ptr<PS> renderer)
    : PS_Recording(container, std::move(renderer)) {
  setState(RecordingState::RecordCalls);
  this->renderer->setClippingEnabled(1);
  clipping_enabled_ = 1;
  installTouchRedraw();
}

PS_Clipping::~PS_Clipping() = default;

void PS_Clipping::erasepage() {
  // Only a page drawn whole clears the frame buffer; the region redraw clears what it redraws.
  if (state_ == RecordingState::RecordAndExecuteCalls) renderer->erasepage();
}

void PS_Clipping::setClippingEnabled(bool_t on) {
  renderer->setClippingEnabled(on);
  clipping_enabled_ = on;
}

void PS_Clipping::keepAsPrevious() {
  // The page becomes the previous page and the recording starts empty; swapping spares the
  // copy of a whole page at every page end.
  previousCalls.swap(calls);
  previousStrings.swap(strings);
  clearRecording();
}

void PS_Clipping::dropPageForRedraw() {
  lastForcedFrame = frameCounter;
  clearRecording();
  resetRenderer();
  setState(RecordingState::RecordAndExecuteCalls);
}

errorcode_t PS_Clipping::copypage() {
  try {
    return endPage();
  } catch (const std::exception& error) {
    // A page whose recording cannot be compared or replayed is started over: the next page is
    // drawn whole into an emptied frame buffer.
    VLOGF_ERROR("page end failed, next page drawn whole: %s", error.what());
    clearRecording();
    previousCalls.clear();
    previousStrings.clear();
    try {
      // A replay stopped inside its regions leaves them set; the next page draws without.
      renderer->initclip();
      resetRenderer();
    } catch (const std::exception&) {
    }
    setState(RecordingState::RecordAndExecuteCalls);
    return 0;
  }
}

errorcode_t PS_Clipping::endPage() {
  ++frameCounter;
  // Every request is honoured: both kinds drop this page and have the next one drawn whole
  // into an emptied frame buffer. A request made after this test waits for the next page end.
  const bool redrawAll = redrawAllPending.exchange(0) != 0;
  const bool redraw = redrawPending.exchange(0) != 0;
  if (redrawAll || redraw) {
    dropPageForRedraw();
    return 0;
  }
  if (state_ == RecordingState::RecordAndExecuteCalls) {
    setState(RecordingState::RecordCalls);
    keepAsPrevious();
    pagesSinceReset = 0;
    // The frame buffer now holds this page whole, drawn into an emptied frame: a whole replay
    // still pending (the first page's) would paint the next page over it unerased.
    fullRedrawPending = 0;
    return renderer->copypage();
  }
  applyFlashPhase(calls, host_.GetFlashPhase() != 0, host_.GetInverseMode() != 0);
  const errorcode_t result = redrawChanged() ? renderer->copypage() : 0;
  if (pagesSinceReset % kPagesBetweenFullRedraws == 0) restartFullRedraw();
  return result;
}

void PS_Clipping::restartFullRedraw() {
  setState(RecordingState::RecordAndExecuteCalls);
  clearRecording();
  previousCalls.clear();
  previousStrings.clear();
  resetRenderer();
}

void PS_Clipping::markFullRedraw() {
  fullRedrawPending = 1;
  resetRenderer();
}

bool PS_Clipping::redrawChanged() {
  ++pagesSinceReset;
  const CallListComparison comparison = compareCallLists(CallList{calls, strings}, CallList{previousCalls, previousStrings});
  std::vector<Box> regions;
  if (comparison.status == 0) {
    keepAsPrevious();
    return false;
  }
  if (comparison.status == 2) {
    markFullRedraw();
  } else {
    if (!regionGenerator.generateRegions(renderer.get(), comparison.changedFirst, calls, strings, regions)) markFullRedraw();
    if (!regionGenerator.generateRegions(renderer.get(), comparison.changedSecond, previousCalls, previousStrings, regions)) {
      markFullRedraw();
    }
    ClippingRegionGenerator::mergeRegions(regions);
    ClippingRegionGenerator::mergeTextBoxes(regions, textBoxes);
  }
  bool drawn = false;
  if (fullRedrawPending) {
    executeAllCalls(renderer.get());
    fullRedrawPending = 0;
    drawn = true;
  } else {
    std::vector<PSClipRect> clip;
    clip.reserve(regions.size());
    for (const Box& box : regions) clip.push_back(PSClipRect{box.x0, box.y0, box.x1, box.y1});
    renderer->rectclip(clip);
    // The replay inside the clip starts from the state a page drawn whole starts from, so the
    // redrawn pixels are those of a full redraw.
    setUpRendererForPage();
    drawn = !regions.empty();
    if (clipping_enabled_ == 1) {
      executeAllCallsInRegions();
    } else {
      std::map<int32_t, int> changed = comparison.changedFirst;
      for (const auto& entry : comparison.changedSecond) changed[entry.first] = entry.second;
      const std::map<int32_t, int> selected = selectPartsToRedraw(changed, regions);
      if (!selected.empty()) {
        executeCalls(renderer.get(), static_cast<uint32_t>(selected.begin()->first),
                     static_cast<uint32_t>(selected.rbegin()->first));
      }
    }
    renderer->initclip();
  }
  lastRegions_ = regions;
  keepAsPrevious();
  return drawn;
}

std::map<int32_t, int> PS_Clipping::selectPartsToRedraw(const std::map<int32_t, int>& changed,
                                                         const std::vector<Box>& regions) const {
  std::map<int32_t, int> selected;
  std::vector<bool> chosen(perfParts.size(), false);
  auto take = [&](size_t k) {
    chosen[k] = true;
    const int32_t end = static_cast<int32_t>(perfParts[k].endCall);
    for (int32_t i = static_cast<int32_t>(perfParts[k].firstCall); i <= end; ++i) selected[i] = 1;
  };
  std::vector<size_t> order;
  for (auto it = changed.begin(); it != changed.end();) {
    const int32_t index = it->first;
    size_t found = perfParts.size();
    for (size_t k = 0; k < perfParts.size(); ++k) {
      const int32_t first = static_cast<int32_t>(perfParts[k].firstCall);
      const int32_t end = static_cast<int32_t>(perfParts[k].endCall);
      if (!chosen[k] && first <= index && index < end) {
        found = k;
        break;
      }
    }
    if (found == perfParts.size()) {
      ++it;
      continue;
    }
    take(found);
    order.push_back(found);
    it = changed.lower_bound(static_cast<int32_t>(perfParts[found].endCall));
  }
  for (size_t picked : order) {
    for (size_t k = 0; k < perfParts.size(); ++k) {
      if (!chosen[k] && boxesOverlap(perfParts[picked].box, perfParts[k].box)) take(k);
    }
  }
  for (const Box& region : regions) {
    for (size_t k = 0; k < perfParts.size(); ++k) {
      if (!chosen[k] && boxesOverlap(region, perfParts[k].box)) take(k);
    }
  }
  return selected;
}

void PS_Clipping::applyFlashPhase(std::vector<PostScriptCall>& calls, bool phase, bool inverse) {
  if (!phase || calls.empty()) return;
  std::vector<std::pair<size_t, size_t>> spans;
  long open = -1;
  for (size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].type != T::SET_FLASHING) continue;
    if (calls[k].paramA == 1.0 && open < 0) {
      open = static_cast<long>(k);
    } else if (calls[k].paramA == 0.0 && open >= 0) {
      spans.emplace_back(static_cast<size_t>(open), k);
      open = -1;
    }
  }
  long insertAt = -1;
  if (open >= 0) {
    size_t end = 0;
    if (paints(calls.back().type)) {
      end = calls.size();
    } else {
      for (size_t k = calls.size() - 1; k-- > 0;) {
        if (paints(calls[k].type)) {
          end = k + 1;
          break;
        }
      }
    }
    spans.emplace_back(static_cast<size_t>(open), end);
    insertAt = static_cast<long>(end);
  }
  const Rgb fg = foreground(inverse);
  const Rgb bg = background(inverse);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    const size_t last = std::min(span->second, calls.size() - 1);
    for (size_t k = span->first; k <= last && span->first <= span->second; ++k) {
      PostScriptCall& call = calls[k];
      if (call.type != T::SETCOLOR && call.type != T::SET_FLASHING) continue;
      const Rgb colour = (call.type == T::SET_FLASHING && call.paramA == 0.0) ? fg : bg;
      call.type = T::SETCOLOR;
      call.paramA = colour.r;
      call.paramB = colour.g;
      call.paramC = colour.b;
    }
  }
  if (insertAt >= 0) {
    calls.insert(calls.begin() + insertAt, PostScriptCall(T::SETCOLOR, fg.r, fg.g, fg.b));
  }
}

void PS_Clipping::dumpCallList(const CallList& list) { printCallList(list); }

PS* ps_clipping_make(PsBackendHost& container, PS* engine) {
  return new PS_Clipping(container, std::unique_ptr<PS>(engine));
}

}  // namespace PostScript
