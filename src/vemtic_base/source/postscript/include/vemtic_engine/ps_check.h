#pragma once
// Programming errors of the engine and its drawing back-ends stop the program in every build
// type, naming the source file, the function and the checked expression as a failed assertion
// does ("file: function: Assertion `expression' failed.").
[[noreturn]] void ps_check_failed(const char* expression, const char* function, const char* file);
#define PS_CHECK(expression) \
  ((expression) ? static_cast<void>(0) : ps_check_failed(#expression, __func__, __FILE__))
