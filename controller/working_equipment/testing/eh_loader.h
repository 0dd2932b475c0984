// The loader the electro-hydraulic operator's closed loop and benchmark run on: its correction
// values by name (the Z-bar link set of the linkage fixtures, sensors scaled to the plant's sensor
// pairs, valves, the parallel guidance) and its speed tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "we_geometry.h"

namespace we_testing {

using Values = std::vector<std::pair<std::string, double>>;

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

// A loader of one linkage family ("zbar" the default, "pkin", "tele"): the link set of the point
// model's fixture (geometry/<family>.txt, derived from its drawing, so the forward chain and the
// inversions describe one linkage), its kinematics type, the electro-hydraulics' F range equal to
// that linkage's (the telescope has none), sensors scaled to the plant's sensor pairs, the valves of
// EhValves, the lift and bucket speed tables of the plant (about 25 % of stroke per second at full
// opening and 0.9 of the rated pump flow) and the parallel guidance's parameters.
inline Values EhLoaderParameters(const std::string& family = "zbar") {
  const GeometryValues set = LoadGeometryValues(WE_GEOMETRY, family);
  Values v(set.begin(), set.end());
  const double type = family == "zbar" ? 1 : family == "pkin" ? 2 : 3;
  v.push_back({"CDWEGeo_KinematicsType", type});
  if (type != 3) {
    v.push_back({"CREH_Length_Fmin", GeometryValue(set, "CRWEGeo_Fmin")});
    v.push_back({"CREH_Length_Fmax", GeometryValue(set, "CRWEGeo_Fmax")});
  }
  // The lift sensor's span: the P-kinematics' own start value of its iteration, 1.5 rad otherwise.
  if (type != 2) v.push_back({"CRWEGeo_gammaMax", 1.5});
  const Values rest = {
      // sensors
      {"CRWELiftAngleSig1Min", 4800}, {"CRWELiftAngleSig2Min", 4800}, {"CRWEBuckAngleSig1Min", 4800},
      {"CRWEBuckAngleSig2Min", 4800}, {"CRWELiftAngleSig1Max", 19200}, {"CRWELiftAngleSig2Max", 19200},
      {"CRWEBuckAngleSig1Max", 19200}, {"CRWEBuckAngleSig2Max", 19200},
      {"CRWEGeo_gamma_adj", 0.75}, {"CRWEGeo_gamma_adj_delta_opt", 0.05}, {"CRWEGeo_gamma_adj_delta_max", 0.1},
      {"CDCurrentSensErrorDelay", 60},
      // valves and currents
      {"CREHLiftUpBoostStartCurr", 900}, {"CREHLiftDnBoostStartCurr", 900}, {"CREHBuckDnBoostStartCurr", 900},
      {"CREHBuckUpBoostStartCurr", 900}, {"CREHBuckUpBoostStartCurrLow", 800},
      // tables
      {"CDPaExLiftSpdTableID", 4700}, {"CDPaExBuckSpdTableID", 4600},
      // look-ahead and parallel guidance
      {"CREHEPDBuckDnF_LookFTm", 0.3}, {"CREHEPDBuckDnF_LookFTmMax", 0.3}, {"CREHPaEx_LookFTmJoyPos", 100},
      {"DREHPaExLKZActCorrFact", 1}, {"DREHPaExDiffActTargCorrTm", 1.0}, {"CREHPaEx_PID_P", 8.0},
      {"CREHPaEx_PID_Iup", 8.0}, {"CREHPaEx_PID_Idn", 8.0}, {"CDEHPaEx_SwFiltCycles", 1},
      {"CREHPaEx_BuckCylVel_P", 1.0}, {"DREHPaExRedLiftSpdFeedbF", 1.0}, {"DREHPaExSWminDiff", 0}};
  v.insert(v.end(), rest.begin(), rest.end());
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
