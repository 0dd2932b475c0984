// The engine's DM1 lamps: a warning lamp for protect, amber warning and malfunction indicator,
// flashing as the first of protect, malfunction indicator and amber that is on; a stop lamp for
// the red stop lamp.
#include "ctl/parameters.h"
#include "machine/privECU.h"
#include "reception.h"

namespace {
// Half period handed to opDM1Flash_privECU: flash status 1 gives dark and lit phases of 450 ms
// each, status 0 doubles them to 900 ms.
constexpr kcg_int kHalfPeriodMs = 450;
constexpr kcg_int kOn = 1;
// Neither 0 nor 1, so the flasher would take it as steady. It stays in place only when no warning
// lamp is on, and then the request is off and the lamp dark.
constexpr kcg_int kNoFlash = 3;
}  // namespace

extern "C" {

void opDM1Handler_init_privECU(outC_opDM1Handler_privECU *outC) {
  outC->timeout = kcg_true;
  outC->stop_lamp = kcg_true;
  outC->warning_lamp = kcg_true;
  for (int i = 0; i < 4; ++i) {
    outC->lamp_status[i] = 0;
    outC->flash_status[i] = 0;
  }
  outC->init = kcg_true;
  outC->last_reception = 0;
  opDM1Flash_init_privECU(&outC->warning_flash);
  opDM1Flash_init_privECU(&outC->stop_flash);
}

void opDM1Handler_reset_privECU(outC_opDM1Handler_privECU *outC) {
  outC->init = kcg_true;
  opDM1Flash_reset_privECU(&outC->warning_flash);
  opDM1Flash_reset_privECU(&outC->stop_flash);
}

void opDM1Handler_privECU(kcg_int protect_lamp, kcg_int amber_lamp, kcg_int red_stop_lamp,
                          kcg_int malfunction_lamp, kcg_int now_ms, kcg_bool received, kcg_int protect_flash,
                          kcg_int amber_flash, kcg_int red_stop_flash, kcg_int malfunction_flash,
                          outC_opDM1Handler_privECU *outC) {
  // The timeout is only reported. The lamps below follow their inputs whether or not it is set.
  outC->timeout = machine::TimedOut(CXTimeoutCheckDM1, CDDelayTimeoutDM1, now_ms, received, &outC->init,
                                    &outC->last_reception);
  const kcg_int lamps[4] = {protect_lamp, amber_lamp, red_stop_lamp, malfunction_lamp};
  const kcg_int flashes[4] = {protect_flash, amber_flash, red_stop_flash, malfunction_flash};
  for (int i = 0; i < 4; ++i) {
    outC->lamp_status[i] = lamps[i];
    outC->flash_status[i] = flashes[i];
  }
  const bool warning = protect_lamp == kOn || amber_lamp == kOn || malfunction_lamp == kOn;
  kcg_int warning_flash = kNoFlash;
  // The first lamp that is on decides alone, even if it does not flash: protect on with flash
  // status 3 and amber on with status 1 give a steady lamp.
  if (protect_lamp == kOn) {
    warning_flash = protect_flash;
  } else if (malfunction_lamp == kOn) {
    warning_flash = malfunction_flash;
  } else if (amber_lamp == kOn) {
    warning_flash = amber_flash;
  }
  opDM1Flash_privECU(warning, warning_flash, kHalfPeriodMs, &outC->warning_flash);
  // The parameter masks only the output. The flasher keeps its rhythm, and the stop lamp is not
  // affected.
  outC->warning_lamp = outC->warning_flash.lamp && !CXTeskIgnoreDM1Warn;
  opDM1Flash_privECU(red_stop_lamp == kOn, red_stop_flash, kHalfPeriodMs, &outC->stop_flash);
  outC->stop_lamp = outC->stop_flash.lamp;
}

}  // extern "C"
