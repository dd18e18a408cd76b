#!/usr/bin/env bash
# The command line: --help and --version print and end without touching
# the terminal or any file (not even a journal left by a build); so does a
# command line that is wrong: an unknown option, an argument that is none,
# a missing or wrong value, two actions, --seed without --build (a message
# naming it, status 2).
. "$(dirname "$0")/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(varniko VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

new_game
dos_lines namesf.new Ann
patterned_shell 1000
printf 'VARNIKO rookie tables journal\r\n' > rookies.jnl
before=$(ls -l --time-style=full-iso; md5sum *)

# Runs the program with the arguments given, input from the null device.
run_args() {
  "$VARNIKO" "$@" > "$work/out" 2> "$work/err" < /dev/null
  echo $? > "$work/rc"
}

run_args --version
expect_rc 0 "--version"
out_is "varniko $version"$'\n' || fail "--version prints: $(cat "$work/out")"

run_args --help
expect_rc 0 "--help"
for want in "Usage: varniko [--help | --version | --restore | --show first|last | --check |" \
            "               --build [--seed N] | --add-first FILE | --add-last FILE |" \
            "               --make-lists [--season YEAR] [--weighted]]" \
            SHELL.VOL NAMESF.NEW NAMESL.NEW "  --restore " "  --show first " "  --show last " \
            "  --check " "  --build " "  --seed N " "  --add-first FILE " "  --add-last FILE " \
            "  --make-lists " "  --season YEAR " "  --weighted " \
            "Startup lists to copy into the game's folder: " "man 6 varniko"; do
  expect_out_has "$want" "--help"
done
grep -q $'\033' "$work/out" && fail "--help wrote an escape sequence"
[ -s "$work/err" ] && fail "--help wrote to standard error: $(cat "$work/err")"

# Output that cannot be written is an error, with its reason, as for any
# file: 255. A reader that stops early (| head) has what it wanted: 0,
# without a word. The short forms are the long ones.
for arg in --help -h --version -V; do
  "$VARNIKO" $arg > /dev/full 2> "$work/err"
  rc=$?
  [ $rc = 255 ] || fail "$arg to a full device: exit status $rc, wanted 255"
  expect_err_has "varniko: standard output: No space left on device" "$arg to a full device"
  "$VARNIKO" $arg 2> "$work/err" | head -c 1 > /dev/null
  [ "${PIPESTATUS[0]}" = 0 ] || fail "$arg into a closed pipe: status ${PIPESTATUS[0]}"
  [ -s "$work/err" ] && fail "$arg into a closed pipe: $(cat "$work/err")"
done
"$VARNIKO" -h > "$work/short"; "$VARNIKO" --help > "$work/long"
cmp -s "$work/short" "$work/long" || fail "-h is not --help"
[ "$("$VARNIKO" -V)" = "$("$VARNIKO" --version)" ] || fail "-V is not --version"

# A command line that is wrong: what is wrong, and status 2; nothing is
# touched. Case table: the arguments | the first line on standard error.
misuse_case() {
  local args=$1 want=$2
  eval "run_args $args"
  expect_rc 2 "$args"
  [ "$(head -1 "$work/err")" = "$want" ] || fail "$args: standard error: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$args printed: $(cat "$work/out")"
}
misuse_case --show "varniko: --show needs a value"
misuse_case "--show middle" "varniko: --show takes first or last, not middle"
misuse_case "--show First" "varniko: --show takes first or last, not First"
misuse_case "--show=" "varniko: --show takes first or last, not "
misuse_case --frobnicate "varniko: unknown option: --frobnicate"
misuse_case "extra" "varniko: unexpected argument: extra"
misuse_case "--check extra" "varniko: unexpected argument: extra"
misuse_case "--help=yes" "varniko: --help takes no value"
misuse_case "--restore --check" "varniko: one action a run: --restore and --check"
misuse_case "--show first --show last" "varniko: one action a run: --show and --show"
misuse_case "--seed 3" "varniko: --seed goes with --build"
misuse_case "--check --seed=3" "varniko: --seed goes with --build"
misuse_case "--build --seed" "varniko: --seed needs a value"
misuse_case "--build --seed 65536" "varniko: --seed takes a number from 0 to 65535, not 65536"
misuse_case "--build --seed -1" "varniko: --seed takes a number from 0 to 65535, not -1"
misuse_case "--build --seed 12x" "varniko: --seed takes a number from 0 to 65535, not 12x"
# Digits alone, the whole value: no blank, sign or base prefix skipped.
misuse_case "--build --seed ' 5'" "varniko: --seed takes a number from 0 to 65535, not  5"
misuse_case "--build --seed \$'\\t7'" "varniko: --seed takes a number from 0 to 65535, not "$'\t'"7"
misuse_case "--build --seed '5 '" "varniko: --seed takes a number from 0 to 65535, not 5 "
misuse_case "--build --seed +5" "varniko: --seed takes a number from 0 to 65535, not +5"
misuse_case "--build --seed 0x10" "varniko: --seed takes a number from 0 to 65535, not 0x10"
misuse_case "--build --seed=" "varniko: --seed takes a number from 0 to 65535, not "
misuse_case "--build --seed 99999999999999999999" "varniko: --seed takes a number from 0 to 65535, not 99999999999999999999"
misuse_case "--build --seed 1 --seed 2" "varniko: --seed is given twice"
misuse_case "--add-first" "varniko: --add-first needs a value"
misuse_case "--add-last=" "varniko: --add-last needs a file"
[ "$(ls -l --time-style=full-iso; md5sum *)" = "$before" ] || fail "--help, --version or a wrong command line touched the folder"

# Both forms of a value.
run_args --show=first
expect_rc 0 "--show=first"
run_args --seed=7 --build
[ "$(rc)" != 2 ] || fail "--seed=7 --build: $(cat "$work/err")"
# The bounds and leading zeros are numbers all the same.
for seed in 0 65535 007; do
  run_args --build --seed $seed
  [ "$(rc)" != 2 ] || fail "--build --seed $seed: $(cat "$work/err")"
done

# Every action's result that cannot be written to standard output is an
# error: 255, with the system's reason. Case table: the arguments.
new_game
dos_lines namesf.new Ann Bob
dos_lines namesl.new Smith
dos_lines add.txt Cole
patterned_shell $SHELL_SIZE
"$VARNIKO" --build --seed 1 > /dev/null 2>&1 || fail "the first build failed"
while read -r args; do
  # shellcheck disable=SC2086
  "$VARNIKO" $args > /dev/full 2> "$work/err" < /dev/null
  rc=$?
  [ $rc = 255 ] || fail "$args to a full device: exit status $rc, wanted 255"
  expect_err_has "varniko: standard output: No space left on device" "$args to a full device"
done <<'CASES'
--show first
--build --seed 2
--restore
--check
--add-first add.txt
CASES
# The menu too: lost output ends its input, and the run is an error.
printf BX | "$VARNIKO" > /dev/full 2> "$work/err"
rc=$?
[ $rc = 255 ] || fail "the menu to a full device: exit status $rc, wanted 255"
expect_err_has "varniko: standard output: No space left on device" "the menu to a full device"

finish
