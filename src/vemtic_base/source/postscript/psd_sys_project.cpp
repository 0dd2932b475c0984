// The project switch ("start_project") and the current page ("store_currentpage",
// "reload_currentpage"). Every project left or started is remembered with its byte-code table
// in the container's record list, so that coming back to it neither compiles nor loads again.
#include <cstring>
#include <string>

#include "display_std_lib/logging.h"
#include "message_component/msg_put.h"
#include "psd_text.h"
#include "syscheck/sysstate.h"
#include "syscheck/taskinfo.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/project_runner.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_engine/psd_sys_services.h"

bool PsByteCodeInterpreter::psd_setsysparam_currentpage(const char* name) {
  const bool store = std::strcmp(name, "store_currentpage") == 0;
  if (!store && std::strcmp(name, "reload_currentpage") != 0) return false;
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  const int index = vars ? vars->FindIndex("_currentpage") : -1;
  if (index < 0) return true;
  if (store) {
    char text[PSVAR_TEXT_SIZE];
    vars->FormatValue(index, text);
    my_strncpy_s(stored_page_, sizeof stored_page_, text, sizeof stored_page_);
  } else if (stored_page_[0] != '\0') {
    vars->SetString(index, stored_page_);
  }
  return true;
}

void PsByteCodeInterpreter::psd_setsysparam_project(const PsStackEntry& value) {
  auto* host = dynamic_cast<VemticRuntimeContainer*>(container_);
  if (!container_ || (host && !IsHostRouting()) || value.valtype != IS_STRING) {
    stkpnt -= 2;
    return;
  }
  const std::string argument(value.v.s, strnlen(value.v.s, PS_STACK_TEXT_SIZE - 1));
  const std::string previous = psd_get_project_name();
  CPSTab* previous_table = container_->GetTable();
  PS* backend = container_->GetActiveBackend();
  if (psd_is_home_project() && backend && previous_table) {
    backend->setscalingmode(static_cast<uint32_t>(previous_table->GetEffectiveScalingMode()));
  }

  const PsProjectArgument next = PsProjectArgument::Parse(argument);
  VLOGF_INFO("Postscript switch project: project_name=%s; page_name=%s; isHome=%d; isMorval=%d", next.project.c_str(),
             next.page.c_str(), next.home ? 1 : 0, next.test_system ? 1 : 0);
  PsProjectRecordList& records = container_->GetRecordList();
  ProjectRunner& runner = container_->GetProjectRunner();
  // The runner keeps only its last two tables: a record shares the table it names.
  const ProjectTable left = runner.Share(previous_table);
  records.Add(previous, left.table, left.owner);
  psd_set_project_name(next.project.c_str(), container_);
  PsMonitorLink& link = ps_monitor_link(container_);
  if (next.test_system) {
    link.monitor_set_message_pool_morval(container_);
  } else {
    link.monitor_restore_message_pool_cache(container_);
  }
  (void)sysstate_set(SYSSTATE_LOAD_NEW_PS_PROJECT);  // a change the state table refuses keeps the state; the run goes on
  (void)sysstate_set(SYSSTATE_DATA_WAITING);  // a change the state table refuses keeps the state; the run goes on
  Reset(nullptr);

  ps_camera_client(container_).camera_stop_all();
  CPSTab* table = records.TableOf(next.project);
  if (!table) {
    if (link.PreparePSMode(container_, true, false) != 0 || !container_->GetTable()) {
      // The old project stays: its name, message pool and table.
      psd_set_project_name(previous.c_str(), container_);
      link.monitor_restore_message_pool_cache(container_);
      (void)sysstate_set(SYSSTATE_PS_PREPARE);  // a change the state table refuses keeps the state; the run goes on
      (void)taskinfo_reset_last_run(TASKINFO_ID_PS);  // a valid id
      (void)sysstate_set(SYSSTATE_PS_RUN);  // a change the state table refuses keeps the state; the run goes on
      Reset(previous_table);
      VLOGF_WARN("Postscript project does not exist: project_name=%s", next.project.c_str());
      uint32_t w1 = 0, w2 = 0;
      PackName8(next.project.c_str(), &w1, &w2);
      msg_put_info(kProjectMissing, PS_PRIO_ERROR, 0, w1, w2);
      return;
    }
    table = container_->GetTable();
  }
  (void)sysstate_set(SYSSTATE_PS_PREPARE);  // a change the state table refuses keeps the state; the run goes on

  Reset(table);
  backend = container_->GetActiveBackend();
  if (!next.home && backend) {
    backend->initmatrix(static_cast<uint32_t>(table->GetPosition()),
                        static_cast<uint32_t>(table->GetEffectiveScalingMode()), psd_is_home_project() ? 1 : 0);
  }
  const int32_t width = table->GetBoundingBox(2);
  const int32_t height = table->GetBoundingBox(3);
  SetPageSize(width, height);  // also sets up the back-end's page
  const ProjectTable entered = runner.Share(table);
  records.Add(argument, entered.table, entered.owner);
  ForgetMultibeep();
  if (backend) {
    backend->erasepage();
    backend->setcolorindex(static_cast<int32_t>(container_->GetBaseColor(0)));
  }

  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_->GetRuntimeVariables();
  if (!vars) {
    hold.Release();
    VLOGF_WARN("Postscript project psVariables is invalid");
    Reset(previous_table);
    return;
  }
  const int index = vars->FindIndex("_currentpage");
  if (index < 0) return;
  const bool known_page = !next.page.empty() && table->FindProcedure(next.page) >= 0;
  vars->SetString(index, known_page ? next.page.c_str() : "page0");
}
