#!/usr/bin/env bash
# Runs started together in one folder: two additions to one list, an
# addition to each list, and a build beside an addition. The runs take the
# folder's lock in turn, so no name is lost or lands in the wrong list, no
# run takes another's working.new for a leftover, a build's tables hold
# only names of the list (old or new), and each run either finishes or is
# refused with a message, leaving every file whole.
. "$(dirname "$0")/lib.sh"

rounds=50

new_game
# 20,000 names in byte order, so that a merged list is the sorted union.
seq -f 'N%05g' 20000 > "$work/old_f"
seq -f 'M%05g' 20000 > "$work/old_l"
sed 's/$/\r/' "$work/old_f" > "$work/old_f.dos"
sed 's/$/\r/' "$work/old_l" > "$work/old_l.dos"
patterned_shell $SHELL_SIZE
mv SHELL.VOL "$work/shell.orig"

declare -A run_fd run_pid

# Starts run $1 with its standard input from a FIFO and writes keys $2
# (printf format) into it; the FIFO stays open for more.
start_run() {
  local tag=$1 fd
  rm -f "$work/in.$tag"
  mkfifo "$work/in.$tag"
  timeout 120 "$VARNIKO" < "$work/in.$tag" > "$work/out.$tag" 2> "$work/err.$tag" &
  run_pid[$tag]=$!
  exec {fd}> "$work/in.$tag"
  run_fd[$tag]=$fd
  printf "$2" >&"$fd"
}

# Waits (up to 60 s, for a loaded machine) until run $1 has shown text $2
# at least $3 times: it has then read every key sent so far and waits for
# the next.
wait_shown() {
  local i
  for i in $(seq 6000); do
    file_has "$2" "$work/out.$1" "$3" && return 0
    kill -0 "${run_pid[$1]}" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# Closes run $1's input and leaves its exit status in rc_$1.
end_run() {
  local tag=$1 fd=${run_fd[$1]}
  exec {fd}>&-
  wait "${run_pid[$tag]}"
  printf -v "rc_$tag" %s $?
  grep -q 'Sanitizer\|runtime error' "$work/err.$tag" &&
    fail "sanitizer report: $(head -5 "$work/err.$tag")"
}

# Ends runs that did not come up (their FIFOs may have no reader left).
give_up() {
  local tag
  for tag in "$@"; do
    kill "${run_pid[$tag]}" 2>/dev/null
    end_run "$tag"
  done
}

# Whether run $1 ended well: 0 (true), or refused because another run
# held the folder (false: its names must then be nowhere). Anything else is
# a failure: no run here was interrupted, so none may find a leftover.
finished() {
  local tag=$1 rc
  rc=$(eval echo "\$rc_$tag")
  grep -q 'working.new' "$work/out.$tag" &&
    fail "$round: run $tag saw another run's working.new: $(out_tail "$tag")"
  case $rc in
    0) return 0 ;;
    255)
      if grep -q '^Another VARNIKO run is .* in this folder\.' "$work/out.$tag"; then
        echo "round $round: run $tag refused: another run held the folder"
      else
        fail "$round: run $tag exited 255: $(out_tail "$tag")"
      fi ;;
    124) fail "$round: run $tag hung" ;;
    *) fail "$round: run $tag exited $rc: $(out_tail "$tag")" ;;
  esac
  return 1
}
out_tail() { tr -d '\r' < "$work/out.$1" | grep -v '^$' | tail -1; }

# Whether list $1 is exactly the old list $2 plus the names that follow.
list_is() {
  local file=$1 old=$2
  shift 2
  { cat "$old"; [ $# -gt 0 ] && printf '%s\n' "$@"; } | sort | sed 's/$/\r/' |
    cmp -s - "$file"
}

no_working_files() {
  [ -e working.new ] || [ -e working.tmp ] && fail "$round: working files left: $(ls)"
}

# Sets $1 to a typed name that sorts into the middle of list $2 (N or M):
# a random old name with $3 appended.
middle_name() { printf -v "$1" '%s%05d%s' "$2" $((RANDOM % 20000 + 1)) "$3"; }

# Every record of a SHELL.VOL table is a name of list $1 (LF lines), the
# rest of the record zero bytes: file offset count width.
records_from() {
  perl -e '
    my ($list, $file, $at, $n, $w) = @ARGV;
    open my $l, "<", $list or die; my %ok = map { chomp; ($_ => 1) } <$l>;
    open my $s, "<:raw", $file or die; seek $s, $at, 0; read $s, my $buf, $n * $w;
    for my $k (0 .. $n - 1) {
      my $r = substr($buf, $k * $w, $w);
      (my $name = $r) =~ s/\0+\z//;
      if (!$ok{$name}) { printf "record %d: %s\n", $k, $r =~ s/\0/./gr; exit 1 }
    }' "$@"
}

fresh_lists() {
  rm -f working.new working.tmp
  cp "$work/old_f.dos" namesf.new
  cp "$work/old_l.dos" namesl.new
}

# --- two additions to the first list, typing ends at the same instant -----
for round in $(seq $rounds); do
  fresh_lists
  middle_name a N a; middle_name b N b
  start_run 1 "F$a\n"
  start_run 2 "F$b\n"
  if ! { wait_shown 1 "$P" 2 && wait_shown 2 "$P" 2; }; then
    fail "$round: entry did not come up"; give_up 1 2; continue
  fi
  printf '\nX' >&"${run_fd[1]}"
  printf '\nX' >&"${run_fd[2]}"
  end_run 1
  end_run 2
  merged=()
  finished 1 && merged+=("$a")
  finished 2 && merged+=("$b")
  list_is namesf.new "$work/old_f" "${merged[@]}" ||
    fail "$round: first list is not the old one plus ${merged[*]}: $(diff <(tr -d '\r' < namesf.new) "$work/old_f" | head -5)"
  cmp -s namesl.new "$work/old_l.dos" || fail "$round: last list changed"
  no_working_files
done

# --- an addition to each list at the same instant ---------------------------
for round in $(seq $rounds); do
  fresh_lists
  middle_name a N a; middle_name b M b
  start_run f "F$a\n"
  start_run l "L$b\n"
  if ! { wait_shown f "$P" 2 && wait_shown l "$P" 2; }; then
    fail "$round: entry did not come up"; give_up f l; continue
  fi
  printf '\nX' >&"${run_fd[f]}"
  printf '\nX' >&"${run_fd[l]}"
  end_run f
  end_run l
  merged=()
  finished f && merged+=("$a")
  list_is namesf.new "$work/old_f" "${merged[@]}" ||
    fail "$round: first list is not the old one plus ${merged[*]}: $(diff <(tr -d '\r' < namesf.new) "$work/old_f" | head -5)"
  merged=()
  finished l && merged+=("$b")
  list_is namesl.new "$work/old_l" "${merged[@]}" ||
    fail "$round: last list is not the old one plus ${merged[*]}: $(diff <(tr -d '\r' < namesl.new) "$work/old_l" | head -5)"
  no_working_files
done

# --- a build starting as an addition's typing ends ----------------------------
at_f=$FIRST_AT n_f=$((FIRST_N * FIRST_W)) at_l=$LAST_AT n_l=$((LAST_N * LAST_W))
for round in $(seq $rounds); do
  fresh_lists
  cp "$work/shell.orig" SHELL.VOL
  middle_name a N a
  start_run b ""
  start_run f "F$a\n"
  if ! { wait_shown b 'Selection---===>>>' 1 && wait_shown f "$P" 2; }; then
    fail "$round: runs did not come up"; give_up b f; continue
  fi
  printf 'BX' >&"${run_fd[b]}"
  printf '\nX' >&"${run_fd[f]}"
  end_run b
  end_run f
  merged=()
  finished f && merged+=("$a")
  list_is namesf.new "$work/old_f" "${merged[@]}" ||
    fail "$round: first list is not the old one plus ${merged[*]}"
  cmp -s namesl.new "$work/old_l.dos" || fail "$round: last list changed"
  no_working_files
  if finished b; then
    { cat "$work/old_f"; echo "$a"; } > "$work/names_f"
    records_from "$work/names_f" SHELL.VOL $at_f $FIRST_N $FIRST_W ||
      fail "$round: first table holds a name from neither the old nor the new list"
    records_from "$work/old_l" SHELL.VOL $at_l $LAST_N $LAST_W ||
      fail "$round: last table holds a name not in the last list"
    same_range SHELL.VOL "$work/shell.orig" 0 $at_f &&
      same_range SHELL.VOL "$work/shell.orig" $((at_f + n_f)) $((at_l - at_f - n_f)) ||
      fail "$round: bytes outside the tables changed"
    [ "$(stat -c %s SHELL.VOL)" = $SHELL_SIZE ] || fail "$round: SHELL.VOL size $(stat -c %s SHELL.VOL)"
  else
    cmp -s SHELL.VOL "$work/shell.orig" || fail "$round: a refused build changed SHELL.VOL"
  fi
done

finish
