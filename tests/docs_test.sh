#!/usr/bin/env bash
# What the documents say that a command can check, read from the documents
# themselves and held to the program, so that they cannot drift apart
# unseen:
#   - the seed's rule, as the manual (MENU, B) and PLAYING.md give it: the
#     second of their example, its count since 1970 and that count modulo
#     65536, and that B at that second (a frozen clock) builds the tables
#     of --build --seed with that value;
#   - the manual's table of runs and their exit status (EXIT STATUS), each
#     run in a game folder set up as its middle column says;
#   - README.md's example of --build --seed, its output;
#   - README.md's options in short: the options --help prints, no more,
#     no fewer;
#   - no command shown in README.md, CONTRIBUTING.md or PLAYING.md asks
#     for sudo (where root is needed the text says so);
#   - the files that README.txt lists as the zip's: those that the Windows
#     install puts in the zip (cmake/install.cmake), and with --zip ZIP the
#     files of ZIP itself, as tests/wine/zip_test.sh runs it.
# Usage: VARNIKO=build/varniko docs_test.sh
#        docs_test.sh --zip ZIP
set -u
src=$(cd "$(dirname "$0")/.." && pwd)

# The names in the table under "What is in this zip" of a README.txt (read
# from standard input), one a line, sorted.
readme_zip_files() {
  tr -d '\r' | awk '
    /^What is in this zip/ { inside = 1; next }
    inside && /^-+$/ { next }
    inside && /^[^ ]/ { exit }
    inside && /^  [^ ]/ { print $1 }' | tr '\\' / | sort
}

if [ "${1:-}" = --zip ]; then
  zip=${2:?usage: docs_test.sh --zip ZIP}
  listed=$(unzip -p "$zip" README.txt | readme_zip_files)
  held=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  if [ -z "$listed" ] || [ "$listed" != "$held" ]; then
    echo "FAIL: README.txt lists: $(echo $listed); the zip holds: $(echo $held)" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
fi

. "$src/tests/e2e/lib.sh"

# The program as the documents call it: varniko, on the PATH.
mkdir "$work/bin"
ln -s "$VARNIKO" "$work/bin/varniko"
export PATH=$work/bin:$PATH

# A game folder as the documents take it: SHELL.VOL and the startup lists.
startup_game() {
  new_game
  patterned_shell $SHELL_SIZE
  cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" .
}

# A troff section of the manual, $1 its name as .SH gives it.
manual_section() {
  awk -v want=".SH $1" '$0 == want { inside = 1; next } inside && /^\.SH / { exit } inside' \
    "$src/varniko.6"
}

# --- the seed's rule ---------------------------------------------------------
# seed_example DOC WHEN SECOND SEED: the example of DOC holds (the count of
# seconds, its low 16 bits), and B at WHEN builds what --seed SEED builds.
seed_example() {
  local doc=$1 when=$2 second=$3 seed=$4
  [ -n "$when" ] && [ -n "$second" ] && [ -n "$seed" ] ||
    { fail "$doc: no example of the seed's rule (a second in UTC, its count, --seed N)"; return; }
  [ "$(date -u -d "$when UTC" +%s)" = "$second" ] ||
    fail "$doc: $when UTC is second $(date -u -d "$when UTC" +%s), not $second"
  [ $((second % 65536)) = "$seed" ] ||
    fail "$doc: $second modulo 65536 is $((second % 65536)), not $seed"
  # A frozen clock: not beside AddressSanitizer.
  [ -n "${VARNIKO_SANITIZED:-}" ] && return
  startup_game
  varniko --build --seed "$seed" > /dev/null 2>&1 || fail "$doc: --build --seed $seed failed"
  cp SHELL.VOL "$work/seeded"
  patterned_shell $SHELL_SIZE
  printf BX | faketime -f "$when" varniko > /dev/null 2>&1
  cmp -s SHELL.VOL "$work/seeded" || fail "$doc: B at $when UTC did not build what --seed $seed builds"
  patterned_shell $SHELL_SIZE
  faketime -f "$when" varniko --build > "$work/out" 2> /dev/null
  expect_out_has "Seed: $seed"$'\n' "$doc: --build at $when UTC"
}

# The manual: ".B B" then "at WHEN UTC, second N, which is Q \(mu 65536 + R,
# builds what" then ".B "varniko \-\-build \-\-seed S"".
read -r when second quotient rest seed < <(manual_section MENU | tr '\n' ' ' | perl -ne '
  print "${1}_$2 $3 $4 $5 $6\n" if /at (\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) UTC, second (\d+), which is\s+(\d+) \\\(mu 65536 \+ (\d+), builds what\s+\.B "varniko \\-\\-build \\-\\-seed (\d+)"/')
when=${when/_/ }
[ -n "$rest" ] && [ $((quotient * 65536 + rest)) = "$second" ] ||
  fail "varniko.6: $quotient × 65536 + $rest is not $second"
seed_example varniko.6 "$when" "$second" "$seed"

# PLAYING.md: "at WHEN UTC, second N, built what `varniko --build --seed S`
# builds, because N modulo 65536 is S".
read -r when second seed again low < <(tr -s ' \n' '  ' < "$src/PLAYING.md" | perl -ne '
  print "${1}_$2 $3 $4 $5 $6\n" if /at (\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) UTC, second (\d+), built what `varniko --build --seed (\d+)` builds, because (\d+) modulo 65536 is (\d+)/')
when=${when/_/ }
[ "${again:-}" = "$second" ] && [ "${low:-}" = "$seed" ] ||
  fail "PLAYING.md: the seed's example says $again and $low, not $second and $seed"
seed_example PLAYING.md "$when" "$second" "$seed"

# --- the manual's runs and their exit status ----------------------------------
# The rows of the table in EXIT STATUS: run, where and status, as troff
# gives them (\- for a minus), parted by a tab there and by the unit
# separator here (read would take two tabs as one).
manual_section '"EXIT STATUS"' | awk '
  /^\.TS/ { table = 1; format = 1; next }
  /^\.TE/ { table = 0 }
  table && format { if (/\.$/) format = 0; next }
  table && !header { header = 1; next }
  table' | tr '\t' '\037' > "$work/rows"
[ -s "$work/rows" ] || fail "varniko.6: no table of runs in EXIT STATUS"

# where_is WHERE: the game folder made as the table's middle column says.
# A row whose column this test does not know fails, so that a row added to
# the manual is added here too.
where_is() {
  case $1 in
    '') ;;
    'copies of a name together')
      { head -1 NAMESF.NEW; head -1 NAMESF.NEW; cat NAMESF.NEW; } > list && mv list NAMESF.NEW ;;
    'a blank line in NAMESF.NEW') printf '\r\n' >> NAMESF.NEW ;;
    '40000 lines in NAMESF.NEW')
      awk 'BEGIN { for (i = 0; i < 40000; i++) printf "Name%05d\r\n", i }' > NAMESF.NEW ;;
    'a line of new.txt refused') dos_lines new.txt Quillon 'Far too long a name' ;;
    'no name in NAMESF.NEW') : > NAMESF.NEW ;;
    'no NAMESL.NEW') rm NAMESL.NEW ;;
    'no rookies.bak') rm -f rookies.bak ;;
    *) return 1 ;;
  esac
}

rows=0
while IFS=$'\037' read -r run where status; do
  rows=$((rows + 1))
  run=${run//\\-/-} where=${where//\\-/-}
  case "$run$where" in
    *\\*) fail "varniko.6: EXIT STATUS: a troff escape this test does not read: $run | $where"; continue ;;
  esac
  startup_game
  where_is "$where" || { fail "varniko.6: EXIT STATUS: no set-up here for \"$where\" ($run)"; continue; }
  bash -o pipefail -c "$run" < /dev/null > "$work/out" 2> "$work/err"
  rc=$?
  [ "$rc" = "$status" ] ||
    fail "varniko.6: EXIT STATUS: '$run'${where:+ with $where} exits $rc, not $status: $(head -3 "$work/err")"
  sanitizer_quiet "$run"
done < "$work/rows"
# Every status the manual lists (.TP then the status) has a run in the table.
for listed in $(manual_section '"EXIT STATUS"' | awk 'prev == ".TP" && /^\.B [0-9]+$/ { print $2 } { prev = $0 }'); do
  cut -d$'\037' -f3 "$work/rows" | grep -qx "$listed" || fail "varniko.6: EXIT STATUS: status $listed has no run in the table"
done
[ "$rows" -ge 10 ] || fail "varniko.6: EXIT STATUS: only $rows runs read from the table"

# --- README.md's example of a batch build -----------------------------------------
# "    $ varniko --build --seed N" and the lines it prints, up to a blank one.
perl -ne '
  if (/^    \$ (varniko --build --seed \d+)$/) { $in = 1; print "$1\n"; next }
  if ($in) { if (/^    (.*)$/) { print "$1\n" } else { exit } }' "$src/README.md" > "$work/example"
example=$(head -1 "$work/example")
if [ -z "$example" ]; then
  fail "README.md: no example of varniko --build --seed"
else
  startup_game
  $example < /dev/null > "$work/out" 2> /dev/null
  tail -n +2 "$work/example" | cmp -s - "$work/out" ||
    fail "README.md: '$example' prints: $(cat "$work/out")"
fi

# --- README.md's options in short ----------------------------------------------
# Every option of --help (a line "  --NAME ...") is named in the list
# between README.md's markers, and the list names no other.
readme_options=$(awk '/^<!-- The options/ { inside = 1; next }
  /^<!-- End of the options/ { exit } inside' "$src/README.md" |
  grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
help_options=$(varniko --help 2> /dev/null | grep -o '^  --[a-z][a-z-]*' | tr -d ' ' |
  sort -u | tr '\n' ' ')
[ -n "$help_options" ] && [ "$readme_options" = "$help_options" ] ||
  fail "README.md's options: $readme_options; --help's: $help_options"

# --- no sudo ----------------------------------------------------------------------
for doc in README.md CONTRIBUTING.md PLAYING.md; do
  # A command: in a block of code or between backticks.
  grep -nE '(^    .*|`)sudo [a-z]' "$src/$doc" > "$work/sudo" &&
    fail "$doc asks for sudo: $(head -3 "$work/sudo")"
done

# --- the zip's files ------------------------------------------------------------------
# README.txt's list against what the Windows install puts in the zip: the
# files of each install() of the WIN32 branch of cmake/install.cmake (a
# target as its .exe), under the folder it installs them in: the top, or
# the startup folder (VARNIKO_DATADIR, whose Windows default CMakeLists.txt
# sets).
datadir=$(sed -n '/^if(WIN32)/,/^else()/s/^ *set(varniko_data_default \(.*\))$/\1/p' "$src/CMakeLists.txt")
installed=$(DATADIR=$datadir perl -0777 -ne '
  /^if\(WIN32\)\n(.*?)^else\(\)/ms or die "no WIN32 branch\n";
  for my $cmd ($1 =~ /^\s*install\((.*?)\)/msg) {
    my @w = split " ", $cmd;
    my $kind = shift @w;
    my ($dest) = $cmd =~ /DESTINATION\s+(\S+)/;
    $dest =~ s/\$\{VARNIKO_DATADIR\}/$ENV{DATADIR}/;
    $dest =~ s/\$\{VARNIKO_GAMESDIR\}/./;
    my $under = $dest eq "." ? "" : "$dest/";
    for (@w) {
      last if /^(DESTINATION|RUNTIME)$/;
      s{.*/}{};
      print $kind eq "TARGETS" ? "$under$_.exe\n" : "$under$_\n";
    }
  }' "$src/cmake/install.cmake" | sort)
listed=$(readme_zip_files < "$src/cmake/README-windows.txt.in")
[ -n "$installed" ] && [ "$listed" = "$installed" ] ||
  fail "README.txt lists: $(echo $listed); the Windows install puts in the zip: $(echo $installed)"

finish
