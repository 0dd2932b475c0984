// Fixtures of the telescopic boom's tests: the machine's parameter set, the speed tables and a
// root that runs a step once per cycle.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ctl_host/machine_data.h"
#include "we_roots.h"

namespace we_test {

// The first two numbers are also written into the parameter set below as table IDs, so parameters
// and loaded tables have to agree on them. No parameter in that set uses kMissingTable.
constexpr int kLiftTable = 5410;
constexpr int kHighPositionTable = 5420;
constexpr int kMissingTable = 5499;

// The parameter set of the telescopic machine used throughout (times in ms).
inline void TeleParameters(RootPlayer& p) {
  // The tests' expected figures are worked out from these values, so a change here moves them.
  // Each ULL/OLL pair lies 20 apart, and the pressure-difference tests expect its middle at 1700
  // rpm: 30 and 50 give 40 for the bucket.
  const std::pair<const char*, double> values[] = {
      {"DXWETeleFD_Enable", 1}, {"CXWETeleLMMCDisable", 0},
      {"DDWETeleJoyRmpTmAcc", 300}, {"DDWETeleJoyRmpTmBrk", 150},
      {"DDWETeleDnAutoRampAcc", 600}, {"DDWETeleDnAutoRampBrk", 900}, {"DRWETeleDnAutoJoyIndSw", -20},
      {"CRWETeleUpCurrMoveBeg", 560}, {"CRWETeleDnCurrMoveBeg", 540}, {"CRWEValveCurrMin", 200},
      {"CRWEValveCurrMinOpp", 100}, {"CRWETeleUpCurrMax", 1000}, {"CRWETeleDnCurrMax", 950},
      {"DRWETeleVlv_AlphaLowDn", 0.5},
      {"DRWETeleFD_RedFiltAlpha", 0.5}, {"DRWETeleFD_PrsFiltAlpha", 0.5},
      {"DRWETeleFD_CC34PcMaxULL", 40}, {"DRWETeleFD_CC34PcMaxOLL", 60},
      {"DRWETeleFD_BuckUpPcMaxULL", 30}, {"DRWETeleFD_BuckUpPcMaxOLL", 50},
      {"DRWETeleFD_TeleUpPcMaxULL", 20}, {"DRWETeleFD_TeleUpPcMaxOLL", 40},
      {"DRWETeleFD_LiftDnPcMaxULL", 50}, {"DRWETeleFD_LiftDnPcMaxOLL", 70},
      {"DRWETeleFD_DeltaPmax", 100}, {"DRWETeleBuckDnJoyMaxHiPrs", 40},
      {"DDWETeleBuckPcMaxRmpTm", 600}, {"DDWETeleLiftPcMaxRmpTm", 450},
      {"DRWETeleVXRR_LMPcLiftUpBeg", 10}, {"DRWETeleVXRR_LMPrcLiftD", 5},
      {"DDWETeleVXRR_LiftTableID", kLiftTable}, {"DRWET_VXRR_JoyPcMinLiftTI", 20},
      {"DRWETeleVXRR_LMPrcLiftBeg", 10}, {"DRWETeleVXRR_LMPrcLiftBegMax", 15},
      {"DRWET_VXRR_LMPrcLiftBegTI", 12}, {"DRWET_VXRR_LMPrcLiftBegMaxTI", 18},
      {"DRWETeleVXRR_LMRMLiftPrcMin", 5}, {"DDWETeleVXRR_LMRMLiftRmpAcc", 600},
      {"DXWETele_VXRR_PcLimJoyMaxPos", 0},
      {"DDWETeleHPSR_TableID", kHighPositionTable}, {"DRWETeleHPSR_GammaJoyMax", 20},
      {"DRWETeleHPSR_GammaMax_D", 5}, {"DRWETeleHPSR_JoyMinLMmin", 30}, {"DRWETeleHPSR_JoyMinLMmax", 60},
      {"DRWET_HPSR_TIFact", 1},
      {"DRWETeleVXRR_LMPrcTeleBeg", 10}, {"DRWETeleVXRR_LMPrcTeleD", 5},
      {"DRWETeleVXRR_LMRMTelePrcMin", 5}, {"DDWETeleVXRR_LMRMTeleRmpAcc", 600},
      {"CRWEGeo_gammaMax", 60.0 * M_PI / 180.0},
      {"DDWETele_LMFiltSize", 3}, {"DRWETele_LMFiltMachSpdMin", 2}, {"DRWETele_LMFiltMachSpdMax", 20},
      {"DRWETele_LMFiltAlphaMin", 0.5}, {"DRWETele_LMFiltAlphaMax", 0.9},
      {"CRWEGeo_K59", 4000}, {"CRWEGeo_Z3_MAX", 7000}};
  // A test that needs another value must call SetParameter after this function, as FilterRun does;
  // set earlier, it would be overwritten if it is in the list.
  for (const auto& [name, value] : values) p.SetParameter(name, value);
}

inline void TeleTables(RootPlayer& p) {
  ctl_host::MachineData data;
  // The path is joined from two adjacent literals, so the build has to define WE_TABLES as a
  // quoted string.
  data.ParseFile(WE_TABLES "/tele.txt");
  data.Install(p.rt());
}

// A root that only runs a step each cycle (operators kept by the test itself).
inline RootPlayer::Root StepRoot(std::function<void()> load, std::function<void(RootPlayer&)> step) {
  // Whatever the two functions capture by reference must outlive the run.
  return {std::move(load), std::move(step)};
}

// Reads a recorded cell back from its text, so the result is only as precise as that text. A cell
// that does not begin with a number makes std::stod throw.
inline double Num(const RootPlayer& p, const std::string& column, int row) {
  return std::stod(p.table().Value(column, row));
}

}  // namespace we_test
