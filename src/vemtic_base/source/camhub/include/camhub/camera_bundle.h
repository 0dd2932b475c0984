#pragma once
// The one way a camera bundle (cam_sb.zip) is unpacked, by the installation of a downloaded
// bundle and by camhub's repair of a damaged one. A bundle comes from outside: it is read as
// unzip will read it, every entry of its central directory, and refused when it holds a link or
// when its directory disagrees with its end record. What passes is unpacked into a fresh
// private folder and only its regular files are moved into the bundle's folder, never through
// a link that stands there.
#include <cstdint>
#include <string>
#include <vector>

namespace camhub {

// One entry of a zip archive's central directory.
struct ZipEntry {
  std::string name;
  uint32_t mode = 0;  // the Unix mode of the external attributes (0: none given)
  bool link = false;  // a symbolic link: unzip would make one
};

// Every entry of the archive's central directory, in order: the whole directory, as unzip walks
// it, whatever the end record claims. False, with the reason in error, when the archive cannot
// be read, is no zip archive, spans disks or needs ZIP64, or when its directory disagrees with
// its end record (count, size or place of the entries).
bool ListZipEntries(const std::string& zip, std::vector<ZipEntry>& entries, std::string& error);

// Whether the bundle may be unpacked: its directory reads as ListZipEntries reads it and it
// holds no link. Otherwise false, with the reason ("holds the link 'x'", ...) in error.
bool CheckCameraBundle(const std::string& zip, std::string& error);

struct BundleUnpack {
  bool ok = false;
  bool refused = false;             // the archive was refused before anything was unpacked
  std::string error;                // why not ok
  std::vector<std::string> files;   // the files placed in the folder, relative to it
};

// Unpacks the bundle into dir (the bundle's own folder): refuses it as CheckCameraBundle does;
// runs unzip into a fresh private folder inside dir; then moves every
// regular file into dir, making the folders it lies in. A link or a file that stands in the way
// of a folder below dir is never followed or replaced: that file is not placed. ok when unzip
// ended with status 0 and every file was placed. unzip's warnings (status 1) still place what it
// unpacked; with any other status nothing is placed.
BundleUnpack UnpackCameraBundle(const std::string& zip, const std::string& dir);

}  // namespace camhub
