#!/bin/sh
# Runs a test program that makes POSIX queues under a user id of its own.
#   own_queue_user.sh <program> [arguments...]
# The kernel counts POSIX queue memory (ulimit -q) per user id, across every IPC namespace: under
# the caller's id a test would share it with whatever else that user runs on the machine, and its
# result would depend on them. Where it may change its user id (root, or CAP_SETUID and
# CAP_SETGID), the program runs under an id no account uses, made from this process's id (unique
# among the processes running), so that programs side by side never share a budget either; it
# keeps the capabilities the tests use beside it: raw ICMP for the ping check, and making an IPC
# namespace (which starts at the kernel's default queue limits) for the tests of a fresh
# machine's limits; never CAP_SYS_RESOURCE, which would lift the very limits under test. Otherwise, or
# with VEMTIC_QUEUE_USER=shared, the program runs as it is.
# The program's files must be readable and its temp folder (TMPDIR, default /tmp) writable by all.
set -eu
caps=$(sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status)
if [ $((0x${caps:-0} & 0xc0)) = $((0xc0)) ] && [ "${VEMTIC_QUEUE_USER:-own}" = own ] &&
   command -v setpriv >/dev/null 2>&1; then
  uid=$((1000000000 + $$))
  exec setpriv --reuid "$uid" --regid "$uid" --clear-groups \
    --inh-caps=+net_raw,+sys_admin --ambient-caps=+net_raw,+sys_admin -- "$@"
fi
exec "$@"
