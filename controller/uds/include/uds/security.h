/* Security access of the UDS library: the session change and the seed-and-key
 * exchange that unlock the transmission control unit, the seed-key library
 * (AES-128 of the seed under a module key built for each use) and the
 * provisioned setting that holds the key material. */
#ifndef CTL_UDS_SECURITY_H
#define CTL_UDS_SECURITY_H

#include <stdint.h>

#include "uds/servman.h"

CTL_EXTERN_C_BEGIN

enum { SEC_LEVEL_0 = 0, SEC_LEVEL_1 = 1, SEC_LEVEL_2 = 2, SEC_LEVEL_3 = 3, SEC_LEVEL_4 = 4 };
typedef int32_t eSecurity; /* any value can be stored and is handled */

typedef struct {
  int32_t level;
  uint8_t session;
  uint8_t request_seed;
  uint8_t send_key;
  uint8_t key_index; /* 0xFF: no seed and key */
} strSecurityRow;

#define SEC_ROWS 5
#define SEC_NO_KEY 0xFF
extern const strSecurityRow tabSecurity[SEC_ROWS];

enum {
  SEC_STATE_NONE = 0,
  SEC_STATE_SESSION = 1,
  SEC_STATE_SEED = 2,
  SEC_STATE_KEY = 3,
  SEC_STATE_4 = 4
};
typedef int32_t eSecurityState; /* any value can be stored and is handled */

extern eSecurityState z_SecurityState;
extern int32_t z_DesiredSecurity, z_ActiveSecurity;
extern uint8_t bSecurityChangeInProgress;
extern uint32_t tyIncommingSeed[4], tyKey[4];
extern T_TELEGRAM strCurTelegram;

/* Seed-to-key computation of a provisioned setting: key from seed; nonzero = computed. */
typedef int32_t (*udslib_seed_key_fn)(const uint8_t seed[16], uint8_t key[16], uint8_t key_index, void *context);

/* The provisioned security setting. Its defaults are the module's built-in key material and
 * the AES-128 computation; nothing of it is ever traced. */
typedef struct {
  uint8_t secret_block[16];
  uint8_t check_block[16];
  uint8_t table[32];
  udslib_seed_key_fn compute; /* null: AES-128 of the seed under the module key */
  void *context;
  uint32_t refused_backoff_ms; /* a level whose key was refused stays refused this long */
} udslib_security_setting_t;

const udslib_security_setting_t *udslib_DefaultSecuritySetting(void);
/* Takes effect at the next secEngine__Init (the library's start); null restores the defaults. */
void udslib_SetSecuritySetting(const udslib_security_setting_t *setting);

void secEngine__Init(void);
uint32_t secEngine__ActivateSecurity(int32_t level);
uint32_t secEngine__ReturnRequest(T_TELEGRAM *telegram);
uint32_t secEngine__TakeResponse(const T_TELEGRAM *response);
uint8_t secEngine__IsSecuritySet(int32_t level);
void secEngine__ResetSecurity(void);
void secEngine__ConfirmSecurity(void);
uint8_t secEngine__SecurityChangeInProgress(void);
uint8_t secEngine__IsAlreadyUnlocked(void);
int32_t secEngine__GetSecurityTabIndex(void);
uint32_t secEngine__Receive0x10Response(const T_TELEGRAM *response);
uint32_t secEngine__Receive0x27Response(const T_TELEGRAM *response);

/* AES-128 (FIPS-197): key expansion into 11 round keys, one block. */
void CY_AESSetKey(const uint8_t key[16], uint8_t round_keys[176]);
void CY_AESEncrypt(const uint8_t round_keys[176], const uint8_t in[16], uint8_t out[16]);

uint8_t SK_Init(const uint8_t secret[16]);
uint8_t SK_CheckAlignment(const uint8_t block[16]);
uint8_t SK_CalculateKeyIdx(const uint8_t seed[16], uint8_t key[16], uint8_t key_index);
uint8_t SK_CalculateKey(const uint8_t seed[16], uint8_t key[16]);
uint8_t SK_EncryptDataBlock(const uint8_t *data, uint8_t *out, const uint8_t iv[16], uint8_t key_index,
                            uint32_t blocks);
uint8_t SK_SecureCompare(const uint8_t *a, const uint8_t *b, uint32_t length);
uint32_t SK_GetNumSecretKeys(void);
uint32_t SK_GetLibInfo(void);

CTL_EXTERN_C_END

#endif
