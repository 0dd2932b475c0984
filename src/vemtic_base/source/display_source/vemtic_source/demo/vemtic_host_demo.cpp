// A host of the engine interface: compiles a project folder, runs it through a runtime handle
// on the cairo frame buffer and writes every frame it is handed as a PNG file.
//
//   vemtic_host_demo <project folder> <output folder> [main file]
// VEMTIC_DEMO_LOG=info (or debug, verb) shows the engine interface's log records;
// VEMTIC_DEMO_DISPLAY=<width>x<height> is the display the demo stands for (default 1280x1280,
// every layout of the machine in either orientation): a larger page is refused;
// VEMTIC_MESSAGE_DIR=<folder> is the folder that holds the message pool's "message" folder.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_std_lib/logging.h"
#include "message_stack/msgstack.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_source/vemtic_compiler.h"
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

// A message text without its line ends.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Every compile error as "file:line: text", the way an editor finds the place.
struct PrintCompileErrors : PostScript::CompileErrorCallbackHandler {
  void OnCompileError(const PostScript::CompileError& error) override {
    const std::string file = error.file.empty() ? main_file : error.file;
    // Without a message pool the text is the code's name.
    const std::string text = OneLine(error.message.empty() ? ResolveErrorCode(error.code) : error.message);
    std::fprintf(stderr, "%s:%u: %s", file.c_str(), error.line, text.c_str());
    if (!error.expression.empty()) std::fprintf(stderr, " at \"%s\"", error.expression.c_str());
    if (file != main_file && !error.file_stack.empty()) std::fprintf(stderr, " (run from %s)", error.file_stack.c_str());
    std::fprintf(stderr, "\n");
  }
  std::string main_file;
};

// The display the pages are drawn for: "<width>x<height>", or the default.
void DisplaySize(sint32_t* width, sint32_t* height) {
  *width = 1280;
  *height = 1280;
  const char* text = std::getenv("VEMTIC_DEMO_DISPLAY");
  int w = 0, h = 0;
  char rest = 0;
  if (text && std::sscanf(text, "%dx%d%c", &w, &h, &rest) == 2 && w > 0 && h > 0) {
    *width = w;
    *height = h;
  }
}

// cairo's fallback font comes through fontconfig: both keep caches for the life of the
// process, released here so that a leak check sees only real leaks.
int Finish(int status) {
  cairo_debug_reset_static_data();
  FcFini();
  return status;
}

int Run(int argc, char** argv);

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

int main(int argc, char** argv) { return Finish(Run(argc, argv)); }

namespace {

int Run(int argc, char** argv) {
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
  if (const char* messages = std::getenv("VEMTIC_MESSAGE_DIR")) msg_pool_set_directory(messages);

  std::printf("engine interface %s\n", GetVemticDllVersion());
  PostScriptCompilerHandle compiler = CreateCompilerHandle(project.data(), main_file.data());
  if (!compiler) {
    std::fprintf(stderr, "no compiler for %s\n", project.c_str());
    return 1;
  }
  PrintCompileErrors errors;
  errors.main_file = main_file;
  compiler->SetCallbackHandler(&errors);
  uint32_t rc = CompileProject(compiler);
  if (rc != 0) {
    std::fprintf(stderr, "compile failed: %s\n", OneLine(ResolveErrorCode(rc)).c_str());
    DeleteCompilerHandle(compiler);
    return 1;
  }
  sint32_t width = 0, height = 0;
  if (GetCompileProjectResolution(compiler, width, height) != 0 || width < 1 || height < 1) {
    width = 320;
    height = 240;
  }
  std::printf("compiled %s/%s: %dx%d\n", project.c_str(), main_file.c_str(), width, height);
  sint32_t display_width = 0, display_height = 0;
  DisplaySize(&display_width, &display_height);
  if (width > display_width || height > display_height) {
    std::fprintf(stderr, "the page %dx%d is larger than the display %dx%d\n", width, height, display_width,
                 display_height);
    DeleteCompilerHandle(compiler);
    return 1;
  }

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

}  // namespace
