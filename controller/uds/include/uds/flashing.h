/* The flashing configuration file "CF2:\raroda.cnf" and the four flashing
 * operators a control package can use: select and identify the image for the
 * machine's variant number (spectype), read the TCU's identification, program the
 * TCU, upload the gearbox statistics. Each operator appends its progress to
 * "CF2:\openfile.log". */
#ifndef CTL_UDS_FLASHING_H
#define CTL_UDS_FLASHING_H

#include <stdint.h>

#include "operators/kcg_types.h"
#include "uds/udslib.h"

/* Takes a machine's variant number through to an image on the card and on to the programming step.
   raroda_read_conf_file takes spec_type and hands its result over in a _raroda_conf_file_t, and
   search_bin_file works on that same struct together with a directory. The path and version texts
   in outC_opLoadImgFile_UDS_Lib correspond to the text inputs of opDownloadFile_UDS_Lib. The
   operators return void, so a caller reads their outcome from the outC struct it owns and passes
   in, the same struct that the matching init and reset functions take. */
CTL_EXTERN_C_BEGIN

#define RARODA_CONF_FILE "CF2:\\raroda.cnf"
#define RARODA_CARD_DIR "CF2:\\"
#define RARODA_LOG_FILE "CF2:\\openfile.log"
#define RARODA_LOG_FILE_OLD "CF2:\\openfile.log.1"
#define RARODA_LOG_MAX_DEFAULT (1024u * 1024u)

#define RARODA_ERR_NO_CONF 0x4b000004u
#define RARODA_ERR_NO_ENTRY 0x44000096u
#define RARODA_ERR_UPLOAD_ASKED 0x6100dadau
#define RARODA_ERR_NOT_ONE_IMAGE 0x6100affeu
#define RARODA_ERR_NO_FREE_NAME 0x6100debbu

#define RARODA_MSG_PROGRAMMED 0x6800000eu
#define RARODA_MSG_PROGRAMMING_FAILED 0x6800000fu
#define RARODA_MSG_UPLOADED 0x68000010u
#define RARODA_MSG_UPLOAD_FAILED 0x68000011u

#define RARODA_CONF_LINE 300
#define RARODA_NAME_SIZE 150
#define RARODA_PARTNR_SIZE 13
#define RARODA_PATH_MAX 256

typedef struct {
  /* find_token hands back values in buffers of 300 characters, far larger than the 150 here or the
     13 of a part number, so a copy into these fields has to be bounded. */
  char image_name[RARODA_NAME_SIZE];
  char hw_partnr[RARODA_PARTNR_SIZE];
  char sw_partnr[RARODA_PARTNR_SIZE];
  uint32_t flash_always;
  uint32_t hw_check_off;
  uint32_t upload_statistics;
  uint32_t crc_computed;
  uint32_t crc_in_file;
  /* Tells a file without a checksum line from one whose checksum happens to be 0, which
     crc_in_file alone cannot show. */
  uint32_t crc_line; /* 1 when the file has a checksum line */
} _raroda_conf_file_t;

/* Largest size of "openfile.log" before it is renamed "openfile.log.1" (a setting). */
extern uint32_t raroda_log_max_bytes;

uint32_t raroda_read_conf_file(const char *path, int32_t spec_type, _raroda_conf_file_t *conf);
/* 2 field found, 1 none (line end or comment), 0 error; *position moves past the field. */
int32_t find_field(const char **position, char field[RARODA_CONF_LINE]);
/* 2 token found, else find_field's result, 0 for a field without "." */
int32_t find_token(const char **position, char key[RARODA_CONF_LINE], char value[RARODA_CONF_LINE]);
/* conf is not const, so its fields may differ after the call. */
uint32_t search_bin_file(const char *directory, _raroda_conf_file_t *conf);
kcg_bool check_file_exists(const char *name);
/* The size in the brackets is not enforced by the language: out is a plain pointer, and the caller
   must supply all 256 bytes. */
uint32_t find_free_filename(const char *name, char out[RARODA_PATH_MAX]);
uint32_t find_free_filename2(const char *directory, const char *name, char out[RARODA_PATH_MAX]);
void _getdatetime(char out[16]);
void analyze_sw_partnr(const char *text, uint32_t *number);
void analyze_sw_versions(const char *sw_version, const char *data_version, int32_t *v1, int32_t *v2, int32_t *v3,
                         int32_t *v4);

typedef struct {
  uint32_t sw_partnr_number;
  uint32_t crc16_versions;
  /* A plain copy of the struct copies this pointer's value, so the copy does not point into its
     own image_path. */
  char *p_image_path;
  char *p_hw_version;
  uint8_t upload_statistics;
  uint8_t valid;
  char hw_version[13];
  char sw_partnr[13];
  char sw_version[13];
  char data_version[13];
  char bl_version[33];
  char ident_text[33];
  /* Leaves room for a directory before the name: the 5 characters of RARODA_CARD_DIR and a full
     150-byte name with its terminator take 155 of the 158 bytes. */
  char image_path[RARODA_NAME_SIZE + 8];
} outC_opLoadImgFile_UDS_Lib;

typedef struct {
  uint32_t crc16_hw_partnr;
  uint32_t crc16_versions;
  uint32_t sw_partnr_number;
  int32_t version[4];
  char *p_hw_partnr;
  int32_t spare_part;
  uint8_t valid;
  /* The text sizes here match T_VERSION, 13 and 33 bytes. raroda_get_module_identification takes
     bare char pointers without lengths, so these sizes must stay in step. */
  char hw_partnr[13];
  char sw_partnr[13];
  char sw_version[13];
  char data_version[13];
  char bl_version[33];
  char ident_text[33];
} outC_opGetModuleID_UDS_Lib;

typedef struct {
  kcg_bool done;
  kcg_int result;
} outC_opDownloadFile_UDS_Lib;

typedef struct {
  kcg_bool done;
  kcg_int result;
} outC_opUploadGearbStat_UDS_Lib;

void opLoadImgFile_UDS_Lib(kcg_bool trigger, kcg_int spec_type, outC_opLoadImgFile_UDS_Lib *outC);
void opLoadImgFile_init_UDS_Lib(outC_opLoadImgFile_UDS_Lib *outC);
void opLoadImgFile_reset_UDS_Lib(outC_opLoadImgFile_UDS_Lib *outC);

void opGetModuleID_UDS_Lib(kcg_int line, outC_opGetModuleID_UDS_Lib *outC);
void opGetModuleID_init_UDS_Lib(outC_opGetModuleID_UDS_Lib *outC);
void opGetModuleID_reset_UDS_Lib(outC_opGetModuleID_UDS_Lib *outC);

void opDownloadFile_UDS_Lib(kcg_int unused_1, kcg_int unused_2, kcg_int line, const char *image_path,
                            const char *bl_version, const char *hw_version, const char *sw_version,
                            const char *data_version, outC_opDownloadFile_UDS_Lib *outC);
void opDownloadFile_init_UDS_Lib(outC_opDownloadFile_UDS_Lib *outC);
void opDownloadFile_reset_UDS_Lib(outC_opDownloadFile_UDS_Lib *outC);

void opUploadGearbStat_UDS_Lib(kcg_bool trigger, kcg_int line, kcg_int first, kcg_int second,
                               outC_opUploadGearbStat_UDS_Lib *outC);
void opUploadGearbStat_init_UDS_Lib(outC_opUploadGearbStat_UDS_Lib *outC);
void opUploadGearbStat_reset_UDS_Lib(outC_opUploadGearbStat_UDS_Lib *outC);

CTL_EXTERN_C_END

#endif
