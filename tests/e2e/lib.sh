# Shared by the end-to-end tests: a scratch game folder, a run of the
# program with keys on standard input and a frozen clock, and checks.
# VARNIKO names the program under test.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../shell_size.sh"

: "${VARNIKO:?set VARNIKO to the program under test}"
# The tests change folders: a relative path is taken from where they start.
[[ $VARNIKO == */* && $VARNIKO != /* ]] && VARNIKO=$PWD/$VARNIKO
export TZ=UTC LC_ALL=C
unset TERM

# $RANDOM gives the same numbers at every run, in this shell only: a
# subshell (such as $(...)) seeds its own from the clock, so a test takes
# its numbers here.
RANDOM=22

failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/varniko-e2e.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Sections that need root (mounts, another user) or that mean nothing as
# root (permission bits) run as tests of their own, with VARNIKO_ONLY=root
# or nonroot. A script puts them first, then `section any || finish`, so
# that such a run does only them and a plain run only the others.
# section KIND WHAT: whether to run the section WHAT, of kind root, nonroot
# or any. One that this user cannot run is skipped: finish then exits 77.
case ${VARNIKO_ONLY:-} in
  '' | root | nonroot) ;;
  *) echo "VARNIKO_ONLY must be root or nonroot, not $VARNIKO_ONLY" >&2; exit 2 ;;
esac
skipped=0 sections=0
skip() {
  echo "SKIPPED: $*"
  skipped=1
  return 1
}
section() {
  [ "${VARNIKO_ONLY:-any}" = "$1" ] || return 1
  sections=$((sections + 1))
  case $1 in
    root) [ "$(id -u)" -eq 0 ] || skip "$2: needs root" ;;
    nonroot) [ "$(id -u)" -ne 0 ] || skip "$2: means nothing as root" ;;
  esac
}

# A fresh, empty game folder; the current directory from then on.
new_game() {
  rm -rf "$work/game"
  mkdir "$work/game"
  cd "$work/game"
}

# A folder as the program's messages name it: its full path (under Wine,
# the Windows one).
shown_folder() {
  if [ -n "${VARNIKO_WINE:-}" ]; then
    WINEDEBUG=-all winepath -w "$1" 2>/dev/null
  else
    (cd "$1" && pwd -P)
  fi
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

# Runs the program with the arguments given (an option) and standard
# input from the null device, leaving out, err and rc as run_keys does.
run_opts() {
  "$VARNIKO" "$@" > "$work/out" 2> "$work/err" < /dev/null
  echo $? > "$work/rc"
  sanitizer_quiet "$*"
}

rc() { cat "$work/rc"; }
out() { cat "$work/out"; }

# Standard output without the progress lines.
out_quiet() { perl -0777 -pe 's/\r[0-9]+\.[0-9]{2}% complete//g' "$work/out"; }

# Whether standard output (without progress lines) is exactly $1.
out_is() { printf '%s' "$1" | cmp -s - <(out_quiet); }

# A status not wanted is shown with the start of what the run said on
# standard error, so that a failure far away (another system, Wine) can be
# told from its log alone.
expect_rc() {
  [ "$(rc)" = "$1" ] && return
  fail "$2: exit status $(rc), wanted $1${work:+; standard error: $(head -c 400 "$work/err" 2>/dev/null)}"
}

# Whether file $2 holds text $1 as one block of bytes, its line ends and
# all, at least $3 times (once if not given), as grep -o counts: a place
# that overlaps one counted before is not counted. grep -F would take each
# line of $1 as a pattern of its own, and an empty line matches any file.
# An empty text is never found.
file_has() {
  perl -e 'my ($text, $file, $times) = @ARGV;
    open(my $in, "<:raw", $file) or die "$file: $!\n";
    local $/; my $all = <$in> // "";
    exit 1 if $text eq "";
    my ($seen, $at) = (0, 0);
    while ($seen < $times && ($at = index($all, $text, $at)) >= 0) {
      $seen++;
      $at += length $text;
    }
    exit($seen >= $times ? 0 : 1)' -- "$1" "$2" "${3:-1}"
}

# What file $2 holds, for a failure message: the lines about the first
# place where the longest line of text $1 occurs, else its last lines (the
# banner and the menu come first in most runs, the program's last words
# last); line ends and control characters shown as cat -A shows them,
# long lines cut.
file_view() {
  perl -e 'my ($text, $file) = @ARGV;
    open(my $in, "<:raw", $file) or die "$file: $!\n";
    local $/; my $all = <$in> // "";
    if ($all eq "") { print "  (nothing)\n"; exit }
    my @lines = $all =~ /[^\n]*\n|[^\n]+/g;
    my ($key) = sort { length($b) <=> length($a) } split /[\r\n]+/, $text;
    my $at = defined $key && $key ne "" ? index($all, $key) : -1;
    my ($from, $head);
    if (@lines <= 8) {
      ($from, $head) = (0, "it holds");
    } elsif ($at >= 0) {
      my $line = (substr($all, 0, $at) =~ tr/\n//);
      ($from, $head) = ($line < 3 ? 0 : $line - 3, "near its longest line");
    } else {
      ($from, $head) = (@lines - 8, "it ends (" . @lines . " lines)");
    }
    my $to = $from + 7 < $#lines ? $from + 7 : $#lines;
    print "  $head:\n";
    for (@lines[$from .. $to]) {
      s/([\x00-\x09\x0b-\x1f\x7f])/$1 eq "\t" ? "^I" : "^" . chr(ord($1) ^ 64)/ge;
      s/\n\z/\$/;
      $_ = substr($_, 0, 160) . "..." if length > 163;
      print "  | $_\n";
    }' -- "$1" "$2"
}

# expect_out_has TEXT WHAT, expect_err_has TEXT WHAT: the output (standard
# error) holds TEXT, line ends and all. An empty TEXT is a fault of the
# test: it would pass whatever the program printed.
expect_in() {
  local file=$1 stream=$2 text=$3 what=$4
  if [ -z "$text" ]; then
    fail "$what: nothing to look for in $stream (the test's text is empty)"
  elif ! file_has "$text" "$file"; then
    fail "$what: $stream lacks: ${text@Q}"$'\n'"$(file_view "$text" "$file")"
  fi
}
expect_out_has() { expect_in "$work/out" output "$1" "$2"; }
expect_err_has() { expect_in "$work/err" "standard error" "$1" "$2"; }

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
# Wine cannot give (POSIX signals) is left out and said so: native_only
# "what" is false there. Those sections run in the native test of the same
# script, so the Wine test still passes when the rest holds.
wine_left_out=0
native_only() {
  [ -z "${VARNIKO_WINE:-}" ] && return 0
  echo "LEFT OUT under Wine (runs natively): $1"
  wine_left_out=$((wine_left_out + 1))
  return 1
}

# The shell's command to put one file in place of another, as the
# program's messages give it.
if [ -n "${VARNIKO_WINE:-}" ]; then MOVE=move; else MOVE=mv; fi

# The current folder's files, as ls lists them, without varniko.lck, the
# lock file that runs of the program keep in the folder.
listing() { ls -I varniko.lck "$@"; }

# Ends the script: 1 if a check failed, else 77 if a section was skipped.
finish() {
  [ -n "${VARNIKO_ONLY:-}" ] && [ "$sections" = 0 ] && fail "no $VARNIKO_ONLY section here"
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  if [ "$skipped" -ne 0 ]; then
    echo "no check failed; skipped what is named above"
    exit 77
  fi
  echo "all checks passed"
  exit 0
}

# Peak memory: measured runs the program on keys $1 (printf format) under
# GNU time, leaving the peak in KiB in $work/peak and the usual out, err
# and rc; check_peak fails when it is not under limit_kib.
limit_kib=8192
measured() { run_keys_with "$1" /usr/bin/time -f '%M' -o "$work/peak"; }
check_peak() {
  [ -n "${VARNIKO_SANITIZED:-}" ] && return  # sanitizers inflate memory
  local kib
  kib=$(tail -1 "$work/peak")
  [ "$kib" -lt $limit_kib ] || fail "$1: peak memory ${kib} KiB"
  echo "$1: peak ${kib} KiB"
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

# Whether SHELL.VOL equals the copy $1 outside the two tables.
outside_tables_same() {
  local end_f=$((FIRST_AT + FIRST_N * FIRST_W)) end_l=$((LAST_AT + LAST_N * LAST_W))
  same_range SHELL.VOL "$1" 0 $FIRST_AT &&
    same_range SHELL.VOL "$1" $end_f $((LAST_AT - end_f)) &&
    [ "$(stat -c %s SHELL.VOL)" = "$(stat -c %s "$1")" ] &&
    { [ "$(stat -c %s "$1")" -le $end_l ] ||
      same_range SHELL.VOL "$1" $end_l $(($(stat -c %s "$1") - end_l)); }
}

# For a run started without run_keys: any sanitizer report in err is a
# failure of the case named $1.
sanitizer_quiet() {
  grep -q 'Sanitizer\|runtime error' "$work/err" && fail "$1: sanitizer report: $(head -5 "$work/err")"
}

# The prompt for each typed name.
P='Enter Name (leave blank to complete) : '

# Installs the program with a copy of the startup data of folder $2 into
# $1, as an install lays them out: in startup\ beside varniko.exe
# (Windows), or the program in games/ and the data in share/varniko/.
# VARNIKO (VARNIKO_EXE under Wine) is then that program.
install_with_data() {
  local inst=$1 data=$2
  if [ -n "${VARNIKO_WINE:-}" ]; then
    mkdir -p "$inst/startup"
    cp "$VARNIKO_EXE" "$inst/varniko.exe"
    cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$data/firstnames.txt" "$inst/startup/"
    export VARNIKO_EXE=$inst/varniko.exe
  else
    mkdir -p "$inst/games" "$inst/share/varniko"
    cp "$VARNIKO" "$inst/games/varniko"
    cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$data/firstnames.txt" "$inst/share/varniko/"
    VARNIKO=$inst/games/varniko
  fi
}

# A journal of version 1 of the tables of the SHELL.VOL at $1 as they are
# now, written from the format in the manual page: magic, version, length,
# each table's offset and byte count, the header's CRC-32, the bytes, the
# CRC-32 of all.
journal_v1_of() {
  perl -MCompress::Zlib -e '
    open my $f, "<:raw", $ARGV[0] or die; local $/; my $v = <$f>; my $n = length $v;
    my $part = sub { $_[0] >= $n ? "" : substr($v, $_[0], $_[1]) };
    my ($first, $last) = ($part->(293020, 177696), $part->(470742, 208600));
    my $h = "VARNIKO rookie tables journal\r\n\x1a" .
      pack("V Q< Q< Q< Q< Q<", 1, $n, 293020, length $first, 470742, length $last);
    $h .= pack("V", crc32($h));
    my $all = $h . $first . $last;
    binmode STDOUT; print $all, pack("V", crc32($all));' "$1"
}
