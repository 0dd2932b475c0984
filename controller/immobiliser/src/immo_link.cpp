// The key-device link: one byte per cycle each way with its index, 24-byte frames enciphered
// with XTEA under keys derived from the run-time's key-change value, the key snapshot of the
// dataflow side and the key-function requests.
#include <cstdlib>
#include <cstring>

#include "immo_internal.h"
#include "immo_provisioning.h"

namespace immo {
namespace {

// The provisioned values stay wrapped here; only immo_unwrap_master_keys opens them, into the
// master areas below.
const immo_key_setting_t kDefaultSetting = {IMMO_PROVISIONED_ENCRYPTION_WRAPPED, IMMO_PROVISIONED_DECRYPTION_WRAPPED,
                                            IMMO_PROVISIONED_UNWRAP};
// Working copy that SetUpMasterKeys unwraps. Replacing it has no effect while the old masters
// remain, so immo_SetKeySetting also wipes those.
immo_key_setting_t g_setting = kDefaultSetting;
// The unwrapped master keys, built once per program start (or setting).
bool g_key_initial_calculated = false;
// Each master area is two 16-byte XTEA keys; immo_derive_working_key enciphers one block under
// each half.
uint8_t g_encryption_key_initial[32];
uint8_t g_decryption_key_initial[32];

// The volatile pointer keeps the compiler from dropping stores to memory that is not read again,
// which it may do with a plain memset of a local.
void Wipe(void* p, size_t n) {
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  while (n-- != 0) *b++ = 0;
}

// Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as an int would
// reach the sign bit.
uint32_t LoadLe(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
void StoreLe(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LoadBe(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Key bytes load big-endian while the data words in CipherBlock load little-endian. Both ends of
// the link must keep this mix, or frames decipher to noise.
void KeyWords(const uint8_t key[16], uint32_t words[4]) {
  for (int i = 0; i < 4; ++i) words[i] = LoadBe(key + 4 * i);
}

// One 8-byte block in place, under four key words; the budget of 1 steps the whole block.
void CipherBlock(uint8_t* block, const uint32_t key[4], bool encipher) {
  // ctx is not zeroed, so the init call has to come before the loop, which tests the counter.
  crypt_Xtea ctx;
  ctx.v0 = LoadLe(block);
  ctx.v1 = LoadLe(block + 4);
  std::memcpy(ctx.key, key, sizeof ctx.key);
  if (encipher) {
    crypt_XteaEncipherInit(&ctx);
  } else {
    crypt_XteaDecipherInit(&ctx);
  }
  ctx.budget = 1;
  while (ctx.counter < CRYPT_XTEA_CYCLES) {
    if (encipher) {
      crypt_XteaEncipher(&ctx);
    } else {
      crypt_XteaDecipher(&ctx);
    }
  }
  ctx.budget = 0;
  StoreLe(block, ctx.v0);
  StoreLe(block + 4, ctx.v1);
  Wipe(ctx.key, sizeof ctx.key);
}

// The three 8-byte blocks are ciphered independently under the first 16 bytes of a key area, with
// no chaining between them, so block order does not matter and one routine serves both directions.
void CipherFrame(uint8_t frame[IMMO_FRAME], const uint8_t key[16], bool encipher) {
  uint32_t words[4];
  KeyWords(key, words);
  for (int b = 0; b < 3; ++b) CipherBlock(frame + 8 * b, words, encipher);
  Wipe(words, sizeof words);
}

void SetUpMasterKeys() {
  if (g_key_initial_calculated) return;
  immo_unwrap_master_keys(&g_setting, g_encryption_key_initial, g_decryption_key_initial);
  g_key_initial_calculated = true;
}

// Derivation starts from the masters each time and not from the previous working keys, so a given
// key-change value yields the same pair however many changes came before.
void UpdateKeys(uint32_t t) {
  SetUpMasterKeys();
  immo_derive_working_key(g_encryption_key_initial, t, g.encryption_key);
  immo_derive_working_key(g_decryption_key_initial, t, g.decryption_key);
}

// Only marks that something arrived; InterfaceBufferUpdate copies the data later. A new stamp
// before that copy restarts the wait.
void StampSnapshot() {
  g.snapshot.stamp = ctl::CallCore<ctl_rt::slot::kProcessTimeMs>();
  g.snapshot.pending = 1;
}

// The dataflow side sees a frame from the first call after the millisecond clock has passed its
// arrival; the stamps compare modulo 2^32.
void InterfaceBufferUpdate() {
  if (g.snapshot.pending == 0) return;
  const uint32_t now = ctl::CallCore<ctl_rt::slot::kProcessTimeMs>();
  // The signed difference survives the clock's wrap: with stamp 0xFFFFFFFF and now 1 it is 2, so
  // the frame is taken over. Within the same millisecond it is 0 and the frame stays pending.
  if (static_cast<int32_t>(now - g.snapshot.stamp) <= 0) return;
  g.snapshot.pending = 0;
  g.snapshot.stamp = 0;
  // Copies data_in as it stands now together with its validity. After a loss of synchronism the
  // old fields can therefore still be here with valid at 0, so readers must test valid first.
  g.snapshot.data = g.data_in;
  g.snapshot.valid = static_cast<uint32_t>(g.data_in_valid);
  if (g.snapshot.valid == 0 || (g.snapshot.data.flags & IMMO_FLAG_DETECTED) == 0) g.bkgnd_msg_key_info_sent_count = 0;
}

// Deciphers a copy and fills the fields before the CRC is known, so a corrupt frame also
// overwrites data_in. Callers must look at checksum before using the other fields.
void DecodeInputData() {
  uint8_t p[IMMO_FRAME];
  std::memcpy(p, g.data_in_encoded, sizeof p);
  CipherFrame(p, g.decryption_key, false);
  immo_data_in_tag& d = g.data_in;
  d.status = p[0];
  d.match_index = p[1];
  d.spare[0] = p[2];
  d.spare[1] = p[3];
  d.flags = p[4];
  // The serial number is split around word_a: its top byte is p[5] and the rest p[8] to p[10].
  // Bytes 0x12, 0x34, 0x56, 0x78 there give 0x12345678. The priority level is split around word_b
  // in the same way, with its lowest byte in p[16].
  d.serial_number = static_cast<uint32_t>(p[5]) << 24 | static_cast<uint32_t>(p[8]) << 16 |
                    static_cast<uint32_t>(p[9]) << 8 | p[10];
  d.priority_level = static_cast<uint32_t>(p[11]) << 24 | static_cast<uint32_t>(p[12]) << 16 |
                     static_cast<uint32_t>(p[13]) << 8 | p[16];
  if (d.priority_level == 0) d.priority_level = 1;
  d.key_type = p[19];
  d.reply_item = p[17];
  d.reply_value = p[18];
  d.word_a = static_cast<uint16_t>(p[6] << 8 | p[7]);
  d.word_b = static_cast<uint16_t>(p[14] << 8 | p[15]);
  const uint16_t received = static_cast<uint16_t>(p[22] << 8 | p[23]);
  // A checksum of 0 stands for a failed check, so a frame whose correct CRC happens to be 0 is
  // refused as well.
  d.checksum = immo_frame_crc(p) == received ? received : 0;
  // Packs item, value and a reply marker in bit 23: item 10 with value 3 gives 2563, or 0x800A03
  // when the reply flag is set.
  g.key_operator_data = static_cast<uint32_t>(d.reply_item) * 256 + d.reply_value +
                        ((d.flags & IMMO_FLAG_REPLY) != 0 ? 0x800000u : 0u);
  Wipe(p, sizeof p);
}

// Builds one outgoing frame from the head of the command queue. With no unsent command, byte 0
// stays 0 and the frame carries just the random bytes and the CRC.
void EncodeOutputData() {
  uint8_t q[IMMO_FRAME] = {};
  const int r1 = std::rand(), r2 = std::rand();  // nonces: the device's protocol has no replay guard
  q[6] = static_cast<uint8_t>(r1 >> 8);
  q[7] = static_cast<uint8_t>(r1);
  q[14] = static_cast<uint8_t>(r2 >> 8);
  q[15] = static_cast<uint8_t>(r2);
  if (g.cmd_count != 0) {
    immo_cmd_tag& head = g.cmds[0];
    if (head.id != IMMO_CMD_IDLE && head.sent == 0) {
      q[0] = head.id;
      q[1] = head.param3;
      q[2] = head.param2;
      q[3] = head.param1;
      q[4] = head.param0;
    }
    // A command rides in one frame only. The entry stays at the head after that, and later frames
    // leave the command bytes zero until the queue's head changes.
    head.sent = 1;
  }
  const uint16_t crc = immo_frame_crc(q);
  q[22] = static_cast<uint8_t>(crc >> 8);
  q[23] = static_cast<uint8_t>(crc);
  CipherFrame(q, g.encryption_key, true);
  std::memcpy(g.out_frame, q, sizeof q);
  g.out_count = IMMO_FRAME;
}

// Sends the next byte of the frame: out_count 24 gives index 0 and out_count 1 gives index 23.
// When the frame is used up, the last pair is repeated, so the device sees no new index.
void SetDataOut(int32_t* index, int32_t* byte) {
  if (g.out_count != 0) {
    g.last_out_index = IMMO_FRAME - static_cast<int32_t>(g.out_count);
    g.last_out_byte = g.out_frame[g.last_out_index];
    --g.out_count;
  }
  *index = g.last_out_index;
  *byte = g.last_out_byte;
}

// Collects bytes strictly in index order. The last one triggers the whole chain: key update,
// decoding, validity, snapshot stamp, state machine and the next outgoing frame.
void SetDataIn(int32_t index, int32_t byte) {
  if (index == g.sync_idx) {
    g.data_in_encoded[g.sync_idx++] = static_cast<uint8_t>(byte);
    if (g.sync_idx == IMMO_FRAME) {
      uint32_t t = 0;
      ctl::CallCore<ctl_rt::slot::kImmobiliserKeyChange>(0, &t);
      // The working keys must follow the key-change value before decoding, because the frame just
      // completed is deciphered with them. An unchanged value skips the derivation.
      if (t != g.last_sent_time) {
        UpdateKeys(t);
        g.last_sent_time = t;
      }
      DecodeInputData();
      std::memset(g.data_in_encoded, 0, sizeof g.data_in_encoded);
      if (g.data_in.checksum != 0) {
        g.data_in_valid = 1;
        g.data_in_valid_lzs = (g.data_in.flags & IMMO_FLAG_DETECTED) != 0;
      } else {
        g.data_in_valid = 0;
        g.data_in_valid_lzs = 0;
      }
      StampSnapshot();
      // A complete run of indices counts as synchronism even if the CRC failed; validity is
      // tracked apart from it in data_in_valid.
      g.synchronous = 1;
      g.sync_timeout = IMMO_SYNC_TIMEOUT;
      g.sync_idx = 0;
      state_machine_run();
      // Encoding comes after the state machine so that the frame takes the queue head as that run
      // left it. A frame still being sent is not overwritten; the next one is then encoded after a
      // later reception.
      if (g.out_count == 0) EncodeOutputData();
    }
  } else {
    // An unexpected index, a repeated one included, discards the partial frame. Synchronism
    // survives IMMO_SYNC_TIMEOUT such cycles since the last complete frame and ends on the one
    // after.
    if (g.sync_timeout > 0) {
      --g.sync_timeout;
    } else {
      g.synchronous = 0;
    }
    g.sync_idx = 0;
  }
  // Runs on each call while out of step, so the invalid state reaches the snapshot by the same
  // delayed path as a frame.
  if (g.synchronous == 0) {
    g.data_in_valid = 0;
    StampSnapshot();
    g.data_in_valid_lzs = 0;
    g.keyreload = 0;
  }
}

// Reports from the snapshot and not from data_in, so the outputs change only when
// InterfaceBufferUpdate has taken a frame over. Without valid data the priority level is 1, the
// same floor the decoder applies.
void GetDataSeckey(kcg_bool* detected, kcg_bool* matched, kcg_bool* data_valid, int32_t* serial_number,
                   int32_t* priority_level, int32_t* key_type) {
  const immo_interface_buffer_tag& s = g.snapshot;
  if (s.valid == 0) {
    *detected = *matched = *data_valid = kcg_false;
    *serial_number = 0;
    *priority_level = 1;
    *key_type = 0;
    g.namespace_serial_number = 0;
    g.keyreload = 0;
    return;
  }
  // An all-ones serial number counts as none and becomes 0, which also rules out a match. The
  // match index is read as signed below, so 0 and 0x80 to 0xFF mean not matched.
  const uint32_t serial = s.data.serial_number == 0xFFFFFFFFu ? 0 : s.data.serial_number;
  *data_valid = kcg_true;
  *detected = (s.data.flags & IMMO_FLAG_DETECTED) != 0;
  *matched = static_cast<int8_t>(s.data.match_index) > 0 && serial != 0;
  *serial_number = static_cast<int32_t>(serial);
  g.namespace_serial_number = serial;
  *priority_level = static_cast<int32_t>(s.data.priority_level);
  *key_type = static_cast<int32_t>(s.data.key_type);
  // A reload is offered only while the state machine rests in one of two positions, and with
  // layout 1 only when a user id is set.
  g.keyreload = (g.key_operator_layout_id == 0 || (g.key_operator_layout_id == 1 && g.admission_key_user_id != 0)) &&
                (g.position == IMMO_WAIT_COMMAND || g.position == IMMO_BKGND);
}

// The key areas in the direction the device uses them; they never leave the module.
[[maybe_unused]] void immo_get_keys_encryption(uint8_t out[32]) { std::memcpy(out, g.decryption_key, 32); }
[[maybe_unused]] void immo_get_keys_decryption(uint8_t out[32]) { std::memcpy(out, g.encryption_key, 32); }

}  // namespace

// Puts the link in its start state with the masters themselves as working keys. A zeroed snapshot
// is neither valid nor pending, so readers report no key until a frame arrives.
void ResetLink() {
  SetUpMasterKeys();
  std::memcpy(g.encryption_key, g_encryption_key_initial, 32);
  std::memcpy(g.decryption_key, g_decryption_key_initial, 32);
  std::memset(&g.data_in, 0, sizeof g.data_in);
  std::memset(&g.snapshot, 0, sizeof g.snapshot);
  std::memset(g.out_frame, 0, sizeof g.out_frame);
  std::memset(g.data_in_encoded, 0, sizeof g.data_in_encoded);
  g.out_count = 0;
  g.last_out_index = IMMO_FRAME;  // no index the device takes
  g.last_out_byte = 0;
  g.data_in_valid = 0;
  g.data_in_valid_lzs = 0;
  g.keyreload = 0;
  g.sync_idx = 0;
  g.synchronous = 0;
  g.sync_timeout = 0;
  // Makes the first complete frame derive working keys, as its key-change value then differs from
  // the stored one unless it is all ones too.
  g.last_sent_time = 0xFFFFFFFFu;
}

// Clearing the flag makes the next SetUpMasterKeys unwrap again. Until ResetLink or UpdateKeys
// runs, the working keys are zero.
void WipeKeys() {
  Wipe(g_encryption_key_initial, sizeof g_encryption_key_initial);
  Wipe(g_decryption_key_initial, sizeof g_decryption_key_initial);
  Wipe(g.encryption_key, sizeof g.encryption_key);
  Wipe(g.decryption_key, sizeof g.decryption_key);
  g_key_initial_calculated = false;
}

}  // namespace immo

using immo::g;

extern "C" {

const immo_key_setting_t *immo_DefaultKeySetting(void) { return &immo::kDefaultSetting; }

// Copies the setting, so the caller may discard its own; null restores the default. Wiping the
// keys afterwards forces the new setting to be unwrapped at the next use.
void immo_SetKeySetting(const immo_key_setting_t *setting) {
  immo::Wipe(&immo::g_setting, sizeof immo::g_setting);
  immo::g_setting = setting != nullptr ? *setting : immo::kDefaultSetting;
  immo::WipeKeys();
}

// Deciphers 32 bytes per direction as four separate blocks. The unwrap key is already four words
// and skips the big-endian loading that byte keys go through. The setting must not be null.
void immo_unwrap_master_keys(const immo_key_setting_t *setting, uint8_t encryption[32], uint8_t decryption[32]) {
  std::memcpy(encryption, setting->encryption_wrapped, 32);
  std::memcpy(decryption, setting->decryption_wrapped, 32);
  for (int b = 0; b < 4; ++b) {
    immo::CipherBlock(encryption + 8 * b, setting->unwrap, false);
    immo::CipherBlock(decryption + 8 * b, setting->unwrap, false);
  }
}

// Enciphers the block (value, inverted value) once under each master half: half 0 fills area bytes
// 0 to 7, half 1 fills 8 to 15. Those 16 bytes are what CipherFrame uses; bytes 16 to 31 keep the
// master's copy.
void immo_derive_working_key(const uint8_t master[32], uint32_t key_change, uint8_t area[32]) {
  std::memcpy(area, master, 32);
  uint8_t block[8];
  uint32_t words[4];
  for (int half = 0; half < 2; ++half) {
    immo::StoreLe(block, key_change);
    immo::StoreLe(block + 4, ~key_change);
    immo::KeyWords(master + 16 * half, words);
    immo::CipherBlock(block, words, true);
    std::memcpy(area + 8 * half, block, 8);
  }
  immo::Wipe(words, sizeof words);
  immo::Wipe(block, sizeof block);
}

void immo_frame_encipher(uint8_t frame[IMMO_FRAME], const uint8_t key[16]) { immo::CipherFrame(frame, key, true); }
void immo_frame_decipher(uint8_t frame[IMMO_FRAME], const uint8_t key[16]) { immo::CipherFrame(frame, key, false); }

// Covers bytes 0 to 21 of the plain frame, as bytes 22 and 23 carry the result, high byte first.
// It must run before enciphering and after deciphering.
uint16_t immo_frame_crc(const uint8_t plain[IMMO_FRAME]) {
  return crc16_close(crc16_memory(plain, 22, crc16_init_itut()));
}

int32_t immo_get_data_valid(void) { return static_cast<int32_t>(g.snapshot.valid); }

void immo_base(int32_t index_in, int32_t byte_in, int32_t *index_out, int32_t *byte_out, kcg_bool *detected,
               kcg_bool *matched, kcg_bool *data_valid, int32_t *serial_number, int32_t *priority_level,
               int32_t *key_type) {
  if (!immo::g_initialised) {  // the library has not started the immobiliser yet
    *index_out = IMMO_FRAME;
    *byte_out = 0;
    *detected = *matched = *data_valid = kcg_false;
    *serial_number = 0;
    *priority_level = 1;
    *key_type = 0;
    return;
  }
  // The order fixes the timing. The snapshot is refreshed before this cycle's byte is taken in,
  // and the outgoing byte is picked first, so a frame encoded in this call starts leaving in the
  // next one.
  immo::ServeReloadMailbox();
  immo::InterfaceBufferUpdate();
  // SetDataIn runs the state machine only at the end of a frame; in the two admission positions it
  // also advances on each call.
  if (g.position == IMMO_SET_ADMISSION || g.position == IMMO_RESET_ADMISSION) state_machine_run();
  immo::SetDataOut(index_out, byte_out);
  immo::SetDataIn(index_in, byte_in);
  immo::GetDataSeckey(detected, matched, data_valid, serial_number, priority_level, key_type);
  immo::Publish();
}

// Turns rising edges of the three requests into jobs, at most one per call, with remove_all ahead
// of remove and remove ahead of match. If remove and match rise together, only the removal is
// queued, and match has to fall and rise again.
void immo_immobiliser_functions(int32_t remove_all, int32_t remove, int32_t match, int32_t *busy, int32_t *status,
                                int32_t *match_index) {
  *busy = *status = *match_index = 0;
  if (!immo::g_initialised) return;
  immo::InterfaceBufferUpdate();
  // Leaving before the previous levels are stored means that a request already held at 1 when the
  // link becomes valid still counts as an edge then.
  if (g.snapshot.valid == 0) return;
  int32_t queued = 0;
  if (g.prev_remove_all == 0 && remove_all == 1) {
    queued = job_buffer_add_job(IMMO_JOB_REMOVE_ALL);
  } else if (g.prev_remove == 0 && remove == 1) {
    queued = job_buffer_add_job(IMMO_JOB_REMOVE);
  } else if (g.prev_match == 0 && match == 1) {
    queued = job_buffer_add_job(IMMO_JOB_MATCH);
  }
  if (queued != 0) state_machine_run();
  g.prev_remove_all = remove_all;
  g.prev_remove = remove;
  g.prev_match = match;
  // Busy combines the device's own flag with the state machine's position and uses the live
  // data_in, while status and match index come from the delayed snapshot.
  const bool function_state = g.position == IMMO_DELETE_ALL || g.position == IMMO_DELETE_MATCH || g.position == IMMO_MATCH;
  *busy = g.data_in_valid == 1 && ((g.data_in.flags & IMMO_FLAG_BUSY) != 0 || function_state);
  if (g.snapshot.valid == 1) {
    *status = static_cast<int32_t>(g.snapshot.data.status);
    *match_index = g.snapshot.data.match_index;
  }
  immo::Publish();
}

}  // extern "C"
