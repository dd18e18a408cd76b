#!/usr/bin/env bash
# varniko-wine.sh tells a start that failed inside Wine (a failure with
# nothing written) from the program's own failure, and repeats only the former, once, with
# a line in its log; the streams, the input and the status pass through
# unchanged. Wine is played by a stand-in on the PATH whose first starts
# fail without a byte, and the program by a script that does what its
# first argument says, so no Wine is needed. A failure of Wine's loader
# as the program ends is logged, never repeated by the wrapper, and makes
# run.sh repeat the whole test once.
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
  ok | --version) echo "varniko 1.0.0" ;;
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
  loader-fails)
    echo "varniko: rookies.bak: No such file or directory" >&2
    echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2
    exit 127 ;;
  own-127) echo "varniko: Inconsistency detected by ld.so: " >&2; echo "no loader" >&2; exit 127 ;;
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
    merged) "${env[@]}" bash "$wrapper" "$@" < "$work/in" > "$work/out" 2>&1 ;;
    closed-out) "${env[@]}" bash "$wrapper" "$@" < "$work/in" >&- 2> "$work/err" ;;
    full-out) "${env[@]}" bash "$wrapper" "$@" < "$work/in" > /dev/full 2> "$work/err" ;;
  esac
  echo $? > "$work/rc"
  case $how in
    merged) : > "$work/err" ;;
    closed-out | full-out) : > "$work/out" ;;
  esac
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
  [ "$logged" = 0 ] || grep -Eq "^WINE (START RETRIED|EXIT FAILED): varniko.exe $args: " "$work/log" ||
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
check_case "Wine's loader failing at the end: logged" 0 0 apart loader-fails '' 127 '' 'varniko: rookies.bak: No such file or directory\nInconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!\n' 1 1
check_case "the loader's line merged into the output" 0 0 merged loader-fails '' 127 'varniko: rookies.bak: No such file or directory\nInconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!\n' '' 1 1
check_case "status 127 of the program's own"        0 0 apart  own-127     ''       127 '' 'varniko: Inconsistency detected by ld.so: \nno loader\n' 1 0

# run.sh repeats a test once where it failed beside a failure of Wine's
# loader, and never otherwise. Case table: name | what each run of the
# test does (one word a run: ok, fail, loader: a failure beside the
# loader's) | status | runs.
runner=$(cd "$(dirname "$0")" && pwd)/run.sh
cat > "$work/bin/a-test" <<'EOF'
#!/usr/bin/env bash
echo >> "$RUNS"
what=$(cut -d' ' -f"$(wc -l < "$RUNS")" <<< "$PLAN")
case $what in
  ok) exit 0 ;;
  fail) exit 1 ;;
  loader) "$VARNIKO" loader-fails 2> "$RUNS.err"; exit 1 ;;
esac
EOF
chmod +x "$work/bin/a-test"
check_runner() {
  local name=$1 plan=$2 rc=$3 runs=$4
  : > "$work/runs"
  env PATH="$work/bin:$PATH" WINEPREFIX="$work/prefix" VARNIKO_EXE="$work/bin/program" \
      VARNIKO="$wrapper" STARTS="$work/starts" FAILED_STARTS=0 FAILED_STATUS=0 \
      RUNS="$work/runs" PLAN="$plan" bash "$runner" a-test > "$work/out" 2>&1
  local got=$?
  [ $got = "$rc" ] || fail "$name: run.sh ended with $got, wanted $rc: $(head -c 400 "$work/out")"
  [ "$(wc -l < "$work/runs")" = "$runs" ] || fail "$name: $(wc -l < "$work/runs") runs, wanted $runs"
  local said=0
  grep -q "^WINE TEST REPEATED: " "$work/out" && said=1
  [ $said = $((runs - 1)) ] || fail "$name: the repeat said $said times: $(head -c 400 "$work/out")"
}
check_runner "a pass runs once"                   "ok"            0 1
check_runner "a failure of the test's own stands" "fail ok"       1 1
check_runner "beside the loader's failure: again" "loader ok"     0 2
check_runner "repeated once only"                 "loader loader" 1 2
check_runner "the second verdict stands"          "loader fail"   1 2

finish
