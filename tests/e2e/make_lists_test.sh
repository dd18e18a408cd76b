#!/usr/bin/env bash
# varniko --make-lists [--season YEAR] [--weighted]: the lists it makes
# from the data installed beside the program (without options, the startup
# lists themselves), each passing --check and building; the lists before
# kept as NAMESF.OLD and NAMESL.OLD, and a second run refused while they
# are there; the command line's misuse; and, with the preloaded library of
# VARNIKO_INJECT, failures at each step and runs killed midway, after
# which both lists are whole and no list before is lost.
. "$(dirname "$0")/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
data=$src/data

# The program installed with its data, as an install lays them out: the
# startup folder is startup\ beside it (Windows) or ../share/varniko.
inst=$work/inst
install_with_data "$inst" "$data"
if [ -z "${VARNIKO_WINE:-}" ]; then
  run_opts --help
  expect_out_has "Startup lists to copy into the game's folder: $(cd "$inst/share/varniko" && pwd -P)" \
    "the copied program finds the copied data"
fi

# A game folder with the startup lists, as copied from DOS.
startup_game() {
  new_game
  cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" .
}

# The folder's files and their bytes, to tell that nothing changed.
state() { listing -l --time-style=full-iso; md5sum $(listing); }

# The lines of a list, without their CRs.
names() { tr -d '\r' < "$1"; }

# Every list made passes --check and builds.
checks_and_builds() {
  run_opts --check
  expect_rc 0 "$1: --check"
  [ "$(grep -c '; nothing to look at$' "$work/out")" = 2 ] || fail "$1: --check says: $(out)"
  head -c "$SHELL_SIZE" /dev/zero > SHELL.VOL
  run_opts --build --seed 1
  expect_rc 0 "$1: --build --seed 1"
  rm -f SHELL.VOL rookies.bak
}

# --- the startup lists ---------------------------------------------------------
# In an empty folder, without options: the startup lists, byte for byte,
# and nothing kept.
new_game
run_opts --make-lists
expect_rc 0 "--make-lists"
expect_out_has "Made NAMESF.NEW (3839 first names, born 1960 to 2005) and NAMESL.NEW (30000 last names)." \
  "--make-lists"
cmp -s namesf.new "$data/NAMESF.NEW" || fail "--make-lists: namesf.new is not data/NAMESF.NEW"
cmp -s namesl.new "$data/NAMESL.NEW" || fail "--make-lists: namesl.new is not data/NAMESL.NEW"
[ -n "$(listing | grep -iv '^names[fl]\.new$')" ] && fail "--make-lists left: $(listing)"
checks_and_builds "--make-lists"

# --- seasons -------------------------------------------------------------------
# Case table: options | years of birth | names it holds | names it lacks |
# first names (lines) | the note on standard error, if one. Each starts
# from the startup lists: it keeps NAMESF.NEW as NAMESF.OLD and leaves
# NAMESL.NEW as it is (a season changes first names only).
season_case() {
  local opts=$1 born=$2 has=$3 lacks=$4 count=$5 note=${6:-} n name="--make-lists $1"
  startup_game
  eval "run_opts --make-lists $opts"
  expect_rc 0 "$name"
  if [ -n "$note" ]; then
    expect_err_has "$note" "$name"
  else
    [ -s "$work/err" ] && fail "$name: standard error: $(cat "$work/err")"
  fi
  expect_out_has "Made NAMESF.NEW ($count first names, born $born); NAMESL.NEW is left as it is; the list before is NAMESF.OLD." \
    "$name"
  for n in $has; do names NAMESF.NEW | grep -qx "$n" || fail "$name: lacks $n"; done
  for n in $lacks; do names NAMESF.NEW | grep -qx "$n" && fail "$name: holds $n"; done
  [ "$(wc -l < NAMESF.NEW)" = "$count" ] || fail "$name: $(wc -l < NAMESF.NEW) lines"
  cmp -s NAMESL.NEW "$data/NAMESL.NEW" || fail "$name: NAMESL.NEW is not the startup list"
  cmp -s NAMESF.OLD "$data/NAMESF.NEW" || fail "$name: NAMESF.OLD is not the list before"
  [ -e NAMESL.OLD ] && fail "$name: made NAMESL.OLD"
  checks_and_builds "$name"
}
season_case "--season 1960" "1933 to 1942" "Robert James John William Richard" \
  "Jayden Brayden Aiden Nevaeh Kayden" 3839
season_case "--season=2012" "1985 to 1994" "Michael Christopher Matthew Joshua Tyler" "" 3839
season_case "--season 2042" "2015 to 2024" "Liam Noah" "Orville" 3839
# The first seasons' years have fewer names than a list holds.
season_case "--season 1907" "1880 to 1889" "John William" "Jayden" 1654 \
  "varniko: boys born 1880 to 1889 were given 1654 names that count as men's, fewer than 3839: NAMESF.NEW holds those"

# Weighted: each name as often as its births give it, the copies of a name
# together, in byte order, within the draw's reach. Case table: options |
# years of birth | a common name | its least lines.
weighted_case() {
  local opts=$1 born=$2 common=$3 least=$4 name="--make-lists $1"
  startup_game
  eval "run_opts --make-lists $opts"
  expect_rc 0 "$name"
  expect_out_has " lines, weighted by births, born $born); NAMESL.NEW is left as it is" "$name"
  local lines names_kept mine median
  lines=$(wc -l < NAMESF.NEW)
  names_kept=$(names NAMESF.NEW | uniq | wc -l)
  [ "$lines" -le 30000 ] || fail "$name: $lines lines, more than a made list holds"
  [ "$(names NAMESF.NEW | sort -u | wc -l)" = "$names_kept" ] || fail "$name: copies of a name apart"
  names NAMESF.NEW | LC_ALL=C sort -c || fail "$name: not in byte order"
  expect_out_has "Made NAMESF.NEW ($names_kept first names in $lines lines" "$name"
  mine=$(names NAMESF.NEW | grep -cx "$common")
  median=$(names NAMESF.NEW | uniq -c | awk '{ print $1 }' | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  [ "$mine" -ge "$least" ] && [ "$mine" -ge $((10 * median)) ] ||
    fail "$name: $common has $mine lines, the median name $median"
  cmp -s NAMESL.NEW "$data/NAMESL.NEW" || fail "$name: NAMESL.NEW is not the startup list"
  checks_and_builds "$name"
}
weighted_case "--season 2012 --weighted" "1985 to 1994" Michael 50
weighted_case "--weighted" "1960 to 2005" Michael 50
weighted_case "--weighted --season 1960" "1933 to 1942" Robert 50

# --season 1907 --weighted: fewer names than a list holds, and the rarest
# left out to fit its lines: both streams give the count the list holds.
startup_game
run_opts --make-lists --season 1907 --weighted
expect_rc 0 "--make-lists --season 1907 --weighted"
held=$(names NAMESF.NEW | uniq | wc -l)
expect_out_has "Made NAMESF.NEW ($held first names in 30000 lines, weighted by births, born 1880 to 1889); NAMESL.NEW is left as it is" \
  "--make-lists --season 1907 --weighted"
expect_err_has "were given 1654 names that count as men's, fewer than 3839: NAMESF.NEW holds $held of them" \
  "--make-lists --season 1907 --weighted"

# A season where there is no NAMESL.NEW makes it from the startup list,
# with nothing kept; one whose NAMESL.NEW is mine leaves it byte for byte.
startup_game
rm NAMESL.NEW
run_opts --make-lists --season 1990
expect_rc 0 "a season without NAMESL.NEW"
expect_out_has " and NAMESL.NEW (30000 last names, the startup list: there was none); the list before is NAMESF.OLD." \
  "a season without NAMESL.NEW"
cmp -s namesl.new "$data/NAMESL.NEW" || fail "a season without NAMESL.NEW: not the startup list"
startup_game
dos_lines NAMESL.NEW Mine Zed
cp NAMESL.NEW "$work/mine"
echo kept > NAMESL.OLD
run_opts --make-lists --weighted
expect_rc 0 "--weighted with a NAMESL.OLD"
cmp -s NAMESL.NEW "$work/mine" || fail "--weighted: NAMESL.NEW changed"
[ "$(cat NAMESL.OLD)" = kept ] || fail "--weighted: NAMESL.OLD changed"

# --- the data it is made from ----------------------------------------------------
# A firstnames.txt that is not whole, or that ranks no name, is refused
# with its line and nothing is changed. Case table: options | what is done
# to a copy of the file (sed on "$f") | the line | why (after
# "firstnames.txt:LINE: ", or the whole message where the line is "-").
births=$work/births
mkdir -p "$births"
if [ -n "${VARNIKO_WINE:-}" ]; then
  mkdir -p "$births/startup"
  cp "$VARNIKO_EXE" "$births/varniko.exe"
  cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$births/startup/"
  births_data=$births/startup
else
  mkdir -p "$births/games" "$births/share/varniko"
  cp "$VARNIKO" "$births/games/varniko"
  cp "$data/NAMESF.NEW" "$data/NAMESL.NEW" "$births/share/varniko/"
  births_data=$births/share/varniko
fi
damaged_case() {
  local opts=$1 damage=$2 line=$3 why=$4 name="--make-lists $1: $2" f=$births_data/firstnames.txt
  cp "$data/firstnames.txt" "$f"
  eval "$damage"
  startup_game
  local before
  before=$(state)
  if [ -n "${VARNIKO_WINE:-}" ]; then
    VARNIKO_EXE=$births/varniko.exe run_opts --make-lists $opts
  else
    VARNIKO=$births/games/varniko run_opts --make-lists $opts
  fi
  expect_rc 255 "$name"
  case $line in
    -) expect_out_has "$why" "$name" ;;
    0) expect_err_has "firstnames.txt: $why" "$name" ;;
    *) expect_err_has "firstnames.txt:$line: $why" "$name" ;;
  esac
  [ "$line" = - ] ||
    expect_out_has "Can't make the lists: the first names by year of birth are damaged" "$name"
  [ "$(state)" = "$before" ] || fail "$name: the folder changed: $(listing)"
}
half=$(( $(wc -c < "$data/firstnames.txt") / 2 ))
cut_line=$(( $(head -c "$half" "$data/firstnames.txt" | wc -l) + 1 ))
head_line=$(grep -n -m1 '^# [0-9]* lines follow, CRC-32 ' "$data/firstnames.txt" | cut -d: -f1)
damaged_case "" 'head -c '"$half"' "$data/firstnames.txt" > "$f"' "$cut_line" "no line end (LF): the file is cut short"
damaged_case "--season 1990" 'head -n 5000 "$data/firstnames.txt" > "$f"' "$head_line" \
  "the head gives 11336 lines after it, but $((5000 - head_line)) follow"
damaged_case "" "sed -i '100s/\$/\\r/' \"\$f\"" 100 "a CR in the line: lines end in LF alone"
damaged_case "--weighted" "sed -i '2000s/ 1\\([0-9]\\) / 2\\1 /' \"\$f\"" "$head_line" "the head gives the CRC-32 "
damaged_case "" 'head -n 20 "$data/firstnames.txt" > "$f"' 0 "the head ends before its last line"
# A whole file whose one name no boy was given: no ranking, no list.
damaged_case "" "printf '# girls only\\n# 1 lines follow, CRC-32 136a1306\\nAnn 1960 0/50\\n' > \"\$f\"" - \
  "Can't make the lists: no first names of boys born 1960 to 2005"
damaged_case "--weighted --season 1987" "printf '# girls only\\n# 1 lines follow, CRC-32 136a1306\\nAnn 1960 0/50\\n' > \"\$f\"" - \
  "Can't make the lists: no first names of boys born 1960 to 1969"

# --- the lists before ------------------------------------------------------------
# A second run while a .OLD that it would make is there (in any case) is
# refused, names it and changes nothing. Case table: the set-up | the name
# refused | the options (a season keeps NAMESF.OLD only).
refused_case() {
  local setup=$1 named=$2 opts=${3:---season 1990}
  startup_game
  eval "$setup"
  local before
  before=$(state)
  run_opts --make-lists $opts
  expect_rc 255 "$setup"
  expect_out_has "Can't make the lists: $named is there already" "$setup"
  expect_err_has "varniko: $named: " "$setup"
  [ "$(state)" = "$before" ] || fail "$setup: the folder changed"
}
refused_case "run_opts --make-lists --season 1960" NAMESF.OLD
refused_case "run_opts --make-lists; rm NAMESF.OLD" NAMESL.OLD " "
refused_case "echo mine > namesl.old" namesl.old " "
refused_case "echo mine > namesf.old" namesf.old --weighted
# A copy is no second name: it may be a list kept before.
refused_case "cp NAMESF.NEW NAMESF.OLD" NAMESF.OLD

# A .OLD that is a second name of its own list (a hard link: what a run
# stopped before its first rename leaves) holds nothing the list does not:
# it goes, and the lists are made.
startup_game
ln NAMESF.NEW NAMESF.OLD
run_opts --make-lists --season 1960
expect_rc 0 "a .OLD that is a second name of its list"
expect_err_has "varniko: removed NAMESF.OLD, a second name of NAMESF.NEW that a stopped --make-lists left" \
  "a .OLD that is a second name of its list"
cmp -s NAMESF.OLD "$data/NAMESF.NEW" || fail "a second name: NAMESF.OLD is not the list before"

# Lists that can't be replaced: refused, said why, nothing changed. Case
# table: the set-up | the message | the detail on standard error.
state() { listing -l --time-style=full-iso; find . -type f ! -name varniko.lck -exec md5sum {} +; }
unfit_case() {
  local setup=$1 message=$2 detail=$3
  startup_game
  eval "$setup"
  local before
  before=$(state)
  run_opts --make-lists
  expect_rc 255 "$setup"
  expect_out_has "$message" "$setup"
  expect_err_has "$detail" "$setup"
  [ "$(state)" = "$before" ] || fail "$setup: the folder changed"
}
unfit_case "rm NAMESF.NEW; mkdir NAMESF.NEW" "NAMESF.NEW is not a regular file" \
  "varniko: NAMESF.NEW: not a regular file"
unfit_case "rm NAMESL.NEW; ln NAMESF.NEW NAMESL.NEW" \
  "Can't make the lists: NAMESF.NEW and NAMESL.NEW are one file" "varniko: NAMESL.NEW: "

if native_only "lists that are symbolic links"; then
  # A list that a stopped addition moved aside, behind a link: the start
  # puts it back, and --make-lists keeps what it put back.
  new_game
  mkdir ../league
  dos_lines ../league/working.new Mine Zed
  cp ../league/working.new "$work/mine"
  ln -s ../league/first.txt NAMESF.NEW
  cp "$data/NAMESL.NEW" .
  run_opts --make-lists
  expect_rc 0 "a list put back behind a link"
  cmp -s ../league/NAMESF.OLD "$work/mine" || fail "a list put back behind a link: NAMESF.OLD is not it"
  [ -L NAMESF.NEW ] && cmp -s ../league/first.txt "$data/NAMESF.NEW" ||
    fail "a list put back behind a link: not made behind the link"
  rm -rf ../league

  # Lists that link to the startup lists: each gets a list of its own in
  # the link's place; the startup lists and their folder stay as they are.
  new_game
  ln -s "$inst/share/varniko/NAMESF.NEW" NAMESF.NEW
  ln -s "$inst/share/varniko/NAMESL.NEW" NAMESL.NEW
  shared=$(cd "$inst/share/varniko" && md5sum NAMESF.NEW NAMESL.NEW firstnames.txt)
  run_opts --make-lists --season 1960
  expect_rc 0 "links to the startup lists"
  expect_out_has "NAMESF.NEW was a link to the startup list $(cd "$inst/share/varniko" && pwd -P)/NAMESF.NEW, which stays as it is: it is now a list of its own" \
    "links to the startup lists"
  [ -L NAMESF.NEW ] && fail "links to the startup lists: NAMESF.NEW is still a link"
  names NAMESF.NEW | grep -qx Robert || fail "links to the startup lists: not the 1960 list"
  [ -L NAMESL.NEW ] || fail "links to the startup lists: a season replaced NAMESL.NEW"
  [ "$(cd "$inst/share/varniko" && md5sum NAMESF.NEW NAMESL.NEW firstnames.txt)" = "$shared" ] ||
    fail "links to the startup lists: the startup lists changed"
  [ -e NAMESF.OLD ] && fail "links to the startup lists: a NAMESF.OLD for the startup list"
fi

# Lists that are links: each list before is kept beside the file its link
# leads to, and the links stay links.
if native_only "lists that are symbolic links"; then
  new_game
  mkdir ../league
  cp "$data/NAMESF.NEW" ../league/first.txt
  cp "$data/NAMESL.NEW" ../league/last.txt
  ln -s ../league/first.txt NAMESF.NEW
  ln -s ../league/last.txt NAMESL.NEW
  run_opts --make-lists --season 1960
  expect_rc 0 "linked lists"
  expect_out_has "; NAMESL.NEW is left as it is; the list before is ../league/NAMESF.OLD." "linked lists"
  [ -L NAMESF.NEW ] && [ -L NAMESL.NEW ] || fail "linked lists: a link is no longer a link"
  cmp -s ../league/NAMESF.OLD "$data/NAMESF.NEW" || fail "linked lists: NAMESF.OLD is not the list before"
  names NAMESF.NEW | grep -qx Robert || fail "linked lists: the new list is not behind the link"
  rm -rf ../league
fi

# --- the command line ------------------------------------------------------------
# Case table: the arguments | the first line on standard error. Status 2,
# nothing touched.
misuse_case() {
  local args=$1 want=$2
  startup_game
  local before
  before=$(state)
  eval "run_opts $args"
  expect_rc 2 "$args"
  [ "$(head -1 "$work/err" | tr -d '\r')" = "$want" ] || fail "$args: standard error: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$args printed: $(out)"
  [ "$(state)" = "$before" ] || fail "$args: the folder changed"
}
misuse_case "--make-lists --season 1906" "varniko: --season takes a year from 1907 to 2042, not 1906"
misuse_case "--make-lists --season 2043" "varniko: --season takes a year from 1907 to 2042, not 2043"
misuse_case "--make-lists --season ' 1999'" "varniko: --season takes a year from 1907 to 2042, not  1999"
misuse_case "--make-lists --season 19x9" "varniko: --season takes a year from 1907 to 2042, not 19x9"
misuse_case "--make-lists --season=+1999" "varniko: --season takes a year from 1907 to 2042, not +1999"
misuse_case "--make-lists --season" "varniko: --season needs a value"
misuse_case "--make-lists --season 1990 --season 1991" "varniko: --season is given twice"
misuse_case "--make-lists --weighted --weighted" "varniko: --weighted is given twice"
misuse_case "--make-lists --weighted=yes" "varniko: --weighted takes no value"
misuse_case "--weighted" "varniko: --weighted goes with --make-lists"
misuse_case "--season 1990" "varniko: --season goes with --make-lists"
misuse_case "--build --season 1990" "varniko: --season goes with --make-lists"
misuse_case "--make-lists --seed 1" "varniko: --seed goes with --build"
misuse_case "--make-lists --check" "varniko: one action a run: --make-lists and --check"

# --- failures and kills ------------------------------------------------------------
if native_only "failed system calls and kills (a preloaded library)" &&
  { [ -n "${VARNIKO_INJECT:-}" ] || skip "failed system calls and kills: no VARNIKO_INJECT"; }; then
  injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }
  # The lists of --season 1960, made once.
  startup_game
  run_opts --make-lists --season 1960
  cp NAMESF.NEW "$work/first1960"
  . "$src/tests/e2e/make_lists_verdicts.sh"

  # Case table: what fails | the calls failed | status | message | the
  # lists afterwards: "before" (my lists and no .OLD, as they were),
  # "made" (the startup lists, mine kept as NAMESF.OLD and NAMESL.OLD), or
  # "finished" (a change the run could neither finish nor take back: the
  # next --make-lists puts the new lists in place, then refuses naming
  # NAMESF.OLD). Each run is a plain --make-lists over my lists.
  fault_case() {
    local what=$1 calls=$2 status=$3 message=$4 after=$5
    my_game
    local before
    before=$(state)
    FAIL=$calls injected run_opts --make-lists
    expect_rc "$status" "$what"
    [ -z "$message" ] || expect_out_has "$message" "$what"
    case $after in
      before) [ "$(state)" = "$before" ] || fail "$what: the folder is not as it was: $(listing)" ;;
      made) lists_are new "$what" ;;
      finished)
        run_opts --make-lists
        expect_rc 255 "$what: the next run"
        expect_out_has "NAMESF.OLD is there already" "$what: the next run"
        expect_err_has "varniko: finished the change of NAMESF.NEW and NAMESL.NEW that a stopped run left" \
          "$what: the next run"
        lists_are new "$what: after the next run" ;;
    esac
    [ -n "$(listing | grep '^working')" ] && fail "$what: working files left: $(listing)"
  }
  left=$'; both lists are left as they were\n'
  fault_case "the second list not written" write:working.tm2 255 $'\nCan\'t write NAMESL.NEW'"$left" before
  fault_case "the second list not synced" fsync:working.tm2 255 $'\nCan\'t write NAMESL.NEW'"$left" before
  fault_case "the second list not made" open:working.tm2 255 $'\nCan\'t write NAMESL.NEW'"$left" before
  fault_case "the first list not written" write:working.tmp 255 $'\nCan\'t write NAMESF.NEW'"$left" before
  fault_case "the first list not renamed" rename:NAMESF.NEW 255 $'\nCan\'t write NAMESF.NEW'"$left" before
  # The first list is in place when the second fails: it is put back.
  fault_case "the second list not renamed" rename:NAMESL.NEW 255 $'\nCan\'t write NAMESL.NEW'"$left" before
  fault_case "the second list not renamed nor the first put back" \
    "rename:NAMESL.NEW#1,rename:NAMESF.NEW#2" 255 \
    $'\nCan\'t write NAMESL.NEW, and the lists before can\'t be put back: the next run of VARNIKO' \
    finished
  fault_case "NAMESL.OLD not made" link:NAMESL.OLD,open:working.tm2#1 255 \
    $'\nCan\'t keep NAMESL.NEW as NAMESL.OLD'"$left" before
  # Without hard links the lists before are kept as copies, each synced
  # before it takes its name.
  fault_case "no hard links" link:.OLD 0 "the lists before are NAMESF.OLD and NAMESL.OLD." made
  fault_case "no hard links, a copy not written" link:.OLD,write:working.tmp 255 \
    $'\nCan\'t keep NAMESF.NEW as NAMESF.OLD'"$left" before
  fault_case "no hard links, the second copy not named" link:.OLD,rename:NAMESL.OLD 255 \
    $'\nCan\'t keep NAMESL.NEW as NAMESL.OLD'"$left" before
  fault_case "no hard links, a copy not synced" link:.OLD,fsync:working.tmp#1 255 \
    $'\nCan\'t keep NAMESF.NEW as NAMESF.OLD'"$left" before
  # A look that fails is no absence: nothing is replaced unkept.
  fault_case "NAMESF.NEW can't be looked at" stat:NAMESF.NEW 255 "" before
  fault_case "NAMESF.OLD can't be looked at" 'stat:namesf.old#1' 255 \
    $'\nCan\'t make the lists: namesf.old can\'t be looked at' before
  fault_case "the record not written" write:working.ch2 255 $'\nCan\'t make the lists'"$left" before
  # The folder's syncs: after the record and the links (nothing changed
  # yet), and after the renames (the lists are made; the message says
  # that a crash could lose them).
  fault_case "the folder not synced after the links" dirsync:#2 255 \
    $'\nCan\'t keep NAMESF.NEW as NAMESF.OLD'"$left" before
  fault_case "the folder not synced after the renames" dirsync:#4 255 \
    $'\nThe new lists are in place, but a folder can\'t be synced' finished

  # Runs killed (SIGKILL) at fixed moments spread over a run whose writes
  # are slowed, with hard links and with copies. After each kill both
  # lists are whole, old or new, and a new list never comes without its
  # list before kept; the next run puts right what was left and makes the
  # lists, or refuses naming a .OLD.
  slow_run() {
    my_game
    env LD_PRELOAD="$VARNIKO_INJECT" VARNIKO_FAIL="$1" VARNIKO_SLOW=write:working.tm VARNIKO_SLOW_MS=40 \
      "$VARNIKO" --make-lists < /dev/null > /dev/null 2>&1 &
    pid=$!
  }
  declare -A seen
  for links in link:nothing link:.OLD; do
    start=$(date +%s%N)
    slow_run "$links"
    wait $pid || fail "$links: a slowed run failed"
    span=$(( ($(date +%s%N) - start) / 1000 ))
    for i in $(seq 8); do
      slow_run "$links"
      sleep "$(awk -v i=$i -v s=$span 'BEGIN { printf "%.6f", i / 8 * 1.1 * s / 1e6 }')"
      kill -KILL $pid 2>/dev/null
      wait $pid 2>/dev/null
      when="$links, kill $i"
      left=$(listing | grep -v '^NAMES[FL].NEW$' | tr '\n' ' ')
      after_stop "$when"
      seen["${left:-nothing}"]=$((${seen["${left:-nothing}"]:-0} + 1))
    done
  done
  for how in "${!seen[@]}"; do echo "kills that left $how: ${seen[$how]}"; done
fi

finish
