#!/usr/bin/env bash
# Measures whole runs of varniko (Release build) beside the minimal C
# programs of tests/bench/ that do the same work with the same bytes (the
# test e2e_minimal holds them to that), on lists that look like real ones
# (tests/bench/make_list.sh: the startup lists' names, then double names
# of two of them, in byte order), and prints the rows of CONTRIBUTING.md's
# "Speed" table, each with its goal and whether this run met it:
#  - a later build (the folder has its rookies.bak), alone (varniko
#    --build --seed 1, beside minimal_build --batch --seed 1) and from the
#    menu (keys B then X, beside minimal_build), on data/'s lists and on
#    lists of 30,000, 200,000 and 1,000,000 first and last names: wall
#    time with output to /dev/null, beside minimal_build (the crash-safe
#    build at its least, its journal varniko's); instructions (callgrind,
#    beside minimal_build --nosync); on data/'s lists also the menu's
#    build on an 80x25 tmux pane, and peak memory;
#  - a merge (key L) of five typed names, spread through the list (one of
#    them already there, so that four go in), into the startup NAMESL.NEW
#    (30,000 real names) and lists of 200,000, 1,000,000 and 10,000,000
#    lines: instructions per old line beside minimal_merge's; wall time of
#    the merge alone (the same names by --add-last FILE, one read of the
#    list) beside minimal_merge (the block-skip merge: the list read in
#    blocks of 64 KiB, each looked at for a Ctrl-Z and a CR without its
#    LF, one compare per block below the next name) and beside the
#    crash-safe copy of the list (minimal_merge --copy: copied to
#    working.tmp, synced, renamed over the list, the folder synced); wall
#    time of key L, which reads the list once more before its prompt,
#    beside the copy; peak memory;
#  - varniko --check beside minimal_check (a plain one-pass C check that
#    reaches the same verdict) and wc -l: on the startup lists and on a
#    NAMESL.NEW of 30,000 lines of real names (beside a NAMESF.NEW of one
#    name), instructions (callgrind) and wall time (medians of 15 runs);
#    and on a 1,000,000-line NAMESL.NEW (beside the startup NAMESF.NEW),
#    wall time against wc -l on the same two lists;
#  - the bytes that varniko --add-first - of five names into a
#    1,000,000-line NAMESF.NEW reads (every read, pread, readv and preadv
#    of the run, as strace sees them, standard input and all), against the
#    list's size;
#  - varniko --make-lists (plain, --weighted and --season 1990), run
#    from an install's layout beside its data, beside minimal_makelists
#    (one read of firstnames.txt, the same lists, crash-safe): wall time
#    (medians of 15 runs) and peak memory, each run in a game folder with
#    the startup lists and no .OLD;
#  - the start and exit of varniko --version beside a C program's;
#  - the import of 1,000,000 names with repeats (--add-first FILE) into a
#    200,000-line list: seconds and peak memory;
# then lists the goals not met and runs the Google Benchmark suite. Wall
# times are medians of RUNS runs (11 unless set), each after a sync, timed
# by one perl process so that no fork of the script falls inside the time;
# peak memory the median of 5 runs.
# The table is kept in build-bench/speed-table.md; with --contributing it
# also replaces the table in CONTRIBUTING.md's "Speed" section (between its
# markers).
# Usage: scripts/bench.sh [--contributing]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}
contributing=0
case ${1:-} in
  '') ;;
  --contributing) contributing=1 ;;
  *) echo "usage: scripts/bench.sh [--contributing]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j "${JOBS:-4}" \
  --target varniko varniko_bench minimal_build minimal_merge minimal_start \
  minimal_check minimal_makelists \
  >/dev/null
new="$root/build-bench/varniko"
bin="$root/build-bench/tests"
table="$root/build-bench/speed-table.md"

# On the disk of the source tree, not a tmpfs: the syncs are real.
game=$(mktemp -d "$root/build-bench/game.XXXXXX")
sock="varniko-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$game"' EXIT
cd "$game"
# make_list first|last LINES > FILE: a list of first names (of at most 12
# characters) or of last names (14), from the startup list.
make_list() {
  case $1 in
    first) "$root/tests/bench/make_list.sh" "$root/data/NAMESF.NEW" 12 "$2" ;;
    last) "$root/tests/bench/make_list.sh" "$root/data/NAMESL.NEW" 14 "$2" ;;
  esac
}
head -c 679342 /dev/zero > SHELL.VOL
cp "$root/data/NAMESF.NEW" build.first
cp "$root/data/NAMESL.NEW" build.last
cp build.first NAMESF.NEW
cp build.last NAMESL.NEW
printf 'BX' > build.keys
# Typed names spread through a list of last names (near 15%, 52%, 66%,
# 84% and 90% of it), Smith there already; merged, the others as
# minimal_merge takes them.
printf 'Lchukwu\nlindqvist\nokonkwo\nsmith\nthistlewood\n\nX' > merge.keys
merged='Chukwu Lindqvist Okonkwo Thistlewood'
# The same names given to --add-last in a file: the merge alone, without
# the look at the list that key L takes before its prompt.
printf 'Chukwu\nLindqvist\nOkonkwo\nSmith\nThistlewood\n' > merge.names
# The first build makes rookies.bak; the ones measured find it there.
"$new" < build.keys > /dev/null 2>&1

# timer.pl N PREP OUT KEYS_A CMD_A... -- KEYS_B CMD_B... [-- ...]: the
# median wall microseconds of N runs of each command, "A B ...", the
# commands taking turns, each run with standard input from its keys file
# and output to OUT, after the shell command PREP (outside the time) and a
# sync.
cat > timer.pl <<'PERL'
use strict;
use Time::HiRes qw(time);
my ($n, $prep, $out, @rest) = @ARGV;
my @cmds = ([]);
for (@rest) { $_ eq "--" ? push(@cmds, []) : push(@{ $cmds[-1] }, $_); }
my @t = map { [] } @cmds;
for (1 .. $n) {
  for my $k (0 .. $#cmds) {
    my ($keys, @cmd) = @{ $cmds[$k] };
    system("sh", "-c", $prep) == 0 or die "prep failed" if $prep ne "";
    system("sync");
    my $t0 = time;
    my $pid = fork;
    if ($pid == 0) {
      open STDIN, "<", $keys or die;
      open STDOUT, ">", $out or die;
      open STDERR, ">", $out or die;
      exec @cmd or exit 127;
    }
    waitpid $pid, 0;
    push @{ $t[$k] }, (time - $t0) * 1e6;
  }
}
print join(" ", map { my @s = sort { $a <=> $b } @$_; int($s[int($n / 2)]) } @t), "\n";
PERL
# wall PREP KEYS_A CMD_A... -- KEYS_B CMD_B...
wall() { perl timer.pl "${count:-$runs}" "$1" /dev/null "${@:2}"; }

# Instructions of one run (callgrind): keys file $1, then the command.
instructions() {
  local keys=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < "$keys" \
    > /dev/null 2> cg.err
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' cg.err
}
# Peak memory (resident KiB, GNU time) of a command: the median of 5 runs,
# as one run's peak varies by some 10%; PREP (a shell command) before
# each, keys file, then the command.
peak() {
  local prep=$1 keys=$2
  shift 2
  for _ in 1 2 3 4 5; do
    sh -c "$prep"
    /usr/bin/time -f %M "$@" < "$keys" 2>&1 > /dev/null | tail -1
  done | sort -n | sed -n 3p
}

# The same on an 80x25 tmux pane, output to the terminal.
pane() {
  rm -f pane.time pane.done
  {
    printf 'perl timer.pl %s "" /dev/tty' "$runs"
    printf " '%s'" "$@"
    printf ' > pane.time; echo done > pane.done; exec sleep 60\n'
  } > pane.sh
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s b "sh pane.sh"
  for _ in $(seq 2400); do [ -e pane.done ] && break; sleep 0.05; done
  tmux -L "$sock" kill-server 2>/dev/null || true
  cat pane.time
}

# Bytes read by a run: every read, pread, readv and preadv (strace), keys
# file $1, then the command. A file of the game folder mapped into memory
# would be read without them: the figure then says so.
bytes_read() {
  local keys=$1
  shift
  strace -f -qq -y -e trace=read,pread64,readv,preadv,preadv2,mmap \
    -o reads.strace "$@" < "$keys" > /dev/null 2>&1 || true
  local n
  n=$(grep -v '^[0-9]* *mmap' reads.strace |
    sed -n 's/.*= \([0-9][0-9]*\)$/\1/p' | awk '{ s += $1 } END { print s + 0 }')
  if grep '^[0-9]* *mmap' reads.strace | grep -qF "<$game/"; then
    echo "$n (and a mapped file)"
  else
    echo "$n"
  fi
}

ms() { awk -v u="$1" 'BEGIN { printf "%.2f ms", u / 1000 }'; }
mi() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }
mb() { awk -v n="$1" 'BEGIN { printf "%.1f MB", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
ratio4() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
per_line() { awk -v n="$1" -v l="$2" 'BEGIN { printf "%.1f", n / l }'; }

# met VALUE LIMIT: "yes" when VALUE (a number, or a text that starts with
# one) is at most LIMIT, else "**no**".
misses=()
met() {
  if awk -v v="${1%% *}" -v l="$2" 'BEGIN { exit !(v + 0 <= l + 0) }'; then
    echo yes
  else
    echo "**no**"
  fi
}
# row WORK VARNIKO FLOOR RATIO GOAL MET: one row of the table; a row whose
# goal was not met is kept for the list of misses.
row() {
  printf '| %s | %s | %s | %s | %s | %s |\n' "$@" | tee -a "$table"
  [ "$6" != "**no**" ] || misses+=("$1: $2 against $3, $4 (goal $5)")
}

: > "$table"
echo "| work | varniko | floor | ratio | goal | met |" | tee -a "$table"
echo "|---|---|---|---|---|---|" | tee -a "$table"

# build_rows LABEL: the rows of a later build on the lists in place, alone
# and from the menu. The instruction goal is judged on the ratio
# unrounded.
build_rows() {
  local label=$1 a b r
  read -r a b < <(wall "" /dev/null "$new" --build --seed 1 -- \
    /dev/null "$bin/minimal_build" --batch --seed 1)
  r=$(ratio "$a" "$b")
  row "--build --seed 1, $label, wall" "$(ms "$a")" "$(ms "$b") (minimal crash-safe build)" \
    "$r" "<= 1.10x" "$(met "$r" 1.10)"
  a=$(instructions /dev/null "$new" --build --seed 1)
  b=$(instructions /dev/null "$bin/minimal_build" --batch --seed 1 --nosync)
  row "--build --seed 1, $label, instructions" "$(mi "$a")" "$(mi "$b") (the same, no syncs)" \
    "$(ratio "$a" "$b")" "<= 1.00x" "$(met "$(ratio4 "$a" "$b")" 1)"
  read -r a b < <(wall "" build.keys "$new" -- build.keys "$bin/minimal_build")
  r=$(ratio "$a" "$b")
  row "build (keys B, X), $label, wall" "$(ms "$a")" "$(ms "$b") (minimal crash-safe build)" \
    "$r" "<= 1.10x" "$(met "$r" 1.10)"
  a=$(instructions build.keys "$new")
  b=$(instructions build.keys "$bin/minimal_build" --nosync)
  row "build (keys B, X), $label, instructions" "$(mi "$a")" "$(mi "$b") (the same, no syncs)" \
    "$(ratio "$a" "$b")" "<= 1.00x" "$(met "$(ratio4 "$a" "$b")" 1)"
}

build_rows "data/'s lists (3839 and 30000 lines)"

read -r a b < <(pane build.keys "$new" -- build.keys "$bin/minimal_build")
r=$(ratio "$a" "$b")
row "build (keys B, X), data/'s lists, on an 80x25 tmux pane" "$(ms "$a")" "$(ms "$b") (minimal crash-safe build)" "$r" "<= 1.10x" "$(met "$r" 1.10)"

a=$(peak : build.keys "$new")
b=$(peak : build.keys "$bin/minimal_build")
row "peak memory, build (keys B, X), data/'s lists" "$a KiB" "$b KiB (minimal crash-safe build)" "$(ratio "$a" "$b")" "<= 3072 KiB" "$(met "$a" 3072)"

for lines in 30000 200000 1000000; do
  make_list first "$lines" > NAMESF.NEW
  make_list last "$lines" > NAMESL.NEW
  build_rows "lists of $lines lines"
done
cp build.first NAMESF.NEW
cp build.last NAMESL.NEW

for lines in data 200000 1000000 10000000; do
  if [ "$lines" = data ]; then
    cp "$root/data/NAMESL.NEW" big
    lines=$(wc -l < big)
    label="merge of 5 names, the startup NAMESL.NEW ($lines lines)"
  else
    make_list last "$lines" > big
    label="merge of 5 names, $(awk -v n="$lines" 'BEGIN {
      if (n >= 1000000) printf "%gM", n / 1e6; else printf "%gk", n / 1e3 }') lines"
  fi
  cp big NAMESL.NEW
  a=$(instructions merge.keys "$new")
  cp big NAMESL.NEW
  # shellcheck disable=SC2086
  b=$(instructions /dev/null "$bin/minimal_merge" NAMESL.NEW $merged)
  al=$(per_line "$a" "$lines")
  row "$label, instructions" "$al a line" "$(per_line "$b" "$lines") a line (block-skip merge)" \
    "$(ratio "$a" "$b")" "<= 60 a line" "$(met "$al" 60)"
  # shellcheck disable=SC2086
  read -r a d c b < <(count=$((runs > 15 ? runs : 15)) wall "cp big NAMESL.NEW" merge.keys "$new" -- \
    /dev/null "$new" --add-last merge.names -- \
    /dev/null "$bin/minimal_merge" --copy NAMESL.NEW -- \
    /dev/null "$bin/minimal_merge" NAMESL.NEW $merged)
  r=$(ratio "$d" "$b")
  case $lines in
    200000 | 1000000)
      row "$label, --add-last (the merge), wall" "$(ms "$d")" "$(ms "$b") (block-skip merge)" "$r" "<= 1.05x" "$(met "$r" 1.05)" ;;
    *)
      row "$label, --add-last (the merge), wall" "$(ms "$d")" "$(ms "$b") (block-skip merge)" "$r" "(set at 200k and 1M lines)" "" ;;
  esac
  r=$(ratio "$d" "$c")
  if [ "$lines" = 1000000 ]; then
    row "$label, --add-last (the merge), wall" "$(ms "$d")" "$(ms "$c") (crash-safe copy)" "$r" "<= 1.3x" "$(met "$r" 1.3)"
  else
    row "$label, --add-last (the merge), wall" "$(ms "$d")" "$(ms "$c") (crash-safe copy)" "$r" "(set at 1M lines)" ""
  fi
  row "$label, key L (a look, then the merge), wall" "$(ms "$a")" "$(ms "$c") (crash-safe copy)" "$(ratio "$a" "$c")" "" ""
  a=$(peak "cp big NAMESL.NEW" merge.keys "$new")
  mv NAMESL.NEW merged.varniko
  # shellcheck disable=SC2086
  b=$(peak "cp big NAMESL.NEW" /dev/null "$bin/minimal_merge" NAMESL.NEW $merged)
  cmp -s NAMESL.NEW merged.varniko || {
    echo "bench.sh: varniko's merge and minimal_merge's differ" >&2
    exit 1
  }
  cp big NAMESL.NEW
  "$new" --add-last merge.names > /dev/null
  cmp -s NAMESL.NEW merged.varniko || {
    echo "bench.sh: key L and --add-last merge differently" >&2
    exit 1
  }
  rm merged.varniko
  row "$label, peak memory" "$a KiB" "$b KiB (block-skip merge)" "$(ratio "$a" "$b")" "<= 3072 KiB" "$(met "$a" 3072)"
  if [ "$lines" = 1000000 ]; then mv big big.1M; else rm big; fi
done

# check_rows LABEL: --check of the lists in place beside minimal_check
# and wc -l, in instructions and in wall time (15 runs).
check_rows() {
  local a b c r
  a=$(instructions /dev/null "$new" --check)
  b=$(instructions /dev/null "$bin/minimal_check")
  c=$(instructions /dev/null wc -l NAMESF.NEW NAMESL.NEW)
  r=$(ratio "$a" "$b")
  row "--check, $1, instructions" "$(mi "$a")" "$(mi "$b") (minimal_check); $(mi "$c") (wc -l)" \
    "$r" "<= 1.00x" "$(met "$r" 1.00)"
  read -r a b c < <(count=15 wall "" /dev/null "$new" --check -- \
    /dev/null "$bin/minimal_check" -- /dev/null wc -l NAMESF.NEW NAMESL.NEW)
  r=$(ratio "$a" "$b")
  row "--check, $1, wall" "$(ms "$a")" "$(ms "$b") (minimal_check); $(ms "$c") (wc -l)" \
    "$r" "<= 1.00x" "$(met "$r" 1.00)"
}
cp "$root/data/NAMESF.NEW" NAMESF.NEW
cp "$root/data/NAMESL.NEW" NAMESL.NEW
check_rows "the startup lists (3839 and 30000 lines)"
printf 'Ann\r\n' > NAMESF.NEW
make_list last 30000 > NAMESL.NEW
check_rows "a 30000-line NAMESL.NEW of real names"

cp "$root/data/NAMESF.NEW" NAMESF.NEW
cp big.1M NAMESL.NEW
read -r a b < <(wall "" /dev/null "$new" --check -- /dev/null wc -l NAMESF.NEW NAMESL.NEW)
r=$(ratio "$a" "$b")
row "--check, 1M-line NAMESL.NEW and the 3839-line NAMESF.NEW" "$(ms "$a")" "$(ms "$b") (wc -l)" \
  "$r" "<= 10x" "$(met "$r" 10)"
cp build.last NAMESL.NEW
rm big.1M

make_list first 1000000 > NAMESF.NEW
printf 'chukwu\nlindqvist\nmary\nokonkwo\nthistlewood\n' > add.txt
size=$(stat -c %s NAMESF.NEW)
a=$(bytes_read add.txt "$new" --add-first -)
r=$(ratio "${a%% *}" "$size")
row "--add-first - of 5 names into a 1M-line NAMESF.NEW, bytes read" "$(mb "${a%% *}")${a#"${a%% *}"}" \
  "$(mb "$size") (the list's size)" "$r" "<= 1.2x" "$(met "$r" 1.2)"

# --make-lists: varniko installed beside its data (as an install lays
# them out), each run in the folder made/, from the startup lists with no
# .OLD.
mkdir -p inst/games inst/share/varniko made
cp "$new" inst/games/varniko
cp "$root/data/NAMESF.NEW" "$root/data/NAMESL.NEW" "$root/data/firstnames.txt" inst/share/varniko/
made_prep="rm -f NAMESF.OLD NAMESL.OLD && cp ../build.first NAMESF.NEW && cp ../build.last NAMESL.NEW"
for opts in "" --weighted "--season 1990"; do
  # shellcheck disable=SC2086
  read -r a b < <(cd made && perl ../timer.pl 15 "$made_prep" /dev/null \
    /dev/null ../inst/games/varniko --make-lists $opts -- \
    /dev/null "$bin/minimal_makelists" ../inst/share/varniko $opts)
  r=$(ratio "$a" "$b")
  row "--make-lists${opts:+ $opts}, wall" "$(ms "$a")" "$(ms "$b") (minimal_makelists)" "$r" "<= 2x" "$(met "$r" 2)"
  # shellcheck disable=SC2086
  a=$(cd made && peak "$made_prep" /dev/null ../inst/games/varniko --make-lists $opts)
  # shellcheck disable=SC2086
  b=$(cd made && peak "$made_prep" /dev/null "$bin/minimal_makelists" ../inst/share/varniko $opts)
  cmp -s made/NAMESF.NEW inst/share/varniko/NAMESF.NEW || [ -n "$opts" ] || {
    echo "bench.sh: minimal_makelists made another NAMESF.NEW than the startup list" >&2
    exit 1
  }
  row "--make-lists${opts:+ $opts}, peak memory" "$a KiB" "$b KiB (minimal_makelists)" "$(ratio "$a" "$b")" "<= 6144 KiB" "$(met "$a" 6144)"
done

read -r a b < <(count=201 wall "" /dev/null "$new" --version -- \
  /dev/null "$bin/minimal_start")
ai=$(instructions /dev/null "$new" --version)
bi=$(instructions /dev/null "$bin/minimal_start")
d=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%+.2f ms", (a - b) / 1000 }')
row "start and exit (--version)" "$(ms "$a"), $(mi "$ai")" "$(ms "$b"), $(mi "$bi") (C program)" \
  "$d" "within 0.2 ms" "$(met "${d#+}" 0.2)"

make_list first 200000 > NAMESF.NEW
# 1,000,000 names, 600,000 different ones (200,000 of them in the list
# already) in a scattered order.
make_list first 600000 | tr -d '\r' |
  awk '{ name[NR - 1] = $0 } END { for (m = 0; m < 1000000; ++m) print name[m * 7919 % NR] }' \
    > import.txt
r=$(/usr/bin/time -f '%e %M' "$new" --add-first import.txt 2>&1 > /dev/null | tail -1)
row "import of 1,000,000 names with repeats into 200,000 lines" \
  "${r% *} s, ${r#* } KiB" "" "" "< 65536 KiB" "$(met "${r#* }" 65535)"

echo
if [ ${#misses[@]} -eq 0 ]; then
  echo "Every goal met."
else
  echo "Goals not met:"
  printf -- '- %s\n' "${misses[@]}"
fi

if [ "$contributing" = 1 ]; then
  if ! grep -q '^<!-- speed table' "$root/CONTRIBUTING.md" ||
    ! grep -q '^<!-- end of speed table' "$root/CONTRIBUTING.md"; then
    echo "CONTRIBUTING.md: no speed table markers" >&2
    exit 1
  fi
  awk -v t="$table" '
    /^<!-- speed table/ {
      print; print ""
      while ((getline l < t) > 0) print l
      print ""; skip = 1; next
    }
    /^<!-- end of speed table/ { skip = 0 }
    !skip' "$root/CONTRIBUTING.md" > CONTRIBUTING.new
  mv CONTRIBUTING.new "$root/CONTRIBUTING.md"
fi

echo
"$bin/varniko_bench" --benchmark_min_time=0.2 2>&1 | grep -v WARNING || true
