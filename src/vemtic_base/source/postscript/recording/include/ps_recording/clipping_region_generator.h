#pragma once
// Works out the device rectangles that the changed calls of a page touch: it runs those calls
// through an engine's coordinate transformation and boxes the points they reach.
#include <map>
#include <string>
#include <vector>

#include "vemtic_engine/PS.h"
#include "ps_calls.h"

class ClippingRegionGenerator {
 public:
  // Appends the regions of the changed calls of one page. False when an index lies beyond the
  // page, a text index beyond its table, or an image changed: the caller redraws the page whole.
  bool generateRegions(PS* target, const std::map<int32_t, int>& changed, const std::vector<PostScriptCall>& calls,
                       const std::vector<std::string>& strings, std::vector<Box>& regions);
  // Follows one call; false when its text index is outside the string table.
  bool executeCall(const PostScriptCall& call, const std::vector<PostScriptCall>& calls,
                   const std::vector<std::string>& strings);
  // Boxes the collected points, widened by the margin or by the reach of the region's strokes
  // where that is more, into one more region.
  void closeRegion(std::vector<Box>& regions);

  static void mergeRegions(std::vector<Box>& regions);
  static void mergeTextBoxes(std::vector<Box>& regions, const std::vector<Box>& textBoxes);

  // Margin around the points of a changed element, in device pixels.
  static constexpr double kMargin = 5.0;

 private:
  void addPoint(double x, double y);
  // The four corners of a user-space box.
  void addBox(double x0, double y0, double x1, double y1);
  void textBox(const std::string& text);
  void blockBox(const std::string& text, double width, double height);
  // Follows the page's line width, cap and join up to the call at index.
  void followLineState(const std::vector<PostScriptCall>& calls, size_t index);
  // Notes how far beyond its path the ink of the stroke at index reaches, in device pixels.
  void addStrokeReach(const std::vector<PostScriptCall>& calls, size_t index);

  PS* target_ = nullptr;
  std::vector<std::pair<double, double>> points_;
  double x_ = -1.0;
  double y_ = -1.0;
  // The line state of the page at call followedTo_; 0 is the renderer's thinnest line.
  double lineWidth_ = 0.0;
  int32_t lineCap_ = 1;
  int32_t lineJoin_ = 1;
  size_t followedTo_ = 0;
  // The farthest reach of a stroke in the region being built.
  double strokeReach_ = 0.0;
};
