#pragma once
// Files that a program reads at start (settings, stores, project sources) are opened only when
// they are regular files. Opening a FIFO for reading waits for a writer, and reading a device
// may never end; whatever stands under such a name is refused at once instead.
#include <cstddef>
#include <string>

namespace vemtic {

// Opens path with flags (O_RDONLY unless given; O_CREAT makes the file with mode) when it is a
// regular file; the descriptor is blocking as usual. -1 otherwise: errno ENOENT for a missing
// name, EINVAL for a FIFO, device, socket or folder, or the error of the open (ELOOP for a
// link when flags hold O_NOFOLLOW).
int OpenRegularFile(const std::string& path, int flags = 0, unsigned mode = 0666);

enum class FileRead { ok, missing, not_regular, too_large, failed };

// The whole content of a regular file of at most max_size bytes. With `error`, a result that is
// neither ok nor too_large leaves the system's error number there (ENOENT, EACCES, EIO, EISDIR
// for a folder, EINVAL for a FIFO, device or socket).
//
// A settings file is read with it like this: missing - the defaults are written; ok - parsed;
// anything else - the file is there but cannot be read, so it is never replaced: the program
// logs the path and FileReadReason and goes on with the defaults in memory only.
FileRead ReadRegularFile(const std::string& path, std::size_t max_size, std::string& text, int* error = nullptr);

// The reason of a result that is not ok, for log lines ("no regular file", ...).
const char* FileReadText(FileRead result);
// The same with the system's error text when there is an error number ("Permission denied").
std::string FileReadReason(FileRead result, int error);

}  // namespace vemtic
