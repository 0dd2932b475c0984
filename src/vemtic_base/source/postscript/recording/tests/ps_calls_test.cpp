#include "ps_recording/ps_calls.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using T = PostScriptCallType;

struct Page {
  std::vector<PostScriptCall> calls;
  std::vector<std::string> strings;
  CallList list() const { return CallList{calls, strings}; }
  void add(uint32_t type, double a = 0, double b = 0, double c = 0, double d = 0) { calls.emplace_back(type, a, b, c, d); }
  void show(const std::string& text) {
    strings.push_back(text);
    add(T::SHOW, static_cast<double>(strings.size() - 1));
  }
};

// n distinct calls: a moveto per index, so no three calls of two such pages match by chance.
// Every tenth call is a SETMATRIX, so a change widens to at most ten calls.
Page distinctPage(size_t n, double offset = 0.0) {
  Page page;
  for (size_t k = 0; k < n; ++k) {
    if (k % 10 == 0) {
      page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, static_cast<double>(k) + offset, 0);
    } else {
      page.add(T::MOVETO, static_cast<double>(k) + offset, 1.0);
    }
  }
  return page;
}

// One drawing element: SETCOLOR, SETMATRIX, a line and its stroke.
void addElement(Page& page, double x) {
  page.add(T::SETCOLOR, 1, 1, 1);
  page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, x, 0);
  page.add(T::MOVETO, x, 0);
  page.add(T::LINETO, x + 5, 5);
  page.add(T::STROKE);
}

std::vector<int32_t> keys(const std::map<int32_t, int>& map) {
  std::vector<int32_t> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

TEST(PostScriptCallTest, PlainEqualityIgnoresTheLastParameter) {
  EXPECT_EQ(PostScriptCall(T::MOVETO, 1, 2, 0, 0, 0, 0, 7), PostScriptCall(T::MOVETO, 1, 2, 0, 0, 0, 0, 9));
  EXPECT_NE(PostScriptCall(T::MOVETO, 1, 2), PostScriptCall(T::LINETO, 1, 2));
  EXPECT_NE(PostScriptCall(T::MOVETO, 1, 2, 0, 0, 0, 3), PostScriptCall(T::MOVETO, 1, 2));
}

TEST(PostScriptCallTest, TextFormShowsNameAndSevenValues) {
  EXPECT_EQ(PostScriptCall(T::MOVETO, 10, 20).toString(),
            "MOVETO 10.000000 20.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ");
  EXPECT_EQ(PostScriptCall(T::TRANSLATE_FIT_TO_RASTER).toString().rfind("TRANSLATE_FIT_TO_RASTER 0.000000 ", 0), 0u);
  // Codes without a debug name still give a readable text instead of stopping the program.
  EXPECT_EQ(PostScriptCall(77).toString().rfind("CALL_77 ", 0), 0u);
}

TEST(CallsEqualTest, TextsAreComparedByContentNotByIndex) {
  const std::vector<std::string> a = {"x", "hello"};
  const std::vector<std::string> b = {"hello"};
  EXPECT_TRUE(callsEqual(PostScriptCall(T::SHOW, 1), PostScriptCall(T::SHOW, 0), a, b));
  EXPECT_FALSE(callsEqual(PostScriptCall(T::SHOW, 0), PostScriptCall(T::SHOW, 0), a, b));
  // For a text block the size counts too.
  EXPECT_TRUE(callsEqual(PostScriptCall(T::SHOW_START, 1, 1, 30, 10), PostScriptCall(T::SHOW_START, 0, 1, 30, 10), a, b));
  EXPECT_FALSE(callsEqual(PostScriptCall(T::SHOW_START, 1, 1, 31, 10), PostScriptCall(T::SHOW_START, 0, 1, 30, 10), a, b));
  // Other calls compare all seven parameters.
  EXPECT_FALSE(callsEqual(PostScriptCall(T::FILL, 0, 0, 0, 0, 0, 0, 1), PostScriptCall(T::FILL), a, b));
}

TEST(CallsEqualTest, FontAndImageNamesAreComparedByContent) {
  const std::vector<std::string> a = {"a.png", "Sans"};
  const std::vector<std::string> b = {"b.png", "Serif"};
  const std::vector<std::string> c = {"x", "a.png", "Sans"};
  EXPECT_FALSE(callsEqual(PostScriptCall(T::SHOW_IMAGE, 0), PostScriptCall(T::SHOW_IMAGE, 0), a, b));
  EXPECT_TRUE(callsEqual(PostScriptCall(T::SHOW_IMAGE, 0), PostScriptCall(T::SHOW_IMAGE, 1), a, c));
  EXPECT_FALSE(callsEqual(PostScriptCall(T::SELECTFONT, 1, 12), PostScriptCall(T::SELECTFONT, 1, 12), a, b));
  EXPECT_TRUE(callsEqual(PostScriptCall(T::SELECTFONT, 1, 12), PostScriptCall(T::SELECTFONT, 2, 12), a, c));
  EXPECT_FALSE(callsEqual(PostScriptCall(T::SELECTFONT, 1, 12), PostScriptCall(T::SELECTFONT, 2, 14), a, c));
}

TEST(CallsEqualTest, TextIndexOutsideItsTableThrows) {
  const std::vector<std::string> one = {"a"};
  EXPECT_THROW(callsEqual(PostScriptCall(T::SHOW, 1), PostScriptCall(T::SHOW, 0), one, one), std::out_of_range);
  EXPECT_THROW(callsEqual(PostScriptCall(T::SHOW, 0), PostScriptCall(T::SHOW, -1), one, one), std::out_of_range);
}

struct SizeGateCase {
  size_t first, second;
  int status;
};

TEST(CompareCallListsTest, SizeGate) {
  const SizeGateCase cases[] = {
      {0, 0, 0},       // two empty pages
      {0, 3, 2},       // empty against non-empty
      {10, 12, 1},     // a page that repeats the other and adds calls at its end
      {600, 349, 2},   // difference 251
      {500, 750, 1},   // difference 250, larger page big enough: its added calls differ
      {400, 650, 1},   // difference 250, 650 >= 500
      {200, 450, 2},   // difference 250, 450 < 500
  };
  for (const auto& c : cases) {
    const Page a = distinctPage(c.first);
    const Page b = distinctPage(c.second);
    EXPECT_EQ(compareCallLists(a.list(), b.list()).status, c.status) << c.first << " vs " << c.second;
  }
}

TEST(CompareCallListsTest, CallsBeyondTheShorterPageDiffer) {
  Page a, b;
  for (int k = 0; k < 6; ++k) {
    addElement(a, k * 10);
    addElement(b, k * 10);
  }
  addElement(b, 60);  // one more element at the end of the second page
  const auto result = compareCallLists(a.list(), b.list());
  ASSERT_EQ(result.status, 1);
  EXPECT_TRUE(result.changedFirst.empty());
  // The added SETCOLOR at 30 widens back to the element before it.
  const std::vector<int32_t> tail = {25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
  EXPECT_EQ(keys(result.changedSecond), tail);
  // And the other way round: an element removed from the end.
  const auto removed = compareCallLists(b.list(), a.list());
  ASSERT_EQ(removed.status, 1);
  EXPECT_EQ(keys(removed.changedFirst), tail);
}

TEST(CompareCallListsTest, OneChangedCallWidensToItsElement) {
  Page a, b;
  for (int k = 0; k < 6; ++k) {
    addElement(a, k * 10);
    addElement(b, k * 10);
  }
  b.calls[13].paramA = 99;  // LINETO of the third element (element 2 spans 10..14)
  const auto result = compareCallLists(a.list(), b.list());
  ASSERT_EQ(result.status, 1);
  // From the SETCOLOR before the element's SETMATRIX through the next SETMATRIX.
  const std::vector<int32_t> expected = {10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(keys(result.changedFirst), expected);
  EXPECT_EQ(keys(result.changedSecond), expected);
  for (const auto& entry : result.changedFirst) EXPECT_EQ(entry.second, 1);
}

TEST(CompareCallListsTest, EveryInsertedCallIsRecorded) {
  Page a = distinctPage(30);
  Page b = a;
  b.calls.insert(b.calls.begin() + 12, {PostScriptCall(T::FILL, 1), PostScriptCall(T::FILL, 2), PostScriptCall(T::FILL, 3)});
  const CallListDiff diff = diffCallLists(a.list(), b.list());
  EXPECT_EQ(diff.status, 1);
  EXPECT_TRUE(diff.diffFirst.empty());
  EXPECT_EQ(diff.diffSecond, std::vector<uint32_t>({12, 13, 14}));
  // And the mirror: calls inserted into the first page.
  const CallListDiff mirror = diffCallLists(b.list(), a.list());
  EXPECT_EQ(mirror.diffFirst, std::vector<uint32_t>({12, 13, 14}));
  EXPECT_TRUE(mirror.diffSecond.empty());
}

// Elements as the display draws them: matrix, colour, line width, then the shape from the
// origin, so that two elements of one shape share calls at the same offsets.
enum class Shape { Frame, Polyline, Curve };
struct Element {
  Shape shape;
  double x, colour, width;
};

Page pageOf(const std::vector<Element>& elements) {
  Page page;
  for (const Element& e : elements) {
    page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, -1, e.x, 200);
    page.add(T::SETCOLOR, e.colour, 0.5, 0.5);
    page.add(T::SETLINEWIDTH, e.width);
    switch (e.shape) {
      case Shape::Frame: page.add(T::RECTSTROKE, 0, 0, 20, 10); break;
      case Shape::Polyline:
        page.add(T::MOVETO, 0, 0);
        page.add(T::LINETO, 20, 10);
        page.add(T::RLINETO, 10, -10);
        page.add(T::STROKE);
        break;
      case Shape::Curve:
        page.add(T::MOVETO, 0, 0);
        page.add(T::CURVETO, 10, 10, 20, -10);
        page.add(T::STROKE);
        break;
    }
  }
  // Elements that stay the same, so that the changes cover less than half of each page.
  for (double x = 300; x < 340; x += 10) {
    page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, -1, x, 200);
    page.add(T::SETCOLOR, 0.9, 0.5, 0.5);
    page.add(T::SETLINEWIDTH, 1);
    page.add(T::RECTSTROKE, 0, 0, 20, 10);
  }
  return page;
}

std::vector<int32_t> span(int32_t from, int32_t to) {
  std::vector<int32_t> out;
  for (int32_t k = from; k <= to; ++k) out.push_back(k);
  return out;
}

// An inserted run can reach over an element's matrix into the next element; every element it
// reaches is changed, both for calls added to the new page and for calls gone from the old.
TEST(CompareCallListsTest, AnInsertedRunChangesEveryElementItReaches) {
  const Shape F = Shape::Frame, P = Shape::Polyline, C = Shape::Curve;
  struct Case {
    const char* what;
    std::vector<Element> before, after;
    std::vector<int32_t> changedBefore, changedAfter;
  };
  // Frames take 4 calls, polylines 7, curves 6.
  const Case cases[] = {
      // The run is the two frames; it resynchronises at the frame at 10.
      {"two frames inserted at one place",
       {{F, 0, 0.1, 1}, {F, 10, 0.2, 1}, {F, 20, 0.3, 1}},
       {{F, 0, 0.1, 1}, {F, 100, 0.7, 2}, {F, 110, 0.8, 3}, {F, 10, 0.2, 1}, {F, 20, 0.3, 1}},
       {},
       span(4, 12)},
      // The new polyline and the moved curve differ call by call up to their common moveto;
      // the run from the polyline's lineto to the curve's moveto holds the curve's matrix.
      {"a polyline inserted before a curve that moved",
       {{F, 0, 0.1, 1}, {C, 50, 0.2, 1}, {F, 20, 0.3, 1}},
       {{F, 0, 0.1, 1}, {P, 100, 0.7, 2}, {C, 60, 0.2, 1}, {F, 20, 0.3, 1}},
       span(4, 10),
       span(4, 17)},
  };
  for (const Case& c : cases) {
    const Page before = pageOf(c.before);
    const Page after = pageOf(c.after);
    const auto added = compareCallLists(after.list(), before.list());
    ASSERT_EQ(added.status, 1) << c.what;
    EXPECT_EQ(keys(added.changedFirst), c.changedAfter) << c.what;
    EXPECT_EQ(keys(added.changedSecond), c.changedBefore) << c.what;
    // The same pages the other way round: the calls are gone from the new page.
    const auto removed = compareCallLists(before.list(), after.list());
    ASSERT_EQ(removed.status, 1) << c.what;
    EXPECT_EQ(keys(removed.changedFirst), c.changedBefore) << c.what;
    EXPECT_EQ(keys(removed.changedSecond), c.changedAfter) << c.what;
  }
}

TEST(CompareCallListsTest, ConsecutiveMismatchesAreReplacements) {
  Page a = distinctPage(30);
  Page b = a;
  b.calls[5].paramB = 7;
  b.calls[6].paramB = 7;
  const CallListDiff diff = diffCallLists(a.list(), b.list());
  EXPECT_EQ(diff.diffFirst, std::vector<uint32_t>({5, 6}));
  EXPECT_EQ(diff.diffSecond, std::vector<uint32_t>({5, 6}));
}

TEST(CompareCallListsTest, TooManyMismatchesEndTheWalk) {
  Page a = distinctPage(400);
  Page b = distinctPage(400, 1000.0);
  for (size_t k = 351; k < 400; ++k) b.calls[k] = a.calls[k];
  const CallListDiff diff = diffCallLists(a.list(), b.list());
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.diffFirst.size(), 351u);
}

TEST(CompareCallListsTest, MoreThanHalfChangedAsksForFullRedraw) {
  Page a = distinctPage(20);
  a.calls[10].type = T::MOVETO;  // no SETMATRIX but the first: the change covers the whole page
  Page b = a;
  b.calls[3].paramB = 5;
  EXPECT_EQ(compareCallLists(a.list(), b.list()).status, 2);
}

TEST(CompareCallListsTest, ChangedTextBringsItsFontSelection) {
  Page a, b;
  for (Page* page : {&a, &b}) {
    page->strings.push_back("Sans");
    page->add(T::SELECTFONT, 0, 12);
    for (int k = 0; k < 40; ++k) {
      page->calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, k, 0);
      page->add(T::MOVETO, k, k);
      page->add(T::RLINETO, 1, 1);
    }
    page->calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, 50, 0);
  }
  a.show("old");
  b.show("new");
  for (Page* page : {&a, &b}) {
    for (int k = 0; k < 40; ++k) page->add(T::MOVETO, 2000 + k, 0);
  }
  const auto result = compareCallLists(a.list(), b.list());
  ASSERT_EQ(result.status, 1);
  EXPECT_EQ(result.changedFirst.count(0), 1u);
  EXPECT_EQ(result.changedSecond.count(0), 1u);
  EXPECT_EQ(result.changedFirst.count(122), 1u);  // the SHOW itself
}

// Each changed text brings the last font selection before it: also when texts follow each
// other without a selection between them, and none for a text before any selection. Entries
// already in the map keep their flags; calls other than texts bring nothing.
TEST(AddFontsOfChangedTextTest, TheLastSelectionBeforeEachChangedText) {
  // 0 SHOW, 1 SELECTFONT, 2 SHOW, 3 SHOW, 4 MOVETO, 5 SELECTFONT, 6 SELECTFONT, 7 SHOW, 8 FILL,
  // 9 SHOW
  const uint32_t types[] = {T::SHOW, T::SELECTFONT, T::SHOW,       T::SHOW, T::MOVETO,
                            T::SELECTFONT, T::SELECTFONT, T::SHOW, T::FILL, T::SHOW};
  std::vector<PostScriptCall> calls;
  for (uint32_t type : types) calls.emplace_back(type);
  struct Case {
    std::map<int32_t, int> changed;
    std::map<int32_t, int> expected;
  };
  const Case cases[] = {
      {{{0, 1}}, {{0, 1}}},
      {{{2, 1}}, {{1, 1}, {2, 1}}},
      {{{3, 1}}, {{1, 1}, {3, 1}}},
      {{{0, 1}, {2, 1}, {3, 1}, {9, 1}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {6, 1}, {9, 1}}},
      {{{3, 1}, {7, 1}}, {{1, 1}, {3, 1}, {6, 1}, {7, 1}}},
      {{{1, 2}, {2, 1}, {6, 3}, {9, 1}}, {{1, 2}, {2, 1}, {6, 3}, {9, 1}}},
      {{{4, 1}, {8, 1}}, {{4, 1}, {8, 1}}},
      {{{-1, 1}, {12, 1}}, {{-1, 1}, {12, 1}}},
  };
  for (const Case& c : cases) {
    std::map<int32_t, int> changed = c.changed;
    addFontsOfChangedText(calls, changed);
    EXPECT_EQ(changed, c.expected);
  }
}

TEST(CompareCallListsTest, TextBlocksAreSkippedWholeAndMustEnd) {
  Page a, b;
  for (Page* page : {&a, &b}) {
    page->strings.push_back("block");
    page->add(T::MOVETO, 1, 1);
    page->add(T::SHOW_START, 0, 1, 30, 10);
    page->add(T::MOVETO, 2, 2);
    page->add(T::SHOW_END);
    page->add(T::FILL);
  }
  b.calls[2].paramA = 77;  // inside the block: not compared
  EXPECT_EQ(compareCallLists(a.list(), b.list()).status, 0);
  b.calls.pop_back();
  b.calls.pop_back();
  a.calls.pop_back();
  a.calls.pop_back();
  EXPECT_THROW(compareCallLists(a.list(), b.list()), std::out_of_range);
}

TEST(ExpandToMatrixSegmentsTest, Bounds) {
  Page page;
  page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, 0, 0);
  page.add(T::MOVETO, 1, 1);
  page.add(T::LINETO, 2, 2);
  page.add(T::SETCOLOR, 1, 0, 0);
  page.calls.emplace_back(T::SETMATRIX, 1, 0, 0, 1, 5, 0);
  page.add(T::FILL);
  std::map<int32_t, int> out;
  ASSERT_TRUE(expandToMatrixSegments({1}, page.calls, out));
  EXPECT_EQ(keys(out), std::vector<int32_t>({0, 1, 2, 3, 4}));  // lower end 0 at a SETMATRIX at 0
  out.clear();
  ASSERT_TRUE(expandToMatrixSegments({5}, page.calls, out));
  EXPECT_EQ(keys(out), std::vector<int32_t>({3, 4, 5}));  // the last call ends the segment
  out.clear();
  EXPECT_FALSE(expandToMatrixSegments({6}, page.calls, out));
  EXPECT_TRUE(expandToMatrixSegments({}, page.calls, out));
  EXPECT_TRUE(out.empty());
}

TEST(MapStringTablesTest, MapsMovedAndMissingStrings) {
  const auto mapping = mapStringTables({"a", "b", "c", "d"}, {"a", "c", "b"});
  const std::map<int32_t, int32_t> expected = {{1, 2}, {2, 1}, {3, -1}};
  EXPECT_EQ(mapping, expected);
}

TEST(BoxTest, OverlapAndMerge) {
  const Box a{0, 0, 10, 10};
  EXPECT_TRUE(boxesOverlap(a, Box{10, 10, 20, 20}));   // touching corners
  EXPECT_TRUE(boxesOverlap(a, Box{20, 5, 5, -5}));     // b in any corner order
  EXPECT_FALSE(boxesOverlap(a, Box{11, 0, 20, 10}));
  EXPECT_FALSE(boxesOverlap(a, Box{0, -20, 10, -1}));
  Box target = a;
  EXPECT_TRUE(mergeIfOverlapping(target, Box{15, 12, 8, 3}));
  EXPECT_DOUBLE_EQ(target.x0, 0);
  EXPECT_DOUBLE_EQ(target.y0, 0);
  EXPECT_DOUBLE_EQ(target.x1, 15);
  EXPECT_DOUBLE_EQ(target.y1, 12);
  Box untouched = a;
  EXPECT_FALSE(mergeIfOverlapping(untouched, Box{30, 30, 40, 40}));
  EXPECT_DOUBLE_EQ(untouched.x1, 10);
}

}  // namespace
