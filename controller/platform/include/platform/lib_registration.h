// How a library of the module registers with the run-time: its texts are copied into the
// library's own 17-byte fields, which stay valid for the module's lifetime, and handed to slot 18.
#pragma once

#include <cstdio>

#include "ctl/binding.h"

namespace ctl {

struct LibraryFields {
  char* name;
  char* version;
  char* environment;
  char* date;
  char* time;
};
struct LibraryTexts {
  const char* name;
  const char* version;
  const char* environment;
  const char* date;
  const char* time;
};

inline void RegisterLibrary(const LibraryFields& fields, const LibraryTexts& texts) {
  constexpr size_t kField = 17;
  std::snprintf(fields.name, kField, "%s", texts.name);
  std::snprintf(fields.version, kField, "%s", texts.version);
  std::snprintf(fields.environment, kField, "%s", texts.environment);
  std::snprintf(fields.date, kField, "%s", texts.date);
  std::snprintf(fields.time, kField, "%s", texts.time);
  CallCore<ctl_rt::slot::kLibraryRegister>(fields.name, fields.version, fields.environment, fields.date, fields.time);
}

}  // namespace ctl
