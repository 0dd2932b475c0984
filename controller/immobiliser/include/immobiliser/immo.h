/* The immobiliser: the key state machine with its job and command queues, the admissions of the
 * operator display and key programming, the run-time variable namespace, and the enciphered
 * byte link to the key device. One instance of module-level state; everything runs in the
 * calling task except the namespace write, which reaches the main task through a mailbox. */
#ifndef CTL_IMMOBILISER_IMMO_H
#define CTL_IMMOBILISER_IMMO_H

#include <stdint.h>

#include "ctl_rt/runtime_interface.h"
#include "immobiliser/crypt_Xtea.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

enum {
  IMMO_JOBS = 5,
  IMMO_COMMANDS = 50,
  IMMO_FRAME = 24,
  IMMO_NO_REQUEST = 13,
  IMMO_COUNT_MAX = 100,
  IMMO_SYNC_TIMEOUT = 48,
  IMMO_NAMES = 19
};

/* States of the key state machine. */
enum {
  IMMO_WAIT_DETECTED = 0,
  IMMO_WAIT_COMMAND = 1,
  IMMO_DELETE_ALL = 2,
  IMMO_DELETE_MATCH = 3,
  IMMO_MATCH = 4,
  IMMO_READ_LAYOUT_COUNT = 5,
  IMMO_WRITE_ID = 6,
  IMMO_READ = 7,
  IMMO_UPDATE_COUNTS = 8,
  IMMO_WRITE_COUNTS = 9,
  IMMO_SET_ADMISSION = 10,
  IMMO_RESET_ADMISSION = 11,
  IMMO_BKGND = 12
};
typedef int32_t immo_state_tag;

/* Jobs, commands and items of the key's data. */
enum { IMMO_JOB_REMOVE_ALL = 1, IMMO_JOB_REMOVE = 2, IMMO_JOB_MATCH = 3, IMMO_JOB_RELOAD = 4, IMMO_JOB_ADMISSION = 5 };
enum { IMMO_CMD_IDLE = 0, IMMO_CMD_MATCH = 1, IMMO_CMD_REMOVE = 2, IMMO_CMD_REMOVE_ALL = 3, IMMO_CMD_WRITE = 5, IMMO_CMD_READ = 6 };
enum { IMMO_ITEM_LAYOUT = 0, IMMO_ITEM_USER0 = 1, IMMO_ITEM_COUNT = 10 };
/* Key flags of the device. */
enum { IMMO_FLAG_DETECTED = 0x01, IMMO_FLAG_BUSY = 0x04, IMMO_FLAG_REPLY = 0x20 };

/* Key-match functions of set_command. */
enum { IMMO_TAF_REMOVE_ALL = 0, IMMO_TAF_REMOVE = 1, IMMO_TAF_MATCH = 2 };
typedef int32_t immo_cmd_enum_taf;

typedef uint32_t job_tag;

typedef struct {
  uint8_t id;
  uint8_t param3;
  uint8_t param2;
  uint8_t param1;
  uint8_t param0;
  uint32_t sent;
} immo_cmd_tag;

/* Decoded key data of one frame from the device. */
typedef struct {
  uint32_t status;
  uint8_t match_index;
  uint8_t spare[2];
  uint8_t flags;
  uint32_t serial_number;
  uint32_t priority_level;
  uint32_t key_type;
  uint8_t reply_item;
  uint8_t reply_value;
  uint16_t word_a;
  uint16_t word_b;
  uint16_t checksum;
} immo_data_in_tag;

/* What the dataflow side sees of the key: a copy taken once the millisecond clock has moved past
 * the frame's arrival. The stamp is taken modulo 2^32; `pending` says one is outstanding. */
typedef struct {
  immo_data_in_tag data;
  uint32_t valid;
  uint32_t stamp;
  uint32_t pending;
} immo_interface_buffer_tag;

/* ---- key material ---------------------------------------------------------------------------- */

/* The provisioned key setting: each direction's 32-byte master key enciphered under the unwrap
 * key (four words). Its default comes from the build's provisioning file. Never traced. */
typedef struct {
  uint8_t encryption_wrapped[32]; /* module to device */
  uint8_t decryption_wrapped[32]; /* device to module */
  uint32_t unwrap[4];
} immo_key_setting_t;

const immo_key_setting_t *immo_DefaultKeySetting(void);
/* Takes effect at the next immo_reset; null restores the default. */
void immo_SetKeySetting(const immo_key_setting_t *setting);

/* ---- the module -------------------------------------------------------------------------------- */

int32_t immo_init(void);
void immo_reset(int32_t options);
void state_machine_run(void);
int32_t immo_get_state(void);
int32_t immo_get_key_operator_layout_id(void);
uint32_t immo_get_admission_count(void);
int32_t immo_get_admission_count_read(void);
void immo_bkgnd_deactivate(void);
int32_t immo_get_data_valid(void);
/* Repetitions of each command of a sequence for the run-time's task cycle. */
uint32_t get_minimal_packets_count(void);

/* Queue operations (exposed for the tests of their bounds). */
int32_t job_buffer_add_job(job_tag job);
int32_t job_buffer_del_job(void);
void job_buffer_del_jobs_all(void);
int32_t cmd_buffer_add_command(immo_cmd_tag cmd);
int32_t cmd_buffer_add_command_count(immo_cmd_tag cmd, uint32_t n);
int32_t cmd_buffer_del_command(void);
void cmd_buffer_del_commands_all(void);
int32_t set_command(immo_cmd_enum_taf function);

/* The per-cycle link call and the key-function requests. */
void immo_base(int32_t index_in, int32_t byte_in, int32_t *index_out, int32_t *byte_out, kcg_bool *detected,
               kcg_bool *matched, kcg_bool *data_valid, int32_t *serial_number, int32_t *priority_level,
               int32_t *key_type);
void immo_immobiliser_functions(int32_t remove_all, int32_t remove, int32_t match, int32_t *busy, int32_t *status,
                                int32_t *match_index);

/* The namespace callbacks the run-time calls (size codes of iec_size_t; found 1 not found, 2 found). */
int32_t immo_check_identifier(const char *name, uint32_t identifier, iec_size_t *size, void **location,
                              void *memory, int32_t *found);
int32_t immo_set_identifier(const char *name, uint32_t identifier, void *memory, lzs_mem_t value,
                            iec_size_t size, int32_t *found);

/* Frame coding of both directions, shared with the key device's side: three blocks of eight
 * bytes, each two words least significant byte first, enciphered under a 16-byte key read as
 * four words most significant byte first. */
void immo_frame_encipher(uint8_t frame[IMMO_FRAME], const uint8_t key[16]);
void immo_frame_decipher(uint8_t frame[IMMO_FRAME], const uint8_t key[16]);
/* CRC-16/AUG-CCITT of the first 22 plaintext bytes. */
uint16_t immo_frame_crc(const uint8_t plain[IMMO_FRAME]);
/* The working keys of one direction for a key-change value: from the 32-byte master key. */
void immo_derive_working_key(const uint8_t master[32], uint32_t key_change, uint8_t area[32]);
/* Unwraps a setting's master keys (module to device, device to module). */
void immo_unwrap_master_keys(const immo_key_setting_t *setting, uint8_t encryption[32], uint8_t decryption[32]);

CTL_EXTERN_C_END

#endif
