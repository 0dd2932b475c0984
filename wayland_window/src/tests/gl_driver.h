#pragma once
namespace vemtic::test {
// Keeps Mesa's software driver loaded for the rest of the process. EGL unloads it at
// eglTerminate while its own globals still point at memory it allocated, which the leak
// checker would then report as lost; kept loaded, that memory stays reachable.
void KeepGlDriverLoaded();
}  // namespace vemtic::test
