#!/usr/bin/env bash
# The minimal programs that scripts/bench.sh measures varniko against give
# the same bytes as varniko: the build's standard output and SHELL.VOL
# (with and without the syncs; from one seed, and from the clock frozen
# at one second), the merged list, and the list that the crash-safe copy
# leaves, on lists made as the benchmarks make theirs
# (tests/bench/make_list.sh). MINIMAL_BUILD and MINIMAL_MERGE
# name them.
. "$(dirname "$0")/lib.sh"
: "${MINIMAL_BUILD:?}" "${MINIMAL_MERGE:?}"
here=$(cd "$(dirname "$0")" && pwd)
# make_list first|last LINES FILE
make_list() {
  case $1 in
    first) "$here/../bench/make_list.sh" "$here/../../data/NAMESF.NEW" 12 "$2" > "$3" ;;
    last) "$here/../bench/make_list.sh" "$here/../../data/NAMESL.NEW" 14 "$2" > "$3" ;;
  esac || fail "make_list.sh $1 $2 failed"
}
make_list first 8849 "$work/first"
# Past the cap, so that its note is in the output too.
make_list last 70000 "$work/last"
make_list last 60000 "$work/merged"

lists() { cp "$work/first" NAMESF.NEW && cp "$work/last" NAMESL.NEW; }

new_game
lists
patterned_shell "$SHELL_SIZE"
run_keys 'BX'
expect_rc 0 "varniko build"
cp "$work/out" "$work/varniko.out"
cp SHELL.VOL "$work/varniko.vol"
new_game
lists
patterned_shell "$SHELL_SIZE"
run_opts --build --seed 4242
expect_rc 0 "varniko --build --seed 4242"
cp SHELL.VOL "$work/seeded.vol"
for opt in "" --nosync; do
  new_game
  lists
  patterned_shell "$SHELL_SIZE"
  frozen "$MINIMAL_BUILD" $opt > "$work/out" 2> "$work/err" ||
    fail "minimal build $opt: $(cat "$work/err")"
  cmp -s "$work/out" "$work/varniko.out" || fail "minimal build $opt: output differs"
  # The clock's seed: only where the clock is frozen (not in sanitized
  # runs), so that both builds saw the same second.
  if [ -z "${VARNIKO_SANITIZED:-}" ]; then
    cmp -s SHELL.VOL "$work/varniko.vol" || fail "minimal build $opt: SHELL.VOL differs"
  fi
  [ ! -e rookies.jnl ] || fail "minimal build $opt: journal left"
  new_game
  lists
  patterned_shell "$SHELL_SIZE"
  "$MINIMAL_BUILD" --seed 4242 $opt > /dev/null 2> "$work/err" ||
    fail "minimal build --seed 4242 $opt: $(cat "$work/err")"
  cmp -s SHELL.VOL "$work/seeded.vol" || fail "minimal build --seed 4242 $opt: SHELL.VOL differs"
done

# Typed names (one already there, which varniko leaves out) and the same
# names as minimal_merge takes them: spread through the list; two in one
# block of it; before its first line and after its last; none.
while IFS='|' read -r typed names; do
  new_game
  cp "$work/merged" NAMESL.NEW
  run_keys "L${typed}\n\nX"
  expect_rc 0 "varniko merge of $names"
  cp "$work/merged" list
  # shellcheck disable=SC2086
  "$MINIMAL_MERGE" list $names || fail "minimal merge of $names failed"
  cmp -s list NAMESL.NEW || fail "minimal merge of $names: the list differs"
  listing | grep -qx 'working\.tmp' && fail "minimal merge of $names: working.tmp left"
done <<'CASES'
chukwu\nlindqvist\nokonkwo\nsmith\nthistlewood|Chukwu Lindqvist Okonkwo Thistlewood
lindqvist\nlindqvista|Lindqvist Lindqvista
a\nzzz|A Zzz
|
CASES

new_game
cp "$work/merged" list
"$MINIMAL_MERGE" --copy list || fail "minimal merge --copy failed"
cmp -s list "$work/merged" || fail "minimal merge --copy: the list differs"
listing | grep -qx 'working\.tmp' && fail "minimal merge --copy: working.tmp left"

finish
