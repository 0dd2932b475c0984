// Project preparation and the PS task thread of PS online mode.
#include "vemtic_source/project_preparation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PSTab.h"
#include "RuntimeContainer.h"
#include "compiler/pscomp.h"
#include "display_source/GraphicController.h"
#include "display_osal/display_osal.h"
#include "display_std_lib/logging.h"
#include "psd.h"
#include "psd_sys_names.h"
#include "syscheck/sysstate.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_variables.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/vemtic_compiler.h"

namespace {

constexpr int kInitialTableWords = 16384;
constexpr int kErrorDisplayMs = 5000;
constexpr int kStopLockMs = 500;

// What runs for a container: the PS task thread, threads that were asked to stop and still
// have to be joined, and the tables installed (the previous one lives until its thread ended).
struct ProjectRun {
  std::thread task;
  std::vector<std::thread> superseded;
  // The task bodies of this container still running: a stop that reaches the interpreter before
  // its run has begun is dropped there, so the stop is asked again until they have ended.
  std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<CPSTab> table;
  std::unique_ptr<CPSTab> previous;
  // A source-mapping container's compiler owns the table it installed (and its line records).
  std::unique_ptr<VemticDll::VemticCompilerPrivate> compiler;
  std::unique_ptr<VemticDll::VemticCompilerPrivate> previous_compiler;
};

// The container whose task body runs on this thread (none on other threads).
thread_local RuntimeContainer* t_task_container = nullptr;

bool IsKeptTable(const ProjectRun& run, const CPSTab* table) {
  return table && (table == run.table.get() || table == run.previous.get() ||
                   (run.compiler && table == run.compiler->GetPSTab()) ||
                   (run.previous_compiler && table == run.previous_compiler->GetPSTab()));
}

std::mutex g_runs_lock;
std::map<RuntimeContainer*, ProjectRun>& Runs() {
  static std::map<RuntimeContainer*, ProjectRun> runs;
  return runs;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

vemtic::display::GraphicController* DownloadScreen() {
  RuntimeContainer* c = RuntimeContainer::GetInstance();
  return c ? vemtic::display::GraphicController::Of(*c) : nullptr;
}

void DownloadText(const char* section, const std::string& text) {
  if (auto* screen = DownloadScreen()) {
    screen->AddDownloadScreenText(vemtic::display::kDownloadText, section, text.c_str(), true, false);
  }
}

void ShowDownloadScreen() {
  if (auto* screen = DownloadScreen()) screen->DrawDisplayPostscriptProject(vemtic::display::kTerminalModeDownload);
}

// The compiler's progress: the root project's compile is shown on the download screen.
struct Progress {
  bool root = false;
};
void OnProgress(void* user, uint32_t lines, const std::string& file) {
  const auto* progress = static_cast<const Progress*>(user);
  DownloadText("Compiling", file + " " + std::to_string(lines));
  if (progress->root && monitor_redraw_due(500)) ShowDownloadScreen();
}

// The whole project runs, to its end or until a stop is asked for.
uint32_t TaskBody(RuntimeContainer* container) {
  VLOGF_INFO("PS Task started: runtime=%p", static_cast<void*>(container));
  PsByteCodeInterpreter* interpreter = container->GetInterpreter();
  // The whole program: an end word of 0 would run nothing at all.
  const errorcode_t rc = interpreter ? interpreter->StartOrResumeInterpret(-1, 0xFFFFFFFFu) : 0;
  VLOGF_INFO("PS Task stopped: runtime=%p", static_cast<void*>(container));
  return rc;
}

}  // namespace

std::string prepare_source_path(const std::string& download_dir, const std::string& project) {
  return download_dir + Lower(project) + "/vemprj.ps";
}

std::string prepare_snapshot_path(const std::string& download_dir, const std::string& project) {
  // The directory stays as given: a snapshot is written, checked and removed at one place.
  return download_dir + Lower(project) + "/vemprj.pst";
}

bool PreparePSMode_CheckSnapshot(const std::string& path) {
  VLOGF_INFO("strSnapshotFullPath=%s", path.c_str());
  crc16_t crc = 0;
  uint32_t date_sum = 0;
  ffs_get_project_checksum(&crc, &date_sum);
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_size == 0) {
    VLOGF_WARN("File size of postscript snapshot is 0 - snapshot is corrupt - recompile");
    return false;
  }
  auto table = std::make_unique<CPSTab>(kInitialTableWords);
  const bool ok = table->Deserialize(in, 1) == 0 && table->GetSourceCrc() == crc &&
                  table->GetSourceTime() == date_sum && table->IsCompilerVersion(kSnapshotCompilerVersion);
  VLOGF_INFO("xSnapshotIsOk=%d", ok ? 1 : 0);
  return ok;
}

errorcode_t PreparePSMode_CompileProject(const char* source_path, CPSTab** table, const char* project_name) {
  *table = nullptr;
  VLOGF_INFO("download_path=%s", ffs_download_dir().c_str());
  VLOGF_INFO("project_ps_tab=%s", source_path);
  sysstate_set(SYSSTATE_DATA_DOWNLOAD);
  auto ctx = std::make_unique<pscomp_context>();
  uint32_t rc = pscomp_open_source(ctx.get(), "vemprj.ps", &ffs_fopen, &ffs_fclose, 1, kInitialTableWords);
  if (rc != 0) {
    VLOGF_ERROR("rc=0x%.8x; error during compile initialisation", rc);
    pscomp_reset(ctx.get());
    return rc;
  }
  VLOGF_INFO("compile started");
  const auto start = std::chrono::steady_clock::now();
  Progress progress;
  progress.root = !project_name || !*project_name;
  ctx->progress_step = 1000;
  ctx->on_progress = OnProgress;
  ctx->progress_user = &progress;
  monitor_suspend_watchdog();
  rc = pscomp_compile(ctx.get());
  VLOGF_INFO("compile finished duration=%d",
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
  if (rc == 0 && ctx->table) {
    *table = ctx->table.release();
    VLOGF_INFO("Compile process succesful: project name=%s", (*table)->GetProjectInfo());
  } else {
    std::string expression, file, stack;
    uint32_t line = 0;
    pscomp_get_error(ctx.get(), &expression, &line, &file, &stack);
    VLOGF_ERROR("Error while compiling postscript project: 0x%.8x", rc);
    VLOGF_ERROR("Expression: %s", expression.c_str());
    VLOGF_ERROR("Filename: %s (%d)", file.c_str(), static_cast<int>(line));
    VLOGF_ERROR("Filestack: %s", stack.c_str());
    char code[48];
    std::snprintf(code, sizeof code, "Postscript compiler error: %s0x%.8x", "", rc);
    DownloadText("Error:", code);
    DownloadText("Expression:", expression);
    DownloadText("Filename:", file + "(" + std::to_string(line) + ")");
    DownloadText("Filestack:", stack);
    if (progress.root) ShowDownloadScreen();
    // The error stays readable on the screen for a while.
    psonline::pause(kErrorDisplayMs);
    if (rc == 0) rc = kPrepareNoTable;
  }
  pscomp_reset(ctx.get());
  monitor_resume_watchdog();
  return rc;
}

void StopPSTask(RuntimeContainer* container) {
  if (!container) return;
  semaphore* lock = container->GetPSTaskLock();
  if (lock && semTake(lock, kStopLockMs) != 0) return;
  std::vector<std::thread> to_join;
  std::shared_ptr<std::atomic<int>> running;
  {
    std::lock_guard<std::mutex> hold(g_runs_lock);
    auto it = Runs().find(container);
    if (it != Runs().end()) {
      ProjectRun& run = it->second;
      const bool on_task = run.task.joinable() && run.task.get_id() == std::this_thread::get_id();
      if (run.task.joinable() && container->GetInterpreter()) container->GetInterpreter()->RequestStop(1);
      if (on_task) {
        // The project switched itself: its thread ends once it is back in the interpreter.
      } else {
        if (run.task.joinable()) {
          to_join.push_back(std::move(run.task));
          running = run.running;
        }
        for (auto& t : run.superseded) {
          if (t.get_id() != std::this_thread::get_id()) to_join.push_back(std::move(t));
        }
        run.superseded.erase(std::remove_if(run.superseded.begin(), run.superseded.end(),
                                            [](const std::thread& t) { return !t.joinable(); }),
                             run.superseded.end());
      }
    }
  }
  // A thread just started may not have begun its run when the first request came.
  const int own = t_task_container == container ? 1 : 0;
  while (running && running->load() > own) {
    if (PsByteCodeInterpreter* interpreter = container->GetInterpreter()) interpreter->RequestStop(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto& t : to_join) t.join();
  if (lock) semGive(lock);
}

void StopCurrentPSTask() { StopPSTask(RuntimeContainer::GetInstance()); }

bool prepare_task_running(RuntimeContainer* container) {
  std::lock_guard<std::mutex> hold(g_runs_lock);
  auto it = Runs().find(container);
  return it != Runs().end() && it->second.task.joinable();
}

void prepare_forget(RuntimeContainer* container) {
  if (!container) return;
  StopPSTask(container);
  std::lock_guard<std::mutex> hold(g_runs_lock);
  auto it = Runs().find(container);
  if (it == Runs().end()) return;
  // The container lets go of the table before the table goes.
  if (IsKeptTable(it->second, container->GetTable())) container->SetPSTab(nullptr);
  for (auto& t : it->second.superseded) {
    if (t.joinable()) t.detach();
  }
  Runs().erase(it);
}

errorcode_t PreparePSMode_Vemtic(VemticRuntimeContainer* container) {
  if (!container) return kPrepareNoTable;
  const std::string directory = container->GetProjectPath();
  if (directory.empty()) return kPrepareNoProjectDirectory;
  std::unique_ptr<VemticDll::VemticCompilerPrivate> compiler(
      new (std::nothrow) VemticDll::VemticCompilerPrivate(directory.c_str(), "vemprj.ps"));
  if (!compiler) {
    VLOGF_ERROR("rc=0x%.8x: Initialisation of pTab failed", kPrepareNoTable);
    return kPrepareNoTable;
  }
  const errorcode_t rc = compiler->CompileProject();
  // A failed compile leaves the running project and its table as they are.
  if (rc != 0) return rc;
  CPSTab* table = compiler->GetPSTab();
  if (!table) return kPrepareNoTable;
  const errorcode_t installed = container->SetPSTab(table);
  std::lock_guard<std::mutex> hold(g_runs_lock);
  ProjectRun& run = Runs()[container];
  // The table installed before stays until this one replaced it in the container.
  run.previous_compiler = std::move(run.compiler);
  run.compiler = std::move(compiler);
  return installed;
}

errorcode_t PreparePSMode(RuntimeContainer* container, bool compile, bool standalone) {
  VLOGF_INFO("xDoCompile=%d; xStandalone=%d", compile ? 1 : 0, standalone ? 1 : 0);
  if (auto* vemtic = dynamic_cast<VemticRuntimeContainer*>(container)) return PreparePSMode_Vemtic(vemtic);
  return PreparePSMode_MonitorEmulation(container, compile);
}

errorcode_t PreparePSMode_MonitorEmulation(RuntimeContainer* container, bool compile) {
  VLOGF_INFO("xDoCompile=%d", compile ? 1 : 0);
  if (!container) return kPrepareNoTable;
  const std::string project = psd_get_project_name();
  ffs_set_project(project.c_str());
  const std::string dir = ffs_download_dir();
  const std::string source = prepare_source_path(dir, project);
  const std::string snapshot = prepare_snapshot_path(dir, project);
  VLOGF_INFO("strVemprjRaw=%s", Lower(project).c_str());
  VLOGF_INFO("strVemprjFullPath=%s", source.c_str());
  VLOGF_INFO("strSnapshotFullPath=%s", snapshot.c_str());
  if (!Readable(source)) {
    VLOGF_ERROR("rc=0x%.8x: Postscript project file not found; path=%s", kPrepareNoSource, source.c_str());
    return kPrepareNoSource;
  }
  errorcode_t rc = 0;
  std::unique_ptr<CPSTab> table;
  if (PreparePSMode_CheckSnapshot(snapshot)) {
    VLOGF_INFO("Load snapshot from file: %s", snapshot.c_str());
    std::ifstream in(snapshot, std::ios::binary);
    if (in) {
      table = std::make_unique<CPSTab>(kInitialTableWords);
      rc = table->Deserialize(in, 1);
      if (rc == 0) rc = container->SetPSTab(table.get());
    }
  } else {
    crc16_t crc = 0;
    uint32_t date_sum = 0;
    ffs_get_project_checksum(&crc, &date_sum);
    CPSTab* compiled = nullptr;
    rc = PreparePSMode_CompileProject(source.c_str(), &compiled, project.c_str());
    if (rc != 0) return rc;
    table.reset(compiled);
    table->SetSourceCrc(crc);
    table->SetSourceTime(date_sum);
    table->SetCompilerVersion(kSnapshotCompilerVersion);
    rc = container->SetPSTab(table.get());
    VLOGF_INFO("Store snapshot to file: %s", snapshot.c_str());
    monitor_suspend_watchdog();
    {
      std::ofstream out(snapshot, std::ios::binary | std::ios::trunc);
      if (out) {
        table->SerializeToOstream(out, 1);
        out.flush();
      }
    }
    ::sync();
    monitor_resume_watchdog();
  }
  if (rc != 0 || !table) return rc;
  // A host that reads the project's variables from outside learns their names first.
  rc = monitor_transfer_variable_names(*container);
  if (rc != 0) return rc;
  {
    std::lock_guard<std::mutex> hold(g_runs_lock);
    ProjectRun& run = Runs()[container];
    run.previous = std::move(run.table);
    run.table = std::move(table);
  }
  StopPSTask(container);
  std::lock_guard<std::mutex> hold(g_runs_lock);
  ProjectRun& run = Runs()[container];
  // A thread that only was asked to stop (the project switched itself) is joined later.
  if (run.task.joinable()) run.superseded.push_back(std::move(run.task));
  std::shared_ptr<std::atomic<int>> running = run.running;
  running->fetch_add(1);
  run.task = std::thread([container, running] {
    t_task_container = container;
    TaskBody(container);
    running->fetch_sub(1);
  });
  return 0;
}

void monitor_set_globtab_is_compiled(bool compiled, const char* directory) {
  VLOGF_INFO("glob_tab_is_compiled=%d", compiled ? 1 : 0);
  if (compiled || !directory) return;
  const std::string path = std::string(directory) + "/vemprj.pst";
  ::unlink(path.c_str());
}
