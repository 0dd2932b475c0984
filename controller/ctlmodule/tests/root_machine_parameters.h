// The parameters the root tests' machine starts from: the engine line, the Z-bar lift arm and its
// crossed angle-sensor pairs over 4000 ... 20000 µA.
#pragma once

#include "root_player.h"

namespace root_test {

inline void MachineParameters(machine_testing::RootPlayer& p) {
  p.SetParameter("CDCanLineEcu", 1);
  p.SetParameter("CDWEGeo_KinematicsType", 1);
  for (const char* name :
       {"CRWELiftAngleSig1Min", "CRWELiftAngleSig2Min", "CRWEBuckAngleSig1Min", "CRWEBuckAngleSig2Min"})
    p.SetParameter(name, 4000);
  for (const char* name :
       {"CRWELiftAngleSig1Max", "CRWELiftAngleSig2Max", "CRWEBuckAngleSig1Max", "CRWEBuckAngleSig2Max"})
    p.SetParameter(name, 20000);
  p.SetParameter("CRWEGeo_gammaMax", 1.5);
  p.SetParameter("CREHAdjOmega2", 2);
}

}  // namespace root_test
