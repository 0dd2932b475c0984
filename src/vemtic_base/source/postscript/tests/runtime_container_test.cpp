/*
 * Exercises a container that ties together an interpreter, a drawing back-end, a variable table,
 * host callbacks and a few process-wide services. A test usually builds a ContainerFixture,
 * changes one setting or handler through the container, and reads the effect back from the
 * container or from a probe standing in for an engine or host. The registered container, the
 * container services, the system state, the settings root and the clock are shared by the whole
 * process, so a test that changes one restores it before it ends. Probes and engines declared
 * after the container are destroyed before it, hence the back-end resets at the end of several
 * tests.
 */
#include "vemtic_engine/RuntimeContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "datetime/time_sender.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/settings.h"
#include "engine_fixture.h"
#include "graphic/graph_screen.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/psd.h"
#include "vemtic_test/temp_root.h"

using PostScript::GenericValue;
using PostScript::RenderingEngineType;

namespace {

// Names count from one and instance numbers from zero relative to them: a container with number n
// is called RuntimeContainer_ followed by n + 1, so its successor ends in n + 2. The opening
// assertion also fails if an earlier test in the same process left a container registered.
TEST(Container, RegistrationAndNames) {
  ASSERT_EQ(RuntimeContainer::GetInstance(), nullptr);
  auto first = std::make_unique<RuntimeContainer>(100, 50, RenderingEngineType::WithoutBackend, 0);
  const uint32_t n = first->GetInstanceNumber();
  EXPECT_EQ(std::string(first->GetName()), "RuntimeContainer_" + std::to_string(n + 1));
  EXPECT_STREQ(first->GetDisplayRole(), "operator");
  EXPECT_STREQ(first->GetMessagePoolName(), "0");
  EXPECT_EQ(first->GetFontFile(), "C:/Windows/Fonts/ARIALUNI.ttf");
  EXPECT_EQ(RuntimeContainer::GetInstance(), first.get());
  EXPECT_EQ(PsRuntimeHost::GetRegistered(), first.get());
  {
    RuntimeContainer second(100, 50, RenderingEngineType::WithoutBackend, 0);
    EXPECT_EQ(second.GetInstanceNumber(), n + 1);
    EXPECT_EQ(std::string(second.GetName()), "RuntimeContainer_" + std::to_string(n + 2));
    // A newer container does not take over the registration; the first one created keeps it.
    EXPECT_EQ(RuntimeContainer::GetInstance(), first.get());
  }
  // Destroying any container clears the registration.
  EXPECT_EQ(RuntimeContainer::GetInstance(), nullptr);
  // The registration is already empty here, so destroying the container that once held it must
  // cope with finding nothing to clear.
  first.reset();
  EXPECT_EQ(RuntimeContainer::GetInstance(), nullptr);
}

// An engine that tells when it is gone.
class OwnedProbe : public PS_Without_Backend {
 public:
  // The counter is borrowed, not owned, and has to outlive the probe because the destructor writes
  // to it.
  OwnedProbe(RuntimeContainer& container, std::atomic<int>* destroyed)
      : PS_Without_Backend(container), destroyed_(destroyed) {}
  // Atomic because the engine may be destroyed on another thread than the one reading the count,
  // as in the replacement test below.
  ~OwnedProbe() override { destroyed_->fetch_add(1); }

 private:
  std::atomic<int>* destroyed_;
};

// ReplaceActiveBackend hands over ownership, while SetActiveBackend only lends a pointer. The
// counters stand outside the inner scope so that they can still be read after the container and
// all three engines are gone.
TEST(ContainerBackend, TheContainerDestroysWhatItOwnsOnceAndNeverALentEngine) {
  std::atomic<int> first_gone{0}, second_gone{0}, lent_gone{0};
  {
    RuntimeContainer container(64, 48, RenderingEngineType::WithoutBackend, 0);
    auto first = std::make_unique<OwnedProbe>(container, &first_gone);
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards and the
    // test has to name this engine again.
    PS* first_raw = first.get();
    container.ReplaceActiveBackend(std::move(first));
    EXPECT_EQ(container.GetActiveBackend(), first_raw);
    // A lent engine draws for a while; the owned one stays the container's meanwhile.
    OwnedProbe lent(container, &lent_gone);
    container.SetActiveBackend(&lent);
    EXPECT_EQ(container.GetActiveBackend(), &lent);
    EXPECT_EQ(first_gone.load(), 0);
    // The owned engine is made active again before it is replaced; the replacement then destroys
    // it at once, which the count of 1 shows while the container is still alive.
    container.SetActiveBackend(first_raw);
    container.ReplaceActiveBackend(std::make_unique<OwnedProbe>(container, &second_gone));
    EXPECT_EQ(first_gone.load(), 1);
    EXPECT_EQ(second_gone.load(), 0);
    container.SetActiveBackend(&lent);
    // The lent engine is declared after the container and dies first, so the container must let go
    // of it here or it would be left with a dangling pointer. The second engine stays owned
    // although it is no longer active, and goes with the container.
    container.SetActiveBackend(nullptr);
  }
  EXPECT_EQ(first_gone.load(), 1);
  EXPECT_EQ(second_gone.load(), 1);
  EXPECT_EQ(lent_gone.load(), 1);  // by its own scope only
}

// A host thread inside WithActiveBackend keeps a replacement waiting until it is done.
TEST(ContainerBackend, ReplacementWaitsForAHostThreadUsingTheBackend) {
  // Two promises fix the order of the threads: one reports that the host is inside the callback,
  // the other lets it leave. The replacement is started between the two.
  ContainerFixture f;
  std::atomic<int> gone{0};
  f.container.ReplaceActiveBackend(std::make_unique<OwnedProbe>(f.container, &gone));
  std::promise<void> inside;
  std::promise<void> leave;
  std::shared_future<void> may_leave = leave.get_future().share();
  // The start value -1 differs from any real count, so the final check for 0 also proves that the
  // callback got as far as storing it.
  std::atomic<int> gone_while_used{-1};
  std::thread host([&] {
    f.container.WithActiveBackend([&](PS* active) {
      ASSERT_NE(active, nullptr);
      inside.set_value();
      may_leave.wait();
      // Sampled while the callback still holds the engine; a replacement that did not wait would
      // already have raised the count to 1.
      gone_while_used.store(gone.load());
      EXPECT_EQ(active->getType(), static_cast<uint32_t>(PS_TYPE_WITHOUT_BACKEND));
    });
  });
  // Without this wait the replacement could run before the host has entered, and the test would
  // show nothing about blocking.
  inside.get_future().wait();
  std::thread ps_task([&] { f.container.ReplaceActiveBackend(nullptr); });
  // The replacement is blocked for as long as the host holds the engine.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gone.load(), 0);
  leave.set_value();
  host.join();
  ps_task.join();
  EXPECT_EQ(gone_while_used.load(), 0);
  EXPECT_EQ(gone.load(), 1);
  EXPECT_EQ(f.container.GetActiveBackend(), nullptr);
  // The replacement left no active back-end, so the fixture's own engine is put back before the
  // fixture is torn down.
  f.container.SetActiveBackend(&f.engine);
}

TEST(Container, DefaultsAndSettings) {
  ContainerFixture f;
  RuntimeContainer& c = f.container;
  EXPECT_NE(c.GetInterpreter(), nullptr);
  EXPECT_NE(c.GetTargetRuntime(), nullptr);
  EXPECT_NE(c.GetPSTaskLock(), nullptr);
  EXPECT_EQ(c.GetDeferredRenderingTimeout(), 0);
  c.SetDeferredRenderingTimeout(50);
  // A negative timeout is ignored and the earlier 50 stays, whereas zero is a valid value and is
  // taken.
  c.SetDeferredRenderingTimeout(-1);
  EXPECT_EQ(c.GetDeferredRenderingTimeout(), 50);
  c.SetDeferredRenderingTimeout(0);
  EXPECT_EQ(c.GetDeferredRenderingTimeout(), 0);
  // Roles are cut to 32 characters: of the 50 given here, 18 are dropped.
  c.SetDisplayRole(std::string(50, 'r').c_str());
  EXPECT_EQ(std::string(c.GetDisplayRole()), std::string(32, 'r'));
  EXPECT_EQ(c.GetBaseColor(0), 16u);
  EXPECT_EQ(c.GetBaseColor(1), 17u);
  EXPECT_TRUE(c.RestrictsVariableReports());
  EXPECT_NE(c.GetDatabaseHandler(), nullptr);  // the default handler
}

// Setting the mode it already has must change nothing. If each call swapped, the second
// SetInverseMode(1) would bring the colours back to 16 and 17 while the mode still said inverse.
TEST(Container, InverseModeSwapsBaseColoursOnce) {
  ContainerFixture f;
  ColourProbe probe(f.container);
  f.container.SetActiveBackend(&probe);
  f.container.SetInverseMode(1);
  EXPECT_EQ(f.container.GetBaseColor(0), 17u);
  EXPECT_EQ(f.container.GetBaseColor(1), 16u);
  EXPECT_EQ(probe.rgb_calls.size(), 1u);  // the active back-end draws with the new foreground
  EXPECT_EQ(probe.rgb_calls[0], (std::vector<double>{0.0, 0.0, 0.0}));
  f.container.SetInverseMode(1);
  EXPECT_EQ(f.container.GetBaseColor(0), 17u);
  // Still one call: the repeated setting does not send the colour to the back-end again.
  EXPECT_EQ(probe.rgb_calls.size(), 1u);
  f.container.SetInverseMode(0);
  EXPECT_EQ(f.container.GetBaseColor(0), 16u);
  // The probe is destroyed before the fixture, so the container is pointed back at the fixture's
  // engine first.
  f.container.SetActiveBackend(&f.engine);
}

TEST(Container, FlashPhaseTogglesAfter580Ms) {
  vemtic::ManualClock clock(5'000'000'000);
  // Installed before the fixture is built, so the container lives under the manual clock from its
  // construction on.
  vemtic::ScopedClock use(clock);
  ContainerFixture f;
  RuntimeContainer& c = f.container;
  struct Step {
    int advance_ms;
    uint32_t phase;
  };
  // The phase changes when more than 580 ms have passed since the last change: at 580 it is still
  // 0, at 581 it becomes 1, and the count starts again from there, so another 580 keep 1 and one
  // more gives 0.
  const Step steps[] = {{580, 0}, {1, 1}, {580, 1}, {1, 0}, {2000, 1}};
  for (const Step& s : steps) {
    clock.AdvanceMs(s.advance_ms);
    c.UpdateFlashState();
    EXPECT_EQ(c.GetFlashPhase(), s.phase) << s.advance_ms;
  }
  // With flashing off the phase is frozen at its current value, not set back to 0, even after 5000
  // ms.
  c.SetFlashingEnabled(0);
  clock.AdvanceMs(5000);
  c.UpdateFlashState();
  EXPECT_EQ(c.GetFlashPhase(), 1u);
}

// The container works on its own copy of the variables, so the pointer it gives out differs from
// the table's. Replacing that copy needs the variable table lock, and a call that cannot get it
// returns an error and leaves the old copy in use.
TEST(Container, SetPSTabCopiesVariablesAndReportsABusyLock) {
  VariableTable vt;
  vt.Add("a");
  vt.Add("b", 4);
  vt.Add("c");
  ContainerFixture f;
  ASSERT_EQ(f.container.SetPSTab(&vt.table), 0u);
  CPSVars* first = f.container.GetRuntimeVariables();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, vt.table.GetVars());
  std::vector<std::string> names;
  f.container.GetVariableIdentifiers(names, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // The flag 1 leaves out "b", which was added with scope 4. The vector still holds three names
  // from the call before, so the result also shows that its contents are replaced and not appended
  // to.
  f.container.GetVariableIdentifiers(names, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));

  ASSERT_EQ(f.container.TakeVariableTableLock(0), 0);
  // A second thread is needed to meet a busy lock, because the thread that holds it may take it
  // again.
  std::thread other([&] {
    EXPECT_EQ(f.container.SetPSTab(&vt.table), 0x4500017Bu);
    EXPECT_NE(f.container.RebuildVariables(), 0u);
  });
  other.join();
  EXPECT_EQ(f.container.GetRuntimeVariables(), first);  // the old table stays
  // The holder itself may take the lock again (a variable report made under it reaches host
  // handlers that read variables on the same thread).
  ASSERT_EQ(f.container.TakeVariableTableLock(0), 0);
  // One release for each of the two successful takes; only then is the lock free for the rebuild.
  f.container.GiveVariableTableLock();
  f.container.GiveVariableTableLock();
  EXPECT_EQ(f.container.RebuildVariables(), 0u);
}

TEST(Container, SetPSTabKeepsTheForceListWithoutWaitingOnItsOwnLock) {
  VariableTable vt;
  vt.Add("a");
  vt.Add("b");
  // The forced name is put on the table's own variables, so it can reach the container's only
  // through copying. It has to survive both SetPSTab and RebuildVariables, since it is read after
  // the second.
  ASSERT_EQ(vt.table.GetVars()->AddToForceList("b"), 0);
  ContainerFixture f;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(f.container.SetPSTab(&vt.table), 0u);
  ASSERT_EQ(f.container.RebuildVariables(), 0u);
  // The copy used to wait out the lock its caller held (100 ms each) and then drop the force
  // list, which the last line checks; the bound tells a copy from a wait that never ends,
  // however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  ASSERT_NE(f.container.GetRuntimeVariables(), nullptr);
  EXPECT_EQ(f.container.GetRuntimeVariables()->GetForceList(), std::vector<std::string>{"b"});
}

TEST(Container, VariableChangesReachTheHostThroughTheTable) {
  struct Changes : PostScript::VariableCallbackHandler {
    // Keeps names and value texts in the order they arrive, so the test can count reports as well
    // as identify them.
    void OnVariableChanged(const char* name, const GenericValue& value) override {
      seen.emplace_back(name, value.toString());
    }
    std::vector<std::pair<std::string, std::string>> seen;
  } changes;
  VariableTable vt;
  const int g = vt.Add("g");
  const int s = vt.Add("s", 4);
  // These values are set on the source table before any handler is installed and therefore add
  // nothing to the reports.
  vt.table.GetVars()->SetInteger(g, 0);
  vt.table.GetVars()->SetInteger(s, 0);
  ContainerFixture f;
  f.container.SetPSTab(&vt.table);
  f.container.SetCallbackHandler(&changes);
  // Stores go to the container's copy, not to the table it was made from; that copy is what
  // reports to the handler.
  f.container.GetRuntimeVariables()->StoreInteger(g, 5);
  f.container.GetRuntimeVariables()->StoreInteger(s, 6);  // scope 4: not reported by default
  ASSERT_EQ(changes.seen.size(), 1u);
  EXPECT_EQ(changes.seen[0].first, "g");
  // Lifting the restriction affects later stores only: the 6 stored before stays unreported, and
  // the 7 brings the total to 2.
  f.container.SetScopeRestriction(0);
  f.container.GetRuntimeVariables()->StoreInteger(s, 7);
  EXPECT_EQ(changes.seen.size(), 2u);
}

TEST(Container, InitializeFromCopiesSettingsHandlersAndState) {
  struct Errors : PostScript::InterpretErrorCallbackHandler {
    // Returning the code plus one makes the handler recognisable in the copied container, where 10
    // comes back as 11.
    uint32_t OnInterpretError(uint32_t code, const std::string&, const std::string&, int32_t) override {
      return code + 1;
    }
  } errors;
  VariableTable vt;
  vt.Add("v");
  ContainerFixture f;
  f.container.SetPSTab(&vt.table);
  f.container.SetCallbackHandler(&errors);
  f.container.SetPdfFile("out.pdf");
  f.container.SetInverseMode(1);
  f.container.SetDeferredRenderingTimeout(50);
  f.container.SetMessagePoolName("pool");
  f.container.GetInterpreter()->PushInteger(42);
  f.engine.setlinecap(2);

  VemticRuntimeContainer copy(0, 0);
  PS_Without_Backend engine(copy);
  // The engine has to be active before InitializeFrom, which carries graphics state such as the
  // line cap over to it.
  copy.SetActiveBackend(&engine);
  ASSERT_EQ(copy.InitializeFrom(f.container, RenderingEngineType::WithoutBackend, nullptr, nullptr), 0u);
  EXPECT_EQ(copy.GetWidth(), 640);
  // The table itself is shared, not duplicated, so it must outlive both containers.
  EXPECT_EQ(copy.GetTable(), &vt.table);
  EXPECT_EQ(copy.GetRuntimeVariables()->GetCount(), 1);
  EXPECT_EQ(copy.GetPdfFile(), "out.pdf");
  EXPECT_EQ(copy.GetInverseMode(), 1u);
  EXPECT_EQ(copy.GetDeferredRenderingTimeout(), 50);
  EXPECT_STREQ(copy.GetMessagePoolName(), "pool");
  EXPECT_EQ(copy.GetInterpreter()->GetStackCount(), 1u);
  EXPECT_EQ(engine.currentlinecap(), 2);
  EXPECT_EQ(copy.ReportInterpretError(10, 3, "m"), 11u);
  // The engine was declared after the container and is destroyed first, so it is detached here.
  copy.SetActiveBackend(nullptr);
}

// The host-interface container's project folder is a system path: below the settings' root
// when one is set, the machine's own folder otherwise.
TEST(Container, HostContainerProjectPathFollowsTheSettingsRoot) {
  {
    vemtic::test::TempRoot root;
    VemticRuntimeContainer container(0, 0);
    EXPECT_EQ(container.GetProjectPath(), root.path() + "/opt/korvalde/projects");
  }
  vemtic::settings::SetRoot("");
  VemticRuntimeContainer container(0, 0);
  EXPECT_EQ(container.GetProjectPath(), "/opt/korvalde/projects");
  // The settings root is process-wide; later tests would otherwise build their paths from the one
  // set here.
  vemtic::settings::Reset();
}

// Without a handler the error code comes straight back; with one, the handler's return value
// replaces it, here 7. The fixture's container passes the position on as the line, while the host
// container gives -1 until it has a mapping.
TEST(Container, ReportInterpretErrorWithAndWithoutHandler) {
  struct Errors : PostScript::InterpretErrorCallbackHandler {
    uint32_t OnInterpretError(uint32_t, const std::string& message, const std::string& file, int32_t line) override {
      got = message + "|" + file + "|" + std::to_string(line);
      return 7;
    }
    std::string got;
  } errors;
  struct Mapping : SourceLocator {
    void findSourceLocation(uint32_t position, std::string& file, int32_t& line) const override {
      file = "page.ps";
      line = static_cast<int32_t>(position) * 2;
    }
  } mapping;
  ContainerFixture f;
  EXPECT_EQ(f.container.ReportInterpretError(0x47000016, 12, "bad"), 0x47000016u);
  f.container.SetCallbackHandler(&errors);
  EXPECT_EQ(f.container.ReportInterpretError(0x47000016, 12, "bad"), 7u);
  EXPECT_EQ(errors.got, "bad||12");

  VemticRuntimeContainer host(nullptr, 10, 10, RenderingEngineType::WithoutBackend, nullptr);
  EXPECT_EQ(host.GetRenderingEngine(), RenderingEngineType::WithoutBackend);
  VemticRuntimeContainer drawing(nullptr, 10, 10, RenderingEngineType::CairoRecording, nullptr);
  EXPECT_EQ(drawing.GetRenderingEngine(), RenderingEngineType::CairoRecording);
  host.SetCallbackHandler(&errors);
  host.ReportInterpretError(1, 5, "m");
  EXPECT_EQ(errors.got, "m||-1");
  host.SetMapping(&mapping);
  host.ReportInterpretError(1, 5, "m");
  EXPECT_EQ(errors.got, "m|page.ps|10");
}

// Records what the container passes to its graphic controller, so that the calls can be compared
// in order.
struct StateProbe : GraphicControllerInterface {
  void SetInverseColorScheme(uint32_t on) override { inverse_calls.push_back(on); }
  int OnSystemStateChanged(sysstate_t state) override {
    states.push_back(state);
    return 0;
  }
  std::vector<uint32_t> inverse_calls;
  std::vector<sysstate_t> states;
};
// The factory receives nothing that belongs to the test, so it leaves the probe here for the test
// to find.
StateProbe* g_probe = nullptr;
GraphicControllerInterface* MakeProbe(RuntimeContainer&, int32_t, int32_t, uint32_t) {
  g_probe = new StateProbe;
  return g_probe;
}

// The container asks the registered factory for its controller while it is being constructed, so
// the services must be registered first.
TEST(Container, SystemStatesReachTheGraphicController) {
  RuntimeContainerServices services;
  services.graphic_controller = MakeProbe;
  ps_register_container_services(services);
  sysstate_reset();
  {
    RuntimeContainer c(10, 10, RenderingEngineType::WithoutBackend, 0);
    // The probe already exists by now, so the factory is removed at once and containers built
    // later do not get it.
    ps_register_container_services(RuntimeContainerServices{});
    ASSERT_NE(g_probe, nullptr);
    // Construction alone tells the controller to use the inverse scheme; the test never asks for
    // it.
    EXPECT_EQ(g_probe->inverse_calls, std::vector<uint32_t>{1});
    ASSERT_EQ(sysstate_set(SYSSTATE_CONNECTING), 0u);
    EXPECT_EQ(g_probe->states, std::vector<sysstate_t>{SYSSTATE_CONNECTING});
  }
  // The probe belonged to the container's lifetime, so the pointer is dropped together with it.
  g_probe = nullptr;
  // Without a container nobody is told, and the change still happens.
  EXPECT_EQ(sysstate_set(SYSSTATE_CONNECTED), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTED);
  sysstate_reset();
}

TEST(Container, InstallsItsTimeSenderWhileRegistered) {
  {
    ContainerFixture f;
    auto sender = std::make_unique<TimeSender>();
    // Ownership moves to the container, and the raw pointer is kept only to compare it with the
    // installed sender.
    TimeSender* raw = sender.get();
    f.container.SetTimeSender(std::move(sender));
    EXPECT_EQ(time_sender_installed(), raw);
  }
  EXPECT_EQ(time_sender_installed(), nullptr);
}

TEST(Container, HostsTheLegacyScreen) {
  struct Frames : PostScript::FrameRenderedCallbackHandler {
    uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) override {
      // The first pixel, the width and the height are enough to tell which buffer was shown and in
      // what size.
      got.push_back({pixels[0], width, height});
      return 0;
    }
    std::vector<std::vector<uint32_t>> got;
  } frames;
  vemtic::ManualClock clock(3'000'000'000);
  vemtic::ScopedClock use(clock);
  ContainerFixture f;
  graph_screen_t* screen = nullptr;
  ASSERT_EQ(graph_screen_create(8, 4, &screen, &f.container), 0u);
  f.container.SetLegacyScreen(screen);
  f.container.SetCallbackHandler(&frames);
  // A marker in the first byte of page 1, which must come out as the first pixel of the delivered
  // frame.
  graph_get_page_buffer(1, screen)[0] = 5;
  // 600 ms lie past the 580 ms flash limit, so the refresh caused by showing the page flips the
  // phase to 1.
  clock.AdvanceMs(600);
  ASSERT_EQ(graph_show_page(1, screen, 1), 0u);
  ASSERT_EQ(frames.got.size(), 1u);
  EXPECT_EQ(frames.got[0], (std::vector<uint32_t>{5, 8, 4}));
  EXPECT_EQ(f.container.GetFlashPhase(), 1u);  // the screen's refresh drives the flash phase
  // The screen reads the base colours and the inverse mode from the container.
  const uint32_t normal_background = graph_get_background_color(screen);
  f.container.SetInverseMode(1);
  EXPECT_NE(graph_get_background_color(screen), normal_background);
  f.container.SetInverseMode(0);
  EXPECT_EQ(graph_get_background_color(screen), normal_background);
  // The container must let go of the screen before it is freed, because the container lives on
  // until the end of the test.
  f.container.SetLegacyScreen(nullptr);
  graph_screen_free(&screen);
}

}  // namespace
