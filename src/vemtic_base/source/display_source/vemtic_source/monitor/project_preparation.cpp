// Project preparation and the PS task thread of PS online mode.
#include "vemtic_source/project_preparation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "pscompiler/pscomp.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/project_runner.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_variables.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/vemtic_compiler.h"

namespace {

// Starting size given both to the table a snapshot is loaded into and to the compiler, so a
// project begins with the same table size either way.
constexpr int kInitialTableWords = 16384;
constexpr int kErrorDisplayMs = 5000;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// signed char gives for bytes above 0x7F.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

// Null for a null container; the two helpers below test the result, so a compile without a screen
// goes on and just draws nothing.
vemtic::display::GraphicController* DownloadScreen(RuntimeContainer* container) {
  return container ? vemtic::display::GraphicController::Of(*container) : nullptr;
}

void DownloadText(RuntimeContainer* container, const char* section, const std::string& text) {
  if (auto* screen = DownloadScreen(container)) {
    screen->AddDownloadScreenText(vemtic::display::kDownloadText, section, text.c_str(), true, false);
  }
}

void ShowDownloadScreen(RuntimeContainer* container) {
  if (auto* screen = DownloadScreen(container)) {
    screen->DrawDisplayPostscriptProject(vemtic::display::kTerminalModeDownload);
  }
}

// The compiler's progress: the root project's compile is shown on the download screen.
struct Progress {
  RuntimeContainer* screen = nullptr;
  bool root = false;
};
// The compiler calls this through ctx->on_progress, with the Progress of
// PreparePSMode_CompileProject as user. The text is added at each call, but a redraw needs a root
// compile and a turn from monitor_redraw_due; thanks to the && a compile of another project does
// not even ask for that turn.
void OnProgress(void* user, uint32_t lines, const std::string& file) {
  const auto* progress = static_cast<const Progress*>(user);
  DownloadText(progress->screen, "Compiling", file + " " + std::to_string(lines));
  if (progress->root && monitor_redraw_due(500)) ShowDownloadScreen(progress->screen);
}

}  // namespace

// The directory must end in a slash, since none is put before the project name: "/data/" and
// "Demo" give "/data/demo/vemprj.ps". Only the project name is lower-cased.
std::string prepare_source_path(const std::string& download_dir, const std::string& project) {
  return download_dir + Lower(project) + "/vemprj.ps";
}

std::string prepare_snapshot_path(const std::string& download_dir, const std::string& project) {
  // The directory stays as given: a snapshot is written, checked and removed at one place.
  return download_dir + Lower(project) + "/vemprj.pst";
}

namespace {

// The snapshot at path read whole and checked against the project's sources (checksum and date
// sum) and the compiler's version: the table, or null when the snapshot is missing, corrupt or
// of other sources, so that the project is compiled again. The check reads every byte anyway, so
// the table it read is the one that runs.
std::unique_ptr<CPSTab> LoadCheckedSnapshot(const std::string& path) {
  VLOGF_INFO("strSnapshotFullPath=%s", path.c_str());
  crc16_t crc = 0;
  uint32_t date_sum = 0;
  ffs_get_project_checksum(&crc, &date_sum);
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  struct stat info {};
  // An empty file gets its own warning before any parsing. When stat itself fails, the decision is
  // left to the checks below.
  if (::stat(path.c_str(), &info) == 0 && info.st_size == 0) {
    VLOGF_WARN("File size of postscript snapshot is 0 - snapshot is corrupt - recompile");
    return nullptr;
  }
  auto table = std::make_unique<CPSTab>(kInitialTableWords);
  // The order matters: the stamps are compared only after Deserialize returned 0, so fields of a
  // half-read table are not looked at. One difference is enough to refuse it: an equal checksum
  // with another date sum still leads to a new compile.
  const bool ok = table->Deserialize(in, 1) == 0 && table->GetSourceCrc() == crc &&
                  table->GetSourceTime() == date_sum && table->IsCompilerVersion(kSnapshotCompilerVersion);
  VLOGF_INFO("xSnapshotIsOk=%d", ok ? 1 : 0);
  if (!ok) return nullptr;
  return table;
}

}  // namespace

// Loads the complete table and drops it again, so asking costs as much as loading.
// PreparePSMode_MonitorEmulation therefore calls LoadCheckedSnapshot itself and keeps the result.
bool PreparePSMode_CheckSnapshot(const std::string& path) { return LoadCheckedSnapshot(path) != nullptr; }

// For callers without a container at hand: progress and errors go to the registered container's
// download screen.
errorcode_t PreparePSMode_CompileProject(const char* source_path, CPSTab** table, const char* project_name) {
  return PreparePSMode_CompileProject(vemtic::engine::RegisteredContainer(), source_path, table, project_name);
}

// On success the caller owns *table and must delete it; on failure *table stays null. A return of
// 0 guarantees a table, and PreparePSMode_MonitorEmulation relies on that when it stamps the
// result without a test.
errorcode_t PreparePSMode_CompileProject(RuntimeContainer* screen, const char* source_path, CPSTab** table,
                                         const char* project_name) {
  *table = nullptr;
  VLOGF_INFO("download_path=%s", ffs_download_dir().c_str());
  VLOGF_INFO("project_ps_tab=%s", source_path);
  (void)sysstate_set(SYSSTATE_DATA_DOWNLOAD);  // a change the state table refuses keeps the state; the compile goes on
  auto ctx = std::make_unique<pscomp_context>();
  // The source is opened by its bare name through ffs_fopen; source_path serves the log. This step
  // comes before the watchdog is suspended, so the early return below has nothing to resume.
  uint32_t rc = pscomp_open_source(ctx.get(), "vemprj.ps", &ffs_fopen, &ffs_fclose, 1, kInitialTableWords);
  if (rc != 0) {
    VLOGF_ERROR("rc=0x%.8x; error during compile initialisation", rc);
    pscomp_reset(ctx.get());
    return rc;
  }
  VLOGF_INFO("compile started");
  const auto start = std::chrono::steady_clock::now();
  Progress progress;
  progress.screen = screen;
  // A null or empty name marks the root project, whose progress and errors are also drawn from
  // here; for a named project the texts are only added.
  progress.root = !project_name || !*project_name;
  ctx->progress_step = 1000;
  ctx->on_progress = OnProgress;
  // The context holds a plain pointer to this local, so progress has to live until pscomp_compile
  // has returned.
  ctx->progress_user = &progress;
  // The watchdog stays suspended through the compile and, after an error, through the pause that
  // shows it. A new return added before monitor_resume_watchdog would leave it suspended.
  MonitorParameters(screen).SuspendWatchdog();
  rc = pscomp_compile(ctx.get());
  VLOGF_INFO("compile finished duration=%d",
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
  // Code 0 without a table counts as a failure too: it takes the error branch, where rc becomes
  // PS_ERR_OUT_OF_MEMORY.
  if (rc == 0 && ctx->table) {
    *table = ctx->table.release();
    VLOGF_INFO("Compile process succesful: project name=%s", (*table)->GetProjectInfo());
  } else {
    std::string expression, file, stack;
    uint32_t line = 0;
    // The error details come from the context, so they are copied out before pscomp_reset.
    pscomp_get_error(ctx.get(), &expression, &line, &file, &stack);
    VLOGF_ERROR("Error while compiling postscript project: 0x%.8x", rc);
    VLOGF_ERROR("Expression: %s", expression.c_str());
    VLOGF_ERROR("Filename: %s (%d)", file.c_str(), static_cast<int>(line));
    VLOGF_ERROR("Filestack: %s", stack.c_str());
    char code[48];
    // The text takes 27 characters and "0x" with eight digits 10 more; with the closing NUL that
    // is 38 of the 48 bytes.
    std::snprintf(code, sizeof code, "Postscript compiler error: %s0x%.8x", "", rc);
    DownloadText(screen, "Error:", code);
    DownloadText(screen, "Expression:", expression);
    DownloadText(screen, "Filename:", file + "(" + std::to_string(line) + ")");
    DownloadText(screen, "Filestack:", stack);
    if (progress.root) ShowDownloadScreen(screen);
    // The error stays readable on the screen for a while.
    psonline::pause(kErrorDisplayMs);
    if (rc == 0) rc = PS_ERR_OUT_OF_MEMORY;
  }
  pscomp_reset(ctx.get());
  monitor_resume_watchdog();
  return rc;
}

void StopPSTask(RuntimeContainer* container) {
  if (container) container->GetProjectRunner().Stop();
}

void StopCurrentPSTask() { StopPSTask(vemtic::engine::RegisteredContainer()); }

bool prepare_task_running(RuntimeContainer* container) {
  return container && container->GetProjectRunner().Running();
}

void prepare_forget(RuntimeContainer* container) {
  if (container) container->GetProjectRunner().Close();
}

// Compiles in the container's own project directory and looks for no snapshot here. The result
// goes to the project runner through Install, not through Switch as in the monitor emulation.
errorcode_t PreparePSMode_Vemtic(VemticRuntimeContainer* container) {
  if (!container) return PS_ERR_OUT_OF_MEMORY;
  const std::string directory = container->GetProjectPath();
  if (directory.empty()) return kPrepareNoProjectDirectory;
  std::unique_ptr<VemticDll::VemticCompilerPrivate> compiler(
      new (std::nothrow) VemticDll::VemticCompilerPrivate(directory.c_str(), "vemprj.ps"));
  if (!compiler) {
    VLOGF_ERROR("rc=0x%.8x: Initialisation of pTab failed", PS_ERR_OUT_OF_MEMORY);
    return PS_ERR_OUT_OF_MEMORY;
  }
  const errorcode_t rc = compiler->CompileProject();
  // A failed compile leaves the running project and its table as they are.
  if (rc != 0) return rc;
  // The table belongs to the compiler object and is fetched before std::move empties the pointer.
  // The shared owner then travels with the table, so the two end together.
  CPSTab* table = compiler->GetPSTab();
  if (!table) return PS_ERR_OUT_OF_MEMORY;
  // The compiler keeps its table and line records as long as the table is kept.
  ProjectTable compiled;
  compiled.table = table;
  compiled.owner = std::shared_ptr<VemticDll::VemticCompilerPrivate>(std::move(compiler));
  return container->GetProjectRunner().Install(std::move(compiled)).code();
}

// The container's dynamic type picks the way. A null container fails the cast, takes the
// emulation's way and comes back with PS_ERR_OUT_OF_MEMORY.
errorcode_t PreparePSMode(RuntimeContainer* container, bool compile, bool standalone) {
  VLOGF_INFO("xDoCompile=%d; xStandalone=%d", compile ? 1 : 0, standalone ? 1 : 0);
  if (auto* vemtic = dynamic_cast<VemticRuntimeContainer*>(container)) return PreparePSMode_Vemtic(vemtic);
  return PreparePSMode_MonitorEmulation(container, compile);
}

// Takes the table from a matching snapshot, or else compiles the project and stores a new
// snapshot, then switches the runner to it. Each error return before the switch leaves the runner
// untouched.
errorcode_t PreparePSMode_MonitorEmulation(RuntimeContainer* container, bool compile) {
  VLOGF_INFO("xDoCompile=%d", compile ? 1 : 0);
  if (!container) return PS_ERR_OUT_OF_MEMORY;
  const std::string project = psd_get_project_name();
  ffs_set_project(project.c_str());
  const std::string dir = ffs_download_dir();
  const std::string source = prepare_source_path(dir, project);
  const std::string snapshot = prepare_snapshot_path(dir, project);
  VLOGF_INFO("strVemprjRaw=%s", Lower(project).c_str());
  VLOGF_INFO("strVemprjFullPath=%s", source.c_str());
  VLOGF_INFO("strSnapshotFullPath=%s", snapshot.c_str());
  // Tested before the snapshot is tried, so a snapshot whose source is gone is not run.
  if (!Readable(source)) {
    VLOGF_ERROR("rc=0x%.8x: Postscript project file not found; path=%s", kPrepareNoSource, source.c_str());
    return kPrepareNoSource;
  }
  errorcode_t rc = 0;
  std::unique_ptr<CPSTab> table = LoadCheckedSnapshot(snapshot);
  if (table) {
    VLOGF_INFO("Load snapshot from file: %s", snapshot.c_str());
  } else {
    crc16_t crc = 0;
    uint32_t date_sum = 0;
    // Taken before the compile: if a source changes while the compiler runs, the snapshot carries
    // the older values, and the next check finds a difference and compiles again.
    ffs_get_project_checksum(&crc, &date_sum);
    CPSTab* compiled = nullptr;
    rc = PreparePSMode_CompileProject(container, source.c_str(), &compiled, project.c_str());
    if (rc != 0) return rc;
    table.reset(compiled);
    // These are the three values LoadCheckedSnapshot compares. They must be set before
    // SerializeToOstream, or the stored file would be refused at the next start.
    table->SetSourceCrc(crc);
    table->SetSourceTime(date_sum);
    table->SetCompilerVersion(kSnapshotCompilerVersion);
    VLOGF_INFO("Store snapshot to file: %s", snapshot.c_str());
    // The compile has already resumed the watchdog, so writing and syncing the file need a
    // suspension of their own.
    MonitorParameters(container).SuspendWatchdog();
    {
      std::ofstream out(snapshot, std::ios::binary | std::ios::trunc);
      if (out) {
        table->SerializeToOstream(out, 1);
        // Flushing brings a late write error into the stream's state, so the single test below
        // covers a failed open as well as a failed write.
        out.flush();
      }
      // The snapshot only saves the next compile: a failed write costs that, and no part of it
      // stays behind.
      if (!out) {
        VLOGF_WARN("Snapshot not stored: %s", snapshot.c_str());
        out.close();
        ::unlink(snapshot.c_str());
      }
    }
    ::sync();
    monitor_resume_watchdog();
  }
  if (rc != 0) return rc;
  if (!table) return PS_ERR_OUT_OF_MEMORY;
  // The running project stops only now that the new one is ready.
  return container->GetProjectRunner()
      .Switch(ProjectTable::Own(std::move(table)),
              [container] {
                // A host that reads the project's variables from outside learns their names first.
                return vemtic::Status(monitor_transfer_variable_names(*container));
              })
      .code();
}

// When the table does not count as compiled, the snapshot is deleted, so the next preparation
// finds none and compiles. The directory comes without a closing slash: "/data/demo" gives
// "/data/demo/vemprj.pst".
void monitor_set_globtab_is_compiled(bool compiled, const char* directory) {
  VLOGF_INFO("glob_tab_is_compiled=%d", compiled ? 1 : 0);
  if (compiled || !directory) return;
  const std::string path = std::string(directory) + "/vemprj.pst";
  ::unlink(path.c_str());
}
