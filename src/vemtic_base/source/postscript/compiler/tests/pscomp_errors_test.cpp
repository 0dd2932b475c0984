// Every error of the compiler from a source that provokes it, with what the error record says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "compile_fixture.h"
#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using compiler_test::Project;

// Joins n copies without a separator, so callers put the blank or line feed into `text`
// themselves. An n of 0 gives an empty string.
std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

std::string ManyFonts(int fonts, int extraSelects) {
  std::string s;
  for (int i = 0; i < fonts + extraSelects; ++i) s += "/font" + std::to_string(i) + " 10 selectfont\n";
  return s;
}

// One row of the error table: a source for the main file, the code it must end with and the text
// the error record must quote. The name becomes part of a test name, so it has to be unique and
// may hold only letters, digits and underscores.
struct ErrorCase {
  const char* name;
  std::string source;
  uint32_t code;
  const char* expression;  // null: not checked
};

// Rows about a limit go just past it: 101 open bodies, 101 pending exits in one loop, or a 65th
// font, which is font64 because the numbers start at 0. Some codes serve several causes, such as
// 0x47000081 for a misplaced if, def, store, array or loop, so the name tells the rows apart.
const ErrorCase kErrorCases[] = {
    {"body_101", Repeat("{ ", 101), 0x4700001e, "{"},
    {"pending_exit_101", "{ " + Repeat("exit ", 101) + "} loop", 0x4700001e, "exit"},
    {"close_without_open", "1 }", 0x4700001f, "}"},
    {"body_open_at_end", "{ 1", 0x4700001f, nullptr},
    {"string_not_closed", "(abc\ndef", 0x4700001d, nullptr},
    {"string_too_long", "(" + std::string(1100, 'x') + ")", 0x4700001d, nullptr},
    {"unknown_name", "1 nosuch", 0x47000020, "nosuch"},
    {"number_with_exponent", "1e5", 0x47000020, "1e5"},
    {"unknown_after_brace", "{ 1 } nosuch", 0x47000020, "nosuch"},
    {"procedure_name_is_operator", "/moveto { } def", 0x47000024, nullptr},
    {"procedure_defined_twice", "/f { } def /f { } def", 0x47000024, nullptr},
    {"library_missing", "(nolib.ps) run", 0x47000025, nullptr},
    {"library_name_short", "(.ps) run", 0x47000025, nullptr},
    {"library_name_parent", "(../x.ps) run", 0x47000025, nullptr},
    {"library_name_absolute", "(/etc/x.ps) run", 0x47000025, nullptr},
    {"class_not_prefix", "%?class other\n", 0x47000027, "other"},
    {"selected_font_cannot_be_added", ManyFonts(65, 0), 0x47000049, "font64"},
    {"run_not_after_string", "/lib.ps run", 0x4700007f, "run"},
    {"run_after_number", "(a.ps) 1 run", 0x47000080, "run"},
    {"run_without_ps", "(abc) run", 0x47000080, "run"},
    {"if_not_after_brace", "true if", 0x47000081, "if"},
    {"def_outside_definition", "1 def", 0x47000081, "def"},
    {"store_outside_definition", "1 store", 0x47000081, "store"},
    {"array_outside_definition", "1 array", 0x47000081, "array"},
    {"loop_without_body", "/f { } loop", 0x47000081, nullptr},
    {"use_without_variable", "%?use GLO\n", 0x47000082, nullptr},
    {"type_without_variable", "%?type REAL\n", 0x47000082, nullptr},
    {"font_name_in_body", "%?fontbegin\n/C65 { /x } def", 0x47000083, nullptr},
    {"font_character_128", "%?fontbegin\n/C128 { } def", 0x47000083, nullptr},
    {"font_procedure_without_brace", "%?fontbegin\n/C65 1", 0x47000084, nullptr},
    {"array_outside_definition_target", "[ 1 ]", 0x47000085, nullptr},
    {"array_bad_element", "/a [ 1 x ] def", 0x47000085, nullptr},
    {"array_empty", "/a [ ] def", 0x47000085, nullptr},
    {"procedure_in_body", "/f { /g { } def } def", 0x47000087, nullptr},
    {"procedure_in_variable_definition", "/x /f { } def", 0x47000088, nullptr},
    {"literal_operator_name", "/moveto 1 def", 0x47000089, nullptr},
    {"literal_procedure_name", "/f { } def /f 1 def", 0x47000089, nullptr},
    {"bbox_short", "%?projecthead\n%?bbox 0 0 800\n", 0x4700008c, "0 0 800"},
    {"fontfile_version_clash", "%?version 1\n%?fontfile\n%?version 2\n%?fontfile\n", 0x4700008d, nullptr},
    {"projecthead_in_font_body", "%?fontbegin\n/C65 { %?projecthead\n } def", 0x4700008e, nullptr},
    {"operator_after_brace", "{ 1 } moveto", 0x4700008f, "moveto"},
    {"too_many_font_fixups", ManyFonts(64, 1025), 0x47000091, nullptr},
    {"fontfile_beyond_64_fonts", ManyFonts(64, 0) + "%?fontfile\n", 0x4700008d, nullptr},
    {"selectfont_without_name", "12 selectfont", 0x47000098, nullptr},
    {"use_unknown", "/x 1 def\n%?use SOMEWHERE\n", 0x470000ab, "SOMEWHERE"},
    {"type_unknown", "/x 1 def\n%?type COMPLEX\n", 0x470000ac, "COMPLEX"},
    {"position_unknown", "%?projecthead\n%?position Middle\n", 0x470000fb, "Middle"},
    {"scale_unknown", "%?projecthead\n%?scale Huge\n", 0x47000104, "Huge"},
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ReportTheirCode) {
  Project project;
  // With a.ps present, the row "(a.ps) 1 run" cannot fail merely because the library is missing;
  // what is left to fail is the number between the name and run.
  project.Write("a.ps", "1\n");
  std::vector<PostScript::CompileError> reported;
  auto c = project.Compile(GetParam().source, [&](pscomp_context& ctx) {
    ctx.error_user = &reported;
    // The handler captures nothing and reaches the vector through error_user. The cast must name
    // exactly the type whose address was stored there, since a void pointer carries no type to
    // check.
    ctx.on_error = [](void* user, const PostScript::CompileError& e) {
      static_cast<std::vector<PostScript::CompileError>*>(user)->push_back(e);
    };
  });
  EXPECT_EQ(c->rc, GetParam().code) << std::hex << c->rc << " at " << c->expression;
  if (GetParam().expression) {
    EXPECT_EQ(c->expression, GetParam().expression);
  }
  // Rows with a refused or missing library also report the main file, because the error belongs to
  // the file that holds the run, not to the one it names.
  EXPECT_EQ(c->file, "vemprj.ps");
  // Must stop the test here when nothing was reported, as back() on an empty vector is undefined.
  ASSERT_FALSE(reported.empty());
  // The last report has to carry the code that the compile returned; earlier reports are allowed
  // and not checked.
  EXPECT_EQ(reported.back().code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, Errors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Plays a string table that takes no more text: a negative index instead of a constant's number.
// The compile has to end with 0x4700008a.
int RefuseText(CPSTab&, const char*) { return -1; }
// The exception must not leave the compiler; the pass has to turn it into the return code
// 0x47000091.
int ThrowOnText(CPSTab&, const char*) { throw std::bad_alloc(); }

// One failing hook for add_text, with a source that makes the compiler store a text, either a
// string literal or a procedure's name, and the code expected from it.
struct TextFailureCase {
  const char* name;
  const char* source;
  pscomp_add_text_fn hook;
  uint32_t code;
};

// A string table that cannot take another constant, and memory that runs out in the pass.
const TextFailureCase kTextFailures[] = {
    {"string_literal", "1 (abc)", RefuseText, 0x4700008a},
    {"procedure_name", "/f { 1 } def", RefuseText, 0x4700008a},
    {"out_of_memory", "(abc)", ThrowOnText, 0x47000091},
};

TEST(ErrorRecord, StringTableThatCannotGrow) {
  for (const TextFailureCase& t : kTextFailures) {
    Project project;
    auto c = project.Compile(t.source, [&](pscomp_context& ctx) { ctx.add_text = t.hook; });
    EXPECT_EQ(c->rc, t.code) << t.name;
    // All four output pointers may be null; the call then just returns the code, which is still
    // kept after the compile has ended.
    EXPECT_EQ(pscomp_get_error(c->ctx.get(), nullptr, nullptr, nullptr, nullptr), t.code) << t.name;
  }
  Project project;
  // This hook really adds the text, unlike the failing ones above. Two equal literals must still
  // leave one constant in the table.
  auto c = project.Compile("(abc) (abc)", [](pscomp_context& ctx) {
    ctx.add_text = [](CPSTab& table, const char* text) { return table.AddStringConstant(text, false, false); };
  });
  EXPECT_EQ(c->rc, 0u);
  EXPECT_EQ(c->Table().GetStringConstantCount(), 1) << "a known text is not added again";
}

TEST(ErrorRecord, NamesLineAndFileStack) {
  Project project;
  project.Write("a.ps", "1\n2 nosuch\n");
  auto c = project.Compile("0\n\n(a.ps) run\n");
  EXPECT_EQ(c->rc, 0x47000020u);
  EXPECT_EQ(c->expression, "nosuch");
  EXPECT_EQ(c->line, 2u);
  EXPECT_EQ(c->file, "a.ps");
  EXPECT_EQ(c->stack, "/vemprj.ps:3/a.ps:2");
}

// A string literal left open ends with the input: the error names the line where the input
// ended, not the one where the literal began.
TEST(ErrorRecord, OpenStringNamesTheLineWhereTheInputEnded) {
  Project project;
  auto c = project.Compile("0\n1\n2\n/s (abc\ndef\ncopypage");
  EXPECT_EQ(c->rc, 0x4700001du);
  EXPECT_EQ(c->file, "vemprj.ps");
  EXPECT_EQ(c->line, 6u);
  EXPECT_EQ(c->stack, "/vemprj.ps:6");
}

// A string literal left open in a library ends with that library: the error names the library
// and the line where it ended (its last line feed counted).
TEST(ErrorRecord, OpenStringInALibraryNamesTheLibrary) {
  Project project;
  project.Write("a.ps", "1\n(open string\n2\n");
  auto c = project.Compile("0\n(a.ps) run\n3\n");
  EXPECT_EQ(c->rc, 0x4700001du);
  EXPECT_EQ(c->file, "a.ps");
  EXPECT_EQ(c->line, 4u);
  EXPECT_EQ(c->stack, "/vemprj.ps:2/a.ps:4");
}

// A library name that is refused is reported with a text that names it.
TEST(ErrorRecord, RefusedLibraryNamesAreReportedWithAText) {
  struct Case {
    const char* source;
    const char* text;
  } const cases[] = {
      {"(../x.ps) run", "File: ../x.ps refused: outside the project folder or not a regular file"},
      {"(/etc/x.ps) run", "File: /etc/x.ps refused: outside the project folder or not a regular file"},
      {"(.ps) run", "File: .ps not found"},
  };
  // Refused and missing libraries share the code 0x47000025, so only the message tells them apart.
  // The name ".ps" counts as not found, while a path that leads out of the folder is refused.
  for (const Case& k : cases) {
    Project project;
    std::vector<std::string> messages;
    auto c = project.Compile(k.source, [&](pscomp_context& ctx) {
      ctx.error_user = &messages;
      ctx.on_error = [](void* user, const PostScript::CompileError& e) {
        static_cast<std::vector<std::string>*>(user)->push_back(e.message);
      };
    });
    EXPECT_EQ(c->rc, 0x47000025u) << k.source;
    ASSERT_FALSE(messages.empty()) << k.source;
    EXPECT_EQ(messages.front(), k.text) << k.source;
  }
}

TEST(ErrorRecord, MissingMainFile) {
  auto ctx = std::make_unique<pscomp_context>();
  std::vector<std::string> messages;
  // The order matters here: the context is initialised first, then gets its handler, and only then
  // opens the file, so the handler is in place when the open fails.
  ASSERT_EQ(pscomp_init(ctx.get(), 1, 16384), 0u);
  ctx->error_user = &messages;
  ctx->on_error = [](void* user, const PostScript::CompileError& e) {
    static_cast<std::vector<std::string>*>(user)->push_back(e.message);
  };
  EXPECT_EQ(pscomp_open_main(ctx.get(), "/nonexistent/vemprj.ps", nullptr, nullptr), 0x47000025u);
  EXPECT_EQ(messages, std::vector<std::string>{"File: /nonexistent/vemprj.ps not found"});
  // After the failed open there is nothing to compile, which has a code of its own, 0x470000b9.
  // The reset must still succeed on such a context.
  EXPECT_EQ(pscomp_compile(ctx.get()), 0x470000b9u);
  EXPECT_EQ(pscomp_reset(ctx.get()), 0u);
}

TEST(ErrorRecord, NullContext) {
  EXPECT_EQ(pscomp_init(nullptr, 0, 0), 0x47000090u);
  EXPECT_EQ(pscomp_compile(nullptr), 0x47000090u);
  EXPECT_EQ(pscomp_reset(nullptr), 0x47000090u);
  // Constructed but not passed to pscomp_init: the compile must notice this and answer with the
  // same code as for a null context.
  pscomp_context uninitialised;
  EXPECT_EQ(pscomp_compile(&uninitialised), 0x47000090u);
}

// ---------------------------------------------------------------- libraries

TEST(Include, NestedLibrariesCompileInPlace) {
  Project project;
  project.Write("a.ps", "2\n(b.ps) run\n4\n");
  project.Write("b.ps", "3\n");
  // The numbers 1 to 5 follow the order in which the files are read, so the words show that each
  // library's code lands at its run. Neither the library name nor run leaves a word behind, which
  // makes 5 * 2 = 10 words.
  auto c = project.Compile("1\n(a.ps) run\n5\n");
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc;
  EXPECT_EQ(c->Words(), (std::vector<uint32_t>{PsOpcode::PUSH_num, 1, PsOpcode::PUSH_num, 2, PsOpcode::PUSH_num, 3,
                                               PsOpcode::PUSH_num, 4, PsOpcode::PUSH_num, 5}));
}

TEST(Include, SecondRunOfALibraryIsDropped) {
  Project project;
  project.Write("a.ps", "7\n");
  // The second run gives neither code nor an error: 7 is pushed once. This differs from the
  // circular case, where the library is still open when it is run again.
  auto c = project.Compile("(a.ps) run (a.ps) run 8");
  ASSERT_EQ(c->rc, 0u);
  EXPECT_EQ(c->Words(), (std::vector<uint32_t>{PsOpcode::PUSH_num, 7, PsOpcode::PUSH_num, 8}));
}

TEST(Include, LibraryRunningItsIncluderFails) {
  Project project;
  project.Write("a.ps", "(b.ps) run\n");
  project.Write("b.ps", "(a.ps) run\n");
  auto c = project.Compile("(a.ps) run\n");
  // a.ps is still open when b.ps asks for it, and the error names b.ps, the file with the
  // offending run.
  EXPECT_EQ(c->rc, 0x4700002au);
  EXPECT_EQ(c->file, "b.ps");
}

TEST(Include, EightFilesOpenAtMost) {
  Project project;
  // Each file pushes its number and runs the next one. The main file and l1 to l7 make eight open
  // files, so l7 fails on l8. Eight numbers of 2 words each plus 2 words for the refused name give
  // 18.
  for (int i = 1; i <= 8; ++i) {
    project.Write("l" + std::to_string(i) + ".ps", std::to_string(i) + " (l" + std::to_string(i + 1) + ".ps) run\n");
  }
  auto c = project.Compile("0 (l1.ps) run\n");
  EXPECT_EQ(c->rc, 0x47000026u);
  EXPECT_EQ(c->file, "l7.ps");
  // Seven libraries under the main file were read before the eighth was refused; the
  // refused name's string stays in the code.
  EXPECT_EQ(c->Words().size(), 18u);
}

TEST(Include, LibraryFolderIsTriedFirst) {
  Project project;
  project.Write("lib/lib.ps", "1\n");
  project.Write("lib.ps", "2\n");
  project.Write("flat.ps", "3\n");
  auto c = project.Compile("(lib.ps) run (flat.ps) run");
  ASSERT_EQ(c->rc, 0u);
  EXPECT_EQ(c->Words(), (std::vector<uint32_t>{PsOpcode::PUSH_num, 1, PsOpcode::PUSH_num, 3}));
  // A library name is first tried in a folder of the same name, then beside the main file. The
  // list holds attempts, not successes: flat/flat.ps does not exist but appears before flat.ps.
  EXPECT_EQ(compiler_test::OpenedPaths(),
            (std::vector<std::string>{"vemprj.ps", "lib/lib.ps", "flat/flat.ps", "flat.ps"}));
}

// The default opener resolves libraries below the main file's folder. That folder's own name
// is taken as it stands (a backslash in it is a character of the name); only the library
// names of the sources use backslashes as folder separators.
TEST(Include, DefaultOpenResolvesBelowTheMainFilesFolder) {
  for (const std::string folder : {"sub", "x\\y"}) {
    SCOPED_TRACE(folder);
    Project project;
    project.Write(folder + "/lib/lib.ps", "4\n");
    project.Write(folder + "/vemprj.ps", "(lib.ps) run\n");
    // Uses a context of its own instead of Project::Compile, so that the default opener resolves
    // the names.
    auto ctx = std::make_unique<pscomp_context>();
    pscomp_open_source(ctx.get(), (project.path() + "/" + folder + "/vemprj.ps").c_str(), nullptr, nullptr, 1, 16384);
    ASSERT_EQ(pscomp_compile(ctx.get()), 0u);
    EXPECT_EQ(ctx->table->GetWordCount(), 2);
    // Word 0 is the push and word 1 its number; 4 can only come from the library inside the
    // folder.
    EXPECT_EQ(ctx->table->GetWord(1), 4u);
    pscomp_reset(ctx.get());
  }
}

// What a project's library name may reach: a link inside the project that leads out of it, or
// something that is not a regular file, is refused (and said so), never read or waited on.
TEST(Include, OnlyRegularFilesInsideTheProjectAreRead) {
  vemtic::test::TempDir outside;
  vemtic::test::WriteFile(outside / "secret.ps", "99\n");
  struct Case {
    const char* what;
    std::function<void(const Project&)> make;
    const char* message;  // null: compiles
  };
  // Each setup runs in a fresh project and creates a.ps in its own way. The fifo has no writer, so
  // an ordinary blocking open for reading would hang the test instead of failing it. The target of
  // link_inside is relative and thus resolves in the project folder.
  const Case cases[] = {
      {"link_out", [&](const Project& p) { ASSERT_EQ(::symlink((outside / "secret.ps").c_str(), (p.path() + "/a.ps").c_str()), 0); },
       "File: a.ps refused: outside the project folder or not a regular file"},
      {"fifo", [](const Project& p) { ASSERT_EQ(::mkfifo((p.path() + "/a.ps").c_str(), 0600), 0); },
       "File: a.ps refused: outside the project folder or not a regular file"},
      {"folder_named_like_a_source", [](const Project& p) { ASSERT_EQ(::mkdir((p.path() + "/a.ps").c_str(), 0755), 0); },
       "File: a.ps refused: outside the project folder or not a regular file"},
      {"link_inside", [](const Project& p) { p.Write("real.ps", "5\n"); ASSERT_EQ(::symlink("real.ps", (p.path() + "/a.ps").c_str()), 0); },
       nullptr},
      {"missing", [](const Project&) {}, "File: a.ps not found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Project project;
    k.make(project);
    std::vector<std::string> messages;
    auto c = project.Compile("(a.ps) run\n", [&](pscomp_context& ctx) {
      ctx.error_user = &messages;
      ctx.on_error = [](void* user, const PostScript::CompileError& e) {
        static_cast<std::vector<std::string>*>(user)->push_back(e.message);
      };
    });
    if (k.message == nullptr) {
      EXPECT_EQ(c->rc, 0u) << std::hex << c->rc;
      // Only the row without a message gets here: a link whose target stays inside the project
      // compiles, so there is no report to compare.
      continue;
    }
    EXPECT_EQ(c->rc, 0x47000025u);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), k.message);
  }
}

TEST(Include, LibraryFolderLinkedOutOfTheProjectIsRefused) {
  vemtic::test::TempDir outside;
  vemtic::test::WriteFile(outside / "a.ps", "99\n");
  Project project;
  // Here the folder a is the link, not the file, so a/a.ps, the first path tried for a.ps, would
  // lead outside.
  ASSERT_EQ(::symlink(outside.path().c_str(), (project.path() + "/a").c_str()), 0);
  auto c = project.Compile("(a.ps) run\n");
  EXPECT_EQ(c->rc, 0x47000025u);
  // 99 is the number in the outside file; finding it among the words would mean that the file had
  // been read before the refusal.
  for (uint32_t word : c->Words()) EXPECT_NE(word, 99u);
}

TEST(Include, LibraryWithoutFinalLineEnd) {
  Project project;
  // The end of the library must also end its last number, so that 2 and the 3 that follows in the
  // main file stay two numbers.
  project.Write("a.ps", "1 2");
  auto c = project.Compile("(a.ps) run 3\n");
  ASSERT_EQ(c->rc, 0u);
  EXPECT_EQ(c->Words(), (std::vector<uint32_t>{PsOpcode::PUSH_num, 1, PsOpcode::PUSH_num, 2, PsOpcode::PUSH_num, 3}));
}

TEST(Include, LinesAreMappedPerFile) {
  Project project;
  project.Write("a.ps", "3\n4\n");
  // The compile fills this through a plain pointer, so it has to outlive the compile.
  PostScript::PostscriptToBytecodeMapping mapping;
  auto c = project.Compile("1\n(a.ps) run\n2\n", [&](pscomp_context& ctx) { ctx.mapping = &mapping; });
  ASSERT_EQ(c->rc, 0u);
  const PostScript::LineMap* main = mapping.lineMap("vemprj.ps");
  const PostScript::LineMap* lib = mapping.lineMap("a.ps");
  ASSERT_TRUE(main && lib);
  EXPECT_EQ(main->size(), 2u);
  EXPECT_EQ(main->at(1).begin, 0u);
  EXPECT_EQ(main->at(1).end, 2u);
  EXPECT_EQ(main->at(3).begin, 6u);
  EXPECT_EQ(lib->at(1).begin, 2u);
  EXPECT_EQ(lib->at(2).end, 6u);
  const PostScript::SourceLocation where = mapping.findSourceLocation(5);
  EXPECT_EQ(where.file, "a.ps");
  EXPECT_EQ(where.line, 2u);
}

// ---------------------------------------------------------------- progress and cancel

TEST(Progress, StepOfZeroCountsAsOne) {
  Project project;
  std::vector<uint32_t> counts;
  auto c = project.Compile("1\n2\n3\n4\n", [&](pscomp_context& ctx) {
    ctx.progress_step = 0;
    ctx.progress_user = &counts;
    ctx.on_progress = [](void* user, uint32_t lines, const std::string& file) {
      EXPECT_EQ(file, "vemprj.ps");
      static_cast<std::vector<uint32_t>*>(user)->push_back(lines);
    };
  });
  ASSERT_EQ(c->rc, 0u);
  // A step of 0 has to report after each line, not divide by zero or stay silent. The fourth line
  // brings no call.
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(Progress, LineCallbackEveryInterval) {
  Project project;
  std::vector<uint32_t> lines;
  auto c = project.Compile(Repeat("1\n", 10), [&](pscomp_context& ctx) {
    ctx.line_interval = 4;
    ctx.line_user = &lines;
    ctx.line_callback = [](void* user, uint32_t line, const char*) { static_cast<std::vector<uint32_t>*>(user)->push_back(line); };
  });
  ASSERT_EQ(c->rc, 0u);
  // Ten lines at an interval of 4 give calls at 4 and 8; the remaining two lines do not fill
  // another interval.
  EXPECT_EQ(lines, (std::vector<uint32_t>{4, 8}));
}

// The second thread cancels while the pass waits in a hook, so the outcome does not depend on
// how fast either thread runs.
struct CancelGate {
  // The mutex guards both flags. ctx is not guarded by it in the same way: it must be set before
  // the second thread starts.
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool cancelled = false;
  pscomp_context* ctx = nullptr;

  // Runs on the compiling thread, inside a hook. Waiting releases the mutex, which lets the other
  // thread in. The predicate covers spurious wake-ups, and a later call returns at once because
  // cancelled stays true.
  void WaitForCancel() {
    std::unique_lock<std::mutex> lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [this] { return cancelled; });
  }
  // Runs on the second thread. The cancel comes before the flag is set, so the request is already
  // in place when the compiling thread goes on. If the hook was reached first, the predicate is
  // true and no notification is missed.
  void CancelWhenReached() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return reached; });
    pscomp_cancel(ctx);
    cancelled = true;
    changed.notify_all();
  }
};

TEST(Cancel, FromSecondThreadWithProgressHandler) {
  Project project;
  CancelGate gate;
  std::thread canceller;
  auto c = project.Compile(Repeat("1 2 add pop\n", 500), [&](pscomp_context& ctx) {
    gate.ctx = &ctx;
    ctx.progress_step = 100;
    ctx.progress_user = &gate;
    ctx.on_progress = [](void* user, uint32_t, const std::string&) { static_cast<CancelGate*>(user)->WaitForCancel(); };
    // Started only after gate.ctx is set, since the new thread reads it without further checks.
    canceller = std::thread([&gate] { gate.CancelWhenReached(); });
  });
  // The join has to come before the gate goes out of scope, and destroying a thread that is still
  // joinable would end the program.
  canceller.join();
  EXPECT_EQ(c->rc, 0x470000f1u);
  // The hook holds the pass after 100 lines, so the cancel is noticed on the next one, 101.
  EXPECT_EQ(c->line, 101u);
}

TEST(Cancel, FromSecondThreadWithoutProgressHandler) {
  Project project;
  CancelGate gate;
  std::thread canceller;
  auto c = project.Compile(Repeat("1 2 add pop\n", 500), [&](pscomp_context& ctx) {
    gate.ctx = &ctx;
    ctx.line_interval = 50;
    ctx.line_user = &gate;
    ctx.line_callback = [](void* user, uint32_t line, const char*) {
      // The callback comes every 50 lines, but only the first one waits for the other thread.
      if (line == 50) static_cast<CancelGate*>(user)->WaitForCancel();
    };
    canceller = std::thread([&gate] { gate.CancelWhenReached(); });
  });
  canceller.join();
  EXPECT_EQ(c->rc, 0x470000f1u);
  // A full compile gives 500 * 6 = 3000 words, 2 for each number and 1 each for add and pop. Fewer
  // words show that the pass stopped early; the exact place is left open.
  EXPECT_LT(c->Table().GetWordCount(), 500 * 6);
}

}  // namespace
