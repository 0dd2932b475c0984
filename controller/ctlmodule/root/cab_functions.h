// The cab and machine functions of the main root: engine automatic stop with the driver's
// activity, seat belt, driver profiles, service interval, universal I/O module, LED dimming,
// distance, inertial sensors, climate control, the regeneration records, the code lock and the
// machine analysis of the hydrostatic drive.
// Their records live in one struct of the root's context; the phases of main_root.cpp call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/aftertreatment.h"
#include "analysis/opImmoCodeLock.h"
#include "analysis/pkMachineAnalysis.h"
#include "climate/opAirCond.h"
#include "machine/opDriverProfile.h"
#include "machine/opEngineAutoStopSM.h"
#include "machine/opRead2InertSensors_SharedFunc.h"
#include "machine/opServiceInterval.h"
#include "machine/pkDistance.h"
#include "machine/pkLEDDimmable.h"
#include "machine/pkSeatBeltSwPriv.h"
#include "machine/pkUnivMod.h"
#include "operators/timers.h"
#include "raw_io.h"

// The cab's measured real readings in the order of their fault bits: the throttle pedal, the LED
// dimming curve input, the universal module's current and resistance inputs, and what the climate
// unit reports (its fan speed, its four flaps, the temperature its auxiliary-heat protection watches).
enum CabReading : int {
  kCabThrottle,
  kCabLedCurve,
  kCabUnivCurrent0,
  kCabUnivResistance0 = kCabUnivCurrent0 + UNIVMOD_CURRENTS,
  kCabClimateFanSpeed = kCabUnivResistance0 + UNIVMOD_RESISTANCES,
  kCabClimateFlap0,
  kCabClimateAuxTemp = kCabClimateFlap0 + 4,
  kCabReadings
};
static_assert(kCabReadings <= 32, "one fault bit a cab reading");

// The climate unit's readings among them: one that is not a number is the unit's fault.
constexpr uint32_t kCabClimateReadings = ((1u << (kCabClimateAuxTemp + 1)) - 1u) & ~((1u << kCabClimateFanSpeed) - 1u);

// The cab functions' records and what the root keeps between their calls.
typedef struct {
  // The cab's readings of the cycle as the operators get them: one that is not a number keeps the
  // last one that was (0 before any) and sets its bit in reading_faulty for that cycle.
  kcg_real reading[kCabReadings];
  kcg_real reading_last[kCabReadings];
  uint32_t reading_faulty;

  // the machine's inputs of the cycle
  kcg_real throttle;
  kcg_bool door_open, belt_fastened, settings_edit, lights_on;
  kcg_int driver_key;
  kcg_bool profile_reevaluate;
  kcg_int profile_delete;
  kcg_real led_curve_input;
  kcg_bool compressor_running;  // the climate unit's A/C compressor, also a demand of the cooling fan


  outC_TON_ValidatedFunctions stop_permit;  // the park brake closed for 450 ms

  kcg_int active_key;  // D/2/104 as last stored

  kcg_int service_due, service_remaining, service_last;
  kcg_bool service_window, service_due_now, service_overdue, service_customer_next, service_reset_pulse;


  // the code lock (its record and the regeneration records are kept in their own retained cells)
  kcg_bool code_record_sound;  // the code lock's stored record passed its check at start
  kcg_bool machine_released;

  // the machine analysis of the hydrostatic drive: the drive's own variant each cycle
  kcg_int drive_quadrant;       // 0 forward driven, 1 forward driving, 2 reverse driven, 3 reverse driving
  kcg_int drive_configuration;  // the 2+1 drive's: 1 no gas in first gear, 2 first gear, 3 second gear
} RootCabFunctions;
