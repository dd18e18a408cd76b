#!/usr/bin/env bash
# System calls that fail at the worst moment, one or two at a time (the
# preloaded library of VARNIKO_INJECT fails the calls VARNIKO_FAIL names):
# whatever fails, no name is lost, and the message says truly where the
# names are.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"

dos_lines "$work/old" Adams Cole Zed
dos_lines "$work/merged" Adams Baker Cole Zed

injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }

# Case table: name | calls to fail | exit status | message |
#             namesf.new afterwards | working.new afterwards
# (old: the old list; merged: the old list with Baker; none: no file).
merge_case() {
  local name=$1 calls=$2 status=$3 message=$4 list=$5 working=$6
  new_game
  cp "$work/old" namesf.new
  FAIL=$calls run_keys_with 'Fbaker\n\nX' injected
  expect_rc "$status" "$name"
  [ -z "$message" ] || expect_out_has "$message" "$name"
  for f in namesf.new:$list working.new:$working; do
    case ${f#*:} in
      none) [ -e "${f%%:*}" ] && fail "$name: ${f%%:*} left" ;;
      *) cmp -s "${f%%:*}" "$work/${f#*:}" || fail "$name: ${f%%:*} is not the ${f#*:} list" ;;
    esac
  done
  [ -e working.tmp ] && fail "$name: working.tmp left"
  grep -q "left as it was" "$work/out" && ! cmp -s namesf.new "$work/old" &&
    fail "$name: says the list is as it was, but it is not"
}

kept=$'\nCan\'t write namesf.new; it is left as it was\n'
# Without a second name the old list stays in its place alone.
merge_case "no link, no rename aside" link:working.new,rename:working.new 0 "" merged none
merge_case "working.new unreadable" open:working.new 255 \
  $'\nCan\'t read working.new\n' old none
merge_case "new list not created" open:working.tmp 255 \
  $'\nSystem Error generating results file' old none
merge_case "new list not written" write:working.tmp 255 "$kept" old none
merge_case "new list not synced" fsync:working.tmp 255 "$kept" old none
merge_case "new list not renamed" rename:namesf.new 255 "$kept" old none
# The names are in the list: the addition has worked, and says so by its
# status; the spare copy left goes at the next run.
merge_case "spare copy not removed" unlink:working.new 0 "" merged old
expect_err_has "; the next run that reads or changes the list (B, F, L, --build, --add-first, --add-last or --make-lists) removes it" \
  "spare copy not removed"
run_keys 'F\nX'
expect_err_has "varniko: removed working.new, a spare copy of namesf.new" "spare copy removed by the next run"
[ -e working.new ] && fail "spare copy left by the next run"
cmp -s namesf.new "$work/merged" || fail "the next run changed the list"
# The folder not synced after the rename: the names are in the list, and
# the message says that a crash could lose them.
merge_case "folder not synced after the rename" 'dirsync:#1' 255 \
  $'\nThe names are in namesf.new, but its folder can\'t be synced: a crash now could lose them' merged old
expect_err_has "varniko: $(pwd -P): Input/output error" "folder not synced after the rename"
# Without hard links the list is never moved aside: whatever fails next,
# it is in its place, old or merged.
merge_case "no hard links" link:working.new 0 "" merged none
merge_case "no hard links, new list not written" link:working.new,write:working.tmp 255 \
  "$kept" old none
merge_case "no hard links, new list not renamed" \
  link:working.new,link:namesf.new,rename:namesf.new 255 "$kept" old none
# An old list put aside by an earlier version that was stopped, with no
# list in its place: the next run puts it back.
new_game
cp "$work/old" working.new
dos_lines namesl.new Smith
run_keys 'F\nX'
expect_rc 0 "the next run after a list left aside"
expect_err_has "varniko: put working.new back as namesf.new" "the next run after a list left aside"
cmp -s namesf.new "$work/old" || fail "the next run did not put the old list back"
# A leftover put right whose folder can't be synced then: the run stops
# and says what it did and that the folder can't be synced; the list is
# whole. Case table: what | the files before | the message.
unsynced_case() {
  local what=$1 files=$2 message=$3
  new_game
  eval "$files"
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  FAIL='dirsync:#1' injected run_opts --build --seed 1
  expect_rc 255 "$what"
  expect_out_has "$message, but its folder can't be synced" "$what"
  expect_err_has "varniko: $(pwd -P): Input/output error" "$what"
  cmp -s namesf.new "$work/old" || fail "$what: namesf.new is not the old list"
  [ -e working.new ] && fail "$what: working.new left"
}
unsynced_case "a spare copy removed" 'cp "$work/old" namesf.new; cp namesf.new working.new' \
  'Removed working.new, a spare copy of namesf.new'
unsynced_case "a list put back" 'cp "$work/old" working.new' \
  'Put working.new back as namesf.new'


# --- a leftover that can't be judged -------------------------------------------
# A look or a read that fails while a leftover is judged is no absence: the
# run refuses with the file and the system's reason, and the leftover and
# the lists stay as they are. Case table: what fails | the calls failed |
# the file named.
unjudged_case() {
  local what=$1 calls=$2 file=$3
  new_game
  dos_lines namesf.new Adams Cole
  dos_lines namesl.new Smith
  dos_lines working.new Adams Zed
  patterned_shell $SHELL_SIZE
  local before
  before=$(md5sum namesf.new namesl.new working.new SHELL.VOL)
  FAIL=$calls injected run_opts --build --seed 1
  expect_rc 255 "$what"
  expect_err_has "varniko: $file: Input/output error" "$what"
  [ "$(md5sum namesf.new namesl.new working.new SHELL.VOL)" = "$before" ] || fail "$what: a file changed"
}
unjudged_case "working.new can't be looked at" stat:working.new working.new
unjudged_case "a list can't be looked at" 'stat:namesl.new#3+' namesl.new
unjudged_case "a list can't be read" read:namesl.new namesl.new

# --- a folder whose names can't be read ------------------------------------
# A list or SHELL.VOL not there under its lower-case name may be there in
# capitals: where the folder's listing fails (at its start or midway, as on
# a network share) it can't be looked for, and each run says so with the
# system's reason; it never takes the folder for an empty one, so no
# second list is made and no reason is false. (The program's own files,
# made in lower case, are then looked for under that name alone.) Case
# table: name | set-up | the run (keys, or options after "--") | listing
# call to fail | message on standard output ("-": on standard error).
unlisted_case() {
  local name=$1 setup=$2 run=$3 calls=$4 message=$5
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  mv SHELL.VOL shell.vol
  printf 'Dan\n' > "$work/add.txt"
  eval "$setup"
  local before
  before=$(listing; md5sum $(listing))
  if [[ $run == --* ]]; then
    eval "FAIL=$calls injected \"\$VARNIKO\" ${run#-- }" < /dev/null > "$work/out" 2> "$work/err"
    echo $? > "$work/rc"
  else
    FAIL=$calls run_keys_with "$run" injected
  fi
  expect_rc 255 "$name"
  if [[ $message == -* ]]; then
    expect_err_has "${message#-}" "$name"
  else
    expect_out_has "$message" "$name"
  fi
  expect_err_has "$(pwd -P): Input/output error" "$name"
  grep -q 'No such file' "$work/err" && fail "$name: a false reason: $(cat "$work/err")"
  [ "$(listing; md5sum $(listing))" = "$before" ] || fail "$name: files now: $(listing | tr '\n' ' ')"
}
cant() { printf '\nCan'"'"'t look for %s: this folder can'"'"'t be read\n' "$1"; }
for calls in opendir:. readdir:/; do
  unlisted_case "addition, NAMESF.NEW in capitals, $calls" 'mv namesf.new NAMESF.NEW' \
    'Fbob\n\nX' $calls "$(cant NAMESF.NEW)"
  unlisted_case "addition to a list not made yet, $calls" 'rm namesl.new' \
    'Lbob\n\nX' $calls "$(cant NAMESL.NEW)"
  unlisted_case "build, SHELL.VOL in capitals, $calls" 'mv shell.vol SHELL.VOL' \
    BX $calls "$(cant SHELL.VOL)"
done
# A leftover is judged by which lists are there: one that can't be looked
# for stops it, whatever the addition is for.
unlisted_case "a leftover, NAMESL.NEW in capitals" \
  'mv namesl.new NAMESL.NEW; dos_lines working.new Smith Zed' \
  'Fbob\n\nX' opendir:. "$(cant NAMESL.NEW)"
unlisted_case "--add-first, NAMESF.NEW in capitals" 'mv namesf.new NAMESF.NEW' \
  "-- --add-first \"\$work/add.txt\"" opendir:. "$(cant NAMESF.NEW)"
unlisted_case "build, NAMESL.NEW in capitals" 'mv namesl.new NAMESL.NEW' \
  BX opendir:. "$(cant NAMESL.NEW)"
unlisted_case "--check, NAMESL.NEW in capitals" 'mv namesl.new NAMESL.NEW' \
  "-- --check" opendir:. "-varniko: can't look for NAMESL.NEW: this folder can't be read"
unlisted_case "--restore, ROOKIES.BAK in capitals" \
  '"$VARNIKO" --build --seed 1 2> /dev/null > /dev/null; mv rookies.bak ROOKIES.BAK' \
  "-- --restore" opendir:. "$(cant rookies.bak)"
unlisted_case "--show, SHELL.VOL in capitals" 'mv shell.vol SHELL.VOL' \
  "-- --show first" opendir:. "-Can't look for SHELL.VOL: this folder can't be read"

# An error is never an absence: a look at working.new, or at the file to
# add names from, that fails is said with the file and the reason, and the
# run fails, changing nothing. Case table: name | calls to fail | the run
# (options) | status | what standard error has.
look_case() {
  local name=$1 calls=$2 run=$3 status=$4 message=$5
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  printf 'Dan\n' > "$work/add.txt"
  local before
  before=$(listing; md5sum $(listing))
  eval "FAIL=$calls injected \"\$VARNIKO\" $run" < /dev/null > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  expect_rc "$status" "$name"
  expect_err_has "$message" "$name"
  [ "$(listing; md5sum $(listing))" = "$before" ] || fail "$name: files now: $(listing | tr '\n' ' ')"
}
look_case "--check, working.new" stat:working.new --check 255 \
  "varniko: working.new: Input/output error"
look_case "--add-first, its file" stat:add.txt "--add-first \"\$work/add.txt\"" 255 \
  "add.txt: Input/output error"

# A build whose step fails says so and ends with 255, and SHELL.VOL is as
# it was. Case table: name | calls to fail | message | reason on standard
# error | the files left beside SHELL.VOL and the lists | "link" where
# SHELL.VOL is a symbolic link to real/SHELL.VOL. A journal left (its
# removal failed) is settled by the next start, which changes nothing
# more.
build_case() {
  local name=$1 calls=$2 message=$3 reason=$4 files=$5 reach=${6:-}
  new_game
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp SHELL.VOL "$work/shell.orig"
  if [ "$reach" = link ]; then
    mkdir real
    mv SHELL.VOL real/
    ln -s real/SHELL.VOL SHELL.VOL
  fi
  FAIL=$calls run_keys_with 'BX' injected
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  expect_err_has "$reason" "$name"
  cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: SHELL.VOL changed"
  [ "$(ls -I varniko.lck | tr '\n' ' ')" = "SHELL.VOL namesf.new namesl.new $files" ] ||
    fail "$name: files now: $(ls -I varniko.lck | tr '\n' ' ')"
  if [ -e rookies.jnl ]; then
    run_keys 'X'
    expect_err_has "put back as they were before a build that did not finish" "$name: next start"
    [ -e rookies.jnl ] && fail "$name: the next start left the journal"
    cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: the next start changed SHELL.VOL"
  fi
  if [ -e rookies.bak ]; then
    run_opts --restore
    expect_rc 0 "$name: restore"
    cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: the restore changed SHELL.VOL"
  fi
}
written=$'\nCan\'t write the name tables into SHELL.VOL\n'
build_case "tables not written" write:SHELL.VOL "$written" \
  "SHELL.VOL: Input/output error" "rookies.bak "
# The rollback's own sync fails too: the journal keeps the old tables.
build_case "tables not synced" fsync:SHELL.VOL "$written" \
  "the old tables are kept in rookies.jnl, and the next run of VARNIKO puts them back" \
  "rookies.bak rookies.jnl "
build_case "backup not written" write:rookies.tmp \
  $'\nCan\'t keep the name tables in rookies.bak\nSHELL.VOL is left as it was.\n' \
  "rookies.tmp: Input/output error" ""
# (A rename that never replaces may be a link and a removal.)
build_case "backup not renamed" rename:rookies.bak,link:rookies.bak \
  $'\nCan\'t keep the name tables in rookies.bak\n' "rookies.bak: Input/output error" ""
# The old tables that can't be read, SHELL.VOL reached directly or by a
# link, are said as such, not as a journal that can't be written.
read_old=$'\nCan\'t read the name tables of SHELL.VOL\n'
build_case "old tables not read" read:SHELL.VOL "$read_old" \
  "SHELL.VOL: Input/output error" ""
build_case "old tables not read, by a link" read:SHELL.VOL "$read_old" \
  "real/SHELL.VOL: Input/output error" "real " link
build_case "journal not written" write:rookies.jnl \
  $'\nCan\'t write rookies.jnl, which makes the build all or nothing\nSHELL.VOL is left as it was.\n' \
  "rookies.jnl: Input/output error" "rookies.bak "
build_case "journal not synced" fsync:rookies.jnl \
  $'\nCan\'t write rookies.jnl' "rookies.jnl: Input/output error" "rookies.bak "
build_case "journal not removed" unlink:rookies.jnl \
  $'\nCan\'t finish the build: rookies.jnl can\'t be removed\n' \
  "SHELL.VOL is put back as it was before this build" "rookies.bak rookies.jnl "
# An input or output error of the last list, unlike its absence, leaves
# the first table as it was too (and no backup is made).
build_case "NAMESL.NEW not opened" open:namesl.new \
  "Can't open NAMESL.NEW source file" "namesl.new: Input/output error" ""

# --- a journal left, and SHELL.VOL changed since ----------------------------
# A build whose rollback fails too leaves its journal (the old tables are
# back, but not yet on the disk). The next start puts it back only into
# the SHELL.VOL it was made for.
cut_off_build() {
  FAIL=fsync:SHELL.VOL run_keys_with 'BX' injected
  expect_rc 255 "$1: the build cut off"
  expect_err_has "the old tables are kept in $2" "$1: the build cut off"
  [ -e "$2" ] || fail "$1: no journal in $2"
}

# Fault 2: a build of a short SHELL.VOL, then the whole one put back,
# with the same bytes as far as the short one went. It keeps its length
# and bytes; the journal is moved aside, and any start goes on.
new_game
dos_lines namesf.new Ann Bob
dos_lines namesl.new Smith
patterned_shell 400000
cut_off_build "a longer SHELL.VOL put back" rookies.jnl
patterned_shell $SHELL_SIZE
cp SHELL.VOL "$work/whole"
run_opts --show first
expect_rc 0 "a longer SHELL.VOL put back"
expect_err_has "varniko: rookies.jnl was not made for SHELL.VOL as it is now (the bytes outside its tables differ): moved aside as rookies.jnl.bad, and SHELL.VOL is left as it is" \
  "a longer SHELL.VOL put back"
[ "$(wc -l < "$work/err")" = 1 ] || fail "a longer SHELL.VOL put back: more than one line: $(cat "$work/err")"
cmp -s SHELL.VOL "$work/whole" || fail "a longer SHELL.VOL put back: changed ($(stat -c %s SHELL.VOL) bytes)"
[ -e rookies.jnl ] && fail "a longer SHELL.VOL put back: the journal is left"
[ -s rookies.jnl.bad ] || fail "a longer SHELL.VOL put back: no rookies.jnl.bad"
run_keys 'X'
[ -s "$work/err" ] && fail "a longer SHELL.VOL put back: the next start: $(cat "$work/err")"

# Fault 10: SHELL.VOL shared by a link between two game folders. A build
# cut off in the one keeps its journal beside SHELL.VOL itself, so that a
# build in the other first puts it right, and the first folder's next
# start does not undo that build.
new_game
dos_lines namesf.new Ann Bob
dos_lines namesl.new Smith
patterned_shell $SHELL_SIZE
cp SHELL.VOL "$work/shell.orig"
mkdir "$work/other"
cd "$work/other"
dos_lines namesf.new Cy Dee
dos_lines namesl.new Jones
ln -s ../game/SHELL.VOL SHELL.VOL
cut_off_build "SHELL.VOL by a link" ../game/rookies.jnl
[ -e rookies.jnl ] && fail "SHELL.VOL by a link: a journal beside the link"
cd "$work/game"
run_keys 'BX'
expect_rc 0 "SHELL.VOL by a link: the build in its own folder"
expect_err_has "put back as they were before a build that did not finish" \
  "SHELL.VOL by a link: the build in its own folder"
cp SHELL.VOL "$work/built"
cmp -s SHELL.VOL "$work/shell.orig" && fail "SHELL.VOL by a link: not built"
cd "$work/other"
run_keys 'X'
expect_rc 0 "SHELL.VOL by a link: the next start through the link"
[ -s "$work/err" ] && fail "SHELL.VOL by a link: the next start: $(cat "$work/err")"
cmp -s SHELL.VOL "$work/built" || fail "SHELL.VOL by a link: the build of the other folder undone"
[ -L SHELL.VOL ] || fail "SHELL.VOL by a link: the link is gone"
cd "$work"
rm -rf "$work/other"

finish
