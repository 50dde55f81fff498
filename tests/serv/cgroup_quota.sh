#!/usr/bin/env bash
# cgroup_quota.sh <zarn-info>: runs zarn-info in a control group of its own
# allowed 2 CPUs (cgroup v2 cpu.max or v1 cfs quota, as
# `systemd-run --scope -p CPUQuota=200%` would set) and expects 2 threads.
# Skipped (77) where no such group can be made (not root, read-only
# cgroup file system, no cpu controller).
set -uo pipefail
INFO="$1"
group=""
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers; then
  group="/sys/fs/cgroup/zarn-quota-test-$$"
  mkdir "$group" 2>/dev/null && echo "200000 100000" > "$group/cpu.max" 2>/dev/null || group=""
fi
if [ -z "$group" ]; then
  v1="$(awk '$9 == "cgroup" && $NF ~ /(^|,)cpu(,|$)/ { print $5; exit }' /proc/self/mountinfo)"
  if [ -n "$v1" ]; then
    group="$v1/zarn-quota-test-$$"
    mkdir "$group" 2>/dev/null && echo 100000 > "$group/cpu.cfs_period_us" 2>/dev/null &&
      echo 200000 > "$group/cpu.cfs_quota_us" 2>/dev/null || group=""
  fi
fi
if [ -z "$group" ]; then
  [ -n "${v1:-}" ] && rmdir "$v1/zarn-quota-test-$$" 2>/dev/null
  echo "no control group with a CPU quota can be made here: skipped"
  exit 77
fi
out="$(sh -c 'echo $$ > "$1/cgroup.procs" && exec "$2" threads' sh "$group" "$INFO")"
status=$?
rmdir "$group"
echo "$out"
[ $status -eq 0 ] || { echo "FAIL: zarn-info ended with $status"; exit 1; }
grep -q "^max threads: *2 (from cgroup CPU quota in $group/cpu" <<< "$out" ||
  { echo "FAIL: zarn-info in a group allowed 2 CPUs does not report 2 threads from the quota"; exit 1; }
echo "OK: 2 threads under a quota of 2 CPUs"
