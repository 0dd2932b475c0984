// The immobiliser operator of the anti-theft function.
#include "immobiliser/opImmobilizer.h"

#include <cstring>

#include "ctl/parameters.h"

extern "C" {

// Leaves the outputs as they are and only arms the first-cycle flags, which make the next cycle
// ignore the stored states.
void opImmobilizer_reset(outC_opImmobilizer *outC) {
  outC->req_clear = kcg_true;
  outC->key_first = kcg_true;
  outC->presence_first = kcg_true;
  outC->main_first = kcg_true;
  FallingEdge_reset_digital(&outC->busy_falls);
  TON_reset_ValidatedFunctions(&outC->removal);
  CANConnection_reset_pkImmobilizer(&outC->connection);
}

void opImmobilizer_init(outC_opImmobilizer *outC) {
  // Clearing must come first, since it would wipe whatever the nested init calls have set up.
  std::memset(outC, 0, sizeof *outC);
  FallingEdge_init_digital(&outC->busy_falls);
  TON_init_ValidatedFunctions(&outC->removal);
  CANConnection_init_pkImmobilizer(&outC->connection);
  opImmobilizer_reset(outC);
}

namespace {

// With the function off, the permit input passes straight through and the key counts as accepted,
// so nothing is blocked. Main state 0 makes the next enabled cycle run the entry resets.
void Off(kcg_bool permit, outC_opImmobilizer *o) {
  o->serial_matched = o->index_out = o->byte_out = o->key_type = o->serial_high = o->serial_low = o->status = 0;
  o->on = o->checking = o->no_accepted_key = o->master_stopped = o->busy = o->master_permit = kcg_false;
  o->accepted = kcg_true;
  o->permit = permit;
  o->main_state = 0;
}

}  // namespace

// Each cycle settles the main state, then key presence, then the key state, and sets the outputs
// from these. Requests to the key device are computed after the link call, so they take effect one
// cycle later.
void opImmobilizer(kcg_bool permit, kcg_int index_in, kcg_int byte_in, kcg_bool engine_running, kcg_bool permit_2,
                   kcg_bool remove_all, outC_opImmobilizer *o) {
  // Main state: off and on follow the correction value in the same cycle.
  bool entered_on = false;
  if (o->main_first || o->main_state == 0) {
    o->active_main_state = CXAntiTheftEnable ? 1 : 0;
    entered_on = o->active_main_state == 1;
  } else {
    o->active_main_state = CXAntiTheftEnable ? 1 : 0;
  }
  o->main_first = kcg_false;
  if (o->active_main_state == 0) {
    Off(permit, o);
    return;
  }

  o->on = kcg_true;
  o->oem = CXHorskIMMEnable != 0;
  // Drops pending requests, presence, timer and edge memory, so nothing from before the function
  // was off carries over.
  if (entered_on) {
    o->req_clear = kcg_true;
    CANConnection_reset_pkImmobilizer(&o->connection);
    o->presence_first = kcg_true;
    TON_reset_ValidatedFunctions(&o->removal);
    o->key_first = kcg_true;
    FallingEdge_reset_digital(&o->busy_falls);
  }

  kcg_int presence = 0;
  if (!o->presence_first) {
    presence = o->presence;
    // The removal timer is restarted in the cycle after a key appeared, so it measures only the
    // present key's absence.
    if (presence == 1 && o->presence_entered) TON_reset_ValidatedFunctions(&o->removal);
  }

  kcg_bool detected = kcg_false, matched = kcg_false;
  kcg_int status = 0;
  // In this mode the link is not called; detected stays false, so no key can become present.
  if (!o->oem) {
    const kcg_bool match = o->req_clear ? kcg_false : o->req_match;
    const kcg_bool remove = o->req_clear ? kcg_false : o->req_remove_all;
    CANConnection_pkImmobilizer(index_in, byte_in, engine_running, match, remove, &o->connection);
    detected = o->connection.detected;
    matched = o->connection.matched;
    status = o->connection.status;
  }

  // Presence: a key counts as gone once it has been missing for the debounce time.
  bool key_entered = false;
  if (presence == 0) {
    if (detected) {
      presence = 1;
      key_entered = true;
    }
    o->presence_entered = detected;
  } else {
    TON_ValidatedFunctions(!detected, IMMO_REMOVAL_DEBOUNCE_MS, &o->removal);
    if (o->removal.out) presence = 0;
    o->presence_entered = o->removal.out;
  }
  // A newly inserted key begins at checking, whatever state the previous key ended in.
  if (key_entered) o->key_first = kcg_true;

  kcg_int key_state = 0;
  bool transition = false;
  if (presence == 1) {
    key_state = o->key_first ? IMMO_KEY_CHECKING : o->key_state;
    // Checking is left in the same cycle if the key matches, or if permit is set or status is 0.
    // The transition flag then blocks a second change in the switch below.
    if (key_state == IMMO_KEY_CHECKING) {
      if (matched) {
        key_state = IMMO_KEY_ACCEPTED;
        transition = true;
      } else if (permit || status == 0) {
        key_state = IMMO_KEY_TEACHING;
        transition = true;
      }
    }
  }

  if (!o->oem) {
    o->req_match = presence == 1 && key_state == IMMO_KEY_TEACHING;
    o->req_remove_all = presence == 1 && key_state == IMMO_KEY_MASTER && remove_all;
    o->index_out = o->connection.index_out;
    o->byte_out = o->connection.byte_out;
    o->key_type = o->connection.key_type;
    o->busy = o->connection.busy;
    o->req_clear = kcg_false;
  } else {
    o->index_out = o->byte_out = o->key_type = 0;
    o->busy = kcg_false;
  }
  // The device's serial number is unsigned: split it as such for the display.
  const uint32_t serial = o->oem ? 0u : static_cast<uint32_t>(o->connection.serial_number);
  // Splits the number into two display parts of up to six low digits: 4294967295 becomes 4294 and
  // 967295.
  o->serial_high = static_cast<kcg_int>(serial / 1000000u);
  o->serial_low = static_cast<kcg_int>(serial % 1000000u);
  o->status = o->oem ? 0 : status;
  FallingEdge_digital(o->busy, &o->busy_falls);
  // The end of a busy phase drives two changes below: teaching moves to accepted, and master moves
  // back to teaching.
  const bool busy_fell = o->busy_falls.out != 0;
  o->main_state = 1;
  o->serial_matched = matched ? static_cast<kcg_int>(serial) : 0;
  o->presence_first = kcg_false;

  if (presence == 0) {
    o->accepted = o->checking = kcg_false;
    o->no_accepted_key = kcg_true;
    o->master_stopped = o->master_permit = kcg_false;
    o->permit = permit;
    o->presence = 0;
    return;
  }
  o->presence = 1;
  switch (key_state) {
    case IMMO_KEY_TEACHING:
      // The key_state stored in this switch applies from the next cycle; the other outputs still
      // belong to the current state.
      o->key_state = !transition && busy_fell ? IMMO_KEY_ACCEPTED : IMMO_KEY_TEACHING;
      o->permit = o->accepted = o->checking = o->no_accepted_key = o->master_stopped = o->master_permit = kcg_false;
      break;
    case IMMO_KEY_CHECKING:
      o->checking = o->no_accepted_key = kcg_true;
      o->permit = permit;
      o->accepted = o->master_stopped = o->master_permit = kcg_false;
      o->key_state = IMMO_KEY_CHECKING;
      break;
    case IMMO_KEY_ACCEPTED:
      // Promotion to master waits at least one cycle after acceptance and needs match index 1,
      // which the connection reports as master.
      o->key_state = !transition && !o->oem && o->connection.master ? IMMO_KEY_MASTER : IMMO_KEY_ACCEPTED;
      o->accepted = kcg_true;
      o->permit = o->checking = o->no_accepted_key = o->master_stopped = o->master_permit = kcg_false;
      break;
    default:  // master key
      o->permit = o->master_permit = permit || permit_2;
      // The stop signal depends only on the engine, while permit and master_permit follow either
      // permit input.
      o->master_stopped = !engine_running;
      o->accepted = kcg_true;
      o->checking = o->no_accepted_key = kcg_false;
      o->key_state = busy_fell ? IMMO_KEY_TEACHING : IMMO_KEY_MASTER;
      break;
  }
  o->key_first = kcg_false;
}

}  // extern "C"
