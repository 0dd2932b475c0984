#include "ps_recording/ps_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {
using T = PostScriptCallType;

// The walk stops at this many mismatches; a page that different is redrawn whole.
constexpr size_t kMaxMismatches = 350;
// Counts that differ by more than this are not worth comparing.
constexpr size_t kMaxCountDifference = 250;
// How far ahead a mismatch looks for three equal calls to get back in step.
constexpr size_t kLookAheadDistance = 9;

const std::string& textOf(const PostScriptCall& call, const std::vector<std::string>& strings) {
  const long index = static_cast<long>(call.paramA);
  if (index < 0 || static_cast<size_t>(index) >= strings.size()) {
    throw std::out_of_range("text index " + std::to_string(index) + " outside a string table of " +
                            std::to_string(strings.size()));
  }
  return strings[static_cast<size_t>(index)];
}

bool sameParameters(const PostScriptCall& a, const PostScriptCall& b) {
  return a.paramA == b.paramA && a.paramB == b.paramB && a.paramC == b.paramC && a.paramD == b.paramD &&
         a.paramE == b.paramE && a.paramF == b.paramF;
}

// Walking over two lists at once; keeps the positions and the previous mismatch together.
class Walk {
 public:
  Walk(const CallList& first, const CallList& second) : first_(first), second_(second) {}

  CallListDiff run() {
    const size_t nF = first_.calls.size();
    const size_t nS = second_.calls.size();
    const size_t limit = std::min({nF, nS, kMaxMismatches});
    if (nF == 0 || nS == 0) return diff_;
    for (;;) {
      if (!equalAt(i_, j_)) {
        if (!lookAhead()) {
          diff_.diffFirst.push_back(static_cast<uint32_t>(i_));
          diff_.diffSecond.push_back(static_cast<uint32_t>(j_));
        }
        previous_mismatch_ = static_cast<long>(i_);
        if (diff_.diffFirst.size() > limit) {
          diff_.status = 2;
          return diff_;
        }
      }
      i_ = pastTextBlock(first_.calls, i_);
      j_ = pastTextBlock(second_.calls, j_);
      ++i_;
      ++j_;
      if (i_ >= nF || j_ >= nS) {
        // Calls that one page has beyond the end of the other were added or removed: they
        // differ too, or a removed last element would stay on the display.
        for (size_t k = i_; k < nF; ++k) diff_.diffFirst.push_back(static_cast<uint32_t>(k));
        for (size_t k = j_; k < nS; ++k) diff_.diffSecond.push_back(static_cast<uint32_t>(k));
        diff_.status = diff_.diffFirst.empty() && diff_.diffSecond.empty() ? 0 : 1;
        return diff_;
      }
    }
  }

 private:
  bool equalAt(size_t i, size_t j) const {
    return callsEqual(first_.calls[i], second_.calls[j], first_.strings, second_.strings);
  }

  bool threeEqual(size_t i, size_t j) const { return equalAt(i, j) && equalAt(i + 1, j + 1) && equalAt(i + 2, j + 2); }

  // Tries to find the spot where the lists run in step again after calls were inserted into one
  // of them. Every call of the inserted run is recorded: the run need not start at an element's
  // matrix, and it can reach into the next element (two elements added at one place, or one
  // added beside an element that changed), whose region is then needed as well.
  bool lookAhead() {
    if (static_cast<long>(i_) == previous_mismatch_ + 1) return false;
    const size_t nF = first_.calls.size();
    const size_t nS = second_.calls.size();
    for (size_t k = 1; k <= kLookAheadDistance; ++k) {
      if (i_ + k + 2 >= nF || j_ + k + 2 >= nS) return false;
      if (threeEqual(i_, j_ + k)) {
        recordRun(diff_.diffSecond, j_, k);
        return true;
      }
      if (threeEqual(i_ + k, j_)) {
        recordRun(diff_.diffFirst, i_, k);
        return true;
      }
    }
    return false;
  }

  // Records the k calls from position at and moves that position past them.
  static void recordRun(std::vector<uint32_t>& indices, size_t& at, size_t k) {
    for (size_t x = at; x < at + k; ++x) indices.push_back(static_cast<uint32_t>(x));
    at += k;
  }

  // A text block is compared by its opening call only; the walk goes on at its end.
  static size_t pastTextBlock(const std::vector<PostScriptCall>& calls, size_t at) {
    if (calls[at].type != T::SHOW_START) return at;
    for (size_t k = at + 1; k < calls.size(); ++k) {
      if (calls[k].type == T::SHOW_END) return k;
    }
    throw std::out_of_range("text block at call " + std::to_string(at) + " has no end");
  }

  const CallList& first_;
  const CallList& second_;
  CallListDiff diff_;
  size_t i_ = 0;
  size_t j_ = 0;
  long previous_mismatch_ = -1000;
};

}  // namespace

const char* PostScriptCallType::Name(uint32_t type) {
  static const char* const names[] = {
      "INITGRAPHICS", "SETANTIALIAS", "SETLINECAP", "SETLINEJOIN", "SETCOLOR", "INITMATRIX", "SETMATRIX",
      "TRANSLATE", "TRANSLATE_FIT_TO_RASTER", "SCALE", "ROTATE", "NEWPATH", "MOVETO", "RMOVETO", "LINETO",
      "RLINETO", "ARC", "ARCN", "CURVETO", "CLOSEPATH", "ERASEPAGE", "STROKE", "FILL", "EOFILL", "RECTSTROKE",
      "RECTFILL", "SETLINEWIDTH", "SETFONT", "SELECTFONT", "SHOW", "SHOW_IMAGE", "SET_FLASHING", "SHOW_START",
      "SHOW_END", "GRADIENT_LINEAR", "GRADIENT_RADIAL", "GRADIENT_COLOR_STOP_RGB", "GRADIENT_COLOR_STOP_RGBA",
      "GRADIENT_RESET", "GRADIENT_SIZE", "GRADIENT_BOUNDINGBOX", "GRADIENT_FINISH", "SETDASH"};
  if (type < sizeof(names) / sizeof(names[0])) return names[type];
  if (type == CURRENTPOINT) return "CURRENTPOINT";
  if (type == SETRGBACOLOR) return "SETRGBACOLOR";
  return nullptr;
}

std::string PostScriptCall::toString() const {
  const char* name = PostScriptCallType::Name(type);
  std::string text = name ? std::string(name) : "CALL_" + std::to_string(type);
  text += ' ';
  for (double value : {paramA, paramB, paramC, paramD, paramE, paramF, paramG}) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%2f ", value);
    text += buffer;
  }
  return text;
}

bool operator==(const PostScriptCall& a, const PostScriptCall& b) { return a.type == b.type && sameParameters(a, b); }
bool operator!=(const PostScriptCall& a, const PostScriptCall& b) { return !(a == b); }

bool textCallsEqual(const PostScriptCall& a, const PostScriptCall& b, const std::vector<std::string>& stringsOfA,
                    const std::vector<std::string>& stringsOfB) {
  // A font or image change keeps its table index when the page is otherwise the same, so
  // their names are compared by content as well.
  if (a.type == T::SELECTFONT || a.type == T::SHOW_IMAGE) {
    return a.paramB == b.paramB && a.paramC == b.paramC && a.paramD == b.paramD && a.paramE == b.paramE &&
           a.paramF == b.paramF && a.paramG == b.paramG && textOf(a, stringsOfA) == textOf(b, stringsOfB);
  }
  const std::string& textA = textOf(a, stringsOfA);
  const std::string& textB = textOf(b, stringsOfB);
  if (a.type == T::SHOW_START && !(a.paramB == b.paramB && a.paramC == b.paramC && a.paramD == b.paramD &&
                                   a.paramE == b.paramE && a.paramF == b.paramF)) {
    return false;
  }
  return textA == textB;
}

CallListDiff diffCallLists(const CallList& first, const CallList& second) { return Walk(first, second).run(); }

bool expandToMatrixSegments(const std::vector<uint32_t>& indices, const std::vector<PostScriptCall>& calls,
                            std::map<int32_t, int>& out) {
  if (indices.empty()) return true;
  const size_t n = calls.size();
  if (indices.back() >= n) return false;
  long covered = -1;
  for (uint32_t x : indices) {
    if (static_cast<long>(x) < covered) continue;
    size_t lower = 0;
    for (size_t k = x + 1; k-- > 0;) {
      if (calls[k].type == T::SETMATRIX) {
        lower = (k > 0 && calls[k - 1].type == T::SETCOLOR) ? k - 1 : k;
        break;
      }
    }
    size_t upper = n - 1;
    for (size_t k = x + 1; k < n; ++k) {
      if (calls[k].type == T::SETMATRIX) {
        upper = k;
        break;
      }
    }
    for (size_t k = lower; k <= upper; ++k) out[static_cast<int32_t>(k)] = 1;
    covered = static_cast<long>(upper);
  }
  return true;
}

void addFontsOfChangedText(const std::vector<PostScriptCall>& calls, std::map<int32_t, int>& changed) {
  // Few texts change on a page, each with its font selection shortly before it: the search
  // goes back from each changed text, and no further than the changed text before it, whose
  // font then holds.
  std::vector<int32_t> fonts;
  int32_t searched = 0;   // calls below this index have been searched
  int32_t font = -1;      // the last selection below that index, -1 for none
  for (const auto& entry : changed) {
    if (entry.first < 0 || static_cast<size_t>(entry.first) >= calls.size() ||
        calls[static_cast<size_t>(entry.first)].type != T::SHOW) {
      continue;
    }
    for (int32_t k = entry.first; k-- > searched;) {
      if (calls[static_cast<size_t>(k)].type == T::SELECTFONT) {
        font = k;
        break;
      }
    }
    searched = entry.first;
    if (font >= 0) fonts.push_back(font);
  }
  for (int32_t selection : fonts) changed.emplace(selection, 1);  // an existing entry keeps its flag
}

CallListComparison compareCallLists(const CallList& first, const CallList& second) {
  CallListComparison result;
  const size_t nF = first.calls.size();
  const size_t nS = second.calls.size();
  const size_t d = nF > nS ? nF - nS : nS - nF;
  if (d > kMaxCountDifference || std::max(nF, nS) < 2 * d) {
    result.status = 2;
    return result;
  }
  const CallListDiff diff = diffCallLists(first, second);
  if (diff.status != 1) {
    result.status = diff.status;
    return result;
  }
  result.status = 1;
  if (!expandToMatrixSegments(diff.diffFirst, first.calls, result.changedFirst) ||
      result.changedFirst.size() > 0.5 * static_cast<double>(nF)) {
    result.status = 2;
  } else if (!expandToMatrixSegments(diff.diffSecond, second.calls, result.changedSecond) ||
             result.changedSecond.size() > 0.5 * static_cast<double>(nS)) {
    result.status = 2;
  }
  addFontsOfChangedText(first.calls, result.changedFirst);
  addFontsOfChangedText(second.calls, result.changedSecond);
  return result;
}

std::map<int32_t, int32_t> mapStringTables(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::map<int32_t, int32_t> mapping;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i < b.size() && a[i] == b[i]) continue;
    const auto found = std::find(b.begin(), b.end(), a[i]);
    mapping[static_cast<int32_t>(i)] = found == b.end() ? -1 : static_cast<int32_t>(found - b.begin());
  }
  return mapping;
}

void printCallList(const CallList& list) {
  std::printf("****************************\n");
  for (size_t k = 0; k < list.strings.size(); ++k) std::printf("(%d) %s\n", static_cast<int>(k), list.strings[k].c_str());
  std::printf("\n");
  for (const PostScriptCall& call : list.calls) std::printf("%s \n", call.toString().c_str());
}
