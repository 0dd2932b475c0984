/* The TCU's diagnostic record (identification and diagnostic values in one
 * place), the host variable namespace "tcu" over it with its perfect-hash
 * keyword table, and the reader of the engine's oil dilution. */
#ifndef CTL_UDS_TCU_DIAG_H
#define CTL_UDS_TCU_DIAG_H

#include <stdint.h>

#include "j1939/can_access.h"

CTL_EXTERN_C_BEGIN

#define TCU_NS_NAMES 27
#define TCU_NS_SLOTS 43
#define TCU_NS_MIN_LENGTH 7
#define TCU_NS_MAX_LENGTH 17

/* The record is the run-time's view of the TCU: it reads the numbers through the "tcu" namespace
 * in the controller's byte order (most significant byte first), so the numbers are kept in that
 * order and written and read only through tcu_diag_set_word / tcu_diag_set_real and
 * tcu_diag_word / tcu_diag_real (texts and the byte need no order). */
typedef struct {
  float tcu_op_hours;
  float transm_op_hours;
  raroda_diag_ring_buf_t ring;
  uint16_t current_aim[11];
  char sys_sup_ident[32];
  char *p_sys_sup_ident;
  char ecu_serial[20];
  char *p_ecu_serial;
  char sys_sup_ecu_sw_version[64];
  char *p_sys_sup_ecu_sw_version;
  uint16_t engine_speed;
  uint16_t n1_speed;
  uint16_t n3_speed;
  uint8_t tcu_opmode;
  char hw_partnr[13];
  char *p_hw_partnr;
  char zf_hw_partnr[16];
  char *p_zf_hw_partnr;
  char sw_partnr[16];
  char *p_sw_partnr;
  char sw_version[16];
  char *p_sw_version;
  char data_version[16];
  char *p_data_version;
  char bl_version[36];
  char *p_bl_version;
  char spare_part_info[32];
  char *p_spare_part_info;
} outC_opReadDiagVars_UDS_Lib;

/* One keyword: name, kind code (2 byte, 4 word, 8 real, 13 reference to a text), the field's
 * position in the record, and for texts the capacity of the text. */
typedef struct {
  const char *name;
  iec_size_t type;
  uint32_t offset;
  uint32_t text_size;
} raroda_ns_entry_t;

extern outC_opReadDiagVars_UDS_Lib *pGlobDiag;

void opReadDiagVars_reset_UDS_Lib(outC_opReadDiagVars_UDS_Lib *outC);
void opReadDiagVars_init_UDS_Lib(outC_opReadDiagVars_UDS_Lib *outC);
void opReadDiagVars_UDS_Lib(outC_opReadDiagVars_UDS_Lib *outC);
int32_t raroda_register_namespace(void);
/* found state: 2 found (type and address given), 1 unknown. */
int32_t raroda_check_identifier(const char *name, uint32_t word, iec_size_t *type, void **address, void *unused,
                                int32_t *found);
const raroda_ns_entry_t *raroda_ns_in_word_set(const char *name, uint32_t length);
int32_t set_transm_feedback(float value);
/* A number of the record in the run-time's byte order. */
void tcu_diag_set_word(uint16_t *field, uint16_t value);
void tcu_diag_set_real(float *field, float value);
uint16_t tcu_diag_word(const uint16_t *field);
float tcu_diag_real(const float *field);
/* The software identification broadcast's two fields into the record (skipped without one). */
void raroda_diag_take_soft(const char *first_field, const char *third_field);

typedef struct {
  float oil_dilution;
  uint8_t oil_dilution_valid;
  uint32_t second_value;
  uint8_t second_value_valid;
  int32_t last_receive_status;
} outC_opReadECUOilDilution_UDS_jCANModules;

#define OIL_DILUTION_ID 0x18FF6300u

void opReadECUOilDilution_UDS_init_jCANModules(outC_opReadECUOilDilution_UDS_jCANModules *outC);
void opReadECUOilDilution_UDS_reset_jCANModules(outC_opReadECUOilDilution_UDS_jCANModules *outC);
void opReadECUOilDilution_UDS_jCANModules(kcg_int line, kcg_int unused,
                                          outC_opReadECUOilDilution_UDS_jCANModules *outC);

CTL_EXTERN_C_END

#endif
