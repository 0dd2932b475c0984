// The compiler handle over real project folders: file names, fresh compiles, handlers and
// their notifications, snapshots, the table database it brings along, and Base64.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_test/temp_root.h"

namespace {

using namespace VemticDll;
using PostScript::CallbackHandler;
using PostScript::CompileError;

class ProjectDir {
 public:
  // Folders in the name are made first, from the outside in: "a\\b/inner/inner.ps" creates "a\\b"
  // and then "a\\b/inner", as only the slash separates. The result of mkdir is ignored because the
  // folder may exist from an earlier call.
  void Write(const std::string& name, const std::string& text) const {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      ::mkdir((dir_ / name.substr(0, slash)).c_str(), 0755);
    }
    // A failure here ends Write but not the calling test, which goes on to its own checks.
    ASSERT_TRUE(vemtic::test::WriteFile(dir_ / name, text));
  }
  const std::string& path() const { return dir_.path(); }

 private:
  vemtic::test::TempDir dir_;
};

// Returns a copy, so a test can keep the words of one compile and compare them after the next one
// has replaced the table. A null table gives an empty list.
std::vector<uint32_t> Words(const CPSTab* table) {
  if (!table) return {};
  return std::vector<uint32_t>(table->GetCode(), table->GetCode() + table->GetWordCount());
}

// Records what the handle tells it, in the order it was told.
struct Events {
  // One log can be shared by several handlers, which is how a test sees the order between them and
  // not just within one.
  std::vector<std::string> log;
};

// Holds a reference to the log, so the Events object has to be declared before the handler and
// outlive it.
struct Finished : PostScript::CompileOperationFinishedCallbackHandler {
  Finished(Events& e, std::string n) : events(e), name(std::move(n)) {}
  void OnCompileOperationFinished(uint32_t result) override {
    events.log.push_back(name + " finished " + std::to_string(result));
  }
  Events& events;
  std::string name;
};

// A client that is also told when the compiler goes away. Its entries leave out the result, so "b
// finished" can be told apart from the "a finished 0" of a plain handler.
struct RuntimeLike : CompilerClientHandler {
  RuntimeLike(Events& e, std::string n) : events(e), name(std::move(n)) {}
  void OnCompileOperationFinished(uint32_t) override { events.log.push_back(name + " finished"); }
  void OnCompilerDestroyed() override { events.log.push_back(name + " compiler gone"); }
  Events& events;
  std::string name;
};

struct Errors : PostScript::CompileErrorCallbackHandler {
  void OnCompileError(const CompileError& error) override { errors.push_back(error); }
  std::vector<CompileError> errors;
};

struct Progress : SteppedCompileProgressHandler {
  explicit Progress(uint32_t step) : SteppedCompileProgressHandler(step) {}
  // May call Cancel from inside the report, that is, on the thread that is compiling. The count is
  // compared after the report is stored, so cancel_after = 2 cancels during the second one.
  void OnProgressChanged(uint32_t lines, const std::string& file) override {
    reports.push_back(lines);
    files.push_back(file);
    if (compiler && reports.size() == cancel_after) compiler->Cancel();
  }
  std::vector<uint32_t> reports;
  std::vector<std::string> files;
  VemticCompiler* compiler = nullptr;
  // Zero means no cancelling, because at least one report is stored by the time of the comparison.
  std::size_t cancel_after = 0;
};

// Both an error and a progress handler, as one host object may be.
struct ErrorsAndProgress : PostScript::CompileErrorCallbackHandler, PostScript::CompileProgressCallbackHandler {
  void OnCompileError(const CompileError&) override {}
  void OnProgressChanged(uint32_t, const std::string&) override {}
};

// A valid callback handler of a kind the compiler has no use for; both registering and removing it
// are expected to be refused.
struct NotACompileHandler : PostScript::VariableCallbackHandler {
  void OnVariableChanged(const char*, const PostScript::GenericValue&) override {}
};

class CompilerHandle : public ::testing::Test {
 protected:
  // Declared before project_, so it is set up before the project folder is made and is taken down
  // after it.
  vemtic::test::TempRoot root_;
  ProjectDir project_;
};

TEST_F(CompilerHandle, MainFileNameWithOrWithoutExtensionOpensTheSameFile) {
  project_.Write("vemprj.ps", "1 2 add\n");
  for (const char* main : {"vemprj", "vemprj.ps"}) {
    VemticCompiler compiler(project_.path().c_str(), main);
    EXPECT_EQ(compiler.CompileProject(), 0u) << main;
    // A number takes two words, the push opcode and its value, and add takes one, so the three
    // tokens of the source give five words.
    EXPECT_EQ(Words(compiler.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 1, PsOpcode::PUSH_num, 2, 0x7200}))
        << main;
  }
  EXPECT_EQ(GetProjectDirectory(), project_.path() + "/");
}

TEST_F(CompilerHandle, LibrariesAreFoundInTheirFolderOrBesideTheMainFile) {
  project_.Write("vemprj.ps", "(inner.ps) run (flat.ps) run\n");
  project_.Write("inner/inner.ps", "3\n");
  project_.Write("flat.ps", "4\n");
  VemticCompiler compiler(project_.path().c_str(), "vemprj.ps");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  // The words of both libraries stand one after the other in the main table, in the order of the
  // run lines, with no extra word for the call itself.
  EXPECT_EQ(Words(compiler.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 3, PsOpcode::PUSH_num, 4}));
}

// The project folder's own name is taken as it stands (a backslash in it is a character of the
// name); a library linked to a file outside the project is refused.
TEST_F(CompilerHandle, FolderNameStandsAndLinksOutOfTheProjectAreRefused) {
  ProjectDir outside;
  outside.Write("secret.ps", "99\n");
  project_.Write("a\\b/vemprj.ps", "(inner.ps) run\n");
  project_.Write("a\\b/inner/inner.ps", "3\n");
  // The backslash is part of a single folder name. Were it taken for a separator, the compiler
  // would look for a folder b inside a folder a, which does not exist.
  const std::string folder = project_.path() + "/a\\b";
  VemticCompiler compiler(folder.c_str(), "vemprj.ps");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  EXPECT_EQ(Words(compiler.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 3}));

  // The link lies inside the project folder but its target does not, so the refusal has to depend
  // on where the file really is.
  ASSERT_EQ(::symlink((outside.path() + "/secret.ps").c_str(), (folder + "/leak.ps").c_str()), 0);
  project_.Write("a\\b/vemprj.ps", "(leak.ps) run\n");
  // The same code that a missing main file gives, so from the result alone a refused link looks
  // like a file that was not found.
  EXPECT_EQ(compiler.CompileProject(), 0x47000025u);
}

TEST_F(CompilerHandle, EveryCompileStartsFromAFreshTable) {
  project_.Write("vemprj.ps", "/x 1 def\n");
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  // Has to be copied out now, since the second compile builds its own table.
  const std::vector<uint32_t> first = Words(compiler.GetPSTab());
  ASSERT_EQ(compiler.CompileProject(), 0u) << "the same variable again is no redefinition in a fresh front end";
  EXPECT_EQ(Words(compiler.GetPSTab()), first);
  project_.Write("vemprj.ps", "7\n");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  EXPECT_EQ(Words(compiler.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 7}));
  // The x of the earlier source must be gone as well: a fresh table covers the variables, not just
  // the code words.
  EXPECT_EQ(compiler.GetPSTab()->GetVars()->GetCount(), 0);
}

TEST_F(CompilerHandle, AnOlderHandleCompilesItsOwnFolder) {
  ProjectDir other;
  project_.Write("vemprj.ps", "1\n");
  other.Write("vemprj.ps", "2\n");
  VemticCompiler first(project_.path().c_str(), "vemprj");
  // Made after the first handle but before that one compiles, so the process-wide folder points to
  // the wrong project when first runs. That it still yields 1 and not 2 shows that a handle keeps
  // its own folder.
  VemticCompiler second(other.path().c_str(), "vemprj");
  EXPECT_EQ(GetProjectDirectory(), other.path() + "/") << "the newest handle sets the process-wide folder";
  ASSERT_EQ(first.CompileProject(), 0u);
  EXPECT_EQ(Words(first.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 1}));
}

TEST_F(CompilerHandle, SuccessNotifiesFinishedHandlersInOrderAndClearsTheVariableChange) {
  project_.Write("vemprj.ps", "%?projecthead\n%?bbox 0 0 800 480\n/x 1 def\n");
  Events events;
  Finished a(events, "a");
  RuntimeLike b(events, "b");
  Errors errors;
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  ASSERT_EQ(compiler.SetCallbackHandler(&a), 0u);
  ASSERT_EQ(compiler.SetCallbackHandler(&b), 0u);
  ASSERT_EQ(compiler.SetCallbackHandler(&errors), 0u);
  ASSERT_EQ(compiler.CompileProject(), 0u);
  // Plain and client handlers are told in the order of registration, regardless of their class.
  EXPECT_EQ(events.log, (std::vector<std::string>{"a finished 0", "b finished"}));
  EXPECT_FALSE(compiler.GetPSTab()->GetVars()->IsChanged());
  EXPECT_TRUE(errors.errors.empty());

  // Starting from -1 shows that both numbers are written by the call; 800 and 480 come from the
  // last two values of the bbox line.
  int32_t width = -1, height = -1;
  EXPECT_EQ(compiler.GetCompileProjectResolution(&width, &height), 0u);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 480);
  // Asking for the resolution notifies both finished handlers once more, which adds two entries to
  // the two from CompileProject.
  EXPECT_EQ(events.log.size(), 4u) << "the resolution is reported like a compile";
}

TEST_F(CompilerHandle, FailureGoesToTheErrorHandlerOnly) {
  project_.Write("vemprj.ps", "1\n2 nosuch\n");
  Events events;
  Finished done(events, "done");
  Errors errors;
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  compiler.SetCallbackHandler(&done);
  compiler.SetCallbackHandler(&errors);
  EXPECT_EQ(compiler.CompileProject(), 0x47000020u);
  // Finished handlers hear of success; after a failed compile they get no call, not even one with
  // the error code.
  EXPECT_TRUE(events.log.empty());
  ASSERT_EQ(errors.errors.size(), 1u) << "one record per failed compile";
  const CompileError& e = errors.errors[0];
  EXPECT_EQ(e.code, 0x47000020u);
  EXPECT_EQ(e.expression, "nosuch");
  EXPECT_EQ(e.line, 2u);
  EXPECT_EQ(e.file, "vemprj");
  // Each level is written as a slash, the file name and the line, here the main file alone with
  // the error on its second line.
  EXPECT_EQ(e.file_stack, "/vemprj:2");
  EXPECT_LT(e.message.size(), 640u);
}

TEST_F(CompilerHandle, MissingMainFileIsNamedThenReported) {
  Errors errors;
  VemticCompiler compiler(project_.path().c_str(), "absent");
  compiler.SetCallbackHandler(&errors);
  EXPECT_EQ(compiler.CompileProject(), 0x47000025u);
  // A missing file gives two records, unlike the single one of a syntax error: first a message
  // with code 0 that names the file, then the record with the code that CompileProject returns.
  ASSERT_EQ(errors.errors.size(), 2u);
  EXPECT_EQ(errors.errors[0].code, 0u);
  EXPECT_EQ(errors.errors[0].message, "File: absent not found");
  EXPECT_EQ(errors.errors[1].code, 0x47000025u);
}

TEST_F(CompilerHandle, ProgressFollowsTheStepAndCancelStopsThePass) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += std::to_string(i) + "\n";
  project_.Write("vemprj.ps", source);
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  Progress every10(10);
  // The result is not asserted, because registering a pure progress handler answers 0x470000a1
  // although the handler is used, as the reports below show.
  compiler.SetCallbackHandler(&every10);
  ASSERT_EQ(compiler.CompileProject(), 0u);
  // The source has 40 lines, but there is no report at 40: the end of the source does not count as
  // a completed step here.
  EXPECT_EQ(every10.reports, (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(every10.files.at(0), "vemprj");

  Progress cancelling(5);
  cancelling.compiler = &compiler;
  cancelling.cancel_after = 2;
  compiler.SetCallbackHandler(&cancelling);
  EXPECT_EQ(compiler.CompileProject(), 0x470000f1u);
  EXPECT_EQ(cancelling.reports, (std::vector<uint32_t>{5, 10}));
  compiler.RemoveCallbackHandler(&cancelling);
  EXPECT_EQ(compiler.CompileProject(), 0u) << "a new compile starts uncancelled";
  // Nothing is running at this point. Cancel still answers 0, and the compile that follows must
  // clear the request before it begins.
  EXPECT_EQ(compiler.Cancel(), 0u);
  EXPECT_EQ(compiler.CompileProject(), 0u) << "a cancel between compiles does not reach the next pass";
}

// Holds the pass at its first report until the test has cancelled from its own thread.
struct HeldProgress : SteppedCompileProgressHandler {
  void OnProgressChanged(uint32_t, const std::string&) override {
    // Later reports return at once. Besides keeping the pass from being held again, this matters
    // because set_value on a promise that already has its value throws.
    if (++reports != 1) return;
    started.set_value();
    // The time limit lets the pass go on if the test never gets as far as cancelling, so a failure
    // ends the test instead of blocking it.
    cancelled.get_future().wait_for(std::chrono::seconds(10));
  }
  int reports = 0;
  std::promise<void> started;
  std::promise<void> cancelled;
};

TEST_F(CompilerHandle, CancelFromAnotherThreadEndsTheRunningPass) {
  std::string source;
  for (int i = 0; i < 50; ++i) source += "1\n";
  project_.Write("vemprj.ps", source);
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  HeldProgress progress;
  compiler.SetCallbackHandler(&progress);
  // Declared after the compiler and the handler, so it is destroyed first. Its destructor waits
  // for the compile to end, which keeps both alive for the other thread even if the assertion
  // below leaves the test early.
  std::future<uint32_t> result = std::async(std::launch::async, [&] { return compiler.CompileProject(); });
  // The cancel has to wait until the pass is running, because one that comes before the compile
  // starts is forgotten.
  ASSERT_EQ(progress.started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(compiler.Cancel(), 0u);
  // Releases the held pass after Cancel has returned, so the request is certain to be there when
  // compiling goes on. That makes the single report below a fixed number and not a matter of
  // timing.
  progress.cancelled.set_value();
  EXPECT_EQ(result.get(), 0x470000f1u);
  EXPECT_EQ(progress.reports, 1);
}

struct RegistrationCase {
  const char* name;
  // Builds a new handler for the row; the test takes ownership of the pointer and deletes it.
  std::function<CallbackHandler*()> make;
  uint32_t set_result;
  uint32_t remove_result;
};

// Registering answers 0 for error, finished and client handlers, while removing answers 0 only
// when the object is an error handler. An object that is both an error and a progress handler is
// answered like an error handler.
TEST_F(CompilerHandle, RegistrationAnswersByHandlerClass) {
  Events events;
  const RegistrationCase cases[] = {
      {"error", [] { return new Errors; }, 0, 0},
      {"finished", [&] { return new Finished(events, "f"); }, 0, 0x470000a1},
      {"runtime", [&] { return new RuntimeLike(events, "r"); }, 0, 0x470000a1},
      {"progress", [] { return new Progress(1); }, 0x470000a1, 0x470000a1},
      {"error_and_progress", [] { return new ErrorsAndProgress; }, 0, 0},
      {"other", [] { return new NotACompileHandler; }, 0x470000a1, 0x470000a1},
  };
  for (const RegistrationCase& c : cases) {
    VemticCompiler compiler(project_.path().c_str(), "vemprj");
    std::unique_ptr<CallbackHandler> handler(c.make());
    EXPECT_EQ(compiler.SetCallbackHandler(handler.get()), c.set_result) << c.name;
    // For the client handler this call matters beyond its result: the handler is destroyed before
    // the compiler, whose destructor tells registered clients that it is going. The handler is
    // taken out even though the answer is 0x470000a1.
    EXPECT_EQ(compiler.RemoveCallbackHandler(handler.get()), c.remove_result) << c.name;
  }
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  EXPECT_EQ(compiler.SetCallbackHandler(nullptr), 0x470000a1u);
  // The cast selects the overload that takes a handler; there is another that takes a kind number.
  EXPECT_EQ(compiler.RemoveCallbackHandler(static_cast<CallbackHandler*>(nullptr)), 0x470000a1u);
}

TEST_F(CompilerHandle, RemovedHandlersHearNothing) {
  project_.Write("vemprj.ps", "1\n");
  Events events;
  Finished plain(events, "plain");
  RuntimeLike runtime(events, "runtime");
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  compiler.SetCallbackHandler(&plain);
  compiler.SetCallbackHandler(&runtime);
  ASSERT_EQ(compiler.RemoveCallbackHandler(&plain), 0x470000a1u) << "not an error handler, removed all the same";
  ASSERT_EQ(compiler.CompileProject(), 0u);
  // The client's entry shows that the compile did notify its handlers, so the missing "plain"
  // entry is due to the removal.
  EXPECT_EQ(events.log, (std::vector<std::string>{"runtime finished"}));
}

TEST_F(CompilerHandle, RemovalByKind) {
  project_.Write("vemprj.ps", "nosuch\n");
  struct KindCase {
    uint32_t kind;
    uint32_t result;
  };
  // With nothing registered, kind 10, the error handler, answers 0 all the same. Kind 11 answers
  // 0x470000a1 here but 0 further down, where there are client handlers to remove.
  const KindCase kinds[] = {{9, 0x470000a1}, {10, 0}, {11, 0x470000a1}, {12, 0x470000a1}, {0, 0x470000a1}};
  for (const KindCase& k : kinds) {
    VemticCompiler compiler(project_.path().c_str(), "vemprj");
    EXPECT_EQ(compiler.RemoveCallbackHandler(k.kind), k.result) << k.kind;
  }

  Events events;
  Finished plain(events, "plain");
  RuntimeLike one(events, "one"), two(events, "two");
  Errors errors;
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  for (CallbackHandler* h : std::vector<CallbackHandler*>{&plain, &one, &two, &errors}) compiler.SetCallbackHandler(h);
  EXPECT_EQ(compiler.RemoveCallbackHandler(11u), 0u) << "both runtime handles go, the plain handler stays";
  EXPECT_EQ(compiler.RemoveCallbackHandler(10u), 0u);
  // The source is still "nosuch", so this compile fails, and the empty error list shows that
  // removal by kind 10 took effect.
  EXPECT_NE(compiler.CompileProject(), 0u);
  EXPECT_TRUE(errors.errors.empty());
  // The source is made valid because finished handlers are told of successful compiles only; this
  // one shows which of them are left.
  project_.Write("vemprj.ps", "1\n");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  EXPECT_EQ(events.log, (std::vector<std::string>{"plain finished 0"}));
}

TEST_F(CompilerHandle, DeletionTellsRuntimeHandles) {
  Events events;
  Finished plain(events, "plain");
  RuntimeLike runtime(events, "runtime");
  {
    VemticCompiler compiler(project_.path().c_str(), "vemprj");
    compiler.SetCallbackHandler(&plain);
    // The block ends the compiler's life while the handlers and the log still exist, so the notice
    // sent from its destructor can be recorded and read.
    compiler.SetCallbackHandler(&runtime);
  }
  EXPECT_EQ(events.log, (std::vector<std::string>{"runtime compiler gone"}));
}

TEST_F(CompilerHandle, AnEmptyDirectoryLeavesAHandleWithoutCompiler) {
  Errors errors;
  // The constructor does not throw for an empty directory. The object can be used, and the failure
  // has to be asked for with GetCreateResult.
  VemticCompiler compiler("", "vemprj");
  compiler.SetCallbackHandler(&errors);
  EXPECT_EQ(compiler.GetCreateResult(), 0x470000a1u);
  EXPECT_EQ(compiler.GetPSTab(), nullptr);
  // Without a compiler the answers differ by call: compiling repeats the creation error and
  // reports it to the error handler, the resolution and snapshot calls answer 0x47000090, and
  // Cancel still answers 0.
  EXPECT_EQ(compiler.CompileProject(), 0x470000a1u);
  ASSERT_EQ(errors.errors.size(), 1u);
  int32_t w = 0, h = 0;
  EXPECT_EQ(compiler.GetCompileProjectResolution(&w, &h), 0x47000090u);
  uint32_t length = 0;
  EXPECT_EQ(compiler.GetCompileSnapshotBufferLength(&length), 0x47000090u);
  EXPECT_EQ(compiler.SetCompileSnapshot(nullptr, 0), 0x47000090u);
  EXPECT_EQ(compiler.Cancel(), 0u);
}

TEST_F(CompilerHandle, CompileErrorListIsAlwaysEmpty) {
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  // Starts with two entries, so the empty list afterwards shows that the call clears what it is
  // given and does not just add nothing.
  std::vector<CompileError> list(2);
  EXPECT_EQ(compiler.GetCompileErrors(list), 0xFFFu);
  EXPECT_TRUE(list.empty());
  EXPECT_STREQ(VemticCompiler::GetCompilerVersion(), "5.522");
}

// ---------------------------------------------------------------- snapshots

std::vector<uint8_t> Snapshot(VemticCompiler& compiler) {
  // Asks for the length first and then passes a buffer of exactly that size, the order any caller
  // has to follow. It checks with EXPECT because the ASSERT macros cannot be used in a function
  // that returns a value.
  uint32_t length = 0;
  EXPECT_EQ(compiler.GetCompileSnapshotBufferLength(&length), 0u);
  std::vector<uint8_t> bytes(length);
  EXPECT_EQ(compiler.GetCompileSnapshot(bytes.data(), length), 0u);
  return bytes;
}

TEST_F(CompilerHandle, SnapshotRoundTripsThroughAnotherHandle) {
  project_.Write("vemprj.ps", "%?proj_ver 1.2\n/x 5 def\n/f { x 1 add } def\n(text) f\n");
  VemticCompiler source(project_.path().c_str(), "vemprj");
  ASSERT_EQ(source.CompileProject(), 0u);
  // A compile stamps its table with the compiler's version, and loading a snapshot depends on
  // this: one with another version is refused.
  EXPECT_TRUE(source.GetPSTab()->IsCompilerVersion("5.522"));
  const std::vector<uint8_t> bytes = Snapshot(source);

  // An empty folder, so whatever the target's table holds afterwards must come from the snapshot
  // and not from a source file.
  ProjectDir elsewhere;
  VemticCompiler target(elsewhere.path().c_str(), "vemprj");
  ASSERT_EQ(target.SetCompileSnapshot(bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
  CPSTab* loaded = target.GetPSTab();
  EXPECT_EQ(Words(loaded), Words(source.GetPSTab()));
  EXPECT_STREQ(loaded->GetProjectVersion(), "1.2");
  EXPECT_EQ(loaded->FindProcedure("f"), source.GetPSTab()->FindProcedure("f"));
  // The value of x travels with the snapshot: variable 0 holds 5 without the program having been
  // compiled by this handle.
  EXPECT_EQ(loaded->GetVars()->GetInteger(0), 5);
}

TEST_F(CompilerHandle, ASmallBufferIsRefusedUntouched) {
  project_.Write("vemprj.ps", "1 2 3\n");
  VemticCompiler compiler(project_.path().c_str(), "vemprj");
  ASSERT_EQ(compiler.CompileProject(), 0u);
  uint32_t length = 0;
  ASSERT_EQ(compiler.GetCompileSnapshotBufferLength(&length), 0u);
  // Eight bytes longer than the snapshot and filled with a pattern, so a write past the end shows
  // up as a changed byte.
  std::vector<uint8_t> buffer(length + 8, 0xAA);
  // One byte too few must be refused before anything is written; the whole buffer still holds the
  // pattern afterwards.
  EXPECT_EQ(compiler.GetCompileSnapshot(buffer.data(), length - 1), 0x470000a1u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(length + 8, 0xAA));
  EXPECT_EQ(compiler.GetCompileSnapshot(nullptr, length), 0x470000a1u);
  EXPECT_EQ(compiler.GetCompileSnapshot(buffer.data(), length), 0u);
  EXPECT_EQ(buffer[length], 0xAA) << "nothing beyond the snapshot";
}

TEST_F(CompilerHandle, ForeignOrBrokenSnapshotsLeaveAnEmptyTable) {
  project_.Write("vemprj.ps", "1 2 3\n");
  VemticCompiler source(project_.path().c_str(), "vemprj");
  ASSERT_EQ(source.CompileProject(), 0u);
  // Changes the version in the table just for one snapshot and then puts it back, so the foreign
  // and the good snapshot come from the same program.
  source.GetPSTab()->SetCompilerVersion("5.521");
  const std::vector<uint8_t> foreign = Snapshot(source);
  source.GetPSTab()->SetCompilerVersion("5.522");
  const std::vector<uint8_t> good = Snapshot(source);

  struct SnapshotCase {
    const char* name;
    std::vector<uint8_t> data;
    // Zero does not stand for success here: it means that the exact code is left open and any
    // nonzero result will do.
    uint32_t result;
  };
  const SnapshotCase cases[] = {
      {"other_version", foreign, 0x470000fd},
      {"empty", {}, 0},
      {"header_cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), 0},
      {"body_cut", std::vector<uint8_t>(good.begin(), good.end() - 10), 0},
  };
  for (const SnapshotCase& c : cases) {
    VemticCompiler target(project_.path().c_str(), "vemprj");
    // Gives the target a table with words in it, so a word count of 0 after the failed load shows
    // that the old program was dropped and not kept.
    ASSERT_EQ(target.CompileProject(), 0u);
    const uint32_t rc = target.SetCompileSnapshot(c.data.data(), static_cast<uint32_t>(c.data.size()));
    if (c.result) {
      EXPECT_EQ(rc, c.result) << c.name;
    } else {
      EXPECT_NE(rc, 0u) << c.name;
    }
    ASSERT_NE(target.GetPSTab(), nullptr) << c.name;
    EXPECT_EQ(target.GetPSTab()->GetWordCount(), 0) << c.name;
  }
}

TEST_F(CompilerHandle, ACompileAfterASnapshotStartsFresh) {
  project_.Write("vemprj.ps", "9\n");
  VemticCompiler source(project_.path().c_str(), "vemprj");
  ASSERT_EQ(source.CompileProject(), 0u);
  const std::vector<uint8_t> bytes = Snapshot(source);
  VemticCompiler target(project_.path().c_str(), "vemprj");
  ASSERT_EQ(target.SetCompileSnapshot(bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
  ASSERT_EQ(target.CompileProject(), 0u);
  // Exactly one push of 9. Had the compile added to the loaded table, the snapshot's own push
  // would stand in front of it.
  EXPECT_EQ(Words(target.GetPSTab()), (std::vector<uint32_t>{PsOpcode::PUSH_num, 9}));
}

// ---------------------------------------------------------------- table database

TEST_F(CompilerHandle, DestroysOnlyTheDatabaseItCreated) {
  database_slot_t* slot = database_current_slot();
  // A database left over from earlier would be found by the first handle, which would then not
  // create one, so the slot is emptied beforehand.
  if (slot->database) {
    EXPECT_EQ(database_destroy(), 0u);
  }
  ASSERT_EQ(slot->database, nullptr);
  {
    VemticCompiler first(project_.path().c_str(), "vemprj");
    ASSERT_NE(slot->database, nullptr) << "a handle brings a database when there is none";
    // Remembered so that the check after the inner block can tell the same database from one that
    // was destroyed and made again.
    database_t* created = slot->database;
    {
      VemticCompiler second(project_.path().c_str(), "vemprj");
    }
    EXPECT_EQ(slot->database, created) << "the second handle found it and leaves it";
  }
  // Now the first handle is gone too, and as it had created the database, it took it along.
  EXPECT_EQ(slot->database, nullptr);

  database_t* own = nullptr;
  // From here on the host owns the database; a handle that comes and goes must leave it alone.
  ASSERT_EQ(database_create(slot, &own), 0u);
  {
    VemticCompiler handle(project_.path().c_str(), "vemprj");
  }
  EXPECT_EQ(slot->database, own) << "the host's database stays";
  // The handle did not destroy it, so the test has to; otherwise it would stay in the slot for
  // later tests.
  EXPECT_EQ(database_destroy(), 0u);
}

// ---------------------------------------------------------------- Base64

struct Base64Case {
  // Bytes and text are a pair for both directions in the first test; in the decoding test the
  // bytes are what remains of a text that is cut or damaged.
  std::string bytes;
  std::string text;
};

// Three bytes become four characters. One byte left over gives two characters and two equals
// signs, two bytes give three characters and one, so lengths 0 to 6 meet each kind of ending
// twice.
TEST(Base64, FollowsTheStandardVectors) {
  const Base64Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Base64Case& c : cases) {
    EXPECT_EQ(base64_encode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.text) << c.bytes;
    const std::vector<uint8_t> decoded = base64_decode(c.text);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
  }
}

// A character carries six bits, so the single Z is too little for a byte and gives nothing, while
// Zg has twelve and gives the f even without padding. In "Zm9vY" the fifth character is dropped
// for the same reason. Text after padding, an exclamation mark or a line feed is not decoded.
TEST(Base64, DecodingStopsAtPaddingOrAForeignCharacter) {
  const Base64Case cases[] = {
      {"", "="},          {"", "Z"},          {"f", "Zg"},           {"fo", "Zm8"},
      {"foo", "Zm9v!Yg"}, {"foo", "Zm9v\nYg"}, {"f", "Zg==Zm9v"},  {"foo", "Zm9vY"},
  };
  for (const Base64Case& c : cases) {
    const std::vector<uint8_t> decoded = base64_decode(c.text);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<uint8_t> bytes(256);
  // Counts down from 255, so each byte value occurs once and the value differs from its position.
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
  const std::string text = base64_encode(bytes.data(), bytes.size());
  // 256 bytes are 85 groups of three and one byte over, so 86 groups of four characters, 344 in
  // all, with no line breaks added.
  EXPECT_EQ(text.size(), 344u);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(base64_decode(text), bytes);
}

}  // namespace
