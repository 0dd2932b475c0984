// A host of the engine interface: compiles a project folder, runs it through a runtime handle
// on the cairo frame buffer and writes every frame it is handed as a PNG file.
//
//   vemtic_host_demo <project folder> <output folder> [main file]
// VEMTIC_DEMO_LOG=info (or debug, verb) shows the engine interface's log records.
#include <cairo.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_std_lib/logging.h"
#include "vemtic_source/vemtic_interface.h"

namespace {

constexpr enum_rendering_engine kCairoFrameBuffer = 2;

std::string g_output;
uint32_t g_frames = 0;

// The engine's pixels are cairo's own ARGB32 rows; the PNG keeps them without alpha.
uint32_t SaveFrame(uint32_t* pixels, uint32_t width, uint32_t height) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(width * 4));
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%03u.png", g_frames);
  const std::string path = g_output + name;
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return 1;
  }
  ++g_frames;
  return 0;
}

void PrintVariable(PostScriptRuntimeHandle runtime, const char* name) {
  enum_datatype type = 0;
  char value[64];
  const uint32_t rc = GetVariable(runtime, name, type, value, sizeof value);
  if (rc == 0) {
    std::printf("  %s = %s\n", name, value);
  } else {
    std::printf("  %s: %s", name, ResolveErrorCode(rc));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <project folder> <output folder> [main file]\n", argv[0]);
    return 2;
  }
  const char* level = std::getenv("VEMTIC_DEMO_LOG");
  vemtic::log::SetLevel(vemtic::log::SeverityFromString(level ? level : "", vemtic::log::Severity::warning));
  std::string project = argv[1];
  g_output = argv[2];
  std::string main_file = argc > 3 ? argv[3] : "vemprj.ps";
  ::mkdir(g_output.c_str(), 0755);

  std::printf("engine interface %s\n", GetVemticDllVersion());
  PostScriptCompilerHandle compiler = CreateCompilerHandle(project.data(), main_file.data());
  if (!compiler) {
    std::fprintf(stderr, "no compiler for %s\n", project.c_str());
    return 1;
  }
  uint32_t rc = CompileProject(compiler);
  if (rc != 0) {
    std::fprintf(stderr, "compile failed: %s", ResolveErrorCode(rc));
    DeleteCompilerHandle(compiler);
    return 1;
  }
  sint32_t width = 0, height = 0;
  if (GetCompileProjectResolution(compiler, width, height) != 0 || width < 1 || height < 1) {
    width = 320;
    height = 240;
  }
  std::printf("compiled %s/%s: %dx%d\n", project.c_str(), main_file.c_str(), width, height);

  PostScriptRuntimeHandle runtime =
      CreateRuntimeHandle(static_cast<uint32_t>(width), static_cast<uint32_t>(height), compiler, kCairoFrameBuffer);
  if (!runtime) {
    std::fprintf(stderr, "no runtime\n");
    DeleteCompilerHandle(compiler);
    return 1;
  }
  SetFrameRenderedCallback(runtime, SaveFrame);
  SetDeferredRenderingTimeout(runtime, 0);
  rc = StartOrResumeInterpret(runtime);
  std::printf("run ended: rc=0x%.8x, %u frames saved in %s\n", rc, g_frames, g_output.c_str());
  PrintVariable(runtime, "frame");
  PrintVariable(runtime, "title");

  DeleteRuntimeHandle(runtime);
  DeleteCompilerHandle(compiler);
  return g_frames > 0 ? 0 : 1;
}
