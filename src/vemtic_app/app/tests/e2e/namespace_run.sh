#!/bin/sh
# Runs inside a private network namespace (unshare -rn): the display's eth0 192.168.2.10/24
# and the master's end 192.168.2.50/24 of one veth pair, the master peer on 5012, then the
# program until the peer has seen its connections; SIGTERM ends the program.
# usage: namespace_run.sh <program> <peer script> <report file> <connections> [seconds open]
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
# A sanitizer build hands the program its preload and leak options apart from the tools here.
if [ -n "${PROGRAM_LD_PRELOAD:-}" ]; then
  LD_PRELOAD="$PROGRAM_LD_PRELOAD" LSAN_OPTIONS="${PROGRAM_LSAN_OPTIONS:-}" "$program" &
else
  "$program" &
fi
program_pid=$!
wait "$peer_pid" || true
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
echo "program exit $status" >> "$report"
