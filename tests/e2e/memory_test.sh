#!/usr/bin/env bash
# Memory that runs out: an allocation that fails ends the run with
# "varniko: not enough memory" and status 255, never an abort, and what
# was under way is undone (a new list not yet in place goes, a build puts
# the tables back). SHELL.VOL and the lists are each wholly as before or
# wholly as after, and a run that exits 0 has done its work. A sanitizer
# keeps its own allocator and reserves more address space than any limit
# here allows, so a sanitized build leaves this test out.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"
if [ -n "${VARNIKO_SANITIZED:-}" ]; then
  skip "a sanitizer's allocator cannot be failed or limited"
  finish
fi

# Runs $1 (keys, or options after "--") under the command of the other
# arguments, leaving out, err and rc in $work.
run_as() {
  local run=$1
  shift
  if [[ $run == --* ]]; then
    eval "\"\$@\" \"\$VARNIKO\" ${run#-- }" < /dev/null > "$work/out" 2> "$work/err"
    echo $? > "$work/rc"
  else
    run_keys_with "$run" "$@"
  fi
}

# The game folder of every case: two lists, SHELL.VOL and names to add.
game() {
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  printf 'Bob\nDan\n' > "$work/add.txt"
  patterned_shell $SHELL_SIZE
}

# The files of the folder and their bytes, but for the backup that a first
# build makes before its tables (it stays, as after a build that fails).
state() { md5sum $(listing -A -I rookies.bak); }

# --- an address-space limit --------------------------------------------------
# What does not fit says so; what fits still works. Case table: name | the
# run | limit in KiB | exit status.
limited_case() {
  local name=$1 run=$2 kib=$3 status=$4
  game
  awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "N%07d\n", i }' > "$work/big.txt"
  local before
  before=$(state; listing -A)
  run_as "$run" limited "$kib"
  expect_rc "$status" "$name"
  if [ "$status" = 255 ]; then
    [ "$(cat "$work/err")" = "varniko: not enough memory" ] ||
      fail "$name: standard error: $(head -3 "$work/err")"
    [ "$(state; listing -A)" = "$before" ] || fail "$name: files now: $(listing -A)"
  fi
}
limited() { (ulimit -v "$1" && shift && exec "$@"); }
limited_case "3,000,000-name import in 40 MiB" "-- --add-first \"\$work/big.txt\"" 40960 255
limited_case "3,000,000 names from standard input in 40 MiB" "-- --add-last - < \"\$work/big.txt\"" 40960 255
limited_case "build in 40 MiB" BX 40960 0
limited_case "build, seeded, in 40 MiB" "-- --build --seed 1" 40960 0
limited_case "typed names in 40 MiB" 'Fbob\n\nLdoe\n\nX' 40960 0

# --- each allocation in turn -------------------------------------------------
# The preloaded library fails the Nth allocation, for N from 1 until the
# run no longer reaches it (it says on standard error when it fails one).
# Before each case the operation runs once unharmed, for the state after
# it. (An allocation that fails once the work is in place, for the
# summary it prints, ends the run with 255 as well: the work stays done.)
# Case table: name | set-up (after game) | the run.
injected_alloc() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL_ALLOC=1:$N "$@"; }
sweep_case() {
  local name=$1 setup=$2 run=$3 before after now n
  game
  eval "$setup"
  rm -rf "$work/start" && mkdir "$work/start" && cp -a . "$work/start/"
  before=$(state)
  run_as "$run"
  [ "$(rc)" = 0 ] || fail "$name: unharmed run: exit status $(rc): $(head -3 "$work/err")"
  after=$(state)
  for ((n = 1; ; n++)); do
    rm -rf "$work/game" && cp -a "$work/start" "$work/game" && cd "$work/game"
    N=$n run_as "$run" injected_alloc
    grep -q '^varniko-inject: ' "$work/err" || break
    local at="$name, allocation $n"
    case $(rc) in
      0) [ "$(state)" = "$after" ] || fail "$at: exit status 0, but not done" ;;
      255) grep -q '^varniko: not enough memory$\|Cannot allocate memory$' "$work/err" ||
             fail "$at: standard error: $(grep -v '^varniko-inject' "$work/err" | head -3)" ;;
      *) fail "$at: exit status $(rc): $(grep -v '^varniko-inject' "$work/err" | head -3)" ;;
    esac
    # A journal left is put right by the next start.
    now=$(state)
    [ "$now" = "$before" ] || [ "$now" = "$after" ] || {
      run_as "-- --show first" && now=$(state)
    }
    [ "$now" = "$before" ] || [ "$now" = "$after" ] ||
      fail "$at: neither as before nor as after: $(listing -A | tr '\n' ' ')"
  done
  [ $n -gt 5 ] || fail "$name: only $((n - 1)) allocations failed"
  echo "$name: $((n - 1)) allocations failed in turn"
}
sweep_case "a first build" "" "-- --build --seed 1"
sweep_case "a later build" '"$VARNIKO" --build --seed 2 > /dev/null 2>&1' "-- --build --seed 1"
sweep_case "an addition from a file" "" "-- --add-first \"\$work/add.txt\""
sweep_case "typed names" "" 'Lbob\n\nX'
# A failed listing is never kept: a later look finds the list in capitals.
sweep_case "typed names, NAMESF.NEW in capitals" 'mv namesf.new NAMESF.NEW' 'Fbob\n\nX'
sweep_case "--restore" '"$VARNIKO" --build --seed 2 > /dev/null 2>&1' "-- --restore"
sweep_case "--show" "" "-- --show last"
sweep_case "--check" "" "-- --check"

finish
