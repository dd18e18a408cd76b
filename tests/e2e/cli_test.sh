#!/usr/bin/env bash
# The command line: --help and --version print and end without touching
# the terminal or any file (not even a journal left by a build); so does
# an option with a wrong value; any other argument is ignored.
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
for want in "Usage: varniko [--help | --version | --restore | --show first|last]" \
            SHELL.VOL NAMESF.NEW NAMESL.NEW "  --restore " "  --show first " "  --show last " \
            "Startup lists to copy into the game's folder: " "man 6 varniko"; do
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

# An option without its value, or with another: the values it takes, and
# status 2.
for args in --show "--show middle" "--show First"; do
  run_args $args
  expect_rc 2 "$args"
  [ "$(cat "$work/err")" = "varniko: --show takes first or last" ] || fail "$args: standard error: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$args printed: $(cat "$work/out")"
done
[ "$(ls -l --time-style=full-iso; md5sum *)" = "$before" ] || fail "--help, --version or a wrong value touched the folder"

# Other arguments are ignored: the menu comes up.
printf X | "$VARNIKO" --frobnicate extra > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
expect_rc 0 "an unknown argument"
out_is "$MENU"X$'\n' || fail "an unknown argument: the menu did not come up"

finish
