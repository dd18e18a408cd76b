#!/usr/bin/env bash
# The minimal programs that scripts/bench.sh measures varniko against give
# the same bytes as varniko: the build's standard output and SHELL.VOL
# (with and without the syncs; from one seed, and from the clock frozen
# at one second), the merged list, and the list that the crash-safe copy
# leaves, on lists made as the benchmarks make theirs
# (tests/bench/make_list.sh), and the build's journal; and the check of
# the lists reaches varniko --check's verdict (its summary lines and
# status) on those and on lists with each fault; and the lists made
# anew give varniko --make-lists's bytes. MINIMAL_BUILD, MINIMAL_MERGE,
# MINIMAL_CHECK and MINIMAL_MAKELISTS name them.
. "$(dirname "$0")/lib.sh"
: "${MINIMAL_BUILD:?}" "${MINIMAL_MERGE:?}" "${MINIMAL_CHECK:?}" "${MINIMAL_MAKELISTS:?}"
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

# Alone (--build --seed N, and --batch), a later build: the same output,
# standard error's cap note too, and the same SHELL.VOL.
new_game
lists
patterned_shell "$SHELL_SIZE"
run_opts --build --seed 7
cp SHELL.VOL "$work/before.vol"
run_opts --build --seed 4242
expect_rc 0 "varniko --build --seed 4242, a later build"
cp SHELL.VOL "$work/varniko.vol"
cp "$work/before.vol" SHELL.VOL
"$MINIMAL_BUILD" --batch --seed 4242 > "$work/minimal.out" 2> "$work/minimal.err" ||
  fail "minimal build --batch: $(cat "$work/minimal.err")"
cmp -s "$work/out" "$work/minimal.out" || fail "minimal build --batch: output differs"
cmp -s "$work/err" "$work/minimal.err" || fail "minimal build --batch: standard error differs"
cmp -s SHELL.VOL "$work/varniko.vol" || fail "minimal build --batch: SHELL.VOL differs"

# The journal: both killed just before it is removed (with the
# preloaded fault library, where there is one) leave the same bytes in
# it and in SHELL.VOL, a later build's on the startup lists and one past
# the cap.
if [ -n "${VARNIKO_INJECT:-}" ]; then
  killed() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=unlink:rookies.jnl:KILL "$@"; }
  for pair in "$here/../../data/NAMESF.NEW $here/../../data/NAMESL.NEW" \
    "$work/first $work/last"; do
    set -- $pair
    new_game
    cp "$1" NAMESF.NEW && cp "$2" NAMESL.NEW
    patterned_shell "$SHELL_SIZE"
    run_opts --build --seed 7
    expect_rc 0 "varniko --build --seed 7"
    cp SHELL.VOL "$work/before.vol"
    (killed "$VARNIKO" --build --seed 1 > /dev/null 2>&1)
    [ -e rookies.jnl ] || fail "varniko --build killed at the journal's removal: no journal"
    mv rookies.jnl "$work/varniko.jnl"
    cp SHELL.VOL "$work/varniko.vol"
    cp "$work/before.vol" SHELL.VOL
    (killed "$MINIMAL_BUILD" --seed 1 > /dev/null 2>&1)
    cmp -s rookies.jnl "$work/varniko.jnl" || fail "minimal build on $2: the journal differs"
    cmp -s SHELL.VOL "$work/varniko.vol" || fail "minimal build on $2: SHELL.VOL differs"
  done
fi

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

# The check's verdict: varniko's summary lines (its reports of single
# lines left out) and status, against minimal_check's.
same_verdict() {
  run_opts --check
  grep -Ev '^[^:]*:[0-9]+: ' "$work/out" > "$work/varniko.sum"
  "$MINIMAL_CHECK" > "$work/minimal.out" 2> "$work/err"
  local status=$?
  [ "$status" = "$(rc)" ] || fail "minimal check, $1: status $status, varniko $(rc)"
  grep -Ev '^[^:]*:[0-9]+: ' "$work/minimal.out" | cmp -s - "$work/varniko.sum" ||
    fail "minimal check, $1: $(cat "$work/minimal.out") against $(cat "$work/varniko.sum")"
}
new_game
lists
same_verdict "the bench's lists"
for list in "$here/../../data/NAMESF.NEW" "$work/merged"; do
  new_game
  cp "$list" NAMESF.NEW
  cp "$list" NAMESL.NEW
  same_verdict "$(basename "$list") as both lists"
done
# Lists with faults (printf's escapes), NAMESL.NEW as given and
# NAMESF.NEW always Ann: case table of the name | the list.
while IFS='|' read -r name text; do
  new_game
  dos_lines NAMESF.NEW Ann
  printf "$text" > NAMESL.NEW
  same_verdict "$name"
done <<'CASES'
each fault|Bob\r\nAnn\r\n\r\n   \r\nA\tb\r\nJos\303\251\r\nJos\202\r\nEd\rFay\r\nMaximilianus-Q\r\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\ne\314\201\342\202\254\r\nZed
sorted, repeats|Ann\r\nAnn\r\nBob\r\nBob\r\nBob\r\nCy\r\n
unsorted, repeats|Bob\r\nAnn\r\nBob\r\n
byte-order mark, code page 437|\357\273\277Jos\303\251\r\nJos\202\r\n
CR alone|Ann\rBob\rCy\r
text after a Ctrl-Z|Ann\r\nBo\032b\r\nCy\r\n
open line of 24|Ann\r\nyyyyyyyyyyyyyyyyyyyyyyyy
empty|
CASES
new_game
dos_lines NAMESF.NEW Ann
awk 'BEGIN { for (i = 0; i < 40000; ++i) printf "N%05d\r\n", i; printf "Zed\r\nYan\r\n" }' > NAMESL.NEW
same_verdict "names never drawn, two lines swapped"
new_game
dos_lines NAMESF.NEW Ann
awk 'BEGIN { for (i = 0; i < 70000; ++i) printf "N\r\n"; printf "Zed\r\nYan\r\n" }' > NAMESL.NEW
same_verdict "two lines swapped past the cap"

new_game
cp "$work/merged" list
"$MINIMAL_MERGE" --copy list || fail "minimal merge --copy failed"
cmp -s list "$work/merged" || fail "minimal merge --copy: the list differs"
listing | grep -qx 'working\.tmp' && fail "minimal merge --copy: working.tmp left"

# The lists made anew: varniko, installed beside its data, and
# minimal_makelists on the same data, each in a game folder with the
# startup lists, give the same NAMESF.NEW and NAMESL.NEW and keep the
# lists before as .OLD. Case table of varniko's options: plain (both
# lists), the seasons of the first and the last rookies (1907: fewer
# names than a list holds), a season of the startup years' middle,
# weighted, and weighted where the rarest names are left out.
data=$here/../../data
inst=$work/inst
mkdir -p "$inst/games" "$inst/share/varniko"
cp "$VARNIKO" "$inst/games/varniko"
cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$data/firstnames.txt" "$inst/share/varniko/"
made_by() { # DIR PROGRAM ARGS...: the lists PROGRAM makes in DIR
  rm -rf "$work/$1" && mkdir "$work/$1" && cd "$work/$1" &&
    cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" . &&
    "${@:2}" > /dev/null 2> "$work/err" || fail "$1 --make-lists$opts: $(cat "$work/err")"
}
while read -r opts; do
  # shellcheck disable=SC2086
  made_by varniko.made "$inst/games/varniko" --make-lists $opts
  # shellcheck disable=SC2086
  made_by minimal.made "$MINIMAL_MAKELISTS" "$inst/share/varniko" $opts
  for f in NAMESF.NEW NAMESL.NEW NAMESF.OLD NAMESL.OLD; do
    [ -e "$work/varniko.made/$f" ] || [ ! -e "$work/minimal.made/$f" ] ||
      fail "minimal makelists $opts: $f made, varniko made none"
    [ ! -e "$work/varniko.made/$f" ] || cmp -s "$work/varniko.made/$f" "$work/minimal.made/$f" ||
      fail "minimal makelists $opts: $f differs"
  done
  [ ! -e "$work/minimal.made/working.chg" ] || fail "minimal makelists $opts: working.chg left"
done <<'CASES'

--season 1907
--season 1990
--season 2042
--weighted
--season 1907 --weighted
CASES

finish
