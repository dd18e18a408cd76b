#!/usr/bin/env bash
# --make-lists stopped at each of its system calls in turn, by the
# preloaded library of VARNIKO_INJECT: killed (SIGKILL) just before the
# call, as a kill or a power cut then would, and failed there (EIO at
# every call of each kind, ENOSPC at every write and sync). After each, a
# start (--build) and a second --make-lists: both lists wholly old or
# wholly new, each .OLD the list before, never status 0 with the
# player's list gone.
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"
data=$(cd "$(dirname "$0")/../.." && pwd)/data

# The program installed with its data, as an install lays them out.
inst=$work/inst
mkdir -p "$inst/games" "$inst/share/varniko"
cp "$VARNIKO" "$inst/games/varniko"
cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$data/firstnames.txt" "$inst/share/varniko/"
VARNIKO=$inst/games/varniko

new_game
cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" .
run_opts --make-lists --season 1960
expect_rc 0 "--make-lists --season 1960"
cp NAMESF.NEW "$work/first1960"
. "$here/make_lists_verdicts.sh"

# The calls of one whole run, of each kind, on the game folder and its
# files.
my_game
game=$PWD
LD_PRELOAD=$VARNIKO_INJECT VARNIKO_COUNT="*:$game" VARNIKO_COUNT_FILE=$work/count \
  "$VARNIKO" --make-lists > /dev/null 2>&1 || fail "the counted run failed"
lists_are new "the counted run"

# One run stopped by rule $1: its verdicts.
stopped() {
  my_game
  local status
  # In a subshell of its own, whose report of the kill goes nowhere.
  (
    env LD_PRELOAD="$VARNIKO_INJECT" VARNIKO_FAIL="$1" "$VARNIKO" --make-lists \
      > "$work/out" 2> "$work/err" < /dev/null
    echo $? > "$work/rc"
  ) 2> /dev/null
  status=$(rc)
  case $status in
    0 | 255 | 137) ;;
    *) fail "$1: exit status $status" ;;
  esac
  after_stop "$1" "$status"
  runs=$((runs + 1))
}

runs=0
while read -r rule n; do
  kind=${rule%%:*}
  [ "$n" -gt 0 ] || continue
  for i in $(seq "$n"); do
    stopped "$kind:$game#$i:KILL"
    stopped "$kind:$game#$i:EIO"
    case $kind in
      write | fsync | dirsync) stopped "$kind:$game#$i:ENOSPC" ;;
    esac
  done
done < "$work/count"
echo "$runs runs stopped at a call"
[ "$runs" -gt 100 ] || fail "only $runs calls: the count did not see the run"

finish
