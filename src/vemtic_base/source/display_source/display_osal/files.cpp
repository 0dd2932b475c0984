#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "display_osal/display_osal.h"

extern "C" {

int file_sync_close(FILE* stream) {
  if (!stream) return EOF;
  std::fflush(stream);
  int rc = std::fclose(stream);
  // Written data must reach the storage before the display may lose power.
  sync();
  return rc;
}

int osal_mkdir(const char* path, mode_t mode) {
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  return mkdir(path, mode);
}

}  // extern "C"
