#!/usr/bin/env bash
# Holds POSIX queue memory of the calling user, as other work of the same user may on a shared
# machine: makes queues that take <KiB> of it by the kernel's count (700 by default) in the
# machine's queue namespace, says so (and writes the ready file, when one is named), and keeps
# them until it is ended (SIGTERM, SIGINT), then removes them. The two commands are run beside
# it to show that what other processes of the user hold does not decide their result.
#
#   scripts/hold-queues.sh [KiB] [ready file]
#
# The queues take 10 messages each (the kernel's default fs.mqueue.msg_max) of up to 8192 bytes
# (its default msgsize_max), so that any machine lets it make them. The kernel counts a queue as
# its messages' bytes and, for each message, a header and a tree node of 48 bytes each.
set -euo pipefail
exec /usr/bin/python3 - "${1:-700}" "${2:-}" <<'PY'
import ctypes, errno, os, resource, signal, sys, time

rt = ctypes.CDLL("librt.so.1", use_errno=True)


class Attr(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("maxmsg", ctypes.c_long), ("msgsize", ctypes.c_long),
                ("curmsgs", ctypes.c_long), ("pad", ctypes.c_long * 4)]


rt.mq_open.restype = ctypes.c_int
rt.mq_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.POINTER(Attr)]
wanted = int(sys.argv[1]) * 1024
ready = sys.argv[2]
per_message = 48 + 48
names, held = [], 0


def remove_all(*_):
    for name in names:
        rt.mq_unlink(name.encode())
    print(f"hold-queues: removed {len(names)} queues")
    sys.exit(0)


signal.signal(signal.SIGTERM, remove_all)
signal.signal(signal.SIGINT, remove_all)
while held + 10 * (per_message + 1) <= wanted:
    size = min(8192, (wanted - held) // 10 - per_message)
    name = f"/hold_queues_{os.getpid()}_{len(names)}"
    fd = rt.mq_open(name.encode(), os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600,
                    ctypes.byref(Attr(0, 10, size, 0)))
    if fd < 0:
        error = ctypes.get_errno()
        # The kernel answers EMFILE when the user's queue memory (RLIMIT_MSGQUEUE) has no room.
        reason = ("the user's queue memory (ulimit -q) has no room for it: other processes of the user hold the rest"
                  if error == errno.EMFILE else os.strerror(error))
        print(f"hold-queues: queue {len(names) + 1} ({10 * (size + per_message)} bytes) refused: {reason}; "
              f"holding {held} bytes")
        break
    names.append(name)
    held += 10 * (size + per_message)
limit = resource.getrlimit(resource.RLIMIT_MSGQUEUE)[0]
print(f"hold-queues: {len(names)} queues hold {held} bytes ({held // 1024} KiB) of the {limit} bytes "
      f"of queue memory of user {os.getuid()} (ulimit -q); SIGTERM removes them", flush=True)
if ready:
    with open(ready, "w") as f:
        f.write(f"{held}\n")
while True:
    time.sleep(3600)
PY
