// The fan control's parameters for tests and benchmarks: the fan's numbers (currents in mA, speeds
// in percent, temperatures in deg C) and a gain set of ours that settles the cooler plant.
#pragma once

#include <utility>

namespace climate_testing {

inline constexpr std::pair<const char *, double> kFanGainSet[] = {
    {"CXFanReverse", 1},          {"CRFCFanSpeedMin", 20},       {"CRFCFanSpeedMax", 100},
    {"CRFCFanCurrMin", 300},      {"CRFCFanCurrMax", 1500},      {"CRFCFanCurrMaxRev", 1400},
    {"CRFCCompressCurrRef", 900}, {"CRFCDPFRegenSpeedLim", 60},  {"CRFCFanRevCurr", 350},
    {"CRFCFanRevCurrImax", 1400}, {"CDFCFanRevRamp", 0},         {"CRFCEngineIdleSpd", 600},
    {"CDFCRevEngIdle", 300},      {"CDFCFanRevMaxWaitIdle", 3000}, {"CDFCFanRevWait4Save", 2000},
    {"CDFCFanRevChngInterv", 3000}, {"CRFCChrgAirTempMax", 50},  {"CRFCChrgAirTempOffset", 0},
    {"CRFCChrgAirP", 10},         {"CRFCChrgAirIup", 1},         {"CRFCChrgAirIdown", 1},
    {"CRFCChrgAirTempErr", 120},  {"CRFCChrgAirNomSpd", 80},     {"CRFCWaterTarget", 90},
    {"CRFCWaterP", 10},           {"CRFCWaterIup", 0.5},         {"CRFCWaterIdown", 0.5},
    {"CRFCWaterTempErr", 115},    {"CRFCWaterNomSpd", 70},       {"CRFCHydOilTarget", 70},
    {"CRFCHydOilP", 10},          {"CRFCHydOilIup", 0.5},        {"CRFCHydOilIdown", 0.5},
    {"CRFCHydOilTempErr", 100},   {"CRFCHydOilNomSpd", 75},      {"CRFCEC2HydOilTarget", 70},
    {"CRFCEC2HydOilP", 10},       {"CRFCEC2HydOilIup", 0.5},     {"CRFCEC2HydOilIdown", 0.5},
    {"CRFCEC2HydOilTempErr", 100}, {"CRFCEC2HydOilNomSpd", 65}};

}  // namespace climate_testing
