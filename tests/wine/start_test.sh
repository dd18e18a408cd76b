#!/usr/bin/env bash
# varniko-wine.sh tells a start that failed inside Wine (a failure with
# nothing written) from the program's own failure, and repeats only the former, once, with
# a line in its log; the streams, the input and the status pass through
# unchanged. Wine is played by a stand-in on the PATH whose first starts
# fail without a byte, and the program by a script that does what its
# first argument says, so no Wine is needed.
VARNIKO=${VARNIKO:-$(dirname "$0")/varniko-wine.sh}
. "$(dirname "$0")/../e2e/lib.sh"
wrapper=$(cd "$(dirname "$0")" && pwd)/varniko-wine.sh

mkdir "$work/bin" "$work/prefix"
touch "$work/prefix/.varniko-ready"
# wine EXE ARGS: the first $FAILED_STARTS starts end with $FAILED_STATUS
# and write nothing; each start is counted in $work/starts.
cat > "$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
echo >> "$STARTS"
if [ "$(wc -l < "$STARTS")" -le "$FAILED_STARTS" ]; then exit "$FAILED_STATUS"; fi
exec "$@"
EOF
# A Wine server that is running already.
printf '#!/bin/sh\nexit 2\n' > "$work/bin/wineserver"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/wineboot"
# The program: $1 says what it does.
cat > "$work/bin/program" <<'EOF'
#!/usr/bin/env bash
case $1 in
  ok) echo "varniko 1.0.0" ;;
  own-failure) echo "varniko: SHELL.VOL: No such file or directory" >&2; exit 255 ;;
  out-only) echo "Built"; exit 3 ;;
  interleaved) echo one; echo two >&2; echo three; echo four >&2 ;;
  bytes) printf 'a\0b\r\n\377' ;;
  echo-input) tr a-z A-Z ;;
  streams)
    if [ ! -e /dev/fd/1 ]; then echo "out closed" >&2
    elif [ -c /dev/fd/1 ]; then echo "out a device" >&2
    else echo "out a file or pipe" >&2; fi ;;
  silent) exit "${2:-0}" ;;
esac
EOF
chmod +x "$work/bin/"*

# run FAILED_STARTS FAILED_STATUS REDIRECTION ARGS...: the wrapper with
# standard output in $work/out and error in $work/err as REDIRECTION says
# (apart, merged: both in out; closed-out, full-out: standard output
# closed or /dev/full), input from $work/in.
run() {
  local failed=$1 status=$2 how=$3
  shift 3
  : > "$work/starts"
  rm -f "$work/log"
  local env=(env PATH="$work/bin:$PATH" WINEPREFIX="$work/prefix" VARNIKO_EXE="$work/bin/program"
             STARTS="$work/starts" FAILED_STARTS="$failed" FAILED_STATUS="$status"
             VARNIKO_WINE_LOG="$work/log")
  case $how in
    apart) "${env[@]}" bash "$wrapper" "$@" < "$work/in" > "$work/out" 2> "$work/err" ;;
    merged) "${env[@]}" bash "$wrapper" "$@" < "$work/in" > "$work/out" 2>&1; : > "$work/err" ;;
    closed-out) "${env[@]}" bash "$wrapper" "$@" < "$work/in" >&- 2> "$work/err"; : > "$work/out" ;;
    full-out) "${env[@]}" bash "$wrapper" "$@" < "$work/in" > /dev/full 2> "$work/err"; : > "$work/out" ;;
  esac
  echo $? > "$work/rc"
}

# Case table: name | failed starts | their status | streams | the program's
# argument(s) | input | status | standard output | standard error (printf
# formats) | starts | lines in the log.
check_case() {
  local name=$1 failed=$2 fstatus=$3 how=$4 args=$5 input=$6 rc=$7 out=$8 err=$9 starts=${10} logged=${11}
  printf "$input" > "$work/in"
  # shellcheck disable=SC2086
  run "$failed" "$fstatus" "$how" $args
  [ "$(cat "$work/rc")" = "$rc" ] || fail "$name: status $(cat "$work/rc"), wanted $rc"
  cmp -s "$work/out" <(printf "$out") || fail "$name: standard output: $(od -c "$work/out" | head -3)"
  cmp -s "$work/err" <(printf "$err") || fail "$name: standard error: $(od -c "$work/err" | head -3)"
  [ "$(wc -l < "$work/starts")" = "$starts" ] ||
    fail "$name: $(wc -l < "$work/starts") starts, wanted $starts"
  [ "$(cat "$work/log" 2>/dev/null | wc -l)" = "$logged" ] ||
    fail "$name: log: $(cat "$work/log" 2>/dev/null)"
  [ "$logged" = 0 ] || grep -q "^WINE START RETRIED: varniko.exe $args: " "$work/log" ||
    fail "$name: the log does not name the run: $(cat "$work/log")"
}

check_case "a start that failed, then the program"  1 1 apart  ok          ''       0 'varniko 1.0.0\n' '' 2 1
check_case "a silent run with status 0 is the program's" 0 0 apart 'silent 0' ''     0 '' ''               1 0
check_case "two failed starts: the second's status" 2 53 apart ok          ''       53 '' ''              2 2
check_case "the program's own failure, not repeated" 0 0 apart own-failure ''       255 '' 'varniko: SHELL.VOL: No such file or directory\n' 1 0
check_case "output on standard output alone"        0 0 apart  out-only    ''       3 'Built\n' ''        1 0
check_case "a silent failure: once more, then its status" 0 0 apart 'silent 4' ''  4 '' ''               2 2
check_case "bytes as written"                       1 1 apart  bytes       ''       0 'a\0b\r\n\377' ''   2 1
check_case "input kept for the second start"        1 1 apart  echo-input  'bx\n'   0 'BX\n' ''           2 1
check_case "merged streams keep their order"        1 1 merged interleaved ''       0 'one\ntwo\nthree\nfour\n' '' 2 1
check_case "a closed standard output stays closed"  0 0 closed-out streams ''       0 '' 'out closed\n'   1 0
check_case "a full device stays the program's"      0 0 full-out streams   ''       0 '' 'out a device\n' 1 0

finish
