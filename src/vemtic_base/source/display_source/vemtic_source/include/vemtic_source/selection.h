#pragma once
// What a host selects on a running project: its element records become selectable elements,
// whose geometry the selection back-end fills in, and these come back to the host as shapes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PostScript {

struct SelectionPoint {
  double x = 0.0;
  double y = 0.0;
};

// One element of a selection. The two positions stay -1 until the element is found in the
// drawing.
class SelectableElement {
 public:
  virtual ~SelectableElement() = default;

  std::string name;
  uint32_t numbers[3] = {};
  uint32_t id = 0;
  std::vector<SelectionPoint> outline;
  double bounds[4] = {};  // left, top, right, bottom
  std::vector<double> extra;
  int32_t first_position = -1;
  int32_t second_position = -1;
};

using SelectableElements = std::vector<std::unique_ptr<SelectableElement>>;

}  // namespace PostScript

namespace VemticDll {

// The host's description of an element: its name, three numbers and its identifier.
struct SelectionElementRecord {
  std::string name;
  uint32_t numbers[3] = {};
  uint32_t id = 0;
};

// Lines first..last of one source file.
struct SourceRangeRecord {
  std::string file;
  int32_t first_line = 0;
  int32_t last_line = 0;
};

// What the host gets back of a selected element.
struct SelectionShape {
  uint32_t id = 0;
  std::vector<PostScript::SelectionPoint> outline;
  double bounds[4] = {};
};

}  // namespace VemticDll
