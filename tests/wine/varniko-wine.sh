#!/usr/bin/env bash
# The Windows program as the tests' $VARNIKO: VARNIKO_EXE under Wine, with
# its arguments, standard streams and exit status passed through.
#
# A start can fail inside Wine before the program reaches its first line
# (seen on a loaded machine: status 1 and not one byte written). The
# program itself says what and why on every failure, so a run that failed
# and wrote nothing at all never ran: it is started once more, and a line
# in the file VARNIKO_WINE_LOG (run.sh prints it into the test's log;
# standard error where it is unset) says so. A run that wrote anything,
# or ended with status 0 (--show of a short SHELL.VOL prints nothing), is
# the program's own and is never repeated.
#
# Wine's own loader can also fail as the program ends (seen once on a
# loaded machine: the program's whole output, then "Inconsistency detected
# by ld.so: dl-fini.c: ..." and status 127). The program's status is lost
# then and its run cannot be repeated (it may have changed files), so a
# line "WINE EXIT FAILED" in the log says so, and run.sh repeats the whole
# test once. To see what was written, standard output and error pass
# through here, merged
# where the caller merged them; where either is not a file or a pipe they
# are left as they are and the run is not looked at.
. "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
: "${VARNIKO_EXE:?set VARNIKO_EXE to varniko.exe}"
wine_up || { echo "varniko-wine.sh: Wine does not start" >&2; exit 125; }

# Whether stream $1 is a file or a pipe: one that a pipe through here
# stands in for unseen. A device (a terminal, /dev/null, /dev/full) or a
# closed stream is the program's own to meet.
passable() { [ -f "/dev/fd/$1" ] || [ -p "/dev/fd/$1" ] || [ -S "/dev/fd/$1" ]; }
passable 1 && passable 2 || exec wine "$VARNIKO_EXE" "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varniko-wine.XXXXXX") || exit 125
trap 'rm -rf "$scratch"' EXIT

# Copies standard input to standard output and to file $1.
pass() { tee "$1"; }

# One start of the program; its status is the program's, and the files
# seen.out and seen.err hold what each stream carried (both streams in
# seen.out where they are one).
start() {
  rm -f "$scratch"/seen.* "$scratch"/out "$scratch"/err
  mkfifo "$scratch/out" || return 125
  pass "$scratch/seen.out" < "$scratch/out" &
  local to_out=$! to_err='' status
  if [ /dev/fd/1 -ef /dev/fd/2 ]; then
    wine "$VARNIKO_EXE" "$@" > "$scratch/out" 2>&1
    status=$?
  else
    mkfifo "$scratch/err" || return 125
    pass "$scratch/seen.err" < "$scratch/err" >&2 &
    to_err=$!
    wine "$VARNIKO_EXE" "$@" > "$scratch/out" 2> "$scratch/err"
    status=$?
  fi
  wait $to_out $to_err
  return $status
}

# A line for the test's log.
log() { echo "$*" >> "${VARNIKO_WINE_LOG:-/dev/stderr}"; }
note() { log "WINE START RETRIED: $*"; }

wrote() { [ -s "$scratch/seen.out" ] || [ -s "$scratch/seen.err" ]; }

# Whether the run of status $1 ended in a failure of Wine's loader: status
# 127 and the last line written the loader's own.
loader_failed() {
  [ "$1" = 127 ] || return 1
  local seen
  for seen in "$scratch"/seen.*; do
    tail -n 1 "$seen" | grep -q '^Inconsistency detected by ld\.so: ' && return 0
  done
  return 1
}

start "$@"
status=$?
if loader_failed $status; then
  log "WINE EXIT FAILED: varniko.exe $*: Wine's loader failed as the program ended (status 127); its own status is lost"
  exit $status
fi
[ $status = 0 ] || wrote && exit $status
note "varniko.exe $*: wrote nothing and ended with status $status (the start failed inside Wine); started once more"
start "$@"
status=$?
[ $status = 0 ] || wrote ||
  note "varniko.exe $*: the second start too wrote nothing and ended with status $status"
exit $status
