#!/usr/bin/env bash
# Every system call an operation makes fails in turn, as a pager is tested:
# for a later build, a typed addition, an --add-last that sorts through
# scratch files, a --remove-last and a --restore, a clean run first counts the calls of each
# kind (the preloaded library of VARNIKO_INJECT, VARNIKO_COUNT), then each
# call from the first to the last is failed, alone (VARNIKO_FAIL=KIND:PATH#N:
# a bad block read once) and with every later call of its kind
# (KIND:PATH#N+: a disk that stays full, a share that is gone, so that the
# undo fails too), with EIO, and writes, syncs and fallocate also with
# ENOSPC. After each
# failed run the program starts once more (--show first settles a journal;
# an addition of nothing puts right what an addition left); then SHELL.VOL,
# the two lists and rookies.bak are each wholly as before or wholly as after
# the operation (the bytes of a clean run of it from the same start, with
# the same seed), no working file is left, the folder holds the same names,
# and a run that exited 0 left everything as after.
#
# Where an operation makes more than 300 calls of a kind, the sweep takes
# the first 50, the last 50, and 100 spread evenly between them.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"
[[ $VARNIKO_INJECT != /* ]] && VARNIKO_INJECT=$PWD/$VARNIKO_INJECT

# The paths the faults are matched on: the game folder and the scratch
# folder lie under $S, the program's output and the saved states do not.
S=$work/s
G=$S/game
mkdir -p "$S/tmp"
KINDS="open read write fsync dirsync rename link unlink truncate fallocate list stat access lock chmod seek close"
ENOSPC_KINDS=" write fsync dirsync fallocate "
STATE="SHELL.VOL NAMESF.NEW NAMESL.NEW rookies.bak"
WORKING="working.new working.tmp rookies.jnl rookies.tmp"
started=$(date +%s)

# Runs the program in the game folder with standard input from $1 and the
# other arguments, with the fault library when PRELOAD is set; out, err and
# rc in $work. A run that hangs is stopped after 30 s (status 124).
run_in_game() {
  local input=$1
  shift
  (cd "$G" && TMPDIR=$S/tmp VARNIKO_SORT_RUN_BYTES=64 \
    timeout 30 env ${PRELOAD:+LD_PRELOAD="$PRELOAD"} "$VARNIKO" "$@" \
    < "$input" > "$work/out" 2> "$work/err")
  echo $? > "$work/rc"
}

# " (sanitizer report)" when the last run's standard error holds one.
sanitizer_said() {
  grep -q 'Sanitizer\|runtime error' "$work/err" && echo " (sanitizer report)"
}

# The starts after a run: the journal settled, then, where an addition
# left a working file, an addition of nothing, which puts it right. Prints
# what went wrong, if anything.
settle() {
  run_in_game /dev/null --show first
  if [ "$(rc)" != 0 ]; then
    echo "the next start (--show first) exits $(rc): $(grep -m1 . "$work/err")$(sanitizer_said)"
    return
  fi
  sanitizer_said
  [ -e "$G/working.new" ] || [ -e "$G/working.tmp" ] || return
  run_in_game /dev/null --add-first -
  [ "$(rc)" = 0 ] || echo "the next addition exits $(rc): $(grep -m1 . "$work/err")"
  sanitizer_said
}

# Saves the folder's state under $1: its files and its listing.
save_state() {
  mkdir -p "$1"
  local f
  for f in $STATE; do
    if [ -e "$G/$f" ]; then cp "$G/$f" "$1/$f"; else rm -f "$1/$f"; fi
  done
  ls -I varniko.lck "$G" > "$1/listing"
}

# Whether file f of the game folder is as in the state folder $2.
same_as() {
  if [ -e "$2/$1" ]; then cmp -s "$G/$1" "$2/$1"; else [ ! -e "$G/$1" ]; fi
}

# What SHELL.VOL is, table by table, when it is neither state as a whole.
shell_parts() {
  local b=$1/SHELL.VOL a=$2/SHELL.VOL part at n desc="" state
  for part in "first table:$FIRST_AT:$((FIRST_N * FIRST_W))" \
              "last table:$LAST_AT:$((LAST_N * LAST_W))"; do
    IFS=: read -r name at n <<< "$part"
    if same_range "$G/SHELL.VOL" "$b" "$at" "$n"; then state="as before"
    elif same_range "$G/SHELL.VOL" "$a" "$at" "$n"; then state="as after"
    else state=mixed; fi
    desc+="$name $state, "
  done
  if ! (cd "$G" && outside_tables_same "$b") && ! (cd "$G" && outside_tables_same "$a"); then
    desc+="other bytes changed (length $(stat -c %s "$G/SHELL.VOL")), "
  fi
  echo "${desc%, }"
}

# How a list that is neither state differs: its lines now, before, after.
lines_of() { [ -e "$1" ] && tr -cd '\n' < "$1" | wc -c || echo none; }

# What is wrong with the folder now, given the exit status $1 of the run
# that failed; empty when nothing is.
judge() {
  local status=$1 f problems=()
  for f in $STATE; do
    if same_as "$f" "$work/before"; then
      [ "$status" = 0 ] && ! same_as "$f" "$work/after" &&
        problems+=("exit 0 but $f as before")
    elif same_as "$f" "$work/after"; then
      :
    elif [ "$f" = SHELL.VOL ]; then
      problems+=("SHELL.VOL neither: $(shell_parts "$work/before" "$work/after")")
    elif [ ! -e "$G/$f" ]; then
      problems+=("$f gone")
    else
      problems+=("$f neither: $(lines_of "$G/$f") lines (before $(lines_of "$work/before/$f"), after $(lines_of "$work/after/$f"))")
    fi
  done
  for f in $WORKING; do
    [ -e "$G/$f" ] && problems+=("$f left")
  done
  # Files that neither state has (a second list, say).
  local extra
  extra=$(ls -I varniko.lck "$G" | sort |
    comm -13 <(sort -u "$work/before/listing" "$work/after/listing") - |
    grep -vxF -e "${WORKING// /$'\n'}" | tr '\n' ' ')
  [ -n "$extra" ] && problems+=("files made: ${extra% }")
  local out="" p
  for p in "${problems[@]}"; do out+="${out:+; }$p"; done
  echo "$out"
}

# The call numbers to fail of a kind an operation makes $1 of: all of
# them, or for more than 300 the first and last 50 and 100 between.
calls_to_fail() {
  local m=$1
  if [ "$m" -le 300 ]; then
    seq 1 "$m"
    return
  fi
  seq 1 50
  awk -v m="$m" 'BEGIN { for (i = 1; i <= 100; i++) print 50 + int(i * (m - 100) / 101) }'
  seq $((m - 49)) "$m"
}

# The start of every operation: a patterned SHELL.VOL (old tables of 0xAB),
# the startup lists and one build, so that rookies.bak is there.
fixture=$work/fixture
mkdir -p "$G"
head -c "$SHELL_SIZE" /dev/zero | tr '\0' '\253' > "$G/SHELL.VOL"
data=$(dirname "$0")/../../data
cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$G/"
run_in_game /dev/null --build --seed 1
[ "$(rc)" = 0 ] && [ -e "$G/rookies.bak" ] || { fail "the first build: exit $(rc)"; finish; }
cp -a "$G" "$fixture"
reset_game() {
  rm -rf "$G" "$S/tmp"
  cp -a "$fixture" "$G"
  mkdir "$S/tmp"
}

# The inputs of the operations: two typed first names; a file of 40 last
# names (one twice, one already in the list) that a run of 64 bytes sorts
# through several scratch files.
printf 'FZoltanek\nBazyli\n\nX' > "$work/typed"
{
  for i in $(seq 40); do printf 'Qarvo%03d\r\n' $((i * 37 % 101)); done
  printf 'Qarvo037\r\nSmith\r\n'
} > "$S/names.txt"
# Two last names of the startup list and one it lacks, to take out.
printf 'Smith\r\njohnson\nQzzyx\n' > "$S/remove.txt"

# Operation table: name | standard input | arguments.
OPS=(
  "build|/dev/null|--build --seed 2"
  "add-typed|$work/typed|"
  "add-last|/dev/null|--add-last ../names.txt"
  "remove-last|/dev/null|--remove-last ../remove.txt"
  "restore|/dev/null|--restore"
)

# Whether the state in the folder $1 is the game folder's now.
is_state() {
  local f
  for f in $STATE; do same_as "$f" "$1" || return 1; done
  [ "$(ls -I varniko.lck "$G")" = "$(cat "$1/listing")" ]
}

cases=0 unreached=0 failed_cases=0
for op in "${OPS[@]}"; do
  IFS='|' read -r name input args <<< "$op"
  read -ra argv <<< "$args"
  # The starts after a run must themselves change nothing.
  reset_game
  save_state "$work/before"
  settle > /dev/null
  is_state "$work/before" || fail "$name: the starts after a run change the state before it"
  # The clean run: the state after, and the calls it makes.
  reset_game
  rm -f "$work/counts"
  PRELOAD=$VARNIKO_INJECT VARNIKO_COUNT="*:$S/,open:$S/tmp/" VARNIKO_COUNT_FILE=$work/counts \
    run_in_game "$input" "${argv[@]}"
  if [ "$(rc)" != 0 ]; then
    fail "$name: the clean run exits $(rc): $(grep -m1 . "$work/err")"
    continue
  fi
  if [ ! -s "$work/counts" ]; then
    fail "$name: no calls counted: $(grep -m1 . "$work/err")"
    continue
  fi
  save_state "$work/after"
  is_state "$work/before" && fail "$name: the clean run changes nothing"
  settle > /dev/null
  is_state "$work/after" || fail "$name: the starts after a run change the state after it"
  scratch=$(awk -v k="open:$S/tmp/" '$1 == k { print $2 }' "$work/counts")
  [ "$name" = add-last ] && [ "$scratch" -lt 3 ] &&
    fail "add-last: $scratch scratch files, wanted several (VARNIKO_SORT_RUN_BYTES)"
  made=() op_cases=$cases op_failed=$failed_cases
  for kind in $KINDS; do
    m=$(awk -v k="$kind:$S/" '$1 == k { print $2 }' "$work/counts")
    made+=("$kind $m")
    [ "${m:-0}" -gt 0 ] || continue
    errs=EIO
    [[ $ENOSPC_KINDS == *" $kind "* ]] && errs="EIO ENOSPC"
    for n in $(calls_to_fail "$m"); do
      faults=()
      for e in $errs; do faults+=("#$n:$e" "#$n+:$e"); done
      for fault in "${faults[@]}"; do
        cases=$((cases + 1))
        reset_game
        rm -f "$work/trace"
        PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL="$kind:$S/$fault" VARNIKO_TRACE=$work/trace \
          run_in_game "$input" "${argv[@]}"
        status=$(rc)
        what=$(grep -m1 ' failed ' "$work/trace" 2>/dev/null | awk '{ print $3, $4 }')
        if [ -z "$what" ]; then
          # The clean run made this call: a run that differs before it
          # tests nothing here.
          unreached=$((unreached + 1))
          fail "$name $kind ${fault/:/ }: not reached, though the clean run made $m"
          continue
        fi
        sanitized=$(sanitizer_said)
        wrong=$(settle)
        [ -z "$wrong" ] && wrong=$(judge "$status")
        wrong+=$sanitized
        if [ -n "$wrong" ]; then
          failed_cases=$((failed_cases + 1))
          fail "$name $kind ${fault/:/ } (${what/$S\//}): exit $status: $wrong"
        fi
      done
    done
  done
  echo "$name: $((failed_cases - op_failed)) of $((cases - op_cases)) cases failed; calls: ${made[*]}"
done

echo "fault sweep: $cases cases, $failed_cases failed, $unreached not reached, $(($(date +%s) - started)) s"
finish
