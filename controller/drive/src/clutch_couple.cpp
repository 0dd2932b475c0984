// Couple sequence, clutch current and gearshift permission of the 2+1 drive.
#include "drive/clutch_couple.h"

#include "ctl/parameters.h"
#include "operators/numeric.h"

namespace {

constexpr kcg_int kPurgeWaitMs = 10000;
constexpr kcg_real kClosingRampRange = 50.0f;
constexpr kcg_real kCloseAtOnceKmh = 2.0f;
constexpr double kSpeedBand = 5.0;

// A and B within 5 of each other, both bounds inclusive.
bool Within(kcg_real a, kcg_real b) {
  // Converted to double first, so that float rounding does not shift the limits: 95 against 100
  // passes, 94.9 does not.
  return static_cast<double>(a) >= static_cast<double>(b) - kSpeedBand &&
         static_cast<double>(a) <= static_cast<double>(b) + kSpeedBand;
}

kcg_int ModulationCurrent(kcg_int base) {
  return ctl_wrap_add(ctl_wrap_add(base, CDDrCluFactMod), CDDrCluFactModOffset);
}

}  // namespace

extern "C" {

void opClutchProcess_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->state = COUPLE_COUPLED;
  TON_init_ValidatedFunctions(&outC->full_current_wait);
  TON_init_ValidatedFunctions(&outC->couple_start_wait);
  TON_init_ValidatedFunctions(&outC->modulation_hold);
}

// The state is left as it is, since each call of the process derives it anew from s.
void opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  TON_reset_ValidatedFunctions(&outC->full_current_wait);
  TON_reset_ValidatedFunctions(&outC->couple_start_wait);
  TON_reset_ValidatedFunctions(&outC->modulation_hold);
}

// Moves at most one step per call along NOT_COUPLED, START, MODULATION, CLOSING, COUPLED, judged
// from the state passed in. Each timer runs only in its own state. COUPLED and RELEASED_MIN have
// no exit here and no branch leads to NOT_COUPLED, so those changes have to come in through s.
void opClutchProcess_privDrive_pkDrive2p1_pkClutch(kcg_tag_tCoupleState s, kcg_bool couple_request,
                                                   kcg_real speed_percentage, kcg_int couple_start_time,
                                                   kcg_int previous_current, kcg_real machine_speed,
                                                   outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  // Needs an exact match with the full current, held for the delay; one unit less keeps the state
  // in closing.
  TON_ValidatedFunctions(previous_current == CDDrCluImax && s == COUPLE_CLOSING, CDCltchCpleEPMot100Delay,
                         &outC->full_current_wait);
  TON_ValidatedFunctions(s == COUPLE_START, couple_start_time, &outC->couple_start_wait);
  TON_ValidatedFunctions(s == COUPLE_MODULATION, CDCltchModHoldT, &outC->modulation_hold);
  if (outC->full_current_wait.out) {
    outC->state = COUPLE_COUPLED;
  } else if (s == COUPLE_MODULATION && (outC->modulation_hold.out || machine_speed <= kCloseAtOnceKmh ||
                                        speed_percentage >= CRCltchModShutDownPerc)) {
    // Modulation ends at the first of three events: the hold time is over, the machine is at 2
    // km/h or slower, or the speed percentage has reached its limit.
    outC->state = COUPLE_CLOSING;
  } else if (outC->couple_start_wait.out) {
    outC->state = COUPLE_MODULATION;
  } else if (s == COUPLE_NOT_COUPLED && couple_request) {
    outC->state = COUPLE_START;
  } else {
    outC->state = s;
  }
}

void opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->current = 0;
  outC->override_active = kcg_false;
  outC->override_value = 0.0f;
  outC->computed = 0;
  outC->init = kcg_true;
  Ramp1Time_init(&outC->closing_ramp);
  TON_init_ValidatedFunctions(&outC->purge_wait);
}

void opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->closing_ramp);
  TON_reset_ValidatedFunctions(&outC->purge_wait);
}

void opClutchSetCur_privDrive_pkDrive2p1_pkClutch(kcg_tag_tCoupleState s, kcg_real machine_speed,
                                                  kcg_int previous_current, kcg_int modulation_base,
                                                  kcg_tag_tGearshiftMode mode, kcg_bool /*unused*/,
                                                  kcg_bool override_active, kcg_real override_current,
                                                  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->override_active = override_active;
  outC->override_value = override_current;
  // Runs in mode 6 whatever the couple state, so the 10 s may already be over when NOT_COUPLED is
  // entered.
  TON_ValidatedFunctions(mode == 6, kPurgeWaitMs, &outC->purge_wait);
  // Outside closing the ramp restarts every cycle, so closing starts at its input: the full current,
  // or the modulation current when the very first cycle is already closing.
  if (s != COUPLE_CLOSING) Ramp1Time_reset(&outC->closing_ramp);
  // init has to be read before the next line clears it; from the second cycle on the ramp input is
  // the full current.
  const kcg_int ramp_in = outC->init ? ModulationCurrent(modulation_base) : CDDrCluImax;
  outC->init = kcg_false;
  Ramp1Time(static_cast<kcg_real>(ramp_in), CDDrRampupG3, CDDrRampupG3, kClosingRampRange, &outC->closing_ramp);
  switch (s) {
    case COUPLE_RELEASED_MIN:
      outC->computed = CDDrCluImin;
      break;
    case COUPLE_NOT_COUPLED:
      // The purge current needs both 10 s without a break in mode 6 and a speed above the
      // threshold; failing either, CDDrCluIG3 applies.
      outC->computed =
          outC->purge_wait.out && machine_speed > CRClutchPurgeG3ThresKmh ? CDClutchPurgeG3 : CDDrCluIG3;
      break;
    case COUPLE_COUPLED:
    case COUPLE_START:
      // START gets the same full current as COUPLED; the change to the modulation current follows
      // when couple_start_time is over and the state moves on.
      outC->computed = CDDrCluImax;
      break;
    case COUPLE_MODULATION:
      outC->computed = ModulationCurrent(modulation_base);
      break;
    case COUPLE_CLOSING:
      // Truncation means that the process sees the full current only once the ramp has arrived:
      // with a maximum of 900, a ramp value of 899.6 becomes 899 and does not match.
      outC->computed = ctl_trunc_to_int(outC->closing_ramp.out);
      break;
    default:
      outC->computed = previous_current;
      break;
  }
  // An override changes only current; computed keeps the value that belongs to the couple state.
  outC->current = override_active ? ctl_trunc_to_int(override_current) : outC->computed;
}

// Returns next if the current mode may be left now, otherwise fallback; next itself is not
// examined.
kcg_tag_tGearshiftMode opGearshift_privDrive_pkDrive2p1_pkGearshift(kcg_tag_tGearshiftMode current,
                                                                    kcg_tag_tGearshiftMode next,
                                                                    kcg_tag_tCoupleState couple_state,
                                                                    kcg_real speed_a, kcg_real speed_b,
                                                                    kcg_tag_tGearshiftMode fallback) {
  bool permitted = false;
  switch (current) {
    case 0:
    case 1:
    case 3:
    case 6:
      permitted = true;
      break;
    case 2:
    case 5:
      // Modes 2 and 5 may be left only while the clutch is in its released state.
      permitted = couple_state == COUPLE_RELEASED_MIN;
      break;
    case 4:
      permitted = Within(speed_a, speed_b);
      break;
    case 7:
      permitted = Within(speed_a, speed_b) && couple_state == COUPLE_COUPLED;
      break;
    case 8:
      // Only the lower bound counts here: the drive may arrive faster than its target.
      permitted = static_cast<double>(speed_a) >= static_cast<double>(speed_b) - kSpeedBand &&
                  couple_state == COUPLE_COUPLED;
      break;
    // An unlisted mode leaves permitted false and so yields fallback.
    default:
      break;
  }
  return permitted ? next : fallback;
}

}  // extern "C"
