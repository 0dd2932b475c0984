#pragma once
// Every drawing engine the display can run, each by the maker of its back-end. A container
// built by the display's graphic controller makes its engines from this table; a test that
// needs another maker copies the table and replaces that one entry.
#include "vemtic_engine/ps_engines.h"

const PSEngineMakers& ps_engine_table();

// The factory on the full table.
inline std::unique_ptr<PS> ps_create_engine(PsBackendHost& host, uint32_t engine, int32_t option, PS_Legacy* legacy,
                                            double width, double height) {
  return PS::Create(ps_engine_table(), host, engine, option, legacy, width, height);
}
