#!/usr/bin/env bash
# The program against a hostile surrounding: standard streams closed,
# signals during a merge, a file size limit, a closed output pipe, special
# files where the lists and SHELL.VOL belong, working.new left by an
# interrupted addition, lists that are symbolic links, typed lines with a
# CR, and lines far too long to hold in memory.
. "$(dirname "$0")/lib.sh"

P='Enter Name (leave blank to complete) : '
leftover=$'\nworking.new holds names from an interrupted addition.\n'
# The signals SIGQUIT and SIGXFSZ would dump core by default.
ulimit -c 0

# A run started here without run_keys: any sanitizer report is a failure.
sanitizer_quiet() {
  grep -q 'Sanitizer\|runtime error' "$work/err" && fail "$1: sanitizer report: $(head -5 "$work/err")"
}

# Every file in the folder holds no console text: a standard stream that
# was closed and then taken by a file would put it there.
no_console_text() {
  local f
  for f in * .[!.]*; do
    [ -f "$f" ] || continue
    grep -aq 'VARNIKO\|Selection---\|Enter Name\|varniko:\|No such file' "$f" &&
      fail "$1: console text in $f"
  done
}

# Whether SHELL.VOL equals the copy $1 outside the two tables.
outside_tables_same() {
  local end_f=$((FIRST_AT + FIRST_N * FIRST_W)) end_l=$((LAST_AT + LAST_N * LAST_W))
  same_range SHELL.VOL "$1" 0 $FIRST_AT &&
    same_range SHELL.VOL "$1" $end_f $((LAST_AT - end_f)) &&
    [ "$(stat -c %s SHELL.VOL)" = "$(stat -c %s "$1")" ] &&
    { [ "$(stat -c %s "$1")" -le $end_l ] ||
      same_range SHELL.VOL "$1" $end_l $(($(stat -c %s "$1") - end_l)); }
}

# --- closed standard streams --------------------------------------------
# Case table: how the streams are closed (redirections) | the job.
# Jobs: B, a build; F, an addition of Bob; missing, a build without
# NAMESF.NEW. With standard input closed, input ends at once: the program
# ends with nothing done.
closed_case() {
  local closing=$1 job=$2 keys name="$1, $2"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp SHELL.VOL "$work/shell.orig"
  cp namesl.new "$work/l.orig"
  rm -f "$work/f.want"
  case $job in
    B) keys='BX'; cp namesf.new "$work/f.want" ;;
    F) keys='Fbob\n\nX'; dos_lines "$work/f.want" Ann Bob Cole ;;
    missing) keys='BX'; rm namesf.new ;;
  esac
  case $closing in *'<&-'*) job=none; cp namesf.new "$work/f.want" 2>/dev/null ;; esac
  printf "$keys" | eval '"$VARNIKO"' "$closing" > "$work/out" 2> "$work/err"
  echo $? > "$work/rc"
  sanitizer_quiet "$name"
  case $job in
    B)
      expect_rc 0 "$name"
      outside_tables_same "$work/shell.orig" || fail "$name: SHELL.VOL changed outside the tables"
      [ "$(record SHELL.VOL $FIRST_AT $FIRST_W 0)" = Ann......... ] &&
        [ "$(record SHELL.VOL $FIRST_AT $FIRST_W $((FIRST_N - 1)))" = Cole........ ] &&
        [ "$(record SHELL.VOL $LAST_AT $LAST_W 0)" = Smith......... ] ||
        fail "$name: tables not rebuilt" ;;
    missing)
      expect_rc 255 "$name"
      cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: SHELL.VOL changed"
      case $closing in *'2>&-'*) ;; *) expect_err_has "namesf.new: No such file or directory" "$name" ;; esac
      case $closing in *'>&-'*) ;; *) expect_out_has "Can't open NAMESF.NEW source file" "$name" ;; esac ;;
    *)
      expect_rc 0 "$name"
      cmp -s SHELL.VOL "$work/shell.orig" || fail "$name: SHELL.VOL changed" ;;
  esac
  if [ -e "$work/f.want" ]; then
    cmp -s namesf.new "$work/f.want" || fail "$name: first list: $(od -c namesf.new | head -3)"
  else
    [ -e namesf.new ] && fail "$name: a first list was created"
  fi
  cmp -s namesl.new "$work/l.orig" || fail "$name: last list changed"
  [ -e working.new ] || [ -e working.tmp ] && fail "$name: working files left"
  no_console_text "$name"
}
for closing in '<&-' '>&-' '2>&-' '>&- 2>&-' '<&- >&- 2>&-'; do
  for job in B F missing; do closed_case "$closing" "$job"; done
done

# --- signals during the merge of a million-line list ----------------------
# Each signal is sent once working.new is there, and counts only when
# working.new is still there after it: the merge was then under way.
# SIGPIPE and SIGXFSZ are ignored; the ending signals wait until the list
# is whole and then end the program by that signal.
new_game
seq 1000000 | sed 's/^/N/; s/$/\r/' > "$work/old"
{ cat "$work/old"; printf 'Zzz\r\n'; } > "$work/merged"
printf 'Fzzz\n\nX' > "$work/keys"
signal_case() {
  local sig=$1 want=$2 try status during=0
  for try in 1 2 3 4 5; do
    rm -f working.new working.tmp
    cp "$work/old" namesf.new
    # A script's background job starts with SIGINT and SIGQUIT ignored;
    # and until the exec, a signal would run this script's exit trap.
    ( trap - EXIT; exec env --default-signal=INT,QUIT "$VARNIKO" ) \
      < "$work/keys" > "$work/out" 2> "$work/err" &
    local pid=$! deadline=$((SECONDS + 30))
    until [ -e working.new ] || ! kill -0 $pid 2>/dev/null || [ $SECONDS -gt $deadline ]; do :; done
    kill -"$sig" $pid 2>/dev/null
    [ -e working.new ] && during=1
    wait $pid 2>/dev/null
    status=$?
    sanitizer_quiet "SIG$sig"
    [ $during = 1 ] && break
  done
  [ $during = 1 ] || fail "SIG$sig: never sent during a merge"
  [ $status = "$want" ] || fail "SIG$sig during the merge: status $status, wanted $want"
  cmp -s namesf.new "$work/merged" || fail "SIG$sig: list not merged and whole: $(wc -l < namesf.new) lines"
  [ -e working.new ] || [ -e working.tmp ] && fail "SIG$sig: working files left"
}
signal_case PIPE 0
signal_case XFSZ 0
signal_case QUIT 131
signal_case INT 130
signal_case HUP 129

# A file size limit below the new list's size: the write fails, the old
# list stays.
cp "$work/old" namesf.new
( ulimit -f $(( $(stat -c %s namesf.new) / 1024 / 2 )); exec "$VARNIKO" ) \
  < "$work/keys" > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
sanitizer_quiet "file size limit"
expect_rc 255 "file size limit"
expect_out_has $'\nCan\'t write namesf.new; it is left as it was\n' "file size limit"
expect_err_has "namesf.new: File too large" "file size limit"
cmp -s namesf.new "$work/old" || fail "file size limit: list not old and whole"
[ "$(ls)" = namesf.new ] || fail "file size limit: left behind: $(ls)"

# A closed output pipe (the reader is gone before the keys come): the
# program ends in bounded time and not by SIGPIPE; the list is whole.
cp "$work/old" namesf.new
{ sleep 0.3; printf 'Fzzz\n\nX'; } | timeout 20 "$VARNIKO" 2> "$work/err" | true
status=${PIPESTATUS[1]}
sanitizer_quiet "closed output pipe"
[ "$status" = 0 ] || [ "$status" = 255 ] || fail "closed output pipe: status $status"
cmp -s namesf.new "$work/old" || cmp -s namesf.new "$work/merged" ||
  fail "closed output pipe: list neither old nor merged"
[ "$(ls)" = namesf.new ] || fail "closed output pipe: left behind: $(ls)"

# --- special files where a file belongs ------------------------------------
# Case table: the keys | the file replaced | what replaces it (fifo, null:
# a link to /dev/null, dir) | the message. Each is refused at once,
# without blocking and without changing anything; a build refused at the
# last list has rebuilt only the first table.
special_case() {
  local keys=$1 file=$2 kind=$3 message=$4 name="$1 with $2 a $3"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  rm -f "$file"
  case $kind in
    fifo) mkfifo "$file" ;;
    null) ln -s /dev/null "$file" ;;
    dir) mkdir "$file" ;;
  esac
  mkdir "$work/before"
  cp -a . "$work/before/"
  run_keys_with "$keys" timeout 10
  expect_rc 255 "$name"
  expect_out_has "$message" "$name"
  grep -qF "$P" "$work/out" && fail "$name: a prompt was shown"
  case $kind in
    fifo) [ -p "$file" ] ;;
    null) [ "$(readlink "$file")" = /dev/null ] ;;
    dir) [ -d "$file" ] && [ -z "$(ls -A "$file")" ] ;;
  esac || fail "$name: $file changed"
  [ "$(ls -A)" = "$(ls -A "$work/before")" ] || fail "$name: files now: $(ls -A)"
  local f
  for f in SHELL.VOL namesf.new namesl.new; do
    [ -f "$f" ] && [ "$f" != "$file" ] || continue
    if [ "$f" = SHELL.VOL ] && [ "$file" = namesl.new ] && [ "$keys" = BX ]; then
      same_range SHELL.VOL "$work/before/SHELL.VOL" $LAST_AT $((LAST_N * LAST_W)) &&
        outside_tables_same "$work/before/SHELL.VOL" || fail "$name: SHELL.VOL changed beyond the first table"
    else
      cmp -s "$f" "$work/before/$f" || fail "$name: $f changed"
    fi
  done
  rm -rf "$work/before"
}
for kind in fifo null dir; do
  special_case BX SHELL.VOL $kind $'\nCan\'t open the BBPRO SHELL.VOL source file\n'
  special_case BX namesf.new $kind $'\nCan\'t read NAMESF.NEW\n'
  special_case BX namesl.new $kind $'\nCan\'t read NAMESL.NEW\n'
  special_case 'Fbob\n\nX' namesf.new $kind $'\nnamesf.new is not a regular file\n'
  special_case 'Lbob\n\nX' namesl.new $kind $'\nnamesl.new is not a regular file\n'
done
# A FIFO working.new is refused, not opened (opening one would block).
for keys in 'Fbob\n\nX' 'Lbob\n\nX' BX; do
  special_case "$keys" working.new fifo "$leftover"
done

# --- working.new left by an interrupted addition -----------------------------
# A spare copy (the same file as a list, or the same bytes) is removed
# with a notice and the run goes on. Case table: keys | the list it is a
# spare of | a hard link or a copy.
spare_case() {
  local keys=$1 list=$2 how=$3 name="$1 with working.new a $3 of $2"
  new_game
  dos_lines namesf.new Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp SHELL.VOL "$work/shell.orig"
  if [ "$how" = link ]; then ln "$list" working.new; else cp "$list" working.new; fi
  run_keys "$keys"
  expect_rc 0 "$name"
  expect_out_has $'\nRemoved working.new, a spare copy of '"$list"$' left by an interrupted addition.\n' "$name"
  [ -e working.new ] || [ -e working.tmp ] && fail "$name: working files left"
  case $keys in
    F*) cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\n') || fail "$name: Bob not added" ;;
    L*) cmp -s namesl.new <(printf 'Bob\r\nSmith\r\n') || fail "$name: Bob not added" ;;
    B*) [ "$(record SHELL.VOL $LAST_AT $LAST_W 0)" = Smith......... ] &&
          outside_tables_same "$work/shell.orig" || fail "$name: the build did not go on" ;;
  esac
}
for how in copy link; do
  spare_case 'Fbob\n\nX' namesf.new $how
  spare_case 'Lbob\n\nX' namesl.new $how
  spare_case BX namesf.new $how
  spare_case BX namesl.new $how
done

# Any other working.new is refused, and nothing is touched; the message
# names the list it belongs to when that can be told (a list holding all
# its lines in order, or a missing list). Case table: keys | set-up |
# the message's end.
put_back_f=$'It holds the complete old NAMESF.NEW; namesf.new may be incomplete.\nTo put the old list back, type:\n  mv working.new namesf.new\nThen run VARNIKO again.\n'
put_back_l=$'It holds the complete old NAMESL.NEW; namesl.new is missing.\nTo put the old list back, type:\n  mv working.new namesl.new\nThen run VARNIKO again.\n'
put_back_any=$'It holds the complete old NAMESF.NEW or NAMESL.NEW, whichever the addition was for;\nthat list may be incomplete. To put the old list back, type one of:\n  mv working.new namesf.new\n  mv working.new namesl.new\nThen run VARNIKO again.\n'
refused_case() {
  local keys=$1 setup=$2 message=$3 name="$1, $2"
  new_game
  dos_lines namesf.new Ann Bob Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  eval "$setup"
  mkdir "$work/before"
  cp -a . "$work/before/"
  run_keys "$keys"
  expect_rc 255 "$name"
  out_quiet | tail -c $((${#leftover} + ${#message})) | cmp -s - <(printf '%s' "$leftover$message") ||
    fail "$name: output ends: $(out_quiet | tail -c 300)"
  grep -qF "$P" "$work/out" && fail "$name: a prompt was shown"
  diff -r . "$work/before" > /dev/null || fail "$name: files touched"
  rm -rf "$work/before"
}
for keys in 'Fdan\n\nX' 'Ldan\n\nX' BX; do
  refused_case "$keys" 'dos_lines working.new Ann Cole' "$put_back_f"
  refused_case "$keys" 'dos_lines working.new Jones; rm namesl.new' "$put_back_l"
  refused_case "$keys" 'dos_lines working.new Zoe' "$put_back_any"
done

# The printed command, typed as printed, puts the old list back under its
# own spelling (NAMESF.NEW, here), and the next addition works.
new_game
# An addition cut off after the merged list took the name, before
# working.new, the old list, was removed.
dos_lines working.new Ann Cole
cp working.new "$work/old_f"
dos_lines NAMESF.NEW Ann Bob Cole
dos_lines namesl.new Smith
run_keys 'Fdan\n\nX'
expect_rc 255 "list spelled NAMESF.NEW"
expect_out_has $'It holds the complete old NAMESF.NEW; NAMESF.NEW may be incomplete.\n' "list spelled NAMESF.NEW"
command=$(grep -A1 '^To put the old list back, type:$' "$work/out" | sed -n '2s/^  //p')
[ "$command" = "mv working.new NAMESF.NEW" ] || fail "put-back command: $command"
eval "$command"
cmp -s NAMESF.NEW "$work/old_f" || fail "old list not back under NAMESF.NEW"
run_keys 'Fdan\n\nX'
expect_rc 0 "addition after putting the list back"
cmp -s NAMESF.NEW <(printf 'Ann\r\nCole\r\nDan\r\n') || fail "addition after putting back: $(od -c NAMESF.NEW | head -3)"
[ "$(ls)" = "$(printf 'NAMESF.NEW\nnamesl.new')" ] || fail "after putting back: files $(ls)"

# --- lists that are symbolic links ------------------------------------------
# The link stays a link; the new list replaces its target, and the working
# files are made beside the target. Case table: keys | the link | where
# it points (from the game folder) | the target's final path.
link_case() {
  local keys=$1 list=$2 to=$3 target=$4 name="$1 through $2 -> $3"
  new_game
  rm -rf "$work/lists"
  mkdir -p "$work/lists/sub"
  dos_lines "$target" Ann Cole
  ln -s "$to" "$list"
  [ "$to" = ../lists/chain ] && ln -s sub/last.txt "$work/lists/chain"
  run_keys "$keys"
  expect_rc 0 "$name"
  [ "$(readlink "$list")" = "$to" ] || fail "$name: $list is no longer the link"
  cmp -s "$target" <(printf 'Ann\r\nBob\r\nCole\r\n') || fail "$name: target: $(od -c "$target" | head -3)"
  [ "$(ls)" = "$list" ] || fail "$name: game folder holds: $(ls)"
  [ -z "$(find "$work/lists" -name 'working.*')" ] || fail "$name: working files left beside the target"
}
link_case 'Fbob\n\nX' namesf.new ../lists/first.txt "$work/lists/first.txt"
link_case 'Lbob\n\nX' namesl.new ../lists/chain "$work/lists/sub/last.txt"

# An addition killed while the list was a link leaves working.new beside
# the target: a second name of it, removed by the next run; or the old
# list beside a merged one, refused with a command that, typed as
# printed, puts the old list back behind the link.
new_game
rm -rf "$work/lists"
mkdir "$work/lists"
dos_lines "$work/lists/first.txt" Ann Cole
ln -s ../lists/first.txt namesf.new
ln "$work/lists/first.txt" "$work/lists/working.new"
run_keys 'Fbob\n\nX'
expect_rc 0 "spare working.new beside a link's target"
expect_out_has $'\nRemoved working.new' "spare working.new beside a link's target"
cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\n') || fail "spare beside a link's target: Bob not added"
[ -z "$(find "$work/lists" -name 'working.*')" ] || fail "spare beside a link's target: working files left"

rm -f "$work/lists/working.new"
dos_lines "$work/lists/working.new" Ann Cole
dos_lines "$work/lists/first.txt" Ann Bob Cole
cp "$work/lists/working.new" "$work/old_f"
run_keys 'Fdan\n\nX'
expect_rc 255 "old list beside a link's target"
expect_out_has "$leftover" "old list beside a link's target"
cmp -s namesf.new <(printf 'Ann\r\nBob\r\nCole\r\n') && cmp -s "$work/lists/working.new" "$work/old_f" ||
  fail "old list beside a link's target: the refusal touched the files"
restored=0
while read -r command; do
  rm -rf "$work/try" && mkdir "$work/try" && cp -a "$work/game" "$work/lists" "$work/try/"
  ( cd "$work/try/game" && eval "$command" 2>/dev/null &&
    [ -L namesf.new ] && cmp -s namesf.new "$work/old_f" ) && restored=1
  rm -rf "$work/try"
done < <(sed -n 's/^  \(mv .*\)$/\1/p' "$work/out")
[ $restored = 1 ] || fail "old list beside a link's target: no printed command puts it back: $(grep '^  mv' "$work/out")"

# A dangling link is refused before anything is typed; nothing is created.
new_game
rm -rf "$work/lists"
mkdir "$work/lists"
ln -s ../lists/first.txt namesf.new
run_keys 'Fbob\n\nX'
expect_rc 255 "dangling link"
expect_out_has $'\nnamesf.new is a link to a file that does not exist\n' "dangling link"
grep -qF "$P" "$work/out" && fail "dangling link: a prompt was shown"
[ "$(ls)" = namesf.new ] && [ -z "$(ls -A "$work/lists")" ] || fail "dangling link: files created"

# --- typed lines ending in CR LF --------------------------------------------
# The CR is no part of the name: an 11-byte name with it is accepted, a
# 12-byte one refused, a CR inside a name is a control byte, and a lone
# CR is a blank line.
new_game
dos_lines namesf.new Zed
run_keys 'Fann\r\nbob\r\nabcdefghijk\r\nabcdefghijkl\r\nc\rd\r\n\r\nX'
expect_rc 0 "CR LF typing"
out_is "$MENU"F$'\nAdding First Names\n'"$P$P$P${P}Invalid Name, limited to 12 characters!${P}Invalid Name, control characters are not allowed!${P}$MENU"$'X\n' ||
  fail "CR LF dialogue: $(out_quiet | tail -c 400 | od -c | head -20)"
cmp -s namesf.new <(printf 'Abcdefghijk\r\nAnn\r\nBob\r\nZed\r\n') || fail "CR LF names: $(od -c namesf.new)"

# --- lines too long to hold: memory stays flat -----------------------------

# A typed line of 1 GB, from a generator: refused as too long.
new_game
dos_lines namesf.new Zed
{ printf F; head -c 1000000000 /dev/zero | tr '\0' a; printf '\n\nX'; } |
  /usr/bin/time -f %M -o "$work/peak" "$VARNIKO" > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
sanitizer_quiet "1 GB typed line"
expect_rc 0 "1 GB typed line"
check_peak "1 GB typed line"
out_is "$MENU"F$'\nAdding First Names\n'"${P}Invalid Name, limited to 12 characters!${P}$MENU"$'X\n' ||
  fail "1 GB typed line: dialogue $(out_quiet | tail -c 300)"
cmp -s namesf.new <(printf 'Zed\r\n') || fail "1 GB typed line: list changed"

# A list holding a line of 100 MB: kept byte for byte, with typed names
# on either side of it, one of them its prefix.
new_game
long() { head -c 100000000 /dev/zero | tr '\0' M; }
{ printf 'Aaa\r\n'; long; printf '\r\nZed\r\n'; } > namesf.new
measured 'FMMMMMMMMMMM\nmmmm\nzzz\n\nX'
expect_rc 0 "100 MB line merge"
check_peak "100 MB line merge"
{ printf 'Aaa\r\nMMMMMMMMMMM\r\n'; long; printf '\r\nMmmm\r\nZed\r\nZzz\r\n'; } | cmp - namesf.new > "$work/cmp" 2>&1 ||
  fail "100 MB line merge: $(cat "$work/cmp"), start $(head -c 20 namesf.new | od -An -c)"
[ "$(ls)" = namesf.new ] || fail "100 MB line merge: left behind: $(ls)"

finish
