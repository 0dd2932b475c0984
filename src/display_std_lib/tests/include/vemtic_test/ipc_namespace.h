// Whether this process may start a program in an IPC namespace of its own with the kernel's
// default queue limit (fs.mqueue.msg_max 10), as a fresh machine has it. A new namespace starts
// with that limit; making one takes CAP_SYS_ADMIN (root, or the test queue user's capabilities),
// and only root may write the limit should a kernel start it higher.
#pragma once

#include <cstdlib>

namespace vemtic::test {

inline bool CanRunWithTheDefaultQueueLimit() {
  return std::system("unshare --ipc sh -c '[ \"$(cat /proc/sys/fs/mqueue/msg_max)\" -le 10 ] || "
                     "echo 10 > /proc/sys/fs/mqueue/msg_max' >/dev/null 2>&1") == 0;
}

}  // namespace vemtic::test
