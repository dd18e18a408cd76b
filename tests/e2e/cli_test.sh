#!/usr/bin/env bash
# The command line: --help and --version print and end without touching
# the terminal or any file; any other argument but --check (check_test.sh)
# is ignored.
. "$(dirname "$0")/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(varniko VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

new_game
dos_lines namesf.new Ann
patterned_shell 1000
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
for want in "Usage: varniko [--help | --version | --check]" SHELL.VOL NAMESF.NEW NAMESL.NEW \
            "Startup lists to copy into the game's folder: " "man 6 varniko" \
            "--check reads the two lists"; do
  expect_out_has "$want" "--help"
done
grep -q $'\033' "$work/out" && fail "--help wrote an escape sequence"
[ -s "$work/err" ] && fail "--help wrote to standard error: $(cat "$work/err")"

# Output that cannot be written is an error, with its reason.
for arg in --help --version; do
  "$VARNIKO" $arg > /dev/full 2> "$work/err"
  rc=$?
  [ $rc = 1 ] || fail "$arg to a full device: exit status $rc, wanted 1"
  expect_err_has "varniko: standard output: No space left on device" "$arg to a full device"
done
[ "$(ls -l --time-style=full-iso; md5sum *)" = "$before" ] || fail "--help or --version touched the folder"

# Other arguments are ignored: the menu comes up.
printf X | "$VARNIKO" --frobnicate extra > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
expect_rc 0 "an unknown argument"
out_is "$MENU"X$'\n' || fail "an unknown argument: the menu did not come up"

finish
