#pragma once
// One drawing operation captured as a type code and seven numbers, so that a page can be
// stored, compared with the page before and replayed onto another back-end. Texts, file names
// and dash patterns live in tables beside the call list; a call keeps their index.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PostScriptCallType {
  enum Enum : uint32_t {
    INITGRAPHICS = 0,
    SETANTIALIAS = 1,
    SETLINECAP = 2,
    SETLINEJOIN = 3,
    SETCOLOR = 4,
    INITMATRIX = 5,
    SETMATRIX = 6,
    TRANSLATE = 7,
    TRANSLATE_FIT_TO_RASTER = 8,
    SCALE = 9,
    ROTATE = 10,
    NEWPATH = 11,
    MOVETO = 12,
    RMOVETO = 13,
    LINETO = 14,
    RLINETO = 15,
    ARC = 16,
    ARCN = 17,
    CURVETO = 18,
    CLOSEPATH = 19,
    ERASEPAGE = 20,
    STROKE = 21,
    FILL = 22,
    EOFILL = 23,
    RECTSTROKE = 24,
    RECTFILL = 25,
    SETLINEWIDTH = 26,
    SETFONT = 27,
    SELECTFONT = 28,
    SHOW = 29,
    SHOW_IMAGE = 30,
    SET_FLASHING = 31,
    SHOW_START = 32,
    SHOW_END = 33,
    GRADIENT_LINEAR = 34,
    GRADIENT_RADIAL = 35,
    GRADIENT_COLOR_STOP_RGB = 36,
    GRADIENT_COLOR_STOP_RGBA = 37,
    GRADIENT_RESET = 38,
    GRADIENT_SIZE = 39,
    GRADIENT_BOUNDINGBOX = 40,
    GRADIENT_FINISH = 41,
    SETDASH = 42,
    CURRENTPOINT = 101,
    SETRGBACOLOR = 104,
  };
  // The call type's name ("MOVETO", ...), or null for an unused code.
  static const char* Name(uint32_t type);
};

struct PostScriptCall {
  PostScriptCall(uint32_t type, double a = 0.0, double b = 0.0, double c = 0.0, double d = 0.0, double e = 0.0,
                 double f = 0.0, double g = 0.0)
      : type(type), paramA(a), paramB(b), paramC(c), paramD(d), paramE(e), paramF(f), paramG(g) {}

  // Debug text: the type's name, a blank and the seven parameters as "%2f ".
  std::string toString() const;

  uint32_t type;
  double paramA, paramB, paramC, paramD, paramE, paramF, paramG;
};

// Plain equality: type and A to F; G is left out and text indices count as numbers.
bool operator==(const PostScriptCall& a, const PostScriptCall& b);
bool operator!=(const PostScriptCall& a, const PostScriptCall& b);

// A rectangle by two corners, in device space where the back-ends use it.
struct Box {
  double x0, y0, x1, y1;
};

// A read-only view of one recording: its calls and the string table they point into.
struct CallList {
  const std::vector<PostScriptCall>& calls;
  const std::vector<std::string>& strings;
};

struct CallListDiff {
  int status = 0;
  std::vector<uint32_t> diffFirst;
  std::vector<uint32_t> diffSecond;
};

// status 0: nothing to redraw; 1: the maps name the calls that differ; 2: redraw everything.
struct CallListComparison {
  int status = 0;
  std::map<int32_t, int> changedFirst;
  std::map<int32_t, int> changedSecond;
};

// callsEqual for two calls of the same type that name a text, a font or an image.
bool textCallsEqual(const PostScriptCall& a, const PostScriptCall& b, const std::vector<std::string>& stringsOfA,
                    const std::vector<std::string>& stringsOfB);

// Whether two calls draw the same; texts are looked up in each call's own table, so equal
// texts at different table positions are equal. A text index outside its table throws
// std::out_of_range. Inline: a page end compares every call of two pages.
inline bool callsEqual(const PostScriptCall& a, const PostScriptCall& b, const std::vector<std::string>& stringsOfA,
                       const std::vector<std::string>& stringsOfB) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case PostScriptCallType::SHOW:
      // The text of the page's most common text call, by content; an index outside its table
      // is left to textCallsEqual.
      if (a.paramA >= 0 && b.paramA >= 0 && a.paramA < static_cast<double>(stringsOfA.size()) &&
          b.paramA < static_cast<double>(stringsOfB.size())) {
        return stringsOfA[static_cast<size_t>(a.paramA)] == stringsOfB[static_cast<size_t>(b.paramA)];
      }
      return textCallsEqual(a, b, stringsOfA, stringsOfB);
    case PostScriptCallType::SELECTFONT:
    case PostScriptCallType::SHOW_IMAGE:
    case PostScriptCallType::SHOW_START:
      return textCallsEqual(a, b, stringsOfA, stringsOfB);
    default:
      return a.paramA == b.paramA && a.paramB == b.paramB && a.paramC == b.paramC && a.paramD == b.paramD &&
             a.paramE == b.paramE && a.paramF == b.paramF && a.paramG == b.paramG;
  }
}

// Compares two pages call by call. Throws std::out_of_range for a text index outside its table
// or a text block without its end.
CallListComparison compareCallLists(const CallList& first, const CallList& second);

// The walk behind compareCallLists, exposed for the tests of its look-ahead.
CallListDiff diffCallLists(const CallList& first, const CallList& second);

// Widens changed indices to the whole drawing element around each: from the SETMATRIX before
// (with a SETCOLOR just ahead of it) through the next SETMATRIX. False for an index beyond
// the list.
bool expandToMatrixSegments(const std::vector<uint32_t>& indices, const std::vector<PostScriptCall>& calls,
                            std::map<int32_t, int>& out);

// Adds to the map the SELECTFONT that governs each changed SHOW.
void addFontsOfChangedText(const std::vector<PostScriptCall>& calls, std::map<int32_t, int>& changed);

// Index i of A -> index of the first equal string of B (-1 for none), for every i whose string
// is not the same at the same position of B.
std::map<int32_t, int32_t> mapStringTables(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Debug dump to standard output: a rule, the string table with indices, then every call.
void printCallList(const CallList& list);

// Box a must be ordered; b may have its corners in any order. Touching boxes overlap. Inline,
// as the region merging tries every text box of a page.
inline bool boxesOverlap(const Box& a, const Box& b) {
  if (a.x0 > b.x0 && a.x0 > b.x1) return false;
  if (a.x1 < b.x0 && a.x1 < b.x1) return false;
  if (a.y0 > b.y0 && a.y0 > b.y1) return false;
  if (a.y1 < b.y0 && a.y1 < b.y1) return false;
  return true;
}

// Grows target to hold other when the two overlap; answers whether it did.
inline bool mergeIfOverlapping(Box& target, const Box& other) {
  if (!boxesOverlap(target, other)) return false;
  target = Box{std::min({target.x0, target.x1, other.x0, other.x1}), std::min({target.y0, target.y1, other.y0, other.y1}),
               std::max({target.x0, target.x1, other.x0, other.x1}), std::max({target.y0, target.y1, other.y0, other.y1})};
  return true;
}
