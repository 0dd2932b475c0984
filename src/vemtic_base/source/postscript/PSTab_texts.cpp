// Text table, procedure-name map, page and cvx tables, and the scans over the code words.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

// One counter serves every table in the process; the atomic increment gives each caller its own
// number, also when tables are built on several threads.
std::atomic<int> g_dummy_text_counter{0};

// A word after a hidden number push is a plain number that may equal an opcode by chance, so the
// scans ask this about the word before a match. A position below 0 answers false without reading a
// word.
bool IsHiddenPushAt(const CPSTab& table, int pos) {
  return pos >= 0 && PsOpcode::IsHiddenNumberPush(table.GetWord(pos));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text table

errorcode_t CPSTab::GetStringConstant(int n, const PSTextEntry** out) const {
  if (n < 0 || n >= GetStringConstantCount()) {
    // The caller's pointer is cleared on failure, so it never keeps an entry from an earlier call.
    if (out) *out = nullptr;
    return PS_ERR_TEXT_TABLE;
  }
  if (out) *out = &texts_[n];
  return 0;
}

const char* CPSTab::GetStringConstantOrEmpty(int n) const {
  return n >= 0 && n < GetStringConstantCount() ? texts_[n].text.c_str() : "";
}

// The code word at pos is itself the text index; a word that is no valid index gives the empty
// text.
const char* CPSTab::GetReferencedText(int pos) const {
  return GetStringConstantOrEmpty(static_cast<int>(GetWord(pos)));
}

const char* CPSTab::GetReferencedTextChecked(int pos) const {
  if (pos < 0 || pos >= count_) return "";
  return GetReferencedText(pos);
}

errorcode_t CPSTab::FindStringConstant(const char* text, int* index) {
  return FindStringConstantN(text, text ? static_cast<int>(std::strlen(text)) : 0, index);
}

// A lookup that adds: a text not yet in the table is appended with position -1, so a miss also
// returns 0 with a usable index.
errorcode_t CPSTab::FindStringConstantN(const char* text, int length, int* index) {
  if (!text) text = "";
  if (length < 0) length = 0;
  // The length is cut exactly as stored texts are, before comparing. A 700-character text is
  // therefore looked up by its first 639 characters and finds its stored form instead of being
  // appended again.
  const std::size_t n = strnlen(text, length < PSTAB_TEXT_SIZE - 1 ? static_cast<std::size_t>(length)
                                                                   : static_cast<std::size_t>(PSTAB_TEXT_SIZE - 1));
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const std::string& stored = texts_[i].text;
    if (stored.size() == n && std::memcmp(stored.data(), text, n) == 0) {
      if (index) *index = static_cast<int>(i);
      return 0;
    }
  }
  try {
    texts_.push_back(PSTextEntry{std::string(text, n), -1});
  } catch (const std::exception&) {
    return PS_ERR_TEXT_TABLE;
  }
  if (index) *index = static_cast<int>(texts_.size() - 1);
  return 0;
}

// Searches backwards, so of several equal texts the one added last wins. Unlike FindStringConstant
// it adds nothing and gives -1 for a miss.
int CPSTab::FindStringConstantFromEnd(const char* text) const {
  if (!text) return -1;
  for (int i = GetStringConstantCount() - 1; i >= 0; --i) {
    if (std::strcmp(texts_[i].text.c_str(), text) == 0) return i;
  }
  return -1;
}

// With reuse off the text is appended even when an equal one exists, so the table may hold
// duplicates. Returns the index, or -1 when the text could not be stored.
int CPSTab::AddStringConstant(const char* text, bool emit, bool reuse) {
  if (!text) text = "";
  int index = -1;
  if (reuse) {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (std::strcmp(texts_[i].text.c_str(), text) == 0) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  if (index < 0) {
    try {
      texts_.push_back(PSTextEntry{std::string(text, strnlen(text, PSTAB_TEXT_SIZE - 1)), -1});
    } catch (const std::exception&) {
      return -1;
    }
    index = static_cast<int>(texts_.size() - 1);
  }
  // The index goes in as a new word after the last code word.
  if (emit) InsertWords(count_, static_cast<uint32_t>(index));
  return index;
}

// The first call in the process yields "dmyStr0". Because reuse is on, a text of that name already
// in the table is shared, not doubled.
int CPSTab::AddDummyStringConstant() {
  char text[32];
  std::snprintf(text, sizeof text, "dmyStr%d", g_dummy_text_counter.fetch_add(1));
  return AddStringConstant(text, false, true);
}

// Keeps the entry's position and does not look for an equal text, so entries appended in order to
// an empty table keep their old indexes.
errorcode_t CPSTab::AppendStringConstantCopy(const PSTextEntry& entry) {
  try {
    // Held as the table holds every text: up to the first zero byte, 639 bytes at most.
    const std::string& text = entry.text;
    texts_.push_back(PSTextEntry{text.substr(0, strnlen(text.c_str(), PSTAB_TEXT_SIZE - 1)), entry.position});
  } catch (const std::exception&) {
    return PS_ERR_TEXT_TABLE;
  }
  return 0;
}

// The text is looked up or added before the code changes; a failure there leaves the code words as
// they were.
errorcode_t CPSTab::InsertStringConstantRef(int pos, const char* text) {
  int index = 0;
  errorcode_t rc = FindStringConstant(text, &index);
  if (rc != 0) return rc;
  return InsertWords(pos, static_cast<uint32_t>(index));
}

errorcode_t CPSTab::SetStringConstantRef(int pos, const char* text) {
  int index = 0;
  errorcode_t rc = FindStringConstant(text, &index);
  if (rc != 0) return rc;
  // The old index is overwritten in place, so no later code position moves.
  if (pos >= 0 && pos < count_) code_[pos] = static_cast<uint32_t>(index);
  ++change_counter_;
  return 0;
}

void CPSTab::SetStringConstantPosition(int n, int32_t position) {
  if (n >= 0 && n < GetStringConstantCount()) texts_[n].position = position;
}

// ---------------------------------------------------------------------------------------------
// Procedure-name map

int CPSTab::FindProcedure(const std::string& name) const {
  auto found = procedures_.find(name);
  return found == procedures_.end() ? -1 : found->second;
}

// A linear search by value; if several names share a position, the first in the map's order is
// given.
std::string CPSTab::GetProcedureName(int pos) const {
  for (const auto& procedure : procedures_) {
    if (procedure.second == pos) return procedure.first;
  }
  return std::string();
}

// The pivot itself does not move: with pivot 10 and delta 3, position 10 stays and 11 becomes 14.
void CPSTab::ShiftProcedurePositions(int pivot, int delta) {
  if (delta == 0) return;
  for (auto& procedure : procedures_) {
    if (procedure.second > pivot) procedure.second += delta;
  }
}

// ---------------------------------------------------------------------------------------------
// Page table

void CPSTab::BuildPageTable() {
  page_count_ = 0;
  if (count_ < 15) return;
  // The bound keeps i + 13 inside the code. With 15 words only i = 1 is tried, and i + 13 = 14 is
  // the last word.
  for (int i = 1; i < count_ - 13; ++i) {
    if (code_[i] != PsOpcode::PAGE || PsOpcode::IsHiddenNumberPush(code_[i - 1])) continue;
    PSTabNamePosition page;
    // The procedure head follows PAGE either after ten other words or at once. For PAGE at 20 the
    // name index is at 33 or at 23, and the page's position is the word after it, 34 or 24.
    if (code_[i + 11] == PsOpcode::PROC_BEGIN && code_[i + 12] == PsOpcode::PROC_NAME) {
      page = {static_cast<int32_t>(code_[i + 13]), i + 14};
    } else if (code_[i + 1] == PsOpcode::PROC_BEGIN && code_[i + 2] == PsOpcode::PROC_NAME) {
      page = {static_cast<int32_t>(code_[i + 3]), i + 4};
    } else {
      continue;
    }
    if (page_count_ >= PSTAB_MAX_PAGES) {
      msg_put_info(PS_ERR_PAGE_TABLE_FULL, PS_PRIO_ERROR, 0, static_cast<uint32_t>(i), 0);
      // The scan goes on when the table is full, so each page left out is reported with its own
      // code position.
      continue;
    }
    pages_[page_count_++] = page;
  }
}

int CPSTab::FindPage(const char* name) const {
  // Pages are matched by text index, not by characters, so the name is first turned into the index
  // of its last copy in the text table.
  const int index = FindStringConstantFromEnd(name);
  if (index < 0) return -1;
  for (int i = 0; i < page_count_; ++i) {
    if (pages_[i].name_index == index) return pages_[i].position;
  }
  return -1;
}

PSTabNamePosition CPSTab::GetPage(int i) const {
  // Index 0 is a valid name, so it is the position -1 that marks "no such page".
  return i >= 0 && i < page_count_ ? pages_[i] : PSTabNamePosition{0, -1};
}

// ---------------------------------------------------------------------------------------------
// cvx target table

void CPSTab::ReserveCvxBlock(std::size_t pairs) {
  // Rounds up to whole blocks with at least one pair to spare: exactly PSTAB_MAX_PAGES pairs
  // already give two blocks.
  const std::size_t blocks = pairs / PSTAB_MAX_PAGES + 1;
  cvx_.reserve(blocks * PSTAB_MAX_PAGES);
}

// Returns how many targets were added, 1 or 0, which the trace sums up. The position stays -1
// until BuildCvxTable finds the procedure.
int CPSTab::AddCvxTarget(int nameIndex) {
  for (const PSTabNamePosition& target : cvx_) {
    if (target.name_index == nameIndex) return 0;
  }
  ReserveCvxBlock(cvx_.size() + 1);
  cvx_.push_back({nameIndex, -1});
  return 1;
}

// Here the result is the new target's place in the table, or -1 when the name is already there.
int CPSTab::AddCvxTargetAt(int nameIndex, int pos) {
  for (const PSTabNamePosition& target : cvx_) {
    if (target.name_index == nameIndex) return -1;
  }
  const int oldCount = GetCvxCount();
  ReserveCvxBlock(cvx_.size() + 1);
  cvx_.push_back({nameIndex, pos});
  return oldCount;
}

int CPSTab::FindCvxTarget(const char* name) const {
  const int index = FindStringConstantFromEnd(name);
  if (index < 0) return -1;
  for (const PSTabNamePosition& target : cvx_) {
    if (target.name_index == index) return target.position;
  }
  return -1;
}

PSTabNamePosition CPSTab::GetCvxTarget(int i) const {
  return i >= 0 && i < GetCvxCount() ? cvx_[i] : PSTabNamePosition{0, -1};
}

// Works in two passes: the first collects the names that cvx is applied to, the second looks for
// their procedures and fills in the positions. A name without a procedure keeps -1.
void CPSTab::BuildCvxTable() {
  cvx_.clear();
  for (int i = 2; i < count_; ++i) {
    if (code_[i] == PsOpcode::CVX && !PsOpcode::IsHiddenNumberPush(code_[i - 1])) ResolveCvxTarget(i);
  }
  // Word k is only looked at to rule out a hidden push before PROC_BEGIN at k + 1; the name index
  // is at k + 3 and the body starts at k + 4. A later definition of the same name replaces the
  // position.
  for (int k = 0; k <= count_ - 4; ++k) {
    if (code_[k + 1] != PsOpcode::PROC_BEGIN || code_[k + 2] != PsOpcode::PROC_NAME ||
        PsOpcode::IsHiddenNumberPush(code_[k])) {
      continue;
    }
    for (PSTabNamePosition& target : cvx_) {
      if (target.name_index == static_cast<int32_t>(code_[k + 3])) {
        target.position = k + 4;
        break;
      }
    }
  }
}

namespace {

// The procedure that encloses a position: the index of its PROC_NAME word, -1 when none.
int EnclosingProcedure(const CPSTab& table, int pos) {
  // Walks back to the nearest procedure head. It stops at 1 because the word before PROC_NAME is
  // read too.
  for (int p = pos; p >= 1; --p) {
    if (table.GetWord(p) == PsOpcode::PROC_NAME && table.GetWord(p - 1) == PsOpcode::PROC_BEGIN &&
        !IsHiddenPushAt(table, p - 2)) {
      return p;
    }
  }
  return -1;
}

}  // namespace

// Each trace starts with an empty set; positions seen for one cvx do not block the trace for the
// next.
int CPSTab::ResolveCvxTarget(int pos) {
  std::set<int> visited;
  return ResolveCvxTargetAt(pos, visited);
}

int CPSTab::ResolveCvxTargetAt(int pos, std::set<int>& visited) {
  // Arguments are traced back through the callers of the enclosing procedure; a procedure
  // that passes its own parameter on to itself must not send the trace round for ever, so
  // every position is looked at once per trace, and the chain of callers is bounded.
  constexpr std::size_t kMaxTrace = 1024;
  // Callers below compute pos by subtraction, so it can fall under 2. The insert comes last and
  // marks the position only when it is really looked at.
  if (pos < 2 || pos - 2 >= count_ || visited.size() >= kMaxTrace || !visited.insert(pos).second) return 0;
  const uint32_t op = code_[pos - 2];
  // A pushed string names the target directly: its operand is the text index.
  if (op == PsOpcode::PUSH_s) return AddCvxTarget(static_cast<int>(GetWord(pos - 1)));
  if (op != PsOpcode::PUSH_v) return 0;

  const uint32_t variable = GetWord(pos - 1);
  const int procName = EnclosingProcedure(*this, pos);
  if (procName < 0) return 0;

  int added = 0;
  int ordinal = -1;
  // Counts the definitions from the procedure's head up to pos; the ordinal of the one that
  // defines the variable tells which argument it receives.
  for (int d = procName, k = 0; d < pos; ++d) {
    if (code_[d] != PsOpcode::DEF_BEGIN || IsHiddenPushAt(*this, d - 1)) continue;
    // The word with the variable index lies one place earlier when EXCH_DUMMY follows DEF_BEGIN.
    const int varWord = GetWord(d + 1) == PsOpcode::EXCH_DUMMY ? d + 3 : d + 4;
    if (GetWord(varWord) == variable) {
      ordinal = k;
      break;
    }
    ++k;
  }
  if (ordinal >= 0) {
    const PSTextEntry* name = nullptr;
    int body = -1;
    if (GetStringConstant(static_cast<int>(GetWord(procName + 1)), &name) == 0) {
      // The position kept with the text is preferred; the procedure map is asked only when there
      // is none.
      body = name->position >= 0 ? name->position : FindProcedure(name->text);
    }
    if (body >= 0) {
      for (int g = 2; g < count_; ++g) {
        if ((code_[g] != PsOpcode::GOTO && code_[g] != PsOpcode::GOTO_IsInDef) ||
            code_[g - 1] != static_cast<uint32_t>(body) || PsOpcode::IsHiddenNumberPush(code_[g - 1])) {
          continue;
        }
        const int target = g - 1;
        // Arguments are two-word pushes before the push of the jump target, and the first
        // definition takes the last one pushed. With the target word at 100, ordinal 0 gives pos
        // 99, which reads words 97 and 98; ordinal 1 gives 97, which reads 95 and 96.
        added += ResolveCvxTargetAt(target - 2 * ordinal - 1, visited);
      }
    }
  }
  // Without a new name from the callers, the variable's initial text is tried. The sum is also 0
  // when the callers' names were in the table already.
  if (added == 0) {
    const int found = FindStringConstantFromEnd(vars_->GetInitialText(static_cast<int>(variable)));
    if (found >= 0) added += AddCvxTarget(found);
  }
  return added;
}

// ---------------------------------------------------------------------------------------------
// Scans

void CPSTab::GetIfPositions(int from, int to, std::vector<int>& out) const {
  out.clear();
  // The range is from up to, but not including, to; one that is too short or leaves the code gives
  // an empty list.
  if (from < 0 || from >= to - 1 || to > count_) return;
  for (int i = from; i < to - 1; ++i) {
    if (code_[i] == PsOpcode::IF) out.push_back(i);
  }
}

void CPSTab::CollectProcedureNames(int from, int to, std::vector<PSTextEntry>& out) const {
  out.clear();
  if (from < 0 || from >= to - 2 || to > count_) return;
  for (int i = from; i < to - 2; ++i) {
    if (code_[i] != PsOpcode::PROC_BEGIN || code_[i + 1] != PsOpcode::PROC_NAME) continue;
    const PSTextEntry* entry = nullptr;
    // The entries are copied, so the list stays usable when the text table changes.
    if (GetStringConstant(static_cast<int>(code_[i + 2]), &entry) == 0) out.push_back(*entry);
  }
}

void CPSTab::CollectVariableDefinitions(int from, int to, std::vector<std::pair<int, int>>& out) const {
  out.clear();
  if (from < 0 || from >= to - 2 || to > count_) return;
  for (int i = from; i < to - 2; ++i) {
    // The last word of the pattern may lie beyond to, but not beyond the code.
    if (i + 5 >= count_) break;
    if (code_[i] == PsOpcode::DEF_BEGIN && code_[i + 3] == PsOpcode::PUSH_VarIndex && code_[i + 5] == PsOpcode::DEF) {
      // Each pair is the variable index first, then the position of its DEF_BEGIN.
      out.emplace_back(static_cast<int>(code_[i + 4]), i);
    }
  }
}

void CPSTab::CollectGotoSites(const PSTextEntry& procedure, std::vector<int>& out) const {
  out.clear();
  for (int i = 1; i < count_ - 2; ++i) {
    if (code_[i] == PsOpcode::GOTO && code_[i + 1] == PsOpcode::PROC_NAME &&
        code_[i - 1] == static_cast<uint32_t>(procedure.position)) {
      // The position of the jump's target word is collected, not that of GOTO, so a caller can
      // patch the target directly.
      out.push_back(i - 1);
    }
  }
}
