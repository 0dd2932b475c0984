#pragma once
// Works out the device rectangles that the changed calls of a page touch: it runs those calls
// through an engine's coordinate transformation and boxes the points they reach.
#include <map>
#include <string>
#include <vector>

#include "PS.h"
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
  // Boxes the collected points, widened by the margin, into one more region.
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

  PS* target_ = nullptr;
  std::vector<std::pair<double, double>> points_;
  double x_ = -1.0;
  double y_ = -1.0;
};
