#!/bin/sh
# Runs inside a private network namespace (unshare -rn): the display's eth0 192.168.2.10/24
# and the master's end 192.168.2.50/24 of one veth pair, the master peer on 5012, then the
# program until the peer has seen its connections; SIGTERM ends the program.
# usage: namespace_run.sh <program> <peer script> <report file> <connections> [seconds open]
# A peer that ends with a failure ends the run with its status (after the program's end). A
# program that ends before its peer (it could not start: its reason is on standard error) ends
# the peer and the run with the program's status.
set -e
program=$1 peer=$2 report=$3 connections=$4 hold=${5:-1.5}
ip link set lo up
ip link add eth0 type veth peer name master0
ip addr add 192.168.2.10/24 dev eth0
ip addr add 192.168.2.50/24 dev master0
ip link set eth0 up
ip link set master0 up
/usr/bin/python3 "$peer" 192.168.2.50 5012 "$report" "$connections" "$hold" &
peer_pid=$!
sleep 0.3
# PROGRAM_PRELOAD: libraries preloaded into the program alone (a sanitizer build's helpers).
if [ -n "${PROGRAM_PRELOAD:-}" ]; then
  LD_PRELOAD="$PROGRAM_PRELOAD" "$program" &
else
  "$program" &
fi
program_pid=$!
# True while the process runs (one that ended and is not collected yet counts as ended).
alive() {
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case "$state" in Z* | "") return 1 ;; esac
}
while alive "$peer_pid" && alive "$program_pid"; do sleep 0.1; done
# The program ended first when the peer still waits for it.
early=0
alive "$peer_pid" && early=1
if [ "$early" -eq 1 ]; then kill -TERM "$peer_pid"; else kill -TERM "$program_pid"; fi
peer_status=0
wait "$peer_pid" || peer_status=$?
status=0
wait "$program_pid" || status=$?
if [ "$early" -eq 1 ]; then
  echo "program exit $status before the master's session ended (master peer stopped, status $peer_status)" >> "$report"
  [ "$status" -ne 0 ] || status=1
  exit "$status"
fi
echo "program exit $status" >> "$report"
exit "$peer_status"
