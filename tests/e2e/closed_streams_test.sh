#!/usr/bin/env bash
# The program with standard input, output or error closed: builds and
# additions do their work, a missing list is still reported, and no
# console text reaches SHELL.VOL or a list.
. "$(dirname "$0")/lib.sh"

# Every file in the folder holds no console text: a standard stream that
# was closed and then taken by a file would put it there. (The backup and
# the journal start with a line that names the program.)
no_console_text() {
  local f skip
  for f in * .[!.]*; do
    [ -f "$f" ] || continue
    case $f in rookies.*) skip=33 ;; *) skip=1 ;; esac
    tail -c +$skip "$f" | grep -aq 'VARNIKO\|Selection---\|Enter Name\|varniko:\|No such file' &&
      fail "$1: console text in $f"
  done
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
      case $closing in *'2>&-'*) ;; *) expect_err_has "NAMESF.NEW: No such file or directory" "$name" ;; esac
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

finish
