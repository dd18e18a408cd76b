#!/usr/bin/env bash
# Additions that meet where no single game folder's lock would part them:
# two game folders whose NAMESF.NEW is a link to one shared list, and a
# folder that can be written but not read. Two additions start 10 ms
# apart on a million-line list, sometimes the second killed midway: no
# old name is lost, the list is always whole, and an addition exits 0
# exactly when its name is in the list.
. "$(dirname "$0")/lib.sh"

seq -f 'N%07g' 1000000 | sed 's/$/\r/' > "$work/old"
killed=0

# Whether the list holds every old line, whole and in order, plus exactly
# the names given (a name given as "name?" may or may not be there).
list_holds() {
  local list=$1 line want=() maybe=()
  shift
  for line in "$@"; do
    case $line in *\?) maybe+=("${line%\?}") ;; *) want+=("$line") ;; esac
  done
  perl -e '
    my ($list, $old, $want, $maybe) = @ARGV;
    my %want = map { $_ => 1 } split / /, $want;
    my %maybe = map { $_ => 1 } split / /, $maybe;
    open my $o, "<", $old or die; open my $l, "<", $list or exit 1;
    my $next = <$o>;
    while (my $line = <$l>) {
      exit 1 unless $line =~ /\r\n\z/;
      if (defined $next && $line eq $next) { $next = <$o>; next }
      (my $name = $line) =~ s/\r\n\z//;
      exit 1 unless delete $want{$name} or delete $maybe{$name};
    }
    exit(defined $next || %want ? 1 : 0);
  ' "$list" "$work/old" "${want[*]:-}" "${maybe[*]:-}"
}

# In the background: run $2 in folder $1 under the command that follows
# (nothing, or setpriv's), with keys adding name $3. The program takes the
# background job's place, so that $! is its own process.
add_in() {
  local folder=$1 tag=$2 name=$3
  shift 3
  printf 'F%s\n\nX' "$name" > "$work/keys.$tag"
  ( cd "$folder" && exec "$@" "$VARNIKO" < "$work/keys.$tag" \
      > "$work/out.$tag" 2> "$work/err.$tag" ) &
}

# One round: the first addition in folder $1, the second 10 ms later in
# $2; with kill, the second is killed 8 ms after it started. Then a run
# in each folder puts right what the killed one left.
race() {
  local a=$1 b=$2 kill=$3 round=$4 as=("${@:5}") first=Ann$round second=Bob$round
  add_in "$a" 1 "$first" "${as[@]}"
  local p1=$!
  sleep 0.01
  add_in "$b" 2 "$second" "${as[@]}"
  local p2=$!
  if [ "$kill" = kill ]; then
    sleep 0.008
    kill -KILL $p2 2>/dev/null
  fi
  local rc1 rc2
  wait $p1
  rc1=$?
  wait $p2
  rc2=$?
  [ "$rc1" = 0 ] || fail "round $round: first addition exited $rc1: $(tail -2 "$work/err.1")"
  local expect=("$first")
  case $rc2 in
    0) expect+=("$second") ;;
    137) expect+=("$second?"); killed=$((killed + 1)) ;;  # killed: either way is true
    *) fail "round $round: second addition exited $rc2: $(tail -2 "$work/err.2")" ;;
  esac
  list_holds "$shared" "${expect[@]}" ||
    fail "round $round ($kill): list not the old one plus ${expect[*]}: $(tail -c 100 "$shared" | od -c | tail -3)"
  # The next run in each folder finds a whole list, and leaves no working file.
  ( cd "$a" && printf 'F\nX' | "${as[@]}" "$VARNIKO" > /dev/null 2>&1 ) ||
    fail "round $round: next run in $a failed"
  ( cd "$b" && printf 'F\nX' | "${as[@]}" "$VARNIKO" > /dev/null 2>&1 ) ||
    fail "round $round: next run in $b failed"
  list_holds "$shared" "${expect[@]}" || fail "round $round ($kill): list after the next runs"
  [ -z "$(find "$(dirname "$shared")" -name 'working.*')" ] ||
    fail "round $round: working files left"
}

# --- a folder that can be written but not read, as its owner ------------------
if section root "a folder that cannot be read" &&
   { command -v setpriv >/dev/null || skip "a folder that cannot be read: no setpriv"; }; then
  chmod 755 "$work"
  new_game
  chown 65534:65534 .
  shared=$PWD/namesf.new
  for round in $(seq 20); do
    chmod 755 .
    cp "$work/old" namesf.new
    chown 65534:65534 namesf.new
    chmod 0333 .
    kill=plain
    [ "$round" -gt 10 ] && kill=kill
    race . . $kill "$round" setpriv --reuid=65534 --regid=65534 --clear-groups

  done
  chmod 755 .
  echo "folder that cannot be read: $killed of 10 kills landed during the addition"
  [ "$killed" -gt 0 ] || fail "no kill landed during an addition"
fi
section any || finish

# --- two game folders sharing one list through links ---------------------------
mkdir -p "$work/shared" "$work/g1" "$work/g2"
shared=$work/shared/first.txt
ln -s ../shared/first.txt "$work/g1/namesf.new"
ln -s "$shared" "$work/g2/namesf.new"
for round in $(seq 30); do
  cp "$work/old" "$shared"
  kill=plain
  [ "$round" -gt 20 ] && kill=kill
  race "$work/g1" "$work/g2" $kill "$round"
  [ -L "$work/g1/namesf.new" ] && [ -L "$work/g2/namesf.new" ] || fail "round $round: a link is gone"
done
echo "shared list: $killed of 10 kills landed during the addition"
[ "$killed" -gt 0 ] || fail "no kill landed during an addition"


# --- a list shared by a hard link --------------------------------------------
# An addition can't keep a hard link (the list is replaced by a new file):
# it says so in one line, and the other name keeps the list before. Case
# table: the names the file has | the count said.
for links in 2 3; do
  new_game
  dos_lines namesf.new Adams Cole
  cp namesf.new "$work/before"
  for k in $(seq 2 "$links"); do ln namesf.new "$work/other$k"; done
  run_keys 'Fbaker\n\nX'
  expect_rc 0 "a list of $links names"
  others=$((links - 1))
  expect_err_has "varniko: namesf.new had $others other name$([ $others = 1 ] || echo s) (a hard link)" "a list of $links names"
  cmp -s "$work/other2" "$work/before" || fail "a list of $links names: its other name changed"
  names=$(tr -d '\r' < namesf.new | tr '\n' ' ')
  [ "$names" = "Adams Baker Cole " ] || fail "a list of $links names: $names"
  rm -f "$work"/other*
done
# A list of one name says nothing.
new_game
dos_lines namesf.new Adams Cole
run_keys 'Fbaker\n\nX'
grep -q "other name" "$work/err" && fail "a list of one name: $(cat "$work/err")"

finish
