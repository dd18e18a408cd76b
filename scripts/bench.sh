#!/usr/bin/env bash
# Measures whole runs of varniko (Release build) beside the minimal C
# programs of tests/bench/ that do the same work with the same bytes
# (the test e2e_minimal holds them to that), and prints the rows of the
# README's "Speed" table, each with its goal:
#  - a build (keys B then X) of 8849 first and 197246 last names, in a
#    folder that has its rookies.bak: wall time with output to /dev/null
#    and to an 80x25 tmux pane (beside minimal_build), instructions
#    (callgrind, beside minimal_build --nosync), peak memory;
#  - a merge of four typed names into lists of 1,000,000 and 10,000,000
#    lines: instructions per old line, wall time beside minimal_merge
#    (the copy with the names put in, synced and renamed), peak memory;
#  - the start and exit of varniko --version beside a C program's;
#  - the import of 1,000,000 names with repeats (--add-first FILE) into
#    a 200,000-line list: seconds and peak memory;
# then runs the Google Benchmark suite. Wall times are medians of RUNS
# runs (11 unless set), each after a sync, timed by one perl process so
# that no fork of the script falls inside the time.
# Usage: scripts/bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}

"$root/scripts/deps.sh" bench
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" \
  --target varniko varniko_bench minimal_build minimal_merge minimal_start \
  >/dev/null
new="$root/build-bench/varniko"
bin="$root/build-bench/tests"

# On the disk of the source tree, not a tmpfs: the syncs are real.
game=$(mktemp -d "$root/build-bench/game.XXXXXX")
sock="varniko-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$game"' EXIT
cd "$game"
head -c 679342 /dev/zero > SHELL.VOL
seq 8849 | sed 's/^/First/; s/$/\r/' > NAMESF.NEW
seq 197246 | sed 's/^/Last/; s/$/\r/' > NAMESL.NEW
printf 'BX' > build.keys
printf 'Faaron\nname5\nname77\nzed\n\nX' > merge.keys
# The first build makes rookies.bak; the ones measured find it there.
"$new" < build.keys > /dev/null 2>&1

# timer.pl N PREP OUT KEYS_A CMD_A... -- KEYS_B CMD_B...: the median wall
# microseconds of N runs of each command, "A B", the two taking turns,
# each run with standard input from its keys file and output to OUT,
# after the shell command PREP (outside the time) and a sync.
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
peak() {
  local keys=$1
  shift
  /usr/bin/time -f %M "$@" < "$keys" 2>&1 > /dev/null | tail -1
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

ms() { awk -v u="$1" 'BEGIN { printf "%.2f ms", u / 1000 }'; }
mi() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

echo "| work | varniko | minimal program | ratio | goal |"
echo "|---|---|---|---|---|"

read -r a b < <(wall "" build.keys "$new" -- build.keys "$bin/minimal_build")
row "build, wall" "$(ms "$a")" "$(ms "$b")" "$(ratio "$a" "$b")" "<= 1.10x"

a=$(instructions build.keys "$new")
b=$(instructions build.keys "$bin/minimal_build" --nosync)
row "build, instructions" "$(mi "$a")" "$(mi "$b") (no syncs)" "$(ratio "$a" "$b")" "<= 1.05x"

read -r a b < <(pane build.keys "$new" -- build.keys "$bin/minimal_build")
row "build on an 80x25 tmux pane" "$(ms "$a")" "$(ms "$b")" "$(ratio "$a" "$b")" "<= 1.10x"

a=$(peak build.keys "$new")
b=$(peak build.keys "$bin/minimal_build")
row "peak memory, build" "$a KiB" "$b KiB" "$(ratio "$a" "$b")" "<= 3072 KiB"

for lines in 1000000 10000000; do
  seq "$lines" | sed 's/^/Name/; s/$/\r/' > big
  label="merge of 4 names, $((lines / 1000000))M lines"
  cp big NAMESF.NEW
  i=$(instructions merge.keys "$new")
  row "$label, instructions" "$(awk -v n="$i" -v l="$lines" 'BEGIN { printf "%.1f a line", n / l }')" "" "" "<= 60 a line"
  read -r a b < <(wall "cp big NAMESF.NEW" merge.keys "$new" -- \
    /dev/null "$bin/minimal_merge" NAMESF.NEW Aaron Name77 Zed)
  row "$label, wall" "$(ms "$a")" "$(ms "$b") (copy + sync)" "$(ratio "$a" "$b")" "<= 1.3x"
  cp big NAMESF.NEW
  a=$(peak merge.keys "$new")
  cp big NAMESF.NEW
  b=$(peak /dev/null "$bin/minimal_merge" NAMESF.NEW Aaron Name77 Zed)
  row "$label, peak memory" "$a KiB" "$b KiB" "$(ratio "$a" "$b")" "<= 3072 KiB"
done
rm -f big

read -r a b < <(count=201 wall "" /dev/null "$new" --version -- \
  /dev/null "$bin/minimal_start")
ai=$(instructions /dev/null "$new" --version)
bi=$(instructions /dev/null "$bin/minimal_start")
row "start and exit (--version)" "$(ms "$a"), $(mi "$ai")" "$(ms "$b"), $(mi "$bi") (C program)" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%+.2f ms", (a - b) / 1000 }')" "within 0.2 ms"

seq 200000 | sed 's/^/Name/; s/$/\r/' > NAMESF.NEW
seq 1000000 | awk '{ print "Imp" ($1 % 400000) }' > import.txt
r=$(/usr/bin/time -f '%e %M' "$new" --add-first import.txt 2>&1 > /dev/null | tail -1)
row "import of 1,000,000 names with repeats into 200,000 lines" \
  "${r% *} s, ${r#* } KiB" "" "" "< 65536 KiB"

echo
"$bin/varniko_bench" --benchmark_min_time=0.2 2>&1 | grep -v WARNING || true
