# Shared by the end-to-end tests: a scratch game folder, a run of the
# program with keys on standard input and a frozen clock, and checks.
# VARNIKO names the program under test.
set -u

: "${VARNIKO:?set VARNIKO to the program under test}"
export TZ=UTC LC_ALL=C
unset TERM

failures=0
skipped=0
work=$(mktemp -d "${TMPDIR:-/tmp}/varniko-e2e.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A fresh, empty game folder; the current directory from then on.
new_game() {
  rm -rf "$work/game"
  mkdir "$work/game"
  cd "$work/game"
}

# Writes lines (one per argument) as DOS text.
dos_lines() {
  local f=$1
  shift
  : > "$f"
  local l
  for l in "$@"; do printf '%s\r\n' "$l" >> "$f"; done
}

# The clock is frozen at 2026-01-01 00:00:00 UTC by faketime, which cannot
# run beside AddressSanitizer: sanitized runs use the real clock.
if [ -n "${VARNIKO_SANITIZED:-}" ]; then
  frozen() { "$@"; }
else
  frozen() { faketime -f '2026-01-01 00:00:00' "$@"; }
fi

# Runs the program with the bytes of $1 (printf format) on standard input,
# under the command of the other arguments (frozen, another user, GNU time).
# Leaves out, err and rc in $work; any sanitizer report is a failure.
run_keys_with() {
  local keys=$1
  shift
  printf "$keys" | "$@" "$VARNIKO" > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  if grep -q 'Sanitizer\|runtime error' "$work/err"; then
    fail "sanitizer report: $(head -5 "$work/err")"
  fi
}

# The same with the clock frozen.
run_keys() { run_keys_with "$1" frozen; }

rc() { cat "$work/rc"; }
out() { cat "$work/out"; }

# Standard output without the progress lines.
out_quiet() { perl -0777 -pe 's/\r[0-9]+\.[0-9]{2}% complete//g' "$work/out"; }

# Whether standard output (without progress lines) is exactly $1.
out_is() { printf '%s' "$1" | cmp -s - <(out_quiet); }

expect_rc() {
  [ "$(rc)" = "$1" ] || fail "$2: exit status $(rc), wanted $1"
}

expect_out_has() {
  grep -qF -- "$1" "$work/out" || fail "$2: output lacks: $1"
}

expect_err_has() {
  grep -qF -- "$1" "$work/err" || fail "$2: standard error lacks: $1"
}

# Hex dump of a file's byte range: file offset count.
bytes() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

# The record at index k of a table, as text with NULs shown as '.'.
record() {
  local file=$1 offset=$2 width=$3 k=$4
  dd if="$file" bs=1 skip=$((offset + k * width)) count="$width" 2>/dev/null |
    tr '\0' '.'
}

BANNER=$'\n\t\tVARNIKO V 1.0\n\t\t    by the VARNIKO developers, December 2026\n\t\t    (varniko@example.org, https://varniko.example.org/)\n'$(printf '%.0s-' $(seq 75))
MENU="$BANNER"$'\n\n?) On-Line Documentation\nB) Build Files with New Rookie Names\nF) Make additions to the First Name list\nL) Make additions to the Last Name list\nX) Exit\n\nSelection---===>>>'

# Under Wine (VARNIKO_WINE=1, the Windows build) a section that needs what
# Wine cannot give (POSIX signals) is skipped and said so: native_only
# "what" is false there.
native_only() {
  [ -z "${VARNIKO_WINE:-}" ] && return 0
  echo "SKIP (under Wine): $1"
  skipped=$((skipped + 1))
  return 1
}

# The shell's command to put one file in place of another, as the
# program's messages give it.
if [ -n "${VARNIKO_WINE:-}" ]; then MOVE=move; else MOVE=mv; fi

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  if [ "$skipped" -ne 0 ]; then
    echo "all checks passed; $skipped section(s) skipped"
  else
    echo "all checks passed"
  fi
}

# Whether two files hold the same bytes over a range: f1 f2 offset count.
same_range() {
  cmp -s -i "$3" -n "$4" "$1" "$2"
}

# A stand-in SHELL.VOL of n bytes of 0xAB, so that touched bytes show.
patterned_shell() {
  head -c "$1" /dev/zero | tr '\0' '\253' > SHELL.VOL
}

FIRST_AT=293020 FIRST_W=12 FIRST_N=14808
LAST_AT=470742 LAST_W=14 LAST_N=14900
