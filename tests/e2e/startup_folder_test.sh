#!/usr/bin/env bash
# Lists read where no run may change them: the installed startup lists,
# reached through links from the game folder, and lists in a folder whose
# lock file cannot be made (this user may not write there, a read-only
# mount). A build and --check read them as they are, making nothing
# there; an addition is refused naming the folder and saying to put a
# copy in the game folder; a game folder that cannot be locked is refused,
# named. With VARNIKO_INJECT, the lock file's open fails with each error.
. "$(dirname "$0")/lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)

# The program installed with its data, as an install lays them out.
inst=$work/inst
mkdir -p "$inst/games" "$inst/share/varniko"
cp "$VARNIKO" "$inst/games/varniko"
cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" "$src/data/firstnames.txt" "$inst/share/varniko/"
VARNIKO=$inst/games/varniko
startup=$(cd "$inst/share/varniko" && pwd -P)

# The files of a folder and their bytes, to tell that nothing changed.
state() { (cd "$1" && ls -lA --time-style=full-iso && md5sum $(ls -A)); }

# A game folder whose lists are links into the folder $1.
linked_game() {
  new_game
  ln -s "$1/NAMESF.NEW" NAMESF.NEW
  ln -s "$1/NAMESL.NEW" NAMESL.NEW
  patterned_shell $SHELL_SIZE
  dos_lines "$work/names.txt" Zyx
}

# Runs the program as the run says: keys, or options after "--"; with
# the command before it (another user, the injection) if one is given.
run_as() {
  local run=$1
  shift
  if [[ $run == --* ]]; then
    eval "\"\$@\" \"\$VARNIKO\" ${run#-- }" < /dev/null > "$work/out" 2> "$work/err"
    echo $? > "$work/rc"
    sanitizer_quiet "$run"
  else
    run_keys_with "$run" "$@"
  fi
}
plain() { "$@"; }

# Case table: the folder the lists are in | the run | exit status |
# message (on standard output; "-": on standard error; "": none looked
# for) | the command to run it with. The folder is left as it was
# whatever the verdict, and a build that passes writes the tables.
folder_case() {
  local folder=$1 run=$2 status=$3 message=$4 name="$2 with lists in $1"
  shift 4
  linked_game "$folder"
  [ -z "${owner:-}" ] || chown -R "$owner" .
  cp SHELL.VOL "$work/shell.orig"
  local before
  before=$(state "$folder")
  run_as "$run" "$@"
  expect_rc "$status" "$name"
  if [[ $message == -* ]]; then
    expect_err_has "${message#-}" "$name"
  elif [ -n "$message" ]; then
    expect_out_has "$message" "$name"
  fi
  [ "$(state "$folder")" = "$before" ] || fail "$name: $folder changed: $(ls -A "$folder")"
  if [ "$status" = 0 ] && [[ $run == *B* || $run == *--build* ]]; then
    cmp -s SHELL.VOL "$work/shell.orig" && fail "$name: SHELL.VOL not written"
  fi
  [ -L NAMESF.NEW ] && [ -L NAMESL.NEW ] || fail "$name: a link was replaced"
  grep -qF "$P" "$work/out" && [ "$status" != 0 ] && fail "$name: a prompt was shown"
}

refused_startup() {
  printf '\nCan'"'"'t add names: %s is the startup list in %s, which VARNIKO reads and never changes\nPut a copy of it in the game folder in place of %s and add the names there.\n' \
    "$1" "$startup" "$1"
}
refused_unlocked() {
  printf '\nCan'"'"'t add names: %s lies in %s, a folder that can'"'"'t be locked\nPut a copy of it in the game folder in place of %s and add the names there.\n' \
    "$1" "$2" "$1"
}

# Root or not, the startup folder is read, never written.
if section any "the startup lists through links" && native_only "the installed layout"; then
  for run in BX '-- --build --seed 1' '-- --check'; do
    folder_case "$startup" "$run" 0 "" plain
  done
  folder_case "$startup" 'Fzyx\n\nX' 255 "$(refused_startup NAMESF.NEW)" plain
  folder_case "$startup" 'Lzyx\n\nX' 255 "$(refused_startup NAMESL.NEW)" plain
  folder_case "$startup" '-- --add-first "$work/names.txt"' 255 "$(refused_startup NAMESF.NEW)" plain
  folder_case "$startup" '-- --add-last "$work/names.txt"' 255 "$(refused_startup NAMESL.NEW)" plain

  # What an interrupted run left there is left for the folder's owner,
  # and said; the build goes on.
  dos_lines "$startup/working.new" Zyx
  folder_case "$startup" BX 0 \
    "-varniko: left $startup/working.new as it is, for its folder's owner: VARNIKO only reads the startup lists' folder" plain
  [ "$(grep -c "left $startup/working.new" "$work/err")" = 1 ] ||
    fail "the startup folder: the note is not said once: $(cat "$work/err")"
  folder_case "$startup" '-- --check' 1 \
    "$startup/working.new:1: left by an interrupted addition in the startup lists' folder, which VARNIKO only reads: it is for the folder's owner to remove" plain
  rm "$startup/working.new"

  # Run in the startup lists' folder itself, nothing is changed there.
  cd "$startup" || finish
  patterned_shell $SHELL_SIZE
  before=$(state .)
  for run in BX '-- --build --seed 1' 'Fzyx\n\nX' '-- --add-last "$work/names.txt"' '-- --make-lists'; do
    run_as "$run" plain
    expect_rc 255 "$run in the startup folder"
    expect_out_has $'\nCan\'t work in '"$startup"$': it holds the startup lists, which VARNIKO reads and never changes\n' \
      "$run in the startup folder"
    [ "$(state .)" = "$before" ] || fail "$run in the startup folder: it changed: $(ls -A)"
  done
  rm SHELL.VOL
fi

# The same as an ordinary user, the startup folder and a folder of shared
# lists being root's and read-only to that user.
if section root "another user" &&
   { command -v setpriv >/dev/null || skip "another user: no setpriv"; }; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod 755 "$work" "$inst" "$inst/games" "$inst/share" "$inst/share/varniko"
  mkdir -p "$work/shared"
  shared=$(cd "$work/shared" && pwd -P)
  cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" "$shared/"
  # A game folder of that user's own, with links.
  owner=65534:65534
  for folder in "$startup" "$shared"; do
    for run in BX '-- --build --seed 1' '-- --check' '-- --show first'; do
      folder_case "$folder" "$run" 0 "" as_nobody
    done
  done
  folder_case "$startup" '-- --add-first "$work/names.txt"' 255 "$(refused_startup NAMESF.NEW)" as_nobody
  folder_case "$shared" '-- --add-first "$work/names.txt"' 255 "$(refused_unlocked NAMESF.NEW "$shared")" as_nobody
  folder_case "$shared" 'Lzyx\n\nX' 255 "$(refused_unlocked NAMESL.NEW "$shared")" as_nobody
  dos_lines "$shared/working.new" Zyx
  left="-varniko: left $shared/working.new as it is, for its folder's owner: this run can't change that folder, so it only reads there"
  # Without a lock file there, and with the owner's (then it is locked,
  # but still not changed); said once for the two lists there.
  for lock in missing there; do
    [ $lock = there ] && : > "$shared/varniko.lck"
    folder_case "$shared" '-- --build --seed 1' 0 "$left" as_nobody
    [ "$(grep -c "left $shared/working.new" "$work/err")" = 1 ] ||
      fail "lock file $lock: the note is not said once: $(cat "$work/err")"
  done
  folder_case "$shared" '-- --check' 1 \
    "$shared/working.new:1: left by an interrupted addition in a folder this user can't change: a run of VARNIKO by the folder's owner puts it right" as_nobody
  rm "$shared/working.new" "$shared/varniko.lck"
  owner=

  # A game folder that cannot be locked is refused, named.
  linked_game "$shared"
  chown 65534:65534 SHELL.VOL
  run_as '-- --build --seed 1' as_nobody
  expect_rc 255 "a game folder that can't be locked"
  expect_out_has $'\nCan\'t build the name tables: the folder '"$(pwd -P)"$' can\'t be locked\n' \
    "a game folder that can't be locked"
  expect_err_has "varniko.lck: Permission denied" "a game folder that can't be locked"
fi

# The lock file's open failing in the lists' folder: where it cannot be
# made, a build reads the lists as they are and an addition is refused;
# any other error stops both, naming the folder. Case table: errno |
# the build's status | the addition's message.
if section any "the lock file's open failing" && [ -n "${VARNIKO_INJECT:-}" ]; then
  injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }
  mkdir -p "$work/shared"
  shared=$(cd "$work/shared" && pwd -P)
  cp "$src/data/NAMESF.NEW" "$src/data/NAMESL.NEW" "$shared/"
  lock_fails() {
    local errno=$1 status=$2 message=$3
    FAIL=open:shared/varniko.lck:$errno folder_case "$shared" '-- --build --seed 1' "$status" "" injected
    FAIL=open:shared/varniko.lck:$errno folder_case "$shared" '-- --add-first "$work/names.txt"' 255 "$message" injected
    expect_err_has "$shared/varniko.lck: $4" "$errno: the addition"
  }
  lock_fails EACCES 0 "$(refused_unlocked NAMESF.NEW "$shared")" "Permission denied"
  lock_fails EPERM 0 "$(refused_unlocked NAMESF.NEW "$shared")" "Operation not permitted"
  lock_fails EROFS 0 "$(refused_unlocked NAMESF.NEW "$shared")" "Read-only file system"
  lock_fails EIO 255 $'\nCan\'t add names: the folder '"$shared"$' can\'t be locked\n' "Input/output error"
  FAIL=open:shared/varniko.lck:EIO folder_case "$shared" '-- --build --seed 1' 255 \
    $'\nCan\'t build the name tables: the folder '"$shared"$' can\'t be locked\n' injected

  # Read without a lock, a list may be replaced between the build's count
  # and its write pass: the build stops at the second open of NAMESL.NEW
  # (VARNIKO_STOP), the list is replaced by one of as many lines, other
  # names, and the last-name table is left as it was, said.
  linked_game "$shared"
  cp SHELL.VOL "$work/shell.orig"
  LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=open:shared/varniko.lck:EACCES \
    VARNIKO_STOP=open:game/NAMESL.NEW#2 "$VARNIKO" --build --seed 1 \
    < /dev/null > "$work/out" 2> "$work/err" &
  pid=$!
  until [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = T ] || ! kill -0 $pid 2>/dev/null; do
    sleep 0.01
  done
  tr a-z A-Z < "$shared/NAMESL.NEW" > "$shared/other"
  mv "$shared/other" "$shared/NAMESL.NEW"
  kill -CONT $pid
  wait $pid
  echo $? > "$work/rc"
  cp "$src/data/NAMESL.NEW" "$shared/"
  expect_rc 255 "a list replaced between the passes"
  expect_out_has $'\nNAMESL.NEW changed during the build; its table is left as it was\n' \
    "a list replaced between the passes"
  same_range SHELL.VOL "$work/shell.orig" $LAST_AT $((LAST_N * LAST_W)) ||
    fail "a list replaced between the passes: the last-name table changed"
fi

finish
