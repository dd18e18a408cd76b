#!/usr/bin/env bash
# The minimal programs that scripts/bench.sh measures varniko against give
# the same bytes as varniko: the build's standard output and SHELL.VOL
# (with and without the syncs; from one seed, and from the clock frozen
# at one second), and the merged list. MINIMAL_BUILD and MINIMAL_MERGE
# name them.
. "$(dirname "$0")/lib.sh"
: "${MINIMAL_BUILD:?}" "${MINIMAL_MERGE:?}"

lists() {
  seq 8849 | sed 's/^/First/; s/$/\r/' > NAMESF.NEW
  # Past the cap, so that its note is in the output too.
  seq 70000 | sed 's/^/Last/; s/$/\r/' > NAMESL.NEW
}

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

new_game
seq 20000 | sed 's/^/Name/; s/$/\r/' > NAMESF.NEW
cp NAMESF.NEW old
run_keys 'Faaron\nname77\nzed\n\nX'
expect_rc 0 "varniko merge"
cp old list
"$MINIMAL_MERGE" list Aaron Name77 Zed || fail "minimal merge failed"
cmp -s list NAMESF.NEW || fail "minimal merge: the list differs"

finish
