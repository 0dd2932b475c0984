// Project names, the project record list, the project switch and the current page.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "message_component/test_message_store.h"
#include "psd_sys_fixture.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using O = Operand;

// The argument is split at the first underscore, so "a_b_c" is project A with page "b_c". Project
// names are put in upper case while pages keep theirs. An empty project means HOME, and "testsys"
// in either case becomes TSTSYS, where the page "time" is replaced by "international". The record
// list's static functions must agree with the parser.
TEST(ProjectNames, ArgumentsAreParsed) {
  struct Case {
    const char* argument;
    const char* project;
    const char* page;
    bool test_system;
    bool home;
  };
  const std::vector<Case> cases = {
      {"machine_page1", "MACHINE", "page1", false, false},
      {"_start", "HOME", "start", false, true},
      {"", "HOME", "", false, true},
      {"home", "HOME", "", false, true},
      {"testsys_time", "TSTSYS", "international", true, false},
      {"TESTSYS_other", "TSTSYS", "other", true, false},
      {"a_b_c", "A", "b_c", false, false},
  };
  for (const Case& c : cases) {
    const PsProjectArgument a = PsProjectArgument::Parse(c.argument);
    EXPECT_EQ(a.project, c.project) << c.argument;
    EXPECT_EQ(a.page, c.page) << c.argument;
    EXPECT_EQ(a.test_system, c.test_system) << c.argument;
    EXPECT_EQ(a.home, c.home) << c.argument;
    EXPECT_EQ(PsProjectRecordList::ProjectNameOf(c.argument), c.project);
    EXPECT_EQ(PsProjectRecordList::PageNameOf(c.argument), c.page);
    EXPECT_EQ(PsProjectRecordList::TestSystemOf(c.argument), c.test_system);
    EXPECT_EQ(PsProjectRecordList::HomeOf(c.argument), c.home);
  }
}

// Records are keyed by the project part alone, so a second page of the same project adds nothing
// and the first table and page stay. Looking up a table parses its argument too, which is why
// "machine" and "machine_z" both find it, while the partial name "mach" does not.
TEST(ProjectNames, RecordListFindsByProjectName) {
  CPSTab first, second;
  PsProjectRecordList list;
  list.Add("machine_x", &first);
  list.Add("MACHINE_y", &second);  // same project: the first record stays
  EXPECT_EQ(list.Count(), 1u);
  ASSERT_NE(list.Find("MACHINE"), nullptr);
  EXPECT_EQ(list.Find("MACHINE")->page, "x");
  EXPECT_EQ(list.TableOf("machine"), &first);
  EXPECT_EQ(list.Find("mach"), nullptr);
  EXPECT_EQ(list.TableOf("mach"), nullptr);
  // The copy refers to the same tables as the list it was made from.
  PsProjectRecordList copy = list;
  EXPECT_EQ(copy.TableOf("machine_z"), &first);
}

TEST(ProjectNames, HomeNamesSetTheRootDirectory) {
  SysFixture f;
  for (const char* name : {"", "HOME"}) {
    // Going through ALPHA first makes the change back to the root directory visible for each name.
    psd_set_project_name("ALPHA", &f.container);
    EXPECT_FALSE(psd_is_home_project());
    EXPECT_EQ(f.monitor.ffs_get_project(), "ALPHA");
    psd_set_project_name(name, &f.container);
    EXPECT_TRUE(psd_is_home_project()) << name;
    EXPECT_EQ(f.monitor.ffs_get_project(), "") << name;
  }
  // Names are cut to 199 characters, and the global name and the container's must be cut alike.
  psd_set_project_name(std::string(250, 'x').c_str(), &f.container);
  EXPECT_EQ(psd_get_project_name(), std::string(199, 'x'));
  EXPECT_EQ(f.container.GetCurrentProjectName(), std::string(199, 'x'));
}

// Tags 0 and 7 share the name DINT, 6 is reserved, and a tag past the known range gives
// "undefined" instead of failing. Zero or negative counts of decimals still write the point, but
// no digits.
TEST(ProjectNames, TypeNamesAndDecimalZeros) {
  const std::vector<std::pair<uint32_t, const char*>> tags = {{0, "DINT"}, {7, "DINT"},     {1, "STRI"},
                                                              {2, "MATRIX"}, {3, "BOOL"},   {4, "REAL"},
                                                              {5, "ARR"},  {6, "reserved"}, {8, "undefined"}};
  for (const auto& t : tags) EXPECT_STREQ(PsByteCodeInterpreter::GetStackTypeName(t.first), t.second);
  for (const auto& c : std::vector<std::pair<int32_t, std::string>>{{3, ".000"}, {0, "."}, {-2, "."}}) {
    std::ostringstream out;
    WriteDecimalZeros(out, c.first);
    EXPECT_EQ(out.str(), c.second);
  }
}

// A small project: a "_currentpage" variable and the procedures named.
std::unique_ptr<CPSTab> Project(const std::vector<std::string>& procedures, bool with_page_variable = true) {
  auto table = std::make_unique<CPSTab>(64);
  table->AppendWord(PsOpcode::NOPERATION);
  table->SetBoundingBox(0, 0, 320, 240);
  int index = -1;
  // Add reports the new variable's index through the pointer, and the type and scope are then set
  // through that index. Leaving the variable out lets a test run the page parameters on a table
  // without it.
  if (with_page_variable) {
    table->GetVars()->Add("_currentpage", &index);
    table->GetVars()->SetType(index, PSVAR_STRING);
    table->GetVars()->SetScope(index, PSVAR_SCOPE_GLOBAL, false);
  }
  for (const std::string& p : procedures) table->AddProcedure(p, 0);
  return table;
}

// Starts in a home project that has "page0" and can switch to a machine project that has only
// "page3". The same machine table also serves as the test system.
struct SwitchFixture : SysFixture {
  SwitchFixture() {
    home = Project({"page0"});
    machine = Project({"page3"});
    container.SetPSTab(home.get());
    monitor.projects["MACHINE"] = machine.get();
    monitor.projects["TSTSYS"] = machine.get();
    monitor.projects["HOME"] = home.get();
  }
  // Runs before the two tables are destroyed, so the container never holds a table that is gone.
  ~SwitchFixture() { container.SetPSTab(nullptr); }
  // The operator must return 0 and clear both operands in each case, even when the switch is
  // refused; whether it took place has to be checked by the caller.
  void Switch(const Operand& argument) {
    Load({O::Str("start_project"), argument});
    EXPECT_EQ(psd().psd_setsysparam(), 0u);
    EXPECT_TRUE(Stack().empty());
  }
  std::string Page() {
    // The variables are fetched on each call because a switch replaces the container's table.
    CPSVars* vars = container.GetRuntimeVariables();
    const int index = vars->FindIndex("_currentpage");
    return index < 0 ? "<none>" : vars->GetString(index);
  }
  std::unique_ptr<CPSTab> home, machine;
};

// An empty text is a request for the home project. The width of 320 shows that the page size was
// taken from the new table's bounding box.
TEST(ProjectSwitch, ToTheHomeProjectWithAnEmptyText) {
  SwitchFixture f;
  psd_set_project_name("MACHINE", &f.container);
  f.Switch(O::Str(""));
  EXPECT_EQ(psd_get_project_name(), "HOME");
  EXPECT_EQ(f.container.GetTable(), f.home.get());
  EXPECT_EQ(f.Page(), "page0");
  EXPECT_EQ(f.psd().GetPageWidth(), 320);
  EXPECT_EQ(f.psd().GetPc(), -1) << "the run goes on from the new table's first word";
}

// A page is taken over only if the new project has a procedure of that name. "page9" does not
// exist and "machine" names no page, so both fall back to "page0".
TEST(ProjectSwitch, PagesOfTheNewProject) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"machine_page3", "page3"}, {"machine_page9", "page0"}, {"machine", "page0"}};
  for (const auto& c : cases) {
    SwitchFixture f;
    f.Switch(O::Str(c.first));
    EXPECT_EQ(psd_get_project_name(), "MACHINE");
    EXPECT_EQ(f.container.GetTable(), f.machine.get());
    EXPECT_EQ(f.Page(), c.second) << c.first;
    EXPECT_EQ(f.monitor.ffs_get_project(), "MACHINE");
  }
}

TEST(ProjectSwitch, KnownProjectsAreNotPreparedAgain) {
  SwitchFixture f;
  f.Switch(O::Str("machine"));
  EXPECT_EQ(f.monitor.prepare_calls, 1);
  f.Switch(O::Str("home"));
  EXPECT_EQ(f.monitor.prepare_calls, 1) << "the home project was recorded when it was left";
  EXPECT_EQ(f.container.GetTable(), f.home.get());
  f.Switch(O::Str("machine_page3"));
  EXPECT_EQ(f.monitor.prepare_calls, 1);
  EXPECT_EQ(f.container.GetTable(), f.machine.get());
  // One record for MACHINE and one for HOME; coming back adds none.
  EXPECT_EQ(f.container.GetRecordList().Count(), 2u);
  // The camera is stopped once per switch, including those to projects already known.
  EXPECT_EQ(std::count(f.camera.calls.begin(), f.camera.calls.end(), "stop_all()"), 3);
}

// The runner keeps only the last two tables it was given; a project left longer ago than that
// is found again through its record, with the table it had.
TEST(ProjectSwitch, ARecordedProjectKeepsItsTableWhateverWasPreparedSince) {
  SwitchFixture f;
  // Each project gets a procedure that carries its own name, so the loop can tell which table is
  // active.
  f.monitor.make_project = [](const std::string& project) { return Project({"page_" + project}); };
  const std::vector<std::string> visits = {"ALPHA", "BETA", "GAMMA", "ALPHA", "DELTA", "BETA", "HOME", "GAMMA"};
  for (const std::string& project : visits) {
    f.Switch(O::Str(project));
    ASSERT_EQ(psd_get_project_name(), project);
    const std::string page = project == "HOME" ? "page0" : "page_" + project;
    // The procedure is found only in the table built for this project, so a record that led to
    // another project's table would fail here.
    EXPECT_GE(f.container.GetTable()->FindProcedure(page), 0) << project;
    EXPECT_EQ(f.Page(), "page0") << project;
  }
  EXPECT_EQ(f.monitor.prepare_calls, 4) << "each project prepared once";
  // The four prepared projects plus HOME, which was recorded without being prepared.
  EXPECT_EQ(f.container.GetRecordList().Count(), 5u);
}

// The pool in use before the test system was entered has to be remembered, since leaving it must
// bring back "standard" rather than a fixed name.
TEST(ProjectSwitch, TestSystemUsesTheMorvalPool) {
  SwitchFixture f;
  f.container.SetMessagePoolName("standard");
  f.Switch(O::Str("TESTSYS_time"));
  EXPECT_EQ(psd_get_project_name(), "TSTSYS");
  EXPECT_STREQ(f.container.GetMessagePoolName(), "morval");
  f.Switch(O::Str("home"));
  EXPECT_STREQ(f.container.GetMessagePoolName(), "standard");
}

class FailedSwitch : public testing::Test {
 protected:
  SwitchFixture f;
  vemtic::test::MessageStore store_;  // after the fixture: its queue lies in the fixture's root
};

// The visit to the test system and back comes first, so the failed switch is tried after the
// message pool has been changed and restored. The project name, table, pool and directory must
// then all be as they were at home.
TEST_F(FailedSwitch, KeepsTheOldProjectAndReportsTheName) {
  ASSERT_TRUE(store_.open());
  psd_set_project_name("HOME", &f.container);
  f.container.SetMessagePoolName("standard");
  vemtic::log::Capture capture;
  f.Switch(O::Str("testsys_x"));
  f.monitor.projects.erase("TSTSYS");
  f.Switch(O::Str("home"));
  f.Switch(O::Str("missing_page1"));
  EXPECT_EQ(psd_get_project_name(), "HOME");
  EXPECT_EQ(f.container.GetTable(), f.home.get());
  EXPECT_STREQ(f.container.GetMessagePoolName(), "standard");
  EXPECT_EQ(f.monitor.ffs_get_project(), "") << "the home project's directory again";
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::warning,
                               "Postscript project does not exist: project_name=MISSING"));
  msg_record_t r{};
  bool found = false;
  // Other messages may lie in the store as well, so the record is looked up by its code.
  for (const msg_record_t& record : store_.Records()) {
    if (record.code == 0x47000105) {
      r = record;
      found = true;
      break;
    }
  }
  ASSERT_TRUE(found);
  uint16_t pos = 0;
  uint32_t w1 = 0, w2 = 0;
  msg_data_get_u32(r.data, &pos, &w1);
  msg_data_get_u32(r.data, &pos, &w2);
  // The name travels in the two information words, four characters each with the first in the
  // highest byte: M, I, S, S are 4D, 49, 53, 53. "ING" fills three bytes and the last one is 0.
  EXPECT_EQ(w1, 0x4D495353u);  // "MISS"
  EXPECT_EQ(w2, 0x494E4700u);  // "ING"
  EXPECT_EQ(r.flags & 0xF000, 0xA000u);
}

// A number as the argument is not an error, but it starts no switch. Exactly the name and its
// argument are removed, so "keep" remains.
TEST(ProjectSwitch, NonTextArgumentsChangeNothing) {
  SwitchFixture f;
  psd_set_project_name("HOME", &f.container);
  f.Load({O::Str("keep"), O::Str("start_project"), O::Int(3)});
  EXPECT_EQ(f.psd().psd_setsysparam(), 0u);
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Str("keep")});
  EXPECT_EQ(psd_get_project_name(), "HOME");
  EXPECT_EQ(f.monitor.prepare_calls, 0);
}

// Host routing is never turned on for this container, so the request is consumed with success
// while the project stays the same and the monitor is not asked to prepare anything.
TEST(ProjectSwitch, HostInterfaceContainerNeedsHostRouting) {
  vemtic::test::TempRoot root;
  RecordingMonitor monitor;
  const FlatInterfaceServices flat(SysServices(nullptr, &monitor));
  CPSTab table(16);
  VemticRuntimeContainer container(&table, 640, 480, PostScript::RenderingEngineType::WithoutBackend, nullptr);
  psd_set_project_name("HOME", &container);
  PsByteCodeInterpreter& p = *container.GetInterpreter();
  p.stkpnt = PS_STACK_BOTTOM;
  p.PushString("start_project");
  p.PushString("machine");
  EXPECT_EQ(p.psd_setsysparam(), 0u);
  EXPECT_EQ(p.GetStackCount(), 0u);
  EXPECT_EQ(psd_get_project_name(), "HOME");
  EXPECT_EQ(monitor.prepare_calls, 0);
}

// The stored page belongs to the interpreter and not to the table, so two switches do not touch
// it. Switching home sets "page0", and only the explicit reload brings back "page2", even though
// the home project has no procedure of that name.
TEST(ProjectSwitch, CurrentPageSurvivesASwitch) {
  SwitchFixture f;
  CPSVars* vars = f.container.GetRuntimeVariables();
  vars->SetString(vars->FindIndex("_currentpage"), "page2");
  f.Set("store_currentpage", O::Int(0));
  EXPECT_STREQ(f.psd().GetStoredCurrentPage(), "page2");
  f.Switch(O::Str("machine"));
  f.Switch(O::Str("home"));
  EXPECT_EQ(f.Page(), "page0");
  f.Set("reload_currentpage", O::Int(0));
  EXPECT_EQ(f.Page(), "page2");
  EXPECT_TRUE(f.Stack().empty());
}

TEST(ProjectSwitch, EmptyStoredPageChangesNothing) {
  SwitchFixture f;
  CPSVars* vars = f.container.GetRuntimeVariables();
  vars->SetString(vars->FindIndex("_currentpage"), "page5");
  // Nothing has been stored yet, so the reload must leave "page5" alone instead of clearing it.
  f.Set("reload_currentpage", O::Int(0));
  EXPECT_EQ(f.Page(), "page5");
  vars->SetString(vars->FindIndex("_currentpage"), "");
  f.Set("store_currentpage", O::Int(0));
  EXPECT_STREQ(f.psd().GetStoredCurrentPage(), "");
  // Without the variable nothing is stored.
  auto bare = Project({}, false);
  // With this table active both parameters must still consume their operands, although there is no
  // page variable to read or write.
  f.container.SetPSTab(bare.get());
  f.Set("store_currentpage", O::Int(0));
  f.Set("reload_currentpage", O::Int(0));
  EXPECT_TRUE(f.Stack().empty());
  // `bare` is destroyed before the fixture, so the home table is put back while `bare` still
  // exists.
  f.container.SetPSTab(f.home.get());
}

}  // namespace
