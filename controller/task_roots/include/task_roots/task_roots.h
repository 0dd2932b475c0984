/* The roots of the initialisation, event and slow tasks, their context
 * records and resets, the observables table with its copy functions, and the
 * hardware configuration handed to the run-time. */
#ifndef CTL_TASK_ROOTS_TASK_ROOTS_H
#define CTL_TASK_ROOTS_TASK_ROOTS_H

#include <stddef.h>

#include "platform/fault_stack.h"
#include "platform/profile_db.h"
#include "platform/qtx_messages.h"
#include "task_roots/weighing_event.h"

CTL_EXTERN_C_BEGIN

/* ---- initialisation task ---- */

#define INIT_MSG_IMPORT_DONE ((kcg_int)0x8500A38A)
#define INIT_MSG_IMPORT_FAILED ((kcg_int)0x8500A39D)

typedef struct {
  kcg_int version_keep;
  kcg_int previous_keep;
  kcg_int import_error;
  kcg_int imported;
  outC_msg_put_IntInt_QTX_Lib done_message;
  outC_msg_put_IntInt_QTX_Lib failed_message;
} outC_opInitCorrValuesCFunc_pkInitFunctions;

typedef struct {
  kcg_int version_keep;
  kcg_int previous_keep;
  kcg_int boot_ident;
  kcg_int boot_ident_index;
  outC_opInitCorrValuesCFunc_pkInitFunctions corr_values;
} outC_opApplication_Init;

typedef struct {
  outC_opApplication_Init init;
} Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel_t;
extern Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel;

void opInitCorrValuesCFunc_reset_pkInitFunctions(outC_opInitCorrValuesCFunc_pkInitFunctions *outC);
void opInitCorrValuesCFunc_pkInitFunctions(kcg_int stored, kcg_int previous, kcg_int machine_type, kcg_int current,
                                           outC_opInitCorrValuesCFunc_pkInitFunctions *outC);
void opApplication_Init_reset(outC_opApplication_Init *outC);
void opApplication_Init(kcg_int stored, kcg_int previous, kcg_int machine_type, kcg_int current,
                        outC_opApplication_Init *outC);

/* ---- slow task ---- */

typedef struct {
  kcg_real supply_voltage;
  kcg_int stack_out_8, stack_out_7, stack_out_6;
  kcg_int stack_out_3;
  kcg_int stack_out_4;
  kcg_bool first_input;
  kcg_bool second_input;
  kcg_bool stack_out_5;
  kcg_bool stack_out_1;
  kcg_int stack_out_2;
  kcg_bool second_input_copy;
  outC_opCheckMsgStack_pkShFMsgStack stack;
} outC_Application_Cyclic;

typedef struct {
  outC_Application_Cyclic cyclic;
} Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel_t;
extern Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel;

/* The stack's display selector value that shows codes as SPN/FMI. */
#define SLOW_SPN_FMI_MODE 20

void Application_Cyclic_reset(outC_Application_Cyclic *outC);
void Application_Cyclic(kcg_int a, kcg_int b, kcg_bool c, kcg_bool first_input, kcg_bool second_input, kcg_bool f,
                        kcg_bool g, kcg_int can_line, kcg_bool i, outC_Application_Cyclic *outC);

/* ---- event task ---- */

typedef struct {
  kcg_int save_counter;
  kcg_int result_1;
  kcg_int values[10];
  kcg_int result_2;
} outC_opDriverProfileSave2DB;

typedef struct {
  kcg_int save_counter;
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES];
  kcg_int result_1;
  kcg_int values[10];
  kcg_bool accepted;
  kcg_int counter;
  kcg_int latched_payload;
  kcg_int status;
  outC_opDriverProfileSave2DB save;
  outC_opWGHTAlgEvent weighing;
  kcg_bool save_flag;
} outC_opApplication_Event;

typedef struct {
  outC_opApplication_Event event;
} Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel_t;
extern Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel;

/* The event task's inputs, in the order of opApplication_Event's arguments;
 * the 40 curve scalars come as the eight curves they make. */
typedef struct {
  kcg_bool profile_enabled;
  kcg_int profile;
  kcg_int save_counter;
  kcg_bool save_request;
  kcg_int machine_type;
  kcg_real force_spread_limit, speed_spread_limit;
  kcg_bool weighing_enabled;
  kcg_int equipment;
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES];
  kcg_bool evaluation_request;
  kcg_int weighing_counter;
  kcg_int weighing_value;
  kcg_int weighing_command;
} application_event_inputs_t;

void opDriverProfileSave2DB(kcg_int profile, kcg_int save_counter, outC_opDriverProfileSave2DB *outC);
void opApplication_Event_reset(outC_opApplication_Event *outC);
void opApplication_Event(const application_event_inputs_t *in, outC_opApplication_Event *outC);

/* ---- comparisons ---- */

typedef kcg_int kcg_tag_tEnumText; /* display character 0 to 50 */
kcg_bool kcg_comp_array_853482(const kcg_tag_tEnumText a[13], const kcg_tag_tEnumText b[13]);
kcg_bool kcg_comp_tSPN_FMI_Entry_SharedFunc(const kcg_tag_tSPN_FMI_Entry_SharedFunc *a,
                                            const kcg_tag_tSPN_FMI_Entry_SharedFunc *b);

/* ---- observables ---- */

#define OBS_TABLE_SLOTS 1638 /* header + 1,637 entries */
#define OBS_BOUND 1639
#define OBS_MAIN_ROOT_FIELDS 1602

enum {
  OBS_TYPE_BOOL = 1,
  OBS_TYPE_INT = 8,
  OBS_TYPE_REAL = 10,
  OBS_TYPE_ANY = 17 /* any bit size + 32 bits: refused */
};

/* One slot: word 0 the address (header: 0), word 1 the type code (header: the bound). */
typedef struct observable_slot {
  uintptr_t address;
  uintptr_t type;
} observable_slot_t;
extern observable_slot_t observables[OBS_TABLE_SLOTS];

/* What a main task's root publishes as observables 1 to 1,602: each field's
 * address and type code in number order, and its context's extent. */
typedef void (*main_root_observables_fn)(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void **context,
                                         size_t *context_size);
/* The machine's main root's (controller/ctlmodule/root). */
void ctl_main_root_observables(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void **context,
                               size_t *context_size);
/* Puts a main root's share into the table: entries 1 to 1,602 and the extent
 * no access to them may leave. The frame does so when a program hands it its
 * task roots; the other tasks' entries are in the table from load. */
void observables_use_main_root(main_root_observables_fn publish);

CTL_EXTERN_C_END

#endif
