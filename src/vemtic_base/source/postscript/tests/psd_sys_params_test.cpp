// getsysparam and setsysparam outside the camera, project and file families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "engine_fixture.h"
#include "message_component/msg_put.h"
#include "message_component/test_message_store.h"
#include "psd_sys_fixture.h"
#include "psd_sys_params.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_callbacks.h"

namespace {

using O = Operand;
using vemtic::log::Severity;

// A parameter name and the single stack entry that reading it must leave.
struct GetCase {
  const char* name;
  Operand result;
};

// The fixture, the table and the display role are given distinct values, so that a name answered
// from the wrong source shows up: the application is 800 by 600 while the display is 640 by 480.
// Names outside the known families, and unknown endings within a family, succeed and yield the
// number 0.
TEST(SystemParameters, ReadsEveryFamilyByName) {
  SysFixture f;
  f.config.brightness = 77;
  f.config.volume = 60;
  f.config.nightshift = 1;
  f.config.user = {11, 12, 13, 14};
  // These tuples answer the hardware identity names. The one for the MAC address is left out on
  // purpose of the row that expects "undefined".
  f.monitor.tuples[80] = "ID-4711";
  f.monitor.tuples[81] = "MOD-9";
  f.container.SetDisplayRole("secondary");
  VariableTable vt;
  vt.Add("a");
  vt.Add("b");
  // This variable has scope 1 and is not counted, so info_globalvar_count yields 2 although three
  // variables were added.
  vt.Add("local", 1);
  vt.table.SetBoundingBox(0, 0, 800, 600);
  vt.table.SetProjectVersion("1.23");
  f.container.SetPSTab(&vt.table);

  const std::vector<GetCase> cases = {
      {"lcd_get_brightness", O::Int(77)},
      {"buzzer_get_volume", O::Int(60)},
      {"get_inverse_mode", O::Bool(false)},
      {"get_inverse_mode_num", O::Int(0)},
      {"get_nightshift_num", O::Int(1)},
      {"unknown_name", O::Int(0)},
      {"config_unknown", O::Int(0)},
      {"config_link_interface", O::Str("config_link_interface")},
      {"config_link_baudrate", O::Str("config_link_baudrate")},
      {"config_link_ip_local", O::Str("192.168.2.130")},
      {"config_link_ip_dest", O::Str("192.168.2.50")},
      {"config_display_graphicengine", O::Int(1)},
      {"config_display_orientation", O::Int(0)},  // no legacy screen: landscape
      {"config_display_color_inversion", O::Int(0)},
      {"config_display_nightshift", O::Int(1)},
      {"config_display_brightness", O::Int(77)},
      {"config_audio_capability_volume", O::Int(1)},
      {"config_user1", O::Int(11)},
      {"config_user4", O::Int(14)},
      {"config_user5", O::Int(0)},
      {"config_user", O::Int(0)},
      {"config_display_role", O::Str("secondary")},
      {"version_sw_inner", O::Str("5.302 (Jan 11 2013)")},
      {"version_sw_outer", O::Str("5.361 (Aug 26 2015)")},
      {"version_sw_fpga", O::Str("2.5")},
      {"version_sw_cairo", O::Str("1.12.16 (MPL)")},
      {"version_sw_freetype", O::Str("2.5.0 (FPL)")},
      {"version_sw_pixman", O::Str("0.32.4 (MIT License)")},
      {"version_sw_font", O::Str("DroidSans.tif (Apache Licence 2.0)")},
      {"version_other", O::Int(0)},
      {"info_hw_identno", O::Str("ID-4711")},
      {"info_hw_modno", O::Str("MOD-9")},
      {"info_hw_mac", O::Str("undefined")},  // tuple cannot be read
      {"info_display_sw_version", O::Str("5.522")},
      {"info_display_sw_date", O::Str("Mar 11 2020")},
      {"info_appl_version", O::Str("1.23")},
      {"info_appl_width", O::Int(800)},
      {"info_appl_height", O::Int(600)},
      {"info_display_width", O::Int(640)},
      {"info_display_height", O::Int(480)},
      {"info_globalvar_count", O::Int(2)},
      {"info_get_all_forced", O::Int(1)},
      {"info_isforced_a", O::Int(0)},
      {"info_other", O::Int(0)},
      {"persist_pstab_memavail", O::Int(1024)},
      {"persist_pstab_memused", O::Int(15)},
      {"persist_other", O::Int(0)},
      {"runtime_graphic_get", O::Str("Graphic::Cairo")},
      {"runtime_calling_file_get", O::Str("")},
      {"runtime_calling_line_get", O::Int(0)},
      {"runtime_other", O::Int(0)},
  };
  for (const GetCase& c : cases) {
    EXPECT_EQ(f.Get(c.name), 0u) << c.name;
    // Comparing with a one-element list also proves that the name was consumed and nothing else
    // was pushed.
    EXPECT_EQ(f.Stack(), std::vector<Operand>{c.result}) << c.name;
  }
  // `vt` goes out of scope before the fixture, so its table is taken out of the container first.
  f.container.SetPSTab(nullptr);
}

// A number in place of the name reads as an unknown parameter and gives 0 with success. A missing
// operand is an error instead: reading needs one entry, setting needs two.
TEST(SystemParameters, NameOperandThatIsNotAStringActsAsUnknownName) {
  SysFixture f;
  EXPECT_EQ(f.Run(&PsByteCodeInterpreter::psd_getsysparam, {O::Int(5)}), 0u);
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(0)});
  EXPECT_EQ(f.Run(&PsByteCodeInterpreter::psd_getsysparam, {}), 0x47000014u);
  EXPECT_EQ(f.Run(&PsByteCodeInterpreter::psd_setsysparam, {O::Int(1)}), 0x47000014u);
}

// Twelve characters are split into six pairs joined by dashes. Thirteen characters, or none, are
// not shortened or filled up but answered with "undefined".
TEST(SystemParameters, MacAddressIsWrittenInPairsOnlyForTwelveCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0011223344AB", "00-11-22-33-44-AB"},
      {"0011223344ABC", "undefined"},
      {"", "undefined"},
  };
  for (const auto& c : cases) {
    SysFixture f;
    // 4096 is the tuple that info_hw_mac reads.
    f.monitor.tuples[4096] = c.first;
    f.Get("info_hw_mac");
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Str(c.second)}) << c.first;
  }
}

// The terminal counts the requests it receives. The test drives it through three parameter names:
// one asks for the force list, one looks up a single variable, and one logs in to the test system.
TEST(SystemParameters, ForcedVariablesAskTheOnlineTerminal) {
  struct Online : PsOnlineTerminal {
    int32_t restart_lists(int32_t) override { return 0; }
    void request_getforcelist() override { ++force_requests; }
    void testsys_login() override { ++logins; }
    int force_requests = 0;
    int logins = 0;
  } online;
  SysFixture f;
  VariableTable vt;
  vt.Add("speed");
  f.container.SetPSTab(&vt.table);
  f.container.GetRuntimeVariables()->AddToForceList("speed");
  // The snapshot is taken after the name was added, so it contains "speed"; info_isforced_speed
  // then yields 1, where a variable that is not forced yields 0.
  f.container.GetRuntimeVariables()->SnapshotForceList();
  f.container.SetPsOnline(&online);
  f.Get("info_get_all_forced");
  EXPECT_EQ(online.force_requests, 1);
  f.Get("info_isforced_speed");
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(1)});
  // Setting the name is what triggers the login; the 0 passed as its value does not prevent it.
  f.Set("testsys_master_start", O::Int(0));
  EXPECT_EQ(online.logins, 1);
  f.container.SetPsOnline(nullptr);
  // The terminal outlives the fixture because it is declared first, but the table does not, so the
  // container must release it here.
  f.container.SetPSTab(nullptr);
}

struct SetCase {
  const char* what;
  const char* name;
  Operand value;
  // A pointer to the configuration member that the setter should change, so that one loop can
  // check brightness, volume and night shift.
  int32_t StoringUserConfig::*field;
  int32_t expected;
};

// Brightness is kept within 1 to 100 and volume within 25 to 100, after reals have been rounded:
// 37.4 gives 37, 37.5 gives 38, and -0.6 becomes -1 and is then raised to 1. Night shift looks
// only at the lowest byte, so 256 (0x100) counts as off.
TEST(SystemParameters, DisplaySettersClampAndRound) {
  const std::vector<SetCase> cases = {
      {"brightness 0", "lcd_set_brightness", O::Int(0), &StoringUserConfig::brightness, 1},
      {"brightness 250", "lcd_set_brightness", O::Int(250), &StoringUserConfig::brightness, 100},
      {"brightness 37.4", "lcd_set_brightness", O::Real(37.4f), &StoringUserConfig::brightness, 37},
      {"brightness 37.5", "lcd_set_brightness", O::Real(37.5f), &StoringUserConfig::brightness, 38},
      {"brightness 0.499", "lcd_set_brightness", O::Real(0.499f), &StoringUserConfig::brightness, 1},
      {"brightness -0.6", "lcd_set_brightness", O::Real(-0.6f), &StoringUserConfig::brightness, 1},
      {"volume 10", "buzzer_set_volume", O::Int(10), &StoringUserConfig::volume, 25},
      {"volume 101", "buzzer_set_volume", O::Int(101), &StoringUserConfig::volume, 100},
      {"volume 60", "buzzer_set_volume", O::Int(60), &StoringUserConfig::volume, 60},
      {"nightshift true", "set_nightshift", O::Bool(true), &StoringUserConfig::nightshift, 1},
      {"nightshift 256", "set_nightshift", O::Int(256), &StoringUserConfig::nightshift, 0},
  };
  for (const SetCase& c : cases) {
    SysFixture f;
    // Starting from 7 shows that the row expecting 0 really wrote the field.
    f.config.nightshift = 7;
    EXPECT_EQ(f.Set(c.name, c.value), 0u) << c.what;
    EXPECT_EQ(f.config.*c.field, c.expected) << c.what;
    EXPECT_TRUE(f.Stack().empty()) << c.what;
  }
}

// 256 is 0x100, whose lowest byte is 0, so it switches the mode off although the number is not
// zero. The container's flag and the stored configuration must change together.
TEST(SystemParameters, InverseModeUsesTheLowestByte) {
  SysFixture f;
  f.Set("set_inverse_mode", O::Int(1));
  EXPECT_TRUE(f.container.GetInverseMode());
  EXPECT_EQ(f.config.inverse, 1);
  f.Set("set_inverse_mode", O::Int(256));
  EXPECT_FALSE(f.container.GetInverseMode());
  EXPECT_EQ(f.config.inverse, 0);
  f.Get("get_inverse_mode");
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Bool(false)});
}

// Answers 1 for the inverse mode and 42 for other names. 42 differs from the values in the
// configuration, so a routed read can be told from a local one.
struct HostSysParams : PostScript::SysParamCallbackHandler {
  void OnSysParamSet(const std::string& name, int32_t value) override { sets.push_back(Call(name.c_str(), {value})); }
  uint32_t OnSysParamGet(const std::string& name) override {
    gets.push_back(name);
    return name == "get_inverse_mode" ? 1 : 42;
  }
  std::vector<std::string> sets;
  std::vector<std::string> gets;
};

TEST(SystemParameters, HostRoutingAsksAndTellsTheHost) {
  vemtic::test::TempRoot root;
  VariableTable vt;
  const FlatInterfaceServices flat(SysServices(nullptr, nullptr));
  VemticRuntimeContainer container(&vt.table, 640, 480, PostScript::RenderingEngineType::WithoutBackend, nullptr);
  // The backend the container was built with is kept so that it can be put back before `engine`,
  // which is destroyed first, goes away.
  PS* built = container.GetActiveBackend();
  PS_Without_Backend engine(container);
  container.SetActiveBackend(&engine);
  HostSysParams host;
  container.SetCallbackHandler(&host);
  StoringUserConfig& config = StoredConfig(container);
  PsByteCodeInterpreter& p = *container.GetInterpreter();
  // Runs one read when `value` is null and one write otherwise. The stack is reset for each call,
  // so a result is found in the lowest entry; for a write the value lies above the name.
  auto run = [&](const char* name, const PsStackEntry* value) {
    p.stkpnt = PS_STACK_BOTTOM;
    p.PushString(name);
    if (value) p.stk[p.stkpnt++] = *value;
    return value ? p.psd_setsysparam() : p.psd_getsysparam();
  };
  PsStackEntry v{};
  v.valtype = IS_NUM;
  // 500 is above both upper limits, so clamping shows in what is stored and in what the host is
  // told.
  v.v.i = 500;

  // Routing off: the user configuration answers, the host hears nothing.
  run("lcd_get_brightness", nullptr);
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.i, config.brightness);
  run("lcd_set_brightness", &v);
  EXPECT_TRUE(host.sets.empty());
  EXPECT_TRUE(host.gets.empty());

  // From here on the container routes parameters to the host.
  container.SetRuntimeOption(1);
  run("lcd_get_brightness", nullptr);
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.i, 42);
  run("get_nightshift_num", nullptr);
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.i, 42);
  run("config_display_brightness", nullptr);  // never routed
  // The configuration answers with 100 rather than the host's 42; the 500 written while routing
  // was off had been clamped to that.
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.i, 100);
  // The host's number comes back as a boolean, and reading it also brings the container's own
  // inverse mode into line.
  run("get_inverse_mode", nullptr);
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].valtype, static_cast<uint32_t>(IS_BOOL));
  EXPECT_EQ(p.stk[PS_STACK_BOTTOM].v.w, 1u);
  EXPECT_TRUE(container.GetInverseMode());
  run("lcd_set_brightness", &v);
  run("buzzer_set_volume", &v);
  // The host receives the clamped value, not the 500 from the stack, and nothing from the write
  // made before routing was on.
  EXPECT_EQ(host.sets, (std::vector<std::string>{"lcd_set_brightness(100)", "buzzer_set_volume(100)"}));
  // Three reads reached the host; config_display_brightness is absent because it stays local.
  EXPECT_EQ(host.gets,
            (std::vector<std::string>{"lcd_get_brightness", "get_nightshift_num", "get_inverse_mode"}));
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::SysParam);
  container.SetActiveBackend(built);
}

TEST(SystemParameters, UserValuesAndOrientationTuple) {
  SysFixture f;
  f.Set("config_user3", O::Real(6.6f));
  EXPECT_EQ(f.config.user[2], 7u);
  f.Set("config_user9", O::Int(1));
  f.Set("config_display_orientation", O::Int(1));
  f.Set("config_display_orientation", O::Int(2));
  f.Set("config_display_restart", O::Int(1));
  EXPECT_EQ(f.monitor.calls, std::vector<std::string>{"tuple_write(150,1,1)"});
}

// Each accepted type is written to tuple 154 at once, 1 and then 0, while 5 is ignored. The
// pending switch itself is one queue entry whose type is overwritten, so the second request
// changes the target to KorvaldeFb without adding a second entry.
TEST(SystemParameters, EngineSwitchIsQueuedOnceAndTheLaterTypeWins) {
  SysFixture f;
  f.Set("config_display_graphicengine", O::Int(1));
  f.Set("config_display_graphicengine", O::Int(0));
  f.Set("config_display_graphicengine", O::Int(5));
  EXPECT_EQ(f.psd().GetEngineSwitch().GetEngineType(), PostScript::RenderingEngineType::KorvaldeFb);
  EXPECT_EQ(f.monitor.calls, (std::vector<std::string>{"tuple_write(154,1,8)", "tuple_write(154,0,8)"}));
  EXPECT_EQ(f.psd().GetExecuterQueue().Count(), 1u);
}

// The mode starts at 3; "Typeset::Cairo" sets 2 and "Typeset::Freetype" sets 1. A refused request
// returns 0x4700005C, still consumes its operands and leaves the mode as it was. Text that names
// no mode is accepted and changes nothing.
TEST(SystemParameters, TypesettingNeedsWhatItDrawsWith) {
  SysFixture f;
  ColourProbe legacy(f.container, true);
  f.container.SetActiveBackend(&legacy);
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Cairo")), 0x4700005Cu);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.psd().GetTypesettingMode(), 3);
  f.container.SetActiveBackend(&f.engine);
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Cairo")), 0u);
  EXPECT_EQ(f.psd().GetTypesettingMode(), 2);
  EXPECT_EQ(f.Set("typeset_set", O::Str("typeset_postscript")), 0x4700005Cu);  // no table
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Freetype")), 0x4700005Cu);   // font file missing
  const std::string font = f.root.path() + "/font.ttf";
  // One character is enough, since setting the mode only needs the file to be there. ASSERT is
  // used because the following checks depend on it.
  ASSERT_TRUE(vemtic::test::WriteFile(font, "x"));
  f.container.SetFontFile(font);
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Freetype")), 0u);
  EXPECT_EQ(f.psd().GetTypesettingMode(), 1);
  EXPECT_EQ(f.Set("typeset_set", O::Str("something else")), 0u);
  EXPECT_EQ(f.psd().GetTypesettingMode(), 1);
  // The font file alone is not enough: FreeType needs a drawing engine.
  f.container.SetActiveBackend(&legacy);
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Freetype")), 0x4700005Cu);
  // Having no backend at all is refused in the same way as the legacy one.
  f.container.SetActiveBackend(nullptr);
  EXPECT_EQ(f.Set("typeset_set", O::Str("Typeset::Freetype")), 0x4700005Cu);
  EXPECT_EQ(f.psd().GetTypesettingMode(), 1);
  // `legacy` is destroyed before the fixture, so the container is left pointing at the fixture's
  // engine.
  f.container.SetActiveBackend(&f.engine);
}

// Multibeep remembers its last values and does not start the same sound twice. Starting the test
// system clears that memory, so the third identical call starts again and the count rises from 1
// to 2.
TEST(SystemParameters, TestSystemStartForgetsTheLastMultibeep) {
  struct Audio : PostScript::AudioCallbackHandler {
    void OnBeep(uint32_t, uint32_t, uint32_t) override {}
    void OnMultibeepStart(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { ++starts; }
    void OnMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    int starts = 0;
  } audio;
  SysFixture f;
  f.container.SetCallbackHandler(&audio);
  const std::vector<Operand> beep = {O::Int(1), O::Int(2), O::Int(3), O::Int(4), O::Int(5), O::Int(1)};
  f.Run(&PsByteCodeInterpreter::psd_multibeep, beep);
  f.Run(&PsByteCodeInterpreter::psd_multibeep, beep);
  EXPECT_EQ(audio.starts, 1);
  // The value is not what matters here; naming the parameter starts the test system.
  f.Set("testsys_display_start", O::Int(0));
  EXPECT_EQ(f.monitor.calls, std::vector<std::string>{"internal_testsystem"});
  f.Run(&PsByteCodeInterpreter::psd_multibeep, beep);
  EXPECT_EQ(audio.starts, 2);
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Audio);
}

// The fixture is declared before the store and so is built first and destroyed last, which keeps
// its root directory in place for as long as the store is in use.
class SystemMessages : public testing::Test {
 protected:
  std::vector<msg_record_t> Records() { return store_.Records(); }

  SysFixture f;
  vemtic::test::MessageStore store_;
};

// The words are read by position: code, priority, flags and two information values. Without a
// priority name the priority is 0xA000. Numbers follow C notation, so 0x10 is 16 and 010 is 8, and
// "12abc" gives 12. A word that is no number counts as 0, a sixth word is ignored, 99999999999
// stops at 0x7FFFFFFF and -5 is stored as 0xFFFFFFFB.
TEST_F(SystemMessages, MsgPutFillsFieldsFromWordsAndNames) {
  struct Case {
    const char* text;
    uint32_t code, priority, flags, info1, info2;
  };
  const std::vector<Case> cases = {
      {"0x47000105", 0x47000105, 0xA000, 0, 0, 0},
      {"17 MSG_PRIORITY_NOTICE MSG_FLAGS_DEACTIVATION 5 0x10", 17, 0x6000, 1, 5, 16},
      {"  9\tMSG_PRIORITY_SYSTEM MSG_FLAGS_FIRST_SINCE_STARTUP 010 x 99", 9, 0xC000, 2, 8, 0},
      {"12abc MSG_PRIORITY_WARNING 0 99999999999 -5", 12, 0x8000, 0, 0x7FFFFFFF, 0xFFFFFFFB},
  };
  ASSERT_TRUE(store_.open());
  for (const Case& c : cases) {
    EXPECT_EQ(f.Set("msg_put", O::Str(c.text)), 0u) << c.text;
    const std::vector<msg_record_t> records = Records();
    // One record per round: those of earlier rounds must not turn up again. ASSERT guards the
    // access to the first element.
    ASSERT_EQ(records.size(), 1u) << c.text;
    const msg_record_t& r = records[0];
    EXPECT_EQ(r.code, c.code) << c.text;
    // The flags word holds the priority in its top four bits and the message flags in its lowest
    // byte.
    EXPECT_EQ(r.flags & 0xF000, c.priority) << c.text;
    EXPECT_EQ(r.flags & 0xFF, c.flags) << c.text;
    uint16_t pos = 0;
    uint32_t i1 = 0, i2 = 0;
    // Each read moves `pos` on, so the two values must be fetched in the order in which they were
    // stored.
    msg_data_get_u32(r.data, &pos, &i1);
    msg_data_get_u32(r.data, &pos, &i2);
    EXPECT_EQ(i1, c.info1) << c.text;
    EXPECT_EQ(i2, c.info2) << c.text;
  }
}

// Returns whatever records the test has put in place and notes the flag of each request.
struct Callstack : PostScript::CallstackCallbackHandler {
  std::vector<PostScript::CallstackRecord> OnCallstackRequest(uint32_t flag) override {
    flags.push_back(flag);
    return records;
  }
  std::vector<PostScript::CallstackRecord> records;
  std::vector<uint32_t> flags;
};

TEST(SystemParameters, CallingLocationSkipsTheInnermostFile) {
  SysFixture f;
  Callstack stack;
  f.container.SetCallbackHandler(&stack);
  struct Case {
    std::vector<PostScript::CallstackRecord> records;
    std::string file;
    int32_t line;
  };
  const std::vector<Case> cases = {
      {{}, "", 0},
      {{{"lib.ps", 3}}, "", 0},
      {{{"main.ps", 10}, {"page.ps", 20}, {"lib.ps", 3}, {"lib.ps", 7}}, "page.ps", 20},
      {{{"main.ps", 10}, {"lib.ps", 7}}, "main.ps", 10},
  };
  for (const Case& c : cases) {
    stack.records = c.records;
    f.Get("runtime_calling_file_get");
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Str(c.file)});
    f.Get("runtime_calling_line_get");
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(c.line)});
  }
  // Four cases with two reads each make eight requests, all with flag 0.
  EXPECT_EQ(stack.flags, std::vector<uint32_t>(8, 0));
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Callstack);
}

// A value that is not text is refused with 0x47000017, yet the stack is still cleared. log_warn
// and log_warning write at the same severity. log_error accepts text and returns 0, but the
// expected list has no record for it.
TEST(SystemParameters, LogNamesWriteEscapedRecordsAtTheirSeverity) {
  SysFixture f;
  Callstack stack;
  vemtic::log::Capture capture(Severity::verbose);
  EXPECT_EQ(f.Set("log_info", O::Int(3)), 0x47000017u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.Set("log_error", O::Str("ignored")), 0u);
  EXPECT_EQ(f.Set("log_error", O::Int(1)), 0x47000017u);
  f.Set("log_warn", O::Str("plain"));
  f.Set("log_warning", O::Str("two"));
  f.Set("log_debug", O::Str("three"));
  // The handler is registered only now, so the earlier records carry no location in front of their
  // text.
  f.container.SetCallbackHandler(&stack);
  stack.records = {{"main.ps", 10}, {"page.ps", 21}};
  // Semicolons, line ends and backslashes come out escaped, so text from a program cannot end the
  // record or begin another field. The prefix names the innermost record, page.ps:21, unlike the
  // calling location, which skips that file.
  f.Set("log_info", O::Str("a;b\r\nFAKE;RECORD\\"));
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Callstack);

  std::vector<std::pair<Severity, std::string>> got;
  for (const auto& r : capture.Records()) {
    // Other code may log during the capture too, so only records written by the setter's log
    // function are kept.
    if (r.function.find("psd_setsysparam_log") != std::string::npos) got.emplace_back(r.severity, r.message);
  }
  const std::vector<std::pair<Severity, std::string>> want = {
      {Severity::warning, "plain"},
      {Severity::warning, "two"},
      {Severity::debug, "three"},
      {Severity::info, "page.ps:21 - a\\;b\\r\\nFAKE\\;RECORD\\\\"},
  };
  EXPECT_EQ(got, want);
  // Only the last call found a handler, and it asked with flag 1, where the calling-location
  // parameters ask with 0.
  EXPECT_EQ(stack.flags, std::vector<uint32_t>{1});
}

// The capture's threshold is info, which is above debug, so the record must be dropped.
TEST(SystemParameters, LogRecordsBelowTheThresholdAreNotWritten) {
  SysFixture f;
  vemtic::log::Capture capture(Severity::info);
  f.Set("log_debug", O::Str("hidden"));
  EXPECT_EQ(capture.Count(Severity::debug, "hidden"), 0u);
}

// Reals are rounded to an integer, where 0.499 already reads as 1 but 2.4 as 2. The flag form
// takes the lowest byte of the value: 7 stays 7 and 256 becomes 0.
TEST(SystemParameters, ArgumentConventions) {
  struct Case {
    Operand value;
    int32_t integer;
    uint8_t flag;
  };
  const std::vector<Case> cases = {
      {O::Int(7), 7, 7},       {O::Int(256), 256, 0},  {O::Real(0.499f), 1, 0},
      {O::Real(-0.6f), -1, 0}, {O::Real(2.4f), 2, 0},   {O::Bool(true), 1, 1},
  };
  OpsFixture f;
  for (const Case& c : cases) {
    f.Load({c.value});
    const PsStackEntry& e = f.psd().stk[PS_STACK_BOTTOM];
    EXPECT_EQ(PsSysIntegerArgument(e), c.integer) << c.value;
    // The flag form is not checked for reals, so the 0 in those rows is only a filler.
    if (c.value.tag != IS_REAL) {
      EXPECT_EQ(PsSysFlagArgument(e), c.flag) << c.value;
    }
  }
}

}  // namespace
