// With VEMTIC_PS_TABLE_DISPATCH set, every interpreter of this test program sends each word
// through the opcode table instead of the run loop's own cases, so that the same tests hold the
// loop's cases to the table handlers' results, errors included.
#include <cstdlib>

#include "vemtic_engine/psd.h"

namespace {

const bool kTableDispatch = [] {
  const bool on = std::getenv("VEMTIC_PS_TABLE_DISPATCH") != nullptr;
  if (on) PsByteCodeInterpreter::SetInlineDispatchDefault(false);
  return on;
}();

}  // namespace
