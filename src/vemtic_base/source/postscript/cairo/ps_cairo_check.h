#pragma once
// Programming errors of the cairo engine stop the program, in every build type, naming the
// checked expression, the function and the source file.
#include <cstdio>
#include <cstdlib>

#define PS_CAIRO_CHECK(expr)                                                                          \
  do {                                                                                                \
    if (!(expr)) {                                                                                    \
      std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d\n", #expr, __func__, \
                   __FILE__, __LINE__);                                                               \
      std::abort();                                                                                   \
    }                                                                                                 \
  } while (0)
