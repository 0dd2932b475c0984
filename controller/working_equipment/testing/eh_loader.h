// The loader the electro-hydraulic operator's closed loop and benchmark run on: its correction
// values by name (the Z-bar link set, sensors scaled to the plant's sensor pairs, valves, the
// parallel guidance) and its speed tables.
#pragma once

#include <utility>
#include <vector>

namespace we_testing {

using Values = std::vector<std::pair<const char*, double>>;

// A valve set the currents can be read against: minimum 200, move-begin 500, maximum 1000 on every
// side, opposite current 100, no smoothing.
inline const Values& EhValves() {
  static const Values v = {{"CRWEValveCurrMin", 200},       {"CRWEValveCurrMinOpp", 100},
                           {"CREHLiftUpCurrMoveBegin", 500}, {"CREHLiftDnCurrMoveBegin", 500},
                           {"CREHBuckUpCurrMoveBegin", 500}, {"CREHBuckDnCurrMoveBegin", 500},
                           {"CREHLiftUpCurrMax", 1000},      {"CREHLiftDnCurrMax", 1000},
                           {"CREHBuckUpCurrMax", 1000},      {"CREHBuckDnCurrMax", 1000},
                           {"CREHFloatOverCurr", 1100}};
  return v;
}

// A Z-bar loader: link set, sensors scaled to the plant's sensor pairs, the valves of EhValves, the
// lift and bucket speed tables of the plant (about 25 % of stroke per second at full opening and
// 0.9 of the rated pump flow) and the parallel guidance's parameters.
inline Values EhLoaderParameters() {
  Values v = {{"CDWEGeo_KinematicsType", 1}, {"CRWEGeo_Fmin", 500}, {"CRWEGeo_Fmax", 900}, {"CRWEGeo_Z0", 1040},
              {"CRWEGeo_ZMAX", 1800}, {"CRWEGeo_ZZ0", 1100}, {"CRWEGeo_ZZMAX", 1900}, {"CRWEGeo_HADP", 1500},
              {"CRWEGeo_L3", 2800}, {"CRWEGeo_wHA0", -0.5}, {"CRWEGeo_gamma0", 0.5}, {"CRWEGeo_K01", 1.8e6},
              {"CRWEGeo_K02", 2.61e6}, {"CRWEGeo_K28", 3.5}, {"CRWEGeo_K29", 740000}, {"CRWEGeo_K30", 700000},
              {"CRWEGeo_K12", 300}, {"CRWEGeo_K13", 2.4}, {"CRWEGeo_K17", 2.05e6}, {"CRWEGeo_K18", 840000},
              {"CRWEGeo_K14", 400}, {"CRWEGeo_K15", 650000}, {"CRWEGeo_K16", 560000}, {"CRWEGeo_K20", 490000},
              {"CRWEGeo_K23", 1400}, {"CRWEGeo_K26", 160000}, {"CRWEGeo_K27", 800},
              // Bucket chain: lever 450 and link 1300 on a base of 1300, bucket lever 450, and the
              // bucket-angle inversion fitted to it by least squares (within 1.5 degrees for lift-arm
              // angles 0.05 ... 1.45 and tilt-lever angles 1.9 ... 2.7).
              {"CRWEGeo_K03", 1892500}, {"CRWEGeo_K04", 1170000}, {"CRWEGeo_K05", 450}, {"CRWEGeo_K06", 900},
              {"CRWEGeo_K07", 1892500}, {"CRWEGeo_K08", 1170000}, {"CRWEGeo_K09", -1.2}, {"CRWEGeo_K10", 2.6},
              {"CRWEGeo_K11", 450}, {"CRWEGeo_K19", 5.2821033}, {"CRWEGeo_K21", -307223.1},
              {"CRWEGeo_K22", 1032.9269}, {"CRWEGeo_K24", 563330.12}, {"CRWEGeo_K25", 75931.371},
              // sensors
              {"CRWELiftAngleSig1Min", 4800}, {"CRWELiftAngleSig2Min", 4800}, {"CRWEBuckAngleSig1Min", 4800},
              {"CRWEBuckAngleSig2Min", 4800}, {"CRWELiftAngleSig1Max", 19200}, {"CRWELiftAngleSig2Max", 19200},
              {"CRWEBuckAngleSig1Max", 19200}, {"CRWEBuckAngleSig2Max", 19200}, {"CRWEGeo_gammaMax", 1.5},
              {"CRWEGeo_gamma_adj", 0.75}, {"CRWEGeo_gamma_adj_delta_opt", 0.05}, {"CRWEGeo_gamma_adj_delta_max", 0.1},
              {"CDCurrentSensErrorDelay", 60},
              // valves and currents
              {"CREHLiftUpBoostStartCurr", 900}, {"CREHLiftDnBoostStartCurr", 900}, {"CREHBuckDnBoostStartCurr", 900},
              {"CREHBuckUpBoostStartCurr", 900}, {"CREHBuckUpBoostStartCurrLow", 800},
              // tables
              {"CDPaExLiftSpdTableID", 4700}, {"CDPaExBuckSpdTableID", 4600},
              // look-ahead and parallel guidance
              {"CREHEPDBuckDnF_LookFTm", 0.3}, {"CREHEPDBuckDnF_LookFTmMax", 0.3}, {"CREHPaEx_LookFTmJoyPos", 100},
              {"CREH_Length_Fmin", 500}, {"CREH_Length_Fmax", 900}, {"DREHPaExLKZActCorrFact", 1},
              {"DREHPaExDiffActTargCorrTm", 1.0}, {"CREHPaEx_PID_P", 8.0}, {"CREHPaEx_PID_Iup", 8.0},
              {"CREHPaEx_PID_Idn", 8.0}, {"CDEHPaEx_SwFiltCycles", 1}, {"CREHPaEx_BuckCylVel_P", 1.0},
              {"DREHPaExRedLiftSpdFeedbF", 1.0}, {"DREHPaExSWminDiff", 0}};
  for (const auto& e : EhValves()) v.push_back(e);
  return v;
}

// Lift speed by (engine speed, lift request, bucket request) and bucket speed by (engine speed,
// lift percent, bucket signal), stroke percent per second, as the plant moves.
inline const char* EhSpeedTables() {
  return "table 4700\naxis 0 3000\naxis -100 100\naxis -100 100\nvalues -22.5 -22.5 22.5 22.5 -22.5 -22.5 22.5 22.5\n"
         "table 4600\naxis 0 3000\naxis -100 100\naxis -100 100\nvalues -22.5 22.5 -22.5 22.5 -22.5 22.5 -22.5 22.5\n";
}

}  // namespace we_testing
