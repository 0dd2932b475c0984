// Root of the electro-hydraulic working-equipment tests: opEH on an input record that the test
// shapes per cycle, with what it gave recorded per cycle.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "eh_loader.h"
#include "we_roots.h"
#include "working_equipment/opEH.h"

namespace we_test {

using we_testing::EhValves;
using we_testing::Values;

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

}  // namespace we_test
