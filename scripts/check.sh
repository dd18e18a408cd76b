#!/usr/bin/env bash
# Installs what the tests need, builds VARNIKO and runs every test: once
# with AddressSanitizer and UBSan (clang), where the fuzz targets also
# replay their seeds, once in a normal build, once as a Windows program
# cross-built with MinGW-w64 and run under Wine (scripts/wine-check.sh);
# the end-to-end tests also run in a portable build, POSIX calls only.
# Every build is tried whatever the ones before gave. Ends with the output
# of each failing test and then one verdict line, the last one printed:
#   PASS: sanitized 477 (3 skipped), normal 469 (2 skipped), portable 43 (2 skipped), Wine 18
#   FAIL: e2e_characters (sanitized), compile (portable)
# and exits 0 only after PASS. VARNIKO_JOBS sets how many compiles and
# tests run at once (all processors when unset).
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${VARNIKO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export VARNIKO_JOBS=$jobs
passed=()  # each build's count: "sanitized 285 (2 skipped)"
failed=()  # each failure and its build: "fuzz_merge (sanitized)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varniko-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/shown"
shown=0

# Keeps text from standard input to show above the verdict, under the
# heading $1; long output is cut to its last 300 lines.
keep_output() {
  shown=$((shown + 1))
  { echo "== $1"; tail -n 300; } > "$scratch/shown/$(printf '%04d' $shown)"
}

# The verdict: the output of what failed, then the one line, the last.
verdict() {
  local f
  for f in "$scratch"/shown/*; do
    [ -e "$f" ] && { cat "$f"; echo; }
  done
  if [ ${#failed[@]} -eq 0 ]; then
    echo "PASS: $(joined "${passed[@]}")"
    exit 0
  fi
  echo "FAIL: $(joined "${failed[@]}")"
  exit 1
}
joined() {
  local all=$1
  shift
  for item; do all+=", $item"; done
  echo "$all"
}

# Runs a step of build $1 (configure or compile): the command of the other
# arguments. Its output goes to the terminal for a compile, to a log for
# a configure; either is shown again above the verdict when it fails.
step() {
  local build=$1 what=$2 log
  shift 2
  log=$scratch/step.log
  if [ "$what" = configure ]; then
    "$@" > "$log" 2>&1
  else
    "$@" 2>&1 | tee "$log"
  fi
  local rc=$?
  if [ $rc -ne 0 ]; then
    failed+=("$what ($build)")
    keep_output "$what ($build) failed: $*" < "$log"
  fi
  return $rc
}

# The output of test $2 in build folder $1, from ctest's log of its last
# run.
test_output() {
  awk -v name="$2" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, ": ") + 2) == name { found = 1; next }
    found == 1 && /^Output:$/ { found = 2; getline; next }
    found == 2 && /^<end of output>$/ { exit }
    found == 2 { print }' "$1/Testing/Temporary/LastTest.log" 2>/dev/null
}

# Counts what ctest's last run in folder $2 gave, for build $1 (ctest's
# exit status $3): its tests into passed, or each failing one into failed
# with its output kept.
tally() {
  local build=$1 dir=$2 rc=$3 junit=$2/ctest-junit.xml list=$2/Testing/Temporary/LastTestsFailed.log
  if [ ! -s "$junit" ]; then
    failed+=("ctest (${build})")
    echo "ctest wrote no results to $junit (status $rc)" | keep_output "ctest ($build)"
    return
  fi
  local total names=() name skipped=0
  total=$(sed -n 's/^[[:space:]]*tests="\([0-9]*\)".*/\1/p' "$junit" | head -1)
  [ -s "$list" ] && mapfile -t names < <(cut -d: -f2- "$list")
  for name in "${names[@]}"; do
    failed+=("$name ($build)")
    test_output "$dir" "$name" | keep_output "$name ($build), whole output in $dir/Testing/Temporary/LastTest.log"
  done
  # Tests that did not run and did not fail: skipped (status 77).
  skipped=$(sed -n 's/.*<testcase name="\([^"]*\)".* status="notrun".*/\1/p' "$junit" |
    grep -cvxF -f <(printf '%s\n' "${names[@]}" '') || true)
  if [ "${total:-0}" -eq 0 ]; then
    failed+=("no tests ($build)")
  elif [ $rc -ne 0 ] && [ ${#names[@]} -eq 0 ]; then
    failed+=("ctest ($build)")
    echo "ctest ended with status $rc and named no failing test" | keep_output "ctest ($build)"
  elif [ ${#names[@]} -eq 0 ]; then
    if [ "$skipped" -gt 0 ]; then
      passed+=("$build $total ($skipped skipped)")
    else
      passed+=("$build $total")
    fi
  fi
}

# Runs the tests of build folder $2 for build $1, with ctest's other
# arguments after them, and counts them.
run_tests() {
  local build=$1 dir=$2
  shift 2
  rm -f "$dir/ctest-junit.xml" "$dir/Testing/Temporary/LastTestsFailed.log"
  ctest --test-dir "$dir" -j "$jobs" --output-junit ctest-junit.xml "$@"
  tally "$build" "$dir" $?
}

if ! scripts/deps.sh 2>&1 | tee "$scratch/deps.log"; then
  failed+=("scripts/deps.sh")
  keep_output "scripts/deps.sh failed" < "$scratch/deps.log"
  verdict
fi

echo "== sanitized build (AddressSanitizer, UBSan, fuzz targets)"
step sanitized configure env CC=clang CXX=clang++ cmake -S . -B build-san \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIKO_TESTS=ON -DVARNIKO_WERROR=ON \
  -DVARNIKO_SANITIZE=ON -DVARNIKO_FUZZ=ON &&
  step sanitized compile cmake --build build-san -j "$jobs" &&
  run_tests sanitized build-san

echo "== normal build"
native=
step normal configure cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNIKO_TESTS=ON -DVARNIKO_WERROR=ON &&
  step normal compile cmake --build build -j "$jobs" &&
  native=build/varniko &&
  run_tests normal build

echo "== portable build (POSIX calls only, none of Linux's own)"
# The end-to-end tests and the check of the program's calls; the package
# test makes a normal build of its own, already run above.
step portable configure cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNIKO_TESTS=ON -DVARNIKO_WERROR=ON -DVARNIKO_PORTABLE=ON &&
  step portable compile cmake --build build-portable -j "$jobs" &&
  run_tests portable build-portable -L 'e2e|portable' -E '^package_deb$'

# The Windows build's tables are compared with the normal build's program
# when it was built here (not one left by an earlier run). wine-check.sh
# leaves ctest's results in build-win; without them, its build failed.
rm -f build-win/ctest-junit.xml build-win/Testing/Temporary/LastTestsFailed.log
scripts/wine-check.sh ${native:+"$native"} 2>&1 | tee "$scratch/wine.log"
wine_rc=$?
if [ -s build-win/ctest-junit.xml ]; then
  tally Wine build-win $wine_rc
else
  failed+=("build (Wine)")
  keep_output "scripts/wine-check.sh failed before its tests" < "$scratch/wine.log"
fi

verdict
