// The runtime's selection helpers: host records to selectable elements and back, and the IF
// words that a range of source lines compiled to.
#include <memory>

#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_runtime.h"

// Copies selection data between the host's record types and the runtime's elements, and collects
// IF positions for source ranges. The three converters clear their output first and return 0,
// while the IF lookup appends to its output and can fail. Null elements are tolerated on the way
// back to the host and simply left out.
errorcode_t VemticRuntimePrivate::ToSelectableElements(const std::vector<VemticDll::SelectionElementRecord>& records,
                                                       PostScript::SelectableElements& elements) {
  elements.clear();
  elements.reserve(records.size());
  for (const VemticDll::SelectionElementRecord& record : records) {
    auto element = std::make_unique<PostScript::SelectableElement>();
    element->name = record.name;
    for (int i = 0; i < 3; ++i) element->numbers[i] = record.numbers[i];
    element->id = record.id;
    elements.push_back(std::move(element));
  }
  return 0;
}

// Null elements are skipped, so shapes can be shorter than elements and its indexes need not
// match. GetElementIds skips the same entries, so both results for one element list line up index
// by index.
errorcode_t VemticRuntimePrivate::ToSelectionShapes(const PostScript::SelectableElements& elements,
                                                    std::vector<VemticDll::SelectionShape>& shapes) {
  shapes.clear();
  shapes.reserve(elements.size());
  for (const auto& element : elements) {
    if (!element) continue;
    VemticDll::SelectionShape shape;
    shape.id = element->id;
    shape.outline = element->outline;
    for (int i = 0; i < 4; ++i) shape.bounds[i] = element->bounds[i];
    shapes.push_back(std::move(shape));
  }
  return 0;
}

errorcode_t VemticRuntimePrivate::GetElementIds(const PostScript::SelectableElements& elements,
                                                std::vector<uint32_t>& ids) {
  ids.clear();
  ids.reserve(elements.size());
  for (const auto& element : elements) {
    if (element) ids.push_back(element->id);
  }
  return 0;
}

// Positions are appended behind what the caller already holds, and overlapping ranges are not
// merged here. Without a compiler or a table it returns kApiNoTable and leaves positions
// untouched.
errorcode_t VemticRuntimePrivate::GetIfPositions(const std::vector<VemticDll::SourceRangeRecord>& ranges,
                                                 std::vector<int32_t>& positions) {
  // The pointer is loaded once into a local, so the null test and the later calls work on the same
  // value.
  VemticDll::VemticCompilerPrivate* compiler = parent_.load();
  CPSTab* table = compiler ? compiler->GetPSTab() : nullptr;
  if (!table) return kApiNoTable;
  std::vector<int> found;
  for (const VemticDll::SourceRangeRecord& range : ranges) {
    PostScript::CodeRange code{};
    // A file that produced no code has no IF words: the other ranges still count.
    if (compiler->GetCodeRange(range.file, range.first_line, range.last_line, &code) != 0) continue;
    table->GetIfPositions(static_cast<int>(code.begin), static_cast<int>(code.end), found);
    positions.insert(positions.end(), found.begin(), found.end());
  }
  return 0;
}
