// Root of the electro-hydraulic working-equipment tests: opEH on an input record that the test
// shapes per cycle, with what it gave recorded per cycle.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "we_roots.h"
#include "working_equipment/opEH.h"

namespace we_test {

using Values = std::vector<std::pair<const char*, double>>;

struct EhRoot {
  outC_opEH op;
  inC_opEH in{};
  // Shapes the inputs of a cycle (before the call) and records after it.
  std::function<void(RootPlayer&, inC_opEH&)> shape;
  std::function<void(RootPlayer&, const outC_opEH&)> record;
  bool call = true;  // the root's enable: no call, no change

  RootPlayer::Root Make() {
    return {[this] { Load(&op, opEH_init, opEH_reset); },
            [this](RootPlayer& p) {
              if (shape) shape(p, in);
              if (call) opEH_step(&in, &op);
              if (record) record(p, op);
            }};
  }
};

inline void SetAll(RootPlayer& p, const Values& values) {
  for (const auto& [name, value] : values) p.SetParameter(name, value);
}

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

}  // namespace we_test
