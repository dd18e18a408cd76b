# The verdicts on the lists after a --make-lists that failed or was
# killed, shared by make_lists_test.sh and make_lists_sweep_test.sh.
# Needs $data (the startup lists) and $work/first1960 (my first names).

# My lists: first names of a season and last names of my own, so that
# the lists a plain --make-lists makes (the startup ones) differ from
# them.
my_game() {
  new_game
  cp "$work/first1960" NAMESF.NEW
  dos_lines NAMESL.NEW Mine Zed
  cp NAMESL.NEW "$work/mylast"
}

# Both lists old (mine, with no .OLD that was not there before) or both
# new (the startup lists, with mine kept as NAMESF.OLD and NAMESL.OLD):
# lists_are old|new|either WHEN. Prints which.
lists_are() {
  local want=$1 when=$2 f l
  if cmp -s NAMESF.NEW "$work/first1960"; then f=old
  elif cmp -s NAMESF.NEW "$data/NAMESF.NEW"; then f=new
  else f=neither; fi
  if cmp -s NAMESL.NEW "$work/mylast"; then l=old
  elif cmp -s NAMESL.NEW "$data/NAMESL.NEW"; then l=new
  else l=neither; fi
  if [ "$f" != "$l" ] || [ "$f" = neither ]; then
    fail "$when: NAMESF.NEW is $f, NAMESL.NEW $l: $(listing | tr '\n' ' ')"
  elif [ "$want" != either ] && [ "$want" != "$f" ]; then
    fail "$when: the lists are $f, wanted $want"
  elif [ "$f" = new ]; then
    cmp -s NAMESF.OLD "$work/first1960" && cmp -s NAMESL.OLD "$work/mylast" ||
      fail "$when: new lists without the ones before kept: $(listing | tr '\n' ' ')"
  elif [ -e NAMESF.OLD ] || [ -e NAMESL.OLD ]; then
    fail "$when: old lists and a .OLD: $(listing | tr '\n' ' ')"
  fi
  echo "$f" > "$work/lists"
}

# After a run that stopped (status $1 when given): a start that settles
# what it left (--build), then a second --make-lists, which makes the
# lists where they are old and refuses naming NAMESF.OLD where they are
# new. A run that said status 0 made them.
after_stop() {
  local when=$1 status=${2:-}
  head -c "$SHELL_SIZE" /dev/zero > SHELL.VOL
  run_opts --build --seed 1
  expect_rc 0 "$when: the start after it"
  lists_are "$([ "$status" = 0 ] && echo new || echo either)" "$when: after a start"
  local was
  was=$(cat "$work/lists")
  run_opts --make-lists
  if [ "$was" = old ]; then
    expect_rc 0 "$when: the second --make-lists"
  else
    expect_rc 255 "$when: the second --make-lists"
    expect_out_has "NAMESF.OLD is there already" "$when: the second --make-lists"
  fi
  lists_are new "$when: after the second --make-lists"
  [ -n "$(listing | grep '^working')" ] && fail "$when: working files left: $(listing | tr '\n' ' ')"
  rm -f SHELL.VOL rookies.*
}
