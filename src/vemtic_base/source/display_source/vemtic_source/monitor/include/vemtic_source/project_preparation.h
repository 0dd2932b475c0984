#pragma once
// Getting the project of PS online mode ready and running: the main source "vemprj.ps" of the
// current project in the flash file store, the snapshot "vemprj.pst" beside it (reused while
// it matches the project's files and the compiler version), compiling otherwise, and the PS
// task thread that runs the project on the container's interpreter.
#include <string>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

class CPSTab;
class RuntimeContainer;
class VemticRuntimeContainer;

// A source-mapping container without a project directory.
constexpr errorcode_t kPrepareNoProjectDirectory = 0xFFFFFFFF;
// The compiler version a snapshot must carry.
constexpr const char* kSnapshotCompilerVersion = "5.522";

// The main source and the snapshot of a project below the download directory (as given, with
// its trailing slash): the project's name is lower-cased in both.
std::string prepare_source_path(const std::string& download_dir, const std::string& project);
std::string prepare_snapshot_path(const std::string& download_dir, const std::string& project);

// The container's project made ready: a container with a source mapping compiles its project
// directory, every other one goes through the flash file store's project.
errorcode_t PreparePSMode(RuntimeContainer* container, bool compile, bool standalone);
// Compiles "vemprj.ps" of the container's project directory and installs the compiler's table
// (the compiler is kept as long as its table is installed); no PS task thread is started.
errorcode_t PreparePSMode_Vemtic(VemticRuntimeContainer* container);
// Compiles or loads the container's current project, installs its table and starts the PS
// task thread (a running project stops only once the new one is ready).
errorcode_t PreparePSMode_MonitorEmulation(RuntimeContainer* container, bool compile);
bool PreparePSMode_CheckSnapshot(const std::string& path);
// The compiled table, or null with the compiler's code.
errorcode_t PreparePSMode_CompileProject(const char* source_path, CPSTab** table, const char* project_name);
// The same, with the progress and the errors on the download screen of `screen` (null: none);
// the form above shows them on the registered container's.
errorcode_t PreparePSMode_CompileProject(RuntimeContainer* screen, const char* source_path, CPSTab** table,
                                         const char* project_name);
// Stops and joins the container's PS task thread; on that thread itself it only asks it to stop.
void StopPSTask(RuntimeContainer* container);
// StopPSTask of the registered container, for a caller that holds no container.
void StopCurrentPSTask();
// A file was written into directory: its snapshot no longer matches.
void monitor_set_globtab_is_compiled(bool compiled, const char* directory);
// Whether a PS task thread runs for the container (tests).
bool prepare_task_running(RuntimeContainer* container);
// Drops what is kept for the container (its table, its joined threads) when it goes.
void prepare_forget(RuntimeContainer* container);
