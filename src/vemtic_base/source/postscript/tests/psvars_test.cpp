/*
 * Checks the variable table CPSVars together with its name index PsNameIndex, its text holder
 * PsVarText and the host that receives reports. Values enter a table directly, through storing
 * calls that may report to the host, or through queues that are applied later to the runtime table
 * of the host. A table built from another with a host takes over its entries. For that reason
 * host.runtime has to be set before a queue is applied, or before a second table is to take over
 * running values.
 */
#include "vemtic_engine/PSVars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "fake_runtime_host.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;
using PostScript::GenericValueType;

namespace {

// Does not stop the test when Add fails; the index then stays -1 unless Add wrote one.
int AddVar(CPSVars& vars, const char* name) {
  int index = -1;
  EXPECT_EQ(vars.Add(name, &index), 0u);
  return index;
}

TEST(PSVarsGrowth, FirstAddAllocates4000ThenStepsOf1000) {
  CPSVars vars;
  EXPECT_EQ(vars.GetCapacity(), 0);
  AddVar(vars, "v0");
  EXPECT_EQ(vars.GetCapacity(), 4000);
  // Fills the table to 3999 entries, one below the capacity. The next entry brings count and
  // capacity level at 4000, and that already adds a step of 1000, so a place stays spare.
  for (int i = 1; i < 3999; ++i) AddVar(vars, ("v" + std::to_string(i)).c_str());
  EXPECT_EQ(vars.GetCount(), 3999);
  EXPECT_EQ(vars.GetCapacity(), 4000);
  AddVar(vars, "v3999");
  EXPECT_EQ(vars.GetCount(), 4000);
  EXPECT_EQ(vars.GetCapacity(), 5000);
  // Entries survive the growth with their values.
  EXPECT_EQ(vars.FindIndex("v17"), 17);
  EXPECT_STREQ(vars.GetName(3999), "v3999");
}

TEST(PSVarsEntries, NewEntriesStartEmptyWithScope10) {
  CPSVars vars;
  const int i = AddVar(vars, "a_name_that_is_much_longer_than_sixty_three_characters_0123456789_abcdef");
  EXPECT_EQ(std::strlen(vars.GetName(i)), 63u);
  // Scope 10 is also the highest value that SetScope accepts, and type 0 stands for an entry that
  // has no type yet.
  EXPECT_EQ(vars.GetScope(i), 10u);
  EXPECT_EQ(vars.GetType(i), 0u);
  EXPECT_TRUE(vars.IsChanged());
}

TEST(PSVarsLookup, DuplicateNamesKeepTheFirstInTheIndex) {
  CPSVars vars;
  AddVar(vars, "x");
  AddVar(vars, "y");
  // The second x gets an entry of its own at 2, but both searches keep answering 0, so the later
  // entry can be reached by its index only.
  const int second = AddVar(vars, "x");
  EXPECT_EQ(second, 2);
  EXPECT_EQ(vars.GetCount(), 3);
  EXPECT_EQ(vars.FindIndex("x"), 0);
  EXPECT_EQ(vars.FindIndexLinear("x"), 0);
  EXPECT_EQ(vars.FindIndex("nope"), -1);
  EXPECT_EQ(vars.FindIndexLinear("nope"), -1);
}

TEST(PSVarsLookup, RenameMovesTheKeyAndClearNameKeepsIt) {
  CPSVars vars;
  AddVar(vars, "old");
  // Adding the entry set the flag, so it is cleared here to show that Rename sets it again.
  vars.ClearChanged();
  EXPECT_EQ(vars.Rename("old", "new"), 0);
  EXPECT_TRUE(vars.IsChanged());
  EXPECT_EQ(vars.FindIndex("old"), -1);
  EXPECT_EQ(vars.FindIndex("new"), 0);
  EXPECT_EQ(vars.Rename("missing", "x"), -1);
  // ClearName empties the stored name but leaves the key in the index, so the search still leads
  // to an entry whose name reads empty. Rename, in contrast, takes the old key out.
  EXPECT_EQ(vars.ClearName("new"), 0);
  EXPECT_STREQ(vars.GetName(0), "");
  EXPECT_EQ(vars.FindIndex("new"), 0);
  EXPECT_EQ(vars.ClearName("missing"), -1);
}

// Many names through growth of the index, renames back and forth (names leave the index and
// come again) and a name that was renamed away being added anew: every name is found at its
// entry, names that left are not.
TEST(PSVarsLookup, IndexKeepsEveryNameThroughGrowthAndRenames) {
  CPSVars vars;
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) AddVar(vars, ("v" + std::to_string(i)).c_str());
  // Each third name goes to w and back three times, so the same names leave and enter the index
  // repeatedly. What an erased name leaves behind must neither hide a live name nor be found
  // itself.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kCount; i += 3) {
      ASSERT_EQ(vars.Rename(("v" + std::to_string(i)).c_str(), ("w" + std::to_string(i)).c_str()), 0);
    }
    for (int i = 0; i < kCount; i += 3) {
      ASSERT_EQ(vars.Rename(("w" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str()), 0);
    }
  }
  for (int i = 0; i < kCount; i += 3) ASSERT_EQ(vars.Rename(("v" + std::to_string(i)).c_str(), ("w" + std::to_string(i)).c_str()), 0);
  // The first entry is called w0 by now, so v0 is free and the new entry gets index 5000. Below,
  // v0 must lead there and w0 to 0.
  const int again = AddVar(vars, "v0");
  for (int i = 0; i < kCount; ++i) {
    const std::string v = "v" + std::to_string(i), w = "w" + std::to_string(i);
    if (i % 3 == 0) {
      EXPECT_EQ(vars.FindIndex(w.c_str()), i) << w;
      EXPECT_EQ(vars.FindIndex(v.c_str()), i == 0 ? again : -1) << v;
    } else {
      EXPECT_EQ(vars.FindIndex(v.c_str()), i) << v;
      EXPECT_EQ(vars.FindIndex(w.c_str()), -1) << w;
    }
  }
  // A copy builds its own index of the current names.
  const CPSVars copy(vars);
  // 3 is among the renamed numbers, so the copy has to know w3 and not v3, the name that entry had
  // before.
  EXPECT_EQ(copy.FindIndex("w3"), 3);
  EXPECT_EQ(copy.FindIndex("v4"), 4);
  EXPECT_EQ(copy.FindIndex("v3"), -1);
}

// Names filled in bulk: found only once the queue is put into the slots, the first of equal
// names keeps the name, and neither a table that must grow for them nor names inserted one by
// one meanwhile (which rebuild the slots and the name buffer) lose a queued name.
TEST(PSVarsLookup, QueuedNamesAreFoundOnceInsertedFirstOfEqualKeepsIt) {
  PsNameIndex index;
  constexpr int kCount = 3000;
  auto name = [](int i) { return "name_" + std::to_string(i % 2000); };  // 2000.. repeat 0..999
  for (int i = 0; i < kCount; ++i) {
    const std::string n = name(i);
    index.QueueInsert(n.c_str(), n.size(), i);
    // True for 250, 750 and so on up to 2750. These six single names are why the size is 6 while
    // the queue still waits.
    if (i % 500 == 250) {
      ASSERT_TRUE(index.Insert(("single_" + std::to_string(i)).c_str(), 100000 + i));
    }
  }
  EXPECT_EQ(index.Find("name_1"), -1);
  EXPECT_EQ(index.Size(), 6u);
  index.InsertQueued();
  EXPECT_EQ(index.Size(), 2006u);
  // The name name_5, for example, was queued for 5 and again for 2005, and has to lead to 5.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(index.Find(name(i).c_str()), i) << name(i);
  for (int i = 250; i < kCount; i += 500) EXPECT_EQ(index.Find(("single_" + std::to_string(i)).c_str()), 100000 + i);
  index.InsertQueued();  // nothing queued: nothing changes
  EXPECT_EQ(index.Size(), 2006u);
  EXPECT_EQ(index.Find("name_2000"), -1);
}

// Names queued into an index that has none keep their places: the first of equal names keeps
// the name, in the order they came and in the order of the slots of a large table alike, and
// the index grows, forgets and takes names as any other afterwards.
TEST(PSVarsLookup, QueuedNamesOfAnEmptyIndexStayFoundAsItGrows) {
  for (const int count : {3000, 60000}) {
    SCOPED_TRACE(count);
    PsNameIndex index;
    // A third of the queued names are repeats: of 3000, 2000 are different, and the numbers 2000
    // to 2999 name 0 to 999 again.
    const int distinct = count * 2 / 3;
    auto name = [&](int i) { return "name_" + std::to_string(i % distinct); };
    index.Reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // The field is a buffer of fixed size, zeroed behind the name, while QueueInsert gets the
      // bare text. Alternating them mixes both forms in one queue.
      char field[PsNameIndex::kNameField] = {};
      const std::string n = name(i);
      std::memcpy(field, n.data(), n.size());
      if (i % 2 == 0) {
        index.QueueInsertField(field, n.size(), i);
      } else {
        index.QueueInsert(n.c_str(), n.size(), i);
      }
    }
    EXPECT_EQ(index.Find("name_1"), -1);
    index.InsertQueued();
    EXPECT_EQ(index.Size(), static_cast<std::size_t>(distinct));
    for (int i = 0; i < distinct; ++i) ASSERT_EQ(index.Find(name(i).c_str()), i) << name(i);
    // Enough more to rebuild the slots twice over; then one of the first names leaves.
    for (int i = 0; i < 3 * count; ++i) ASSERT_TRUE(index.Insert(("more_" + std::to_string(i)).c_str(), -i));
    index.Erase("name_7");
    // For a count of 3000 this is 2000 + 9000 - 1 = 10999.
    EXPECT_EQ(index.Size(), static_cast<std::size_t>(distinct + 3 * count - 1));
    for (int i = 0; i < distinct; ++i) ASSERT_EQ(index.Find(name(i).c_str()), i == 7 ? -1 : i) << name(i);
    EXPECT_EQ(index.Find(("more_" + std::to_string(3 * count - 1)).c_str()), 1 - 3 * count);
    EXPECT_FALSE(index.Insert("name_8", 1));
    EXPECT_TRUE(index.Insert("name_7", 1));
    EXPECT_EQ(index.Find("name_7"), 1);
  }
}

// An entry's text holds any bytes at their length, up to 15 in place and longer ones apart:
// through assignment from texts, from itself, copies and moves.
TEST(PSVarsText, HoldsItsBytesInPlaceAndApart) {
  // The lengths lie on both sides of the 15 bytes that fit in place, and 639 is where CPSVars cuts
  // its strings. The last text contains a zero byte, so its length is given; otherwise the string
  // would end after nul.
  const std::string lengths[] = {"",
                                 "a",
                                 std::string(14, 'b'),
                                 std::string(15, 'c'),
                                 std::string(16, 'd'),
                                 std::string(639, 'e'),
                                 std::string("nul\0inside", 10)};
  // Runs all 49 pairs, so a text held in place replaces one held apart and the other way round.
  for (const std::string& first : lengths) {
    for (const std::string& second : lengths) {
      SCOPED_TRACE(std::to_string(first.size()) + " then " + std::to_string(second.size()));
      PsVarText text;
      EXPECT_TRUE(text.empty());
      EXPECT_STREQ(text.c_str(), "");
      text.assign(first.data(), first.size());
      EXPECT_EQ(std::string_view(text), first);
      // The terminator has to follow the bytes whatever they are, since c_str also serves readers
      // that stop at a zero.
      EXPECT_EQ(text.c_str()[first.size()], '\0');
      PsVarText copy(text);
      PsVarText moved(std::move(copy));
      EXPECT_EQ(std::string_view(moved), first);
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved text is empty
      text = second;
      EXPECT_EQ(std::string_view(text), second);
      EXPECT_EQ(text == moved, first == second);
      EXPECT_EQ(text != moved, first != second);
      // Its own bytes, shorter and as they are.
      text.assign(text.c_str() + text.size() / 2, text.size() - text.size() / 2);
      EXPECT_EQ(std::string_view(text), second.substr(second.size() / 2));
      // Through the reference, text is assigned to itself and has to keep its bytes.
      const PsVarText& same = text;
      text = same;
      EXPECT_EQ(std::string_view(text), second.substr(second.size() / 2));
      // Until here moved holds the first text, so the move must also replace what the target
      // already had.
      moved = std::move(text);
      EXPECT_EQ(std::string_view(moved), second.substr(second.size() / 2));
      moved.clear();
      EXPECT_TRUE(moved.empty());
      EXPECT_STREQ(moved.c_str(), "");
    }
  }
  PsVarText named;
  named = "hello";
  EXPECT_EQ(named, "hello");
  EXPECT_NE(named, "hell");
  EXPECT_EQ(std::string(named), "hello");
  // An empty text from bytes of which 16 may be read takes only its own.
  const char bytes[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The source has 36 characters, so 16 bytes can be read even for the lengths below that.
  // Comparing with the exact length shows that the extra bytes do not become part of the text.
  for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{15}, std::size_t{16}, std::size_t{30}}) {
    PsVarText from;
    from.AssignToEmpty(bytes, length);
    EXPECT_EQ(std::string_view(from), std::string_view(bytes, length));
    EXPECT_EQ(from.c_str()[length], '\0');
  }
}

// A copy of an index holds names of its own: what changes in one is not seen in the other.
TEST(PSVarsLookup, ACopiedIndexKeepsItsOwnNames) {
  PsNameIndex index;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(index.Insert(("n" + std::to_string(i)).c_str(), i));
  PsNameIndex copy(index);
  PsNameIndex assigned;
  // Gives the target a name of its own, which the assignment has to replace and not merge with the
  // new ones.
  assigned.Insert("other", 1);
  assigned = index;
  index.Erase("n5");
  index.Clear();
  // New names in the emptied source would overwrite those of a copy that shared its buffer.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(index.Insert(("m" + std::to_string(i)).c_str(), i));
  for (const PsNameIndex* held : {&copy, &assigned}) {
    EXPECT_EQ(held->Size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(held->Find(("n" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(held->Find("m0"), -1);
    EXPECT_EQ(held->Find("other"), -1);
  }
}

// An empty name is a name like any other, also as the first and only one of an index (whose
// name buffer then holds no bytes at all): inserted one by one, queued, and through a rebuild.
TEST(PSVarsLookup, EmptyNameIsFoundAndRefusedTwiceAsTheOnlyName) {
  for (const bool queued : {false, true}) {
    PsNameIndex index;
    if (queued) {
      // Entry 4 is queued before 5 and keeps the name. In the queue the refusal stays silent,
      // while Insert answers false at once.
      index.QueueInsert("", 0, 4);
      index.QueueInsert("", 0, 5);
      index.InsertQueued();
    } else {
      ASSERT_TRUE(index.Insert("", 0, 4));
      EXPECT_FALSE(index.Insert("", 0, 5));
    }
    EXPECT_EQ(index.Size(), 1u);
    EXPECT_EQ(index.Find(""), 4);
    EXPECT_EQ(index.Find("a"), -1);
    index.Reserve(1000);
    EXPECT_EQ(index.Find(""), 4);
    ASSERT_TRUE(index.Insert("a", 6));
    EXPECT_EQ(index.Find("a"), 6);
    EXPECT_EQ(index.Find(""), 4);
  }
}

// Room made ahead rebuilds the slots: erased names leave for good, the others keep their
// entries, and an erased name can be given again.
TEST(PSVarsLookup, ReserveKeepsLiveNamesAndDropsErasedOnes) {
  PsNameIndex index;
  auto name = [](int i) { return "n" + std::to_string(i); };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(index.Insert(name(i).c_str(), i));
  for (int i = 0; i < 100; i += 2) index.Erase(name(i).c_str());
  index.Reserve(5000);
  EXPECT_EQ(index.Size(), 50u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(index.Find(name(i).c_str()), i % 2 ? i : -1) << name(i);
  // The erased n0 is free and takes 7. The name n1 is still held, so 8 is refused and its entry
  // stays 1, which makes 50 + 1 = 51 names.
  EXPECT_TRUE(index.Insert("n0", 7));
  EXPECT_FALSE(index.Insert("n1", 8));
  EXPECT_EQ(index.Find("n0"), 7);
  EXPECT_EQ(index.Find("n1"), 1);
  EXPECT_EQ(index.Size(), 51u);
}

TEST(PSVarsIndexGetters, NeverFailOutsideTheTable) {
  CPSVars vars;
  AddVar(vars, "a");
  // The table has one entry, so 1 is the first index past its end.
  for (int bad : {-1, 1, 1000}) {
    EXPECT_EQ(vars.GetInteger(bad), 0);
    EXPECT_EQ(vars.GetReal(bad), 0.0f);
    EXPECT_STREQ(vars.GetString(bad), "");
    EXPECT_STREQ(vars.GetName(bad), "");
    EXPECT_EQ(vars.GetEntry(bad), nullptr);
    EXPECT_EQ(vars.GetValue(bad).GetType(), GenericValueType::Undefined);
    vars.SetInteger(bad, 5);  // silently nothing
  }
  // Setters that return a code name the bad index, while SetInteger above gives no sign of it.
  EXPECT_EQ(vars.SetFromText(7, "1"), PS_ERR_BAD_VARIABLE);
  EXPECT_EQ(vars.SetArray(-1, GenericValue::NewArray()), PS_ERR_BAD_VARIABLE);
}

TEST(PSVarsIndexGetters, CountSetWithoutEntriesReadsEmpty) {
  CPSVars vars;
  // The count now claims 50 entries although none were added. Comparing an index with the count
  // alone would let 10 through, so access has to check for the entries as well.
  vars.SetCount(50);  // as a snapshot header does before the entries exist
  EXPECT_EQ(vars.GetCount(), 50);
  EXPECT_STREQ(vars.GetName(10), "");
  EXPECT_EQ(vars.GetEntry(10), nullptr);
  vars.StoreInteger(10, 1);
}

TEST(PSVarsValues, SettersAndGettersSetTypesAndReadFlag) {
  CPSVars vars;
  const int i = AddVar(vars, "v");
  vars.DeclareType(i, PSVAR_REAL);
  // Declaring a type marks the entry as pending, and the first value clears the mark. The read
  // flag is 0 after the set and becomes 1 through GetReal, so reading a value changes its entry.
  EXPECT_EQ(vars.GetEntry(i)->pending, 1u);
  vars.SetReal(i, 2.5f);
  EXPECT_EQ(vars.GetEntry(i)->pending, 0u);
  EXPECT_EQ(vars.GetType(i), 2u);
  EXPECT_EQ(vars.GetEntry(i)->read, 0u);
  EXPECT_FLOAT_EQ(vars.GetReal(i), 2.5f);
  EXPECT_EQ(vars.GetEntry(i)->read, 1u);
  char text[PSVAR_TEXT_SIZE];
  vars.FormatValue(i, text);
  EXPECT_STREQ(text, "2.500000");
  vars.SetBoolean(i, true);
  vars.FormatValue(i, text);
  EXPECT_STREQ(text, "1");
  std::string longText(700, 'q');
  vars.SetString(i, longText.c_str());
  EXPECT_EQ(std::strlen(vars.GetString(i)), 639u);
  vars.ResetType(i);
  vars.FormatValue(i, text);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(CPSVars::GetTypeName(1), "DINT");
  EXPECT_STREQ(CPSVars::GetTypeName(5), "ARR");
  EXPECT_STREQ(CPSVars::GetTypeName(9), "undefined");
}

TEST(PSVarsValues, SetFromTextFollowsTheDeclaredType) {
  CPSVars vars;
  const int b = AddVar(vars, "b");
  vars.DeclareType(b, PSVAR_BOOLEAN);
  // Only the first character decides for a boolean, so 10 is true and 01 is false, although both
  // are nonzero as numbers.
  vars.SetFromText(b, "10");
  EXPECT_EQ(vars.GetEntry(b)->value, 1u);
  vars.SetFromText(b, "01");
  EXPECT_EQ(vars.GetEntry(b)->value, 0u);
  EXPECT_EQ(vars.GetType(b), 4u);

  const int n = AddVar(vars, "n");
  vars.DeclareType(n, PSVAR_INTEGER);
  // Reading stops at the x and keeps the -12 in front of it.
  vars.SetFromTextByName("n", "-12x");
  EXPECT_EQ(vars.GetInteger(n), -12);
  const int r = AddVar(vars, "r");
  vars.DeclareType(r, PSVAR_REAL);
  vars.SetFromText(r, "1.25");
  EXPECT_FLOAT_EQ(vars.GetReal(r), 1.25f);
  const int a = AddVar(vars, "a");
  vars.DeclareType(a, PSVAR_ARRAY);
  // With the type reset to 0 first, the check below shows that the call stored nothing, even
  // though it answers 0.
  vars.ResetType(a);
  EXPECT_EQ(vars.SetFromText(a, "3"), 0u);
  EXPECT_EQ(vars.GetType(a), 0u);  // arrays are not set from text
  vars.SetFromTextByName("unknown", "1");
}

// Whoever stores a value from text learns whether the variable now holds something else: the
// same value again is no change, a value given to a variable without one (type reset) is.
TEST(PSVarsValues, SetFromTextTellsWhetherTheValueChanged) {
  const struct {
    uint32_t type;
    const char* first;
    const char* second;
    bool changed;
  } cases[] = {
      {PSVAR_INTEGER, "7", "7", false},     {PSVAR_INTEGER, "7", "8", true},
      {PSVAR_INTEGER, "7", "7x", false},    {PSVAR_REAL, "1.5", "1.50", false},
      {PSVAR_REAL, "1.5", "-1.5", true},    {PSVAR_BOOLEAN, "1", "10", false},
      {PSVAR_BOOLEAN, "1", "0", true},      {PSVAR_STRING, "abc", "abc", false},
      {PSVAR_STRING, "abc", "abd", true},   {PSVAR_STRING, "abc", "", true},
      {PSVAR_STRING, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(CPSVars::GetTypeName(c.type)) + " " + c.first + " -> " + c.second);
    CPSVars vars;
    const int v = AddVar(vars, "v");
    vars.DeclareType(v, c.type);
    bool changed = false;
    ASSERT_EQ(vars.SetFromText(v, c.first, &changed), 0u);
    // One first value is no change: an empty text for a string variable that was only declared.
    // After ResetType below, even that one counts as a change.
    EXPECT_EQ(changed, std::strcmp(c.first, "") != 0 || c.type != PSVAR_STRING);  // the first value is new
    ASSERT_EQ(vars.SetFromText(v, c.second, &changed), 0u);
    EXPECT_EQ(changed, c.changed);
    // The same value after the type was reset is a change: the variable had no value.
    vars.ResetType(v);
    ASSERT_EQ(vars.SetFromText(v, c.second, &changed), 0u);
    EXPECT_TRUE(changed);
  }
  CPSVars vars;
  const int a = AddVar(vars, "a");
  vars.DeclareType(a, PSVAR_ARRAY);
  // Starts as true so that the false below proves the call wrote it. The same is done again for
  // the index outside the table.
  bool changed = true;
  EXPECT_EQ(vars.SetFromText(a, "3", &changed), 0u);
  EXPECT_FALSE(changed);
  changed = true;
  EXPECT_EQ(vars.SetFromText(99, "3", &changed), PS_ERR_BAD_VARIABLE);
  EXPECT_FALSE(changed);
}

TEST(PSVarsValues, InitialTextDropsOneOuterParenthesisEachSide) {
  CPSVars vars;
  const int i = AddVar(vars, "t");
  // The two ends are treated apart, so abc) loses its last character although no parenthesis opens
  // it, and a(b) becomes a(b. At most one goes from each end.
  const char* cases[][2] = {{"(abc)", "abc"}, {"abc)", "abc"}, {"(abc", "abc"}, {"a(b)", "a(b"}, {"()", ""}};
  for (const auto& c : cases) {
    // Set by hand so that the return to 0 can be seen: a new initial text makes the variable count
    // as not written.
    vars.GetEntry(i)->written = 1;
    vars.SetInitialText(i, c[0]);
    EXPECT_STREQ(vars.GetInitialText(i), c[1]) << c[0];
    EXPECT_EQ(vars.GetEntry(i)->written, 0u);
    EXPECT_EQ(vars.GetDeclaredType(i), 3u);
  }
}

TEST(PSVarsValues, ScopeAbove10IsIgnored) {
  CPSVars vars;
  const int i = AddVar(vars, "s");
  vars.SetScope(i, 3, true);
  EXPECT_EQ(vars.GetScope(i), 3u);
  EXPECT_EQ(vars.GetEntry(i)->notify_once, 1);
  // A scope out of range drops the whole call, so notify_once stays 1 although false was given
  // with it.
  vars.SetScope(i, 11, false);
  EXPECT_EQ(vars.GetScope(i), 3u);
  EXPECT_EQ(vars.GetEntry(i)->notify_once, 1);
}

TEST(PSVarsDeclarations, SetDeclarationAndDiffers) {
  CPSVars a;
  CPSVars b;
  AddVar(a, "x");
  AddVar(b, "x");
  EXPECT_EQ(a.Differs(b), 0);
  EXPECT_EQ(a.SetDeclaration("x", "/x 0 def", 3, PSVAR_INTEGER), 0);
  EXPECT_EQ(a.Differs(b), 1);
  EXPECT_EQ(b.SetDeclaration("x", "/x 0 def", 3, PSVAR_INTEGER), 0);
  EXPECT_EQ(a.Differs(b), 0);
  a.SetInteger(0, 5);  // values do not count
  EXPECT_EQ(a.Differs(b), 0);
  a.DeclareType(0, PSVAR_INTEGER);
  EXPECT_EQ(a.Differs(b), 1);  // pending flag
  EXPECT_EQ(a.SetDeclaration("none", "", 0, 0), -1);
}

class ReportingTest : public ::testing::Test {
 protected:
  ReportingTest() : vars(CPSVars(), &host) {
    index = AddVar(vars, "g");
    vars.SetScope(index, PSVAR_SCOPE_GLOBAL, false);
  }
  // Members are built in the order they are declared. The host must therefore stand before vars,
  // whose constructor takes its address, and it is also destroyed after vars.
  FakeRuntimeHost host;
  CPSVars vars;
  int index = -1;
};

TEST_F(ReportingTest, UnchangedValueIsReportedOnlyWithNotifyOnce) {
  vars.StoreInteger(index, 4);
  ASSERT_EQ(host.reports.size(), 1u);  // the type changed from none
  EXPECT_EQ(host.reports[0].first, "g");
  EXPECT_EQ(host.reports[0].second, GenericValue::Integer(4));
  vars.StoreInteger(index, 4);
  EXPECT_EQ(host.reports.size(), 1u);
  // Asks for one report of the next store even if the value stays the same. That store clears the
  // flag, so the 4 stored after it is silent again.
  vars.SetScope(index, PSVAR_SCOPE_GLOBAL, true);
  vars.StoreInteger(index, 4);
  EXPECT_EQ(host.reports.size(), 2u);
  EXPECT_EQ(vars.GetEntry(index)->notify_once, 0);
  vars.StoreInteger(index, 4);
  EXPECT_EQ(host.reports.size(), 2u);
  EXPECT_EQ(vars.GetEntry(index)->written, 1u);
}

TEST_F(ReportingTest, EachTypeReportsItsOwnValue) {
  // The first three stores each change the type of the variable and so are reported. The second
  // abc changes neither type nor value.
  vars.StoreReal(index, 1.5f);
  vars.StoreBoolean(index, true);
  vars.StoreString(index, "abc");
  vars.StoreString(index, "abc");
  ASSERT_EQ(host.reports.size(), 3u);
  EXPECT_EQ(host.reports[0].second, GenericValue::Real(1.5f));
  EXPECT_EQ(host.reports[1].second, GenericValue::Boolean(true));
  EXPECT_EQ(host.reports[2].second, GenericValue::String("abc"));
  EXPECT_STREQ(vars.GetString(index), "abc");
}

TEST_F(ReportingTest, RestrictionReportsOnlyGlobals) {
  host.restrict_reports = true;
  const int local = AddVar(vars, "local");
  // The variable local keeps scope 10 and is held back by the restriction, while the one at index
  // is global and passes.
  vars.StoreReal(local, 3.0f);
  EXPECT_TRUE(host.reports.empty());
  EXPECT_FLOAT_EQ(vars.GetReal(local), 3.0f);  // stored all the same
  vars.StoreReal(index, 3.0f);
  EXPECT_EQ(host.reports.size(), 1u);
  host.restrict_reports = false;
  // 4.0 differs from the 3.0 stored under the restriction, so this store is a change and is
  // reported now.
  vars.StoreReal(local, 4.0f);
  EXPECT_EQ(host.reports.size(), 2u);
}

TEST_F(ReportingTest, WithoutOwnerNothingIsReported) {
  CPSVars alone;
  const int i = AddVar(alone, "x");
  alone.StoreInteger(i, 1);
  EXPECT_EQ(alone.GetInteger(i), 1);
  EXPECT_TRUE(host.reports.empty());
}

TEST_F(ReportingTest, ArraysReportTypedChangesAndResizeUntypedOnes) {
  GenericValue typed(0);
  // An array made with 0 has no fixed length, so writing to At(0) gives it its first element.
  typed.GetArray().At(0) = GenericValue::Integer(1);
  EXPECT_EQ(vars.SetArrayReporting(index, typed), 0u);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(vars.GetType(index), 5u);
  EXPECT_EQ(vars.SetArrayReporting(index, typed), 0u);  // equal: nothing
  EXPECT_EQ(host.reports.size(), 1u);

  GenericValue untyped(0);
  // Three elements without a type carry no values, so storing them only sets the length to 3.
  // Element 0 keeps its 1.
  untyped.GetArray().Resize(3);
  EXPECT_EQ(vars.SetArrayReporting(index, untyped), 0u);
  EXPECT_EQ(host.reports.size(), 1u);  // untyped arrays only resize
  const GenericValue& stored = vars.GetArrayValue(index);
  EXPECT_EQ(stored.GetArray().Size(), 3u);
  EXPECT_EQ(stored.GetArray().At(0), GenericValue::Integer(1));
}

TEST_F(ReportingTest, ArrayElementsAreCheckedSetAndReported) {
  EXPECT_EQ(vars.SetArrayElement(index, 0, GenericValue::Integer(1), 0), PS_ERR_WRONG_TYPE);  // not an array
  // Has to come first, since setting an element does not turn a variable into an array.
  vars.SetType(index, PSVAR_ARRAY);
  EXPECT_EQ(vars.SetArrayElement(index, -1, GenericValue::Integer(1), 0), PS_ERR_BAD_OPERAND);
  EXPECT_EQ(vars.SetArrayElement(99, 0, GenericValue::Integer(1), 0), PS_ERR_BAD_OPERAND);
  // The last argument chooses the type check. With 1 or 2 the value has to suit what the array
  // holds, with 0 it goes in unchecked, as the string at 5 does below. Writing at 2 also makes
  // elements 0 and 1, which stay undefined.
  EXPECT_EQ(vars.SetArrayElement(index, 2, GenericValue::Integer(7), 2), 0u);
  EXPECT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(vars.SetArrayElement(index, 2, GenericValue::Integer(7), 2), 0u);  // same value: no report
  EXPECT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(vars.SetArrayElement(index, 0, GenericValue::Real(1.0f), 1), 0u);  // Integer array takes a Real
  EXPECT_EQ(vars.SetArrayElement(index, 1, GenericValue::String("s"), 1), PS_ERR_WRONG_TYPE);
  // The first stored element now makes it a Real array.
  EXPECT_EQ(vars.SetArrayElement(index, 1, GenericValue::Boolean(true), 2), PS_ERR_WRONG_TYPE);
  EXPECT_EQ(vars.SetArrayElement(index, 5, GenericValue::String("s"), 0), 0u);
  // The array grows to the index given, but only up to a limit, which 100000 exceeds.
  EXPECT_EQ(vars.SetArrayElement(index, 100000, GenericValue::Integer(1), 0), PS_ERR_BAD_OPERAND);

  EXPECT_EQ(vars.GetArrayElement(index, 1), GenericValue::Real(0.0f));  // Undefined reads as zero
  EXPECT_EQ(vars.GetArrayElement(index, 2), GenericValue::Integer(7));
  EXPECT_EQ(vars.GetArrayElement(index, 5), GenericValue::String("s"));
  // Failures come back as an Error value that carries the code, so a caller has to look at the
  // type before using the result as a number.
  EXPECT_EQ(vars.GetArrayElement(index, -1), GenericValue::Error(PS_ERR_BAD_OPERAND));
  const int scalar = AddVar(vars, "scalar");
  vars.SetInteger(scalar, 3);
  EXPECT_EQ(vars.GetArrayElement(scalar, 0), GenericValue::Error(PS_ERR_WRONG_TYPE));
  EXPECT_EQ(vars.GetArrayValue(scalar).GetType(), GenericValueType::Undefined);
}

TEST(PSVarsArrays, ConstantArrayBoundsAndZeroFilledCopies) {
  CPSVars vars;
  const int i = AddVar(vars, "arr");
  // A length given at creation is fixed. Index 4 is therefore refused for reading and for writing,
  // where an array made with 0 would grow.
  GenericValue constant(4);
  constant.GetArray().At(1) = GenericValue::Real(2.0f);
  EXPECT_EQ(vars.SetArray(i, constant), 0u);
  EXPECT_EQ(vars.GetType(i), 5u);
  EXPECT_EQ(vars.GetArrayElement(i, 4), GenericValue::Error(PS_ERR_BAD_OPERAND));
  EXPECT_EQ(vars.GetArrayElement(i, 3), GenericValue::Real(0.0f));
  // Element 0 was never set, and the value handed out has a real zero in its place.
  GenericValue copy = vars.GetValue(i);
  EXPECT_EQ(copy.GetArray().At(0), GenericValue::Real(0.0f));
  EXPECT_EQ(copy.GetArray().At(1), GenericValue::Real(2.0f));
  EXPECT_EQ(vars.SetArrayElement(i, 4, GenericValue::Real(1.0f), 0), PS_ERR_BAD_OPERAND);
}

TEST(PSVarsScreenParameters, DisplayVariablesTakeThePageSize) {
  CPSTab table;
  table.SetBoundingBox(0, 0, 800, 480);
  FakeRuntimeHost host;
  host.table = &table;
  CPSVars vars(CPSVars(), &host);
  // Only Other stores the 1 it is given. The other four names take their values from the page of
  // 800 by 480, with 640 by 400 for the message area.
  struct Case {
    const char* name;
    int32_t given;
    int32_t stored;
  } cases[] = {{"MDscreenPixX", 1, 800}, {"MDscreenPixY", 1, 480}, {"MDmaxMsgPixX", 1, 640},
               {"MDmaxMsgPixY", 1, 400}, {"Other", 1, 1}};
  for (const Case& c : cases) {
    const int i = AddVar(vars, c.name);
    vars.SetScope(i, PSVAR_SCOPE_SCREEN, false);
    vars.SetInteger(i, c.given);
    EXPECT_EQ(vars.GetInteger(i), c.stored) << c.name;
  }
  // Scope other than 4: the value as given.
  const int plain = vars.FindIndex("MDscreenPixX");
  vars.SetScope(plain, 3, false);
  vars.SetInteger(plain, 5);
  EXPECT_EQ(vars.GetInteger(plain), 5);
  // Page sizes without a rule leave the message area alone.
  table.SetBoundingBox(0, 0, 1024, 600);
  const int msgX = vars.FindIndex("MDmaxMsgPixX");
  // There is no message size for 1024 by 600, so the 33 is stored. The page is looked up at each
  // set, and nothing is kept from the earlier size.
  vars.SetInteger(msgX, 33);
  EXPECT_EQ(vars.GetInteger(msgX), 33);
  // For this page the message area is 960 by 557, whatever value the caller gives.
  table.SetBoundingBox(0, 0, 960, 720);
  vars.SetInteger(msgX, 33);
  EXPECT_EQ(vars.GetInteger(msgX), 960);
  const int msgY = vars.FindIndex("MDmaxMsgPixY");
  vars.SetInteger(msgY, 1);
  EXPECT_EQ(vars.GetInteger(msgY), 557);
}

TEST(PSVarsForceList, SnapshotDecidesOnceTheListChanged) {
  FakeRuntimeHost host;
  CPSVars vars(CPSVars(), &host);
  const int i = AddVar(vars, "f");
  // The answer is 1 for forced, -1 for not forced and 0 when nothing is known, as for an unknown
  // name or an entry whose flag was not set yet.
  EXPECT_EQ(vars.IsForced("unknown"), 0);
  EXPECT_EQ(vars.IsForced("f"), 0);
  vars.SetForced(i, true);
  EXPECT_EQ(vars.IsForced("f"), 1);
  vars.SetForced(i, false);
  EXPECT_EQ(vars.IsForced("f"), -1);

  // Once the list has changed, the flag of the entry no longer decides but the snapshot does, and
  // that is still empty. From then on a name it lacks gives -1, even one that is not in the table.
  EXPECT_EQ(vars.AddToForceList("f"), 0);
  EXPECT_TRUE(vars.ForceListChanged());
  EXPECT_EQ(vars.IsForced("f"), -1);  // not in the snapshot yet
  EXPECT_EQ(vars.SnapshotForceList(), 0);
  EXPECT_EQ(vars.IsForced("f"), 1);
  EXPECT_EQ(vars.IsForced("other"), -1);
  EXPECT_EQ(vars.ClearForceList(), 0);
  EXPECT_EQ(vars.IsForced("f"), 1);  // the snapshot keeps it until the next frame
  vars.SnapshotForceList();
  EXPECT_EQ(vars.IsForced("f"), -1);
  // The lock has to be given back as often as it was taken in the calls so far.
  EXPECT_EQ(host.lock_takes, host.lock_gives);

  // When the lock cannot be had, the call answers -1 and leaves the list alone. It was cleared
  // above, so it must still be empty.
  host.lock_blocked = true;
  EXPECT_EQ(vars.AddToForceList("g"), -1);
  EXPECT_TRUE(vars.GetForceList().empty());
}

TEST(PSVarsQueues, IndexedChangesKeepTheFirstAndApplyToTheRuntimeTable) {
  FakeRuntimeHost host;
  CPSVars table;
  int r = -1, i = -1, b = -1, s = -1, a = -1;
  table.Add("r", &r);
  table.Add("i", &i);
  table.Add("b", &b);
  table.Add("s", &s);
  table.Add("a", &a);
  CPSVars runtime(table, &host);
  host.runtime = &runtime;
  // Changes wait in the queue of poster, but applying them writes to the table that the host names
  // as runtime, not to poster itself.
  CPSVars poster(table, &host);
  EXPECT_EQ(poster.PostValueChange(r, GenericValue::Real(1.5f)), 0);
  // Answers 0 like the first call, so the caller cannot see that the earlier 1.5 stays.
  EXPECT_EQ(poster.PostValueChange(r, GenericValue::Real(9.0f)), 0);  // dropped
  poster.PostValueChange(i, GenericValue::Integer(3));
  poster.PostValueChange(b, GenericValue::Boolean(true));
  poster.PostValueChange(s, GenericValue::String("txt"));
  poster.PostValueChange(a, GenericValue(2));
  poster.PostValueChange(77, GenericValue::Integer(1));  // not in the table: skipped
  EXPECT_EQ(poster.ApplyPendingChanges(), 0);
  EXPECT_FLOAT_EQ(runtime.GetReal(r), 1.5f);
  EXPECT_EQ(runtime.GetInteger(i), 3);
  EXPECT_EQ(runtime.GetType(b), 4u);
  EXPECT_STREQ(runtime.GetString(s), "txt");
  EXPECT_EQ(runtime.GetType(a), 5u);
  EXPECT_TRUE(host.reports.empty());
  // The queue is empty afterwards.
  runtime.SetInteger(i, 0);
  poster.ApplyPendingChanges();
  EXPECT_EQ(runtime.GetInteger(i), 0);
}

TEST(PSVarsQueues, NamedChangesAreParsedByTypeAndAppliedByName) {
  FakeRuntimeHost host;
  CPSVars runtime(CPSVars(), &host);
  host.runtime = &runtime;
  const int i = AddVar(runtime, "speed");
  const int s = AddVar(runtime, "label");
  EXPECT_EQ(runtime.PostValueChangeFromString("speed", PSVAR_INTEGER, "42"), 0);
  EXPECT_EQ(runtime.PostValueChangeFromString("label", PSVAR_STRING, "hello"), 0);
  // Accepted although no variable has this name. The name is looked up only when the changes are
  // applied, and this one is then passed over without an error.
  EXPECT_EQ(runtime.PostValueChangeFromString("ghost", PSVAR_INTEGER, "1"), 0);
  EXPECT_EQ(runtime.ApplyNamedChanges(), 0);
  EXPECT_EQ(runtime.GetInteger(i), 42);
  EXPECT_STREQ(runtime.GetString(s), "hello");

  CPSVars alone;
  AddVar(alone, "speed");
  alone.PostValueChangeFromString("speed", PSVAR_INTEGER, "1");
  EXPECT_EQ(alone.ApplyNamedChanges(), 0);  // without an owner nothing is applied
  EXPECT_EQ(alone.GetInteger(0), 0);
}

TEST(PSVarsQueues, PostingFromOtherThreadsIsSafe) {
  FakeRuntimeHost host;
  CPSVars runtime(CPSVars(), &host);
  host.runtime = &runtime;
  for (int k = 0; k < 4; ++k) AddVar(runtime, ("v" + std::to_string(k)).c_str());
  std::vector<std::thread> posters;
  for (int k = 0; k < 4; ++k) {
    // The loop changes k while the thread runs, so it is captured by value. The table is captured
    // by reference and outlives the threads, which are joined below.
    posters.emplace_back([&runtime, k] {
      for (int n = 0; n < 200; ++n) {
        runtime.PostValueChange(k, GenericValue::Integer(k + 1));
        runtime.PostValueChangeFromString(("v" + std::to_string(k)).c_str(), PSVAR_INTEGER, "5");
      }
    });
  }
  // Applies changes while the posters may still run, so both sides use the queues at once. How
  // much is taken here is open, and only the final state is checked.
  for (int n = 0; n < 50; ++n) runtime.ApplyPendingChanges();
  // Joining comes before the last apply, or posts made later would be missed. A std::thread that
  // is still joinable when destroyed also ends the program.
  for (auto& t : posters) t.join();
  // The indexed changes carry k + 1 and the named ones 5. With the named ones applied last, 5
  // remains; the other order could leave k + 1 on top.
  runtime.ApplyPendingChanges();
  runtime.ApplyNamedChanges();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(runtime.GetInteger(k), 5);
}

TEST(PSVarsRuntimeCopy, CopiesEntriesAndKeepsRuntimeValuesOfUntypedOnes) {
  FakeRuntimeHost host;
  CPSVars table;
  const int typed = AddVar(table, "typed");
  table.SetInteger(typed, 1);
  table.SetForced(typed, true);
  table.SetScope(typed, 3, true);
  // Added without a value, so it has no type in the table.
  AddVar(table, "untyped");
  GenericValue arr(0);
  arr.GetArray().At(0) = GenericValue::String("deep");
  const int array = AddVar(table, "array");
  table.SetArray(array, arr);

  CPSVars first(table, &host);
  // Has to be set before second is built, because the value of an entry without a type is taken
  // from the runtime table.
  host.runtime = &first;
  first.SetInteger(first.FindIndex("untyped"), 99);
  first.SetInteger(first.FindIndex("typed"), 50);

  CPSVars second(table, &host);
  EXPECT_EQ(second.GetInteger(second.FindIndex("untyped")), 99);  // survived the table change
  EXPECT_EQ(second.GetInteger(second.FindIndex("typed")), 1);     // the table's value
  // The forced and notify_once flags were set in the source but start at 0 in the copy, while the
  // scope is taken over.
  EXPECT_EQ(second.GetEntry(0)->forced, 0);
  EXPECT_EQ(second.GetEntry(0)->notify_once, 0);
  EXPECT_EQ(second.GetScope(0), 3u);
  // Changes the source after the copy was made; a shared array would show the new text in second
  // as well.
  table.SetArrayElement(array, 0, GenericValue::String("changed"), 0);
  EXPECT_EQ(second.GetArrayElement(second.FindIndex("array"), 0), GenericValue::String("deep"));
}

TEST(PSVarsRuntimeCopy, CopiesForceListAndNamedQueue) {
  FakeRuntimeHost host;
  CPSVars table;
  AddVar(table, "x");
  table.AddToForceList("x");
  // Posted to the source before the copy exists, so the change can reach runtime only inside the
  // copied queue.
  table.PostValueChangeFromString("x", PSVAR_INTEGER, "8");
  CPSVars runtime(table, &host);
  host.runtime = &runtime;
  EXPECT_TRUE(runtime.ForceListChanged());
  EXPECT_EQ(runtime.GetForceList().size(), 1u);
  runtime.ApplyNamedChanges();
  EXPECT_EQ(runtime.GetInteger(0), 8);
}

TEST(PSVarsDummies, NamesCountUpAcrossTables) {
  CPSVars a;
  CPSVars b;
  int first = -1, second = -1;
  a.AddDummy(&first);
  b.AddDummy(&second);
  const std::string n1 = a.GetName(first);
  const std::string n2 = b.GetName(second);
  ASSERT_EQ(n1.rfind("dmyVar", 0), 0u);
  // The names come from two tables and still differ by one, so the number is counted across tables
  // and not in each. The first six letters are the fixed part dmyVar.
  EXPECT_EQ(std::stoi(n2.substr(6)), std::stoi(n1.substr(6)) + 1);
}

}  // namespace
