// The project's files: the "filedir_" and "screenshot_" names of the system functions, the
// comparison of two screenshots, and SHOWIMAGE with its cache of decoded bitmaps. Every name a
// project gives is taken below its own project directory: names that climb out ("..", absolute
// paths, drive letters) are refused, and so is a path whose links lead outside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "graphic/graph_image.h"
#include "psd_sys_files.h"
#include "psd_sys_params.h"
#include "psd_text.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_services.h"

namespace fs = std::filesystem;

namespace {

// Limits the records in image_cache_, each of which can hold a whole decoded bitmap.
constexpr size_t kImageCacheSize = 50;
// A screenshot larger than this is not read into memory.
constexpr std::uintmax_t kMaxScreenshotBytes = 64ull * 1024 * 1024;

bool Is(const char* name, const char* text) { return PsSysIs(name, text); }
bool Prefix(const char* name, const char* prefix) { return PsSysPrefix(name, prefix); }
std::string Cut255(const std::string& text) { return text.substr(0, 255); }
std::string EntryText(const PsStackEntry& e) { return PsSysEntryText(e); }

// True when `path` is `base` or lies below it, after links and dots are resolved.
bool Below(const std::string& base, const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves the part of a path that exists and tidies the rest, so a file that
  // is not there yet can be checked too. A path that cannot be resolved counts as outside.
  const fs::path b = fs::weakly_canonical(fs::path(base), ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  auto bi = b.begin();
  auto pi = p.begin();
  for (; bi != b.end(); ++bi, ++pi) {
    if (bi->empty()) continue;  // the trailing separator of a directory name
    // Compared by component and not as text: "/p/one2/x" starts with the characters of "/p/one"
    // but is not below it.
    if (pi == p.end() || *bi != *pi) return false;
  }
  return true;
}

// Checks the size before reading, so an oversized file costs no memory. A missing file fails at
// the same point, as its size cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxScreenshotBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Looks only at the text and touches no file; links are left to Below. An empty name passes and
// stands for the directory itself, so callers that need a file must test for it.
bool PsSysNameIsConfined(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // The bound includes the size because a trailing separator leaves an empty last part: for "img/"
  // the second round starts at 4, finds no separator and ends.
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    // Both kinds of slash separate parts, so "a\..\b" is refused on every platform. Only a whole
    // part counts, so "a..b" passes.
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string PsSysProjectDirectory(PsMonitorLink& link) { return link.ffs_get_file_path(link.ffs_get_project(), ""); }

bool PsSysProjectFilePath(PsMonitorLink& link, const std::string& name, std::string* path) {
  if (!PsSysNameIsConfined(name)) return false;
  *path = link.ffs_get_file_path(link.ffs_get_project(), name);
  // The check runs on the path the layer formed, not on the name. The output is already written by
  // then, so it may be used only when the result is true.
  return Below(PsSysProjectDirectory(link), *path);
}

// Joins the name without adding a separator, so the project directory has to end with one. Unlike
// PsSysProjectFilePath it leaves case and extension alone, which suits directories.
bool PsSysProjectSubPath(PsMonitorLink& link, const std::string& name, std::string* path) {
  if (!PsSysNameIsConfined(name)) return false;
  const std::string dir = PsSysProjectDirectory(link);
  *path = dir + name;
  return Below(dir, *path);
}

// Every failure gives 100.0, so a caller cannot tell files that could not be compared from
// pictures that differ in every pixel.
float PsSysCompareScreenshots(const std::string& a_path, const std::string& b_path) {
  std::vector<uint8_t> a, b;
  if (!ReadWhole(a_path, &a) || !ReadWhole(b_path, &b)) return 100.0f;
  if (a.size() != b.size() || a.empty() || a[0] != b[0]) return 100.0f;
  // The header of a binary PPM: magic, size line and maximum value, each ended by a line feed.
  size_t pos = 0;
  int line_feeds = 0;
  // Leaves pos on the first pixel byte. The header "P6", "2 1", "255" with its line feeds takes 3
  // + 4 + 4 = 11 bytes, so the pixels start at 11.
  while (pos < a.size() && line_feeds < 3) {
    if (a[pos] != b[pos]) return 100.0f;
    if (a[pos] == '\n') ++line_feeds;
    ++pos;
  }
  if (line_feeds < 3) return 100.0f;  // no header end: nothing that could be compared
  uint64_t differing = 0, pixels = 0;
  // An incomplete pixel at the end is left out. A pixel counts once however many of its three
  // bytes differ, so one changed pixel of two gives 50.0.
  for (; pos + 3 <= a.size(); pos += 3) {
    ++pixels;
    if (a[pos] != b[pos] || a[pos + 1] != b[pos + 1] || a[pos + 2] != b[pos + 2]) ++differing;
  }
  if (pixels == 0) return 100.0f;
  return static_cast<float>(static_cast<double>(differing) * 100.0 / static_cast<double>(pixels));
}

// ---- getsysparam / setsysparam ----

void PsByteCodeInterpreter::psd_getsysparam_filedir(const char* name) {
  std::string path;
  if (Prefix(name, "filedir_componentexists_")) {
    // The file is named in the parameter name itself, behind the prefix.
    const std::string file = Cut255(name + std::strlen("filedir_componentexists_"));
    int32_t exists = 0;
    // Looking does not need write access: the file is opened for reading only.
    if (!file.empty() && PsSysProjectFilePath(ps_monitor_link(container_), file, &path)) {
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        exists = 1;
        std::fclose(f);
      }
    }
    ResultInteger(exists);
  } else if (Prefix(name, "filedir_direxists_")) {
    const std::string dir = Cut255(name + std::strlen("filedir_direxists_"));
    std::error_code ec;
    // The error code overload keeps a failed lookup from throwing; it reads as 0. An empty name
    // asks for the project directory itself.
    ResultInteger(PsSysProjectSubPath(ps_monitor_link(container_), dir, &path) && fs::exists(path, ec) ? 1 : 0);
  } else {
    ResultInteger(0);
  }
}

void PsByteCodeInterpreter::psd_getsysparam_screenshot(const char* name) {
  if (!Prefix(name, "screenshot_compare")) {
    ResultInteger(0);
    return;
  }
  std::vector<std::string> fields;
  std::string a, b;
  float result = 100.0f;
  PsMonitorLink& link = ps_monitor_link(container_);
  // The name carries its arguments: "screenshot_compare", the first file and the second, separated
  // by tabs. Blanks can therefore be part of a file name.
  if (PsSysSplitFields(name, "\t", 3, &fields) && PsSysProjectFilePath(link, Cut255(fields[1]), &a) &&
      PsSysProjectFilePath(link, Cut255(fields[2]), &b)) {
    result = PsSysCompareScreenshots(a, b);
  }
  ResultReal(result);
}

errorcode_t PsByteCodeInterpreter::psd_setsysparam_filedir(const char* name, const PsStackEntry& value) {
  // The type is checked before the name, so a value that is not a string is an error even for a
  // name that would be ignored. A refused path, in contrast, returns 0 and deletes nothing.
  if (value.valtype != IS_STRING) return PS_ERR_WRONG_TYPE;
  if (!Is(name, "filedir_delete")) return 0;
  PsMonitorLink& link = ps_monitor_link(container_);
  std::string path;
  if (!PsSysProjectSubPath(link, Cut255(EntryText(value)), &path)) return 0;
  // A value that names the project directory itself ("", ".", a link to it) would empty the
  // whole project: only a directory below it is emptied.
  std::error_code ec;
  const fs::path project = fs::weakly_canonical(fs::path(PsSysProjectDirectory(link)), ec);
  const fs::path target = fs::weakly_canonical(fs::path(path), ec);
  if (ec || project.lexically_relative(target) == "." || target.lexically_relative(project) == ".") return 0;
  link.ffs_delete_tree(path + "/");
  link.ffs_delete_tree(path);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_setsysparam_screenshot(const char* /*name*/, const PsStackEntry& value) {
  // "screenshot_store" is accepted but writes nothing.
  return value.valtype == IS_STRING ? 0 : PS_ERR_WRONG_TYPE;
}

// ---- SHOWIMAGE ----

errorcode_t PsByteCodeInterpreter::psd_showimage() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  // Copied out as a string before the entry is popped, so the name does not depend on the stack
  // slot afterwards.
  const std::string image = EntryText(stk[stkpnt - 1]);
  --stkpnt;
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  // "camera" is no file: it moves the camera picture to the current point in device coordinates.
  // In portrait nothing is moved, and the operator still succeeds.
  if (image == "camera") {
    if (container_ && !container_->IsPortrait() && backend) {
      ps_camera_client(container_)
          .camera_set_position(static_cast<uint32_t>(backend->currentdevicex()),
                               static_cast<uint32_t>(backend->currentdevicey()), 1, 0);
    }
    return 0;
  }
  const uint32_t type = backend ? backend->getType() : 0;
  const bool cairo = type == PS_TYPE_CAIRO_FB || type == PS_TYPE_CAIRO_PNG || type == PS_TYPE_CAIRO_SVG ||
                     type == PS_TYPE_CAIRO_RECORDING || type == PS_TYPE_CAIRO_PDF;
  // PNG files go directly to the backend when it clips or is one of the Cairo types; otherwise
  // they take the cached route through ShowBitmap. The ending is compared with its case, so
  // "A.PNG" always takes the cached route.
  if (image.size() >= 4 && image.compare(image.size() - 4, 4, ".png") == 0 && backend &&
      (backend->isClippingEnabled() || cairo)) {
    std::string path;
    if (!PsSysProjectFilePath(ps_monitor_link(container_), image, &path)) return 0;
    double m[6];
    // Saved and put back, so that whatever show_image does to the matrix does not shift later
    // drawing.
    backend->currentmatrix(m);
    backend->show_image(path.c_str());
    backend->setmatrix(m);
    return 0;
  }
  ShowBitmap(image.c_str());
  return 0;
}

void PsByteCodeInterpreter::ShowBitmap(const char* name) {
  PsCachedImage* record = nullptr;
  // A hit does not look at the file again, so a file changed on disk keeps its old picture while
  // its record stays.
  for (PsCachedImage& cached : image_cache_) {
    if (std::strcmp(cached.file, name) == 0) {
      record = &cached;
      break;
    }
  }
  if (!record) {
    if (image_cache_.size() >= kImageCacheSize) {
      // A full cache reuses its last slot only: the first 49 images stay, and the 51st and 52nd
      // each replace slot 50.
      record = &image_cache_.back();
    } else {
      image_cache_.push_back(PsCachedImage{});
      record = &image_cache_.back();
    }
    my_strncpy_s(record->file, sizeof record->file, name, sizeof record->file);
    // Cleared before decoding, so a reused slot cannot show the former image under the new name.
    // If decoding fails, the record stays without pixels and the file is not tried again on each
    // call.
    record->pixels.reset();
    record->width = record->height = 0;
    std::string path;
    if (PsSysProjectSubPath(ps_monitor_link(container_), name, &path)) {
      uint8_t* pixels = nullptr;
      import_graphic reader(path.c_str(), &pixels, 1);
      // Takes ownership at once, so the pixels are freed even when the reader reports an error.
      std::unique_ptr<uint8_t, PsDecodedPixelsFree> decoded(pixels);
      if (decoded && reader.result() == 0) {
        record->pixels = std::move(decoded);
        record->width = reader.GetWidth();
        record->height = reader.GetHeight();
      }
    }
  }
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  if (!backend) return;
  if (record->pixels) {
    const int32_t w = static_cast<int32_t>(record->width);
    const int32_t h = static_cast<int32_t>(record->height);
    backend->moveto(0, h);
    backend->show_bitmap(0, 0, w, h, w, h, record->pixels.get(), nullptr);
  } else {
    // An image that is missing, refused or not decodable shows as a box with a text, and the page
    // goes on.
    backend->rectstroke(0, 0, 80, 80);
    backend->show(" no bitmap");
  }
}
