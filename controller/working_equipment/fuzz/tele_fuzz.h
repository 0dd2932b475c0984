// Arbitrary outside input through the telescopic boom: the load-moment system's presence, status
// value and alive counter into the link supervision, and the load moment (any bit pattern) with
// the operator's requests, boom angle, pressures and switches into the filter, the deactivation and
// the telescope operator. Each 32 bytes of input are one cycle. The selected status value is 0 or a
// source's value (0 while blocked), every limit lies within 0 ... 100 and every current and request
// is finite. Needs an active host run-time with the speed tables installed; false when an output
// left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkWETele.h"

namespace tele_fuzz {

// A value in lower ... upper from 16 bits of input.
inline float Span(uint16_t raw, float lower, float upper) {
  return lower + (upper - lower) * static_cast<float>(raw) / 65535.0f;
}

inline bool Limit(kcg_real v) { return std::isfinite(v) && v >= 0.0f && v <= 100.0f; }

inline void Parameters() {
  DRWETeleFD_RedFiltAlpha = DRWETeleFD_PrsFiltAlpha = 0.5f;
  DRWETeleFD_CC34PcMaxULL = 40;
  DRWETeleFD_CC34PcMaxOLL = 60;
  DRWETeleFD_BuckUpPcMaxULL = 30;
  DRWETeleFD_BuckUpPcMaxOLL = 50;
  DRWETeleFD_TeleUpPcMaxULL = 20;
  DRWETeleFD_TeleUpPcMaxOLL = 40;
  DRWETeleFD_LiftDnPcMaxULL = 50;
  DRWETeleFD_LiftDnPcMaxOLL = 70;
  DRWETeleFD_DeltaPmax = 100;
  DRWETeleBuckDnJoyMaxHiPrs = 40;
  DDWETeleBuckPcMaxRmpTm = 600;
  DDWETeleLiftPcMaxRmpTm = 450;
  DDWETeleJoyRmpTmAcc = 300;
  DDWETeleJoyRmpTmBrk = 150;
  DDWETeleDnAutoRampAcc = 600;
  DDWETeleDnAutoRampBrk = 900;
  DRWETeleDnAutoJoyIndSw = -20;
  DRWETeleVXRR_LMPcLiftUpBeg = DRWETeleVXRR_LMPrcLiftBeg = DRWETeleVXRR_LMPrcTeleBeg = 10;
  DRWETeleVXRR_LMPrcLiftBegMax = 15;
  DRWET_VXRR_LMPrcLiftBegTI = 12;
  DRWET_VXRR_LMPrcLiftBegMaxTI = 18;
  DRWETeleVXRR_LMPrcLiftD = DRWETeleVXRR_LMPrcTeleD = 5;
  DRWET_VXRR_JoyPcMinLiftTI = 20;
  DRWETeleVXRR_LMRMLiftPrcMin = DRWETeleVXRR_LMRMTelePrcMin = 5;
  DDWETeleVXRR_LMRMLiftRmpAcc = DDWETeleVXRR_LMRMTeleRmpAcc = 600;
  DDWETeleVXRR_LiftTableID = 5410;
  DDWETeleHPSR_TableID = 5420;
  DRWETeleHPSR_GammaJoyMax = 20;
  DRWETeleHPSR_GammaMax_D = 5;
  DRWETeleHPSR_JoyMinLMmin = 30;
  DRWETeleHPSR_JoyMinLMmax = 60;
  DRWET_HPSR_TIFact = 1;
  CRWEGeo_gammaMax = 1.05f;
  DRWETele_LMFiltMachSpdMin = 2;
  DRWETele_LMFiltMachSpdMax = 20;
  DRWETele_LMFiltAlphaMin = 0.5f;
  DRWETele_LMFiltAlphaMax = 0.9f;
  CRWEValveCurrMin = 200;
  CRWEValveCurrMinOpp = 100;
  CRWETeleUpCurrMoveBeg = 560;
  CRWETeleDnCurrMoveBeg = 540;
  CRWETeleUpCurrMax = 1000;
  CRWETeleDnCurrMax = 950;
  DRWETeleVlv_AlphaLowDn = 0.5f;
}

inline bool RunTeleInputs(const uint8_t* data, size_t size) {
  static outC_VXRConnection link;
  static outC_TeleLMFilt_pkSIWEFunctions filter;
  static outC_TeleLLMCDeactivated_pkSIWEFunctions deactivation;
  static outC_opWETele tele;
  std::memset(&link, 0xA5, sizeof link);
  std::memset(&filter, 0xA5, sizeof filter);
  std::memset(&deactivation, 0xA5, sizeof deactivation);
  std::memset(&tele, 0xA5, sizeof tele);
  VXRConnection_init(&link);
  VXRConnection_reset(&link);
  TeleLMFilt_init_pkSIWEFunctions(&filter);
  TeleLMFilt_reset_pkSIWEFunctions(&filter);
  TeleLLMCDeactivated_init_pkSIWEFunctions(&deactivation);
  TeleLLMCDeactivated_reset_pkSIWEFunctions(&deactivation);
  opWETele_init(&tele);
  opWETele_reset(&tele);
  Parameters();

  bool ok = true;
  float previous_lift = 0;
  for (size_t at = 0; at + 32 <= size; at += 32) {
    float lm;
    int32_t value, counter, second_value;
    uint16_t raw[6];
    uint16_t flags;
    std::memcpy(&lm, data + at, 4);
    std::memcpy(&value, data + at + 4, 4);
    std::memcpy(&counter, data + at + 8, 4);
    std::memcpy(&second_value, data + at + 12, 4);
    std::memcpy(raw, data + at + 16, sizeof raw);
    std::memcpy(&flags, data + at + 28, 2);
    auto bit = [flags](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };
    DXWETeleFD_Enable = bit(8);
    CXWETeleLMMCDisable = bit(9);
    DDWETele_LMFiltSize = data[at + 30] % 8;
    DXWETele_VXRR_PcLimJoyMaxPos = bit(10);

    VXRConnection(bit(0), second_value, bit(1), value, counter, bit(2), &link);
    ok = ok && (link.selected == 0 || link.selected == value || link.selected == second_value);
    ok = ok && (!bit(2) || link.selected == 0);

    const float tele_request = Span(raw[0], -100, 100), lift_request = Span(raw[1], -100, 100);
    const float angle = Span(raw[2], -20, 90);
    const kcg_int error = link.lm_active ? 0 : 101;
    TeleLMFilt_pkSIWEFunctions(lm, Span(raw[3], 0, 40), &filter);
    TeleLLMCDeactivated_pkSIWEFunctions(filter.out, bit(3), bit(4), angle, error, lift_request, tele_request, 0,
                                        &deactivation);
    opWETele(tele_request, 0, kcg_false, error, filter.out, filter.out, lift_request, angle, bit(4),
             deactivation.deactivated, Span(raw[4], 0, 3000), previous_lift, Span(raw[5], -100, 100),
             Span(raw[4], 0, 400), Span(raw[5], 0, 400), Span(raw[3], 0, 400), Span(raw[2], 0, 400), bit(5), &tele);
    previous_lift = tele.limited_lift_request;
    ok = ok && Limit(tele.lift_up_limit) && Limit(tele.lift_dn_limit) && Limit(tele.bucket_reduction) &&
         Limit(tele.bucket_dn_limit) && Limit(tele.cc_limit) && std::isfinite(tele.curr_up) &&
         std::isfinite(tele.curr_dn) && std::isfinite(tele.limited_lift_request) &&
         std::fabs(tele.previous_tele_request) <= 100.0f;
  }
  return ok;
}

}  // namespace tele_fuzz
