#!/usr/bin/env bash
# A portable build calls none of Linux's own extras: none of them is among
# the program's undefined dynamic symbols (with or without a 64 or a
# version after the name).
# Usage: portable_symbols_test.sh PROGRAM
set -u -o pipefail
program=$1
linux_only='fallocate renameat2 copy_file_range statx syncfs sync_file_range memfd_create'
calls=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $NF); print $NF }') ||
  { echo "FAIL: nm cannot read $program" >&2; exit 1; }
# The list must be the program's calls into the C library at all.
grep -qx fsync <<< "$calls" || { echo "FAIL: fsync is not among the symbols nm gives" >&2; exit 1; }
status=0
for call in $linux_only; do
  if found=$(grep -xE "${call}(64)?" <<< "$calls"); then
    echo "FAIL: the program calls $found" >&2
    status=1
  fi
done
[ $status = 0 ] && echo "all checks passed"
exit $status
