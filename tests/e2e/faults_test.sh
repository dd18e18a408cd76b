#!/usr/bin/env bash
# Faults from outside: files that cannot be written or read, a folder that
# cannot be written, and the process killed midway through merges. Nothing
# may be lost or claimed as done. The sections that need root (mounts,
# another user) run with VARNIKO_ONLY=root.
. "$(dirname "$0")/lib.sh"


# --- a read-only filesystem -------------------------------------------------
if section root "a read-only filesystem" && mkdir "$work/ro" &&
   { mount -t tmpfs -o size=2m tmpfs "$work/ro" || skip "a read-only filesystem: cannot mount"; }; then
  trap 'umount "$work/ro" 2>/dev/null; rm -rf "$work"' EXIT
  cd "$work/ro"
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  cp namesf.new "$work/f.orig"; cp SHELL.VOL "$work/shell.orig"
  mount -o remount,ro "$work/ro"

  run_keys 'BX'
  expect_rc 255 "read-only SHELL.VOL"
  expect_out_has $'\nCan\'t open the BBPRO SHELL.VOL source file\n' "read-only SHELL.VOL"
  expect_err_has "SHELL.VOL: Read-only file system" "read-only SHELL.VOL"

  # An addition is refused before anything is typed.
  run_keys 'Fcole\n\nX'
  expect_rc 255 "merge in a read-only folder"
  expect_out_has $'\nCan\'t add names: the folder '"$(shown_folder .)"$' can\'t be locked\n' "read-only folder"
  expect_err_has "Read-only file system" "read-only folder"
  grep -qF "$P" "$work/out" && fail "read-only folder: a prompt was shown"
  cmp -s namesf.new "$work/f.orig" || fail "list changed in a read-only folder"
  cmp -s SHELL.VOL "$work/shell.orig" || fail "SHELL.VOL changed on a read-only mount"
  cd "$work"
  umount "$work/ro"
fi

# --- another user: unreadable files, a folder that cannot be written --------
if section root "another user" &&
   { command -v setpriv >/dev/null || skip "another user: no setpriv"; }; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod 755 "$work"
  new_game
  chmod 777 .
  dos_lines namesf.new Ann Bob
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  chown 65534:65534 namesf.new namesl.new SHELL.VOL
  cp -p namesf.new "$work/f.orig"

  chmod 000 namesf.new
  run_keys_with 'BX' as_nobody
  expect_rc 255 "unreadable NAMESF.NEW in a build"
  expect_err_has "namesf.new: Permission denied" "unreadable NAMESF.NEW"
  run_keys_with 'Fcole\n\nX' as_nobody
  expect_rc 255 "unreadable NAMESF.NEW in a merge"
  expect_out_has $'\nCan\'t add names: NAMESF.NEW can\'t be read\n' "unreadable list in a merge"
  expect_err_has "namesf.new: Permission denied" "unreadable NAMESF.NEW in a merge"
  grep -qF "$P" "$work/out" && fail "unreadable list: a prompt was shown"
  [ -e working.new ] && fail "working.new left after an unreadable list"
  chmod 644 namesf.new
  cmp -s namesf.new "$work/f.orig" || fail "unreadable list changed"

  chmod 555 .
  run_keys_with 'Fcole\n\nX' as_nobody
  expect_rc 255 "merge in a folder not writable"
  expect_out_has $'\nCan\'t add names: NAMESF.NEW can\'t be written\n' "folder not writable"
  expect_err_has "$PWD: Permission denied" "folder not writable"
  grep -qF "$P" "$work/out" && fail "folder not writable: a prompt was shown"
  # A read-only list stays read-only, and is not rewritten.
  chmod 755 .
  chmod 444 namesf.new
  cp -p namesf.new "$work/f.ro"
  run_keys_with 'Fcole\n\nX' as_nobody
  expect_rc 255 "read-only list"
  expect_out_has $'\nCan\'t add names: NAMESF.NEW can\'t be written\n' "read-only list"
  expect_err_has "namesf.new: Permission denied" "read-only list"
  grep -qF "$P" "$work/out" && fail "read-only list: a prompt was shown"
  cmp -s namesf.new "$work/f.ro" && [ "$(stat -c %a namesf.new)" = 444 ] ||
    fail "read-only list changed: $(stat -c %a namesf.new)"
  chmod 644 namesf.new
  chmod 555 .

  cmp -s namesf.new "$work/f.orig" || fail "list changed in a folder not writable"
  chmod 755 .
  chmod 444 SHELL.VOL
  run_keys_with 'BX' as_nobody
  expect_rc 255 "SHELL.VOL not writable"
  expect_err_has "SHELL.VOL: Permission denied" "SHELL.VOL not writable"

  # A folder that can be written but not read (0333), or only searched
  # (0111): what is there under its own name is found and used; a list or
  # SHELL.VOL in capitals can't be looked for, which the run says, with
  # the reason, changing nothing (no second list). Case table: name |
  # folder mode | set-up | the run (keys, or options after "--") | exit
  # status | message ("-": on standard error).
  unread_case() {
    local name=$1 mode=$2 setup=$3 run=$4 status=$5 message=${6:-}
    new_game
    dos_lines namesf.new Ann Cole
    dos_lines namesl.new Smith
    patterned_shell $SHELL_SIZE
    mv SHELL.VOL shell.vol
    eval "$setup"
    chown 65534:65534 . *
    local names before
    names=$(ls -I 'working.*')
    before=$(ls; md5sum *)
    chmod "$mode" .
    if [[ $run == --* ]]; then
      (cd . && as_nobody "$VARNIKO" ${run#-- }) < /dev/null > "$work/out" 2> "$work/err"
      echo $? > "$work/rc"
    else
      run_keys_with "$run" as_nobody
    fi
    chmod 755 .
    expect_rc "$status" "$name"
    if [ "$status" = 0 ]; then
      # Only what interrupted runs left (working.*) may have gone.
      [ "$(ls -I varniko.lck -I rookies.bak)" = "$names" ] ||
        fail "$name: files now: $(ls | tr '\n' ' ')"
      return
    fi
    if [[ $message == -* ]]; then
      expect_err_has "${message#-}" "$name"
    else
      expect_out_has "$message" "$name"
    fi
    expect_err_has "$(pwd -P): Permission denied" "$name"
    # (A first build's backup, made before it stopped, stays.)
    [ "$(ls -I varniko.lck -I rookies.bak; md5sum $(ls -I varniko.lck -I rookies.bak))" = "$before" ] ||
      fail "$name: files now: $(ls | tr '\n' ' ')"
  }
  cant() { printf '\nCan'"'"'t look for %s: this folder can'"'"'t be read\n' "$1"; }
  unread_case "0333, an addition" 0333 '' 'Fbob\n\nX' 0
  [ "$(tr -d '\r' < namesf.new | tr '\n' ' ')" = "Ann Bob Cole " ] || fail "0333, an addition: $(cat namesf.new)"
  # A build forces its journal's entry to the disk, which needs the folder
  # open for reading.
  unread_case "0333, a build" 0333 '' BX 255 \
    $'\nCan\'t build the name tables: this folder can\'t be synced, and a build forces its journal to the disk\nSHELL.VOL is left as it was.\n'
  unread_case "0333, NAMESF.NEW in capitals: an addition" 0333 'mv namesf.new NAMESF.NEW' \
    'Fbob\n\nX' 255 "$(cant NAMESF.NEW)"
  unread_case "0333, a list not made yet: an addition" 0333 'rm namesl.new' \
    'Lbob\n\nX' 255 "$(cant NAMESL.NEW)"
  unread_case "0333, SHELL.VOL in capitals: a build" 0333 'mv shell.vol SHELL.VOL' \
    BX 255 "$(cant SHELL.VOL)"
  unread_case "0333, NAMESL.NEW in capitals: --check" 0333 'mv namesl.new NAMESL.NEW' \
    '-- --check' 255 "-varniko: can't look for NAMESL.NEW: this folder can't be read"
  # A spare copy of the one list there is judged without the other list,
  # which can't be looked for; anything else left needs it known.
  unread_case "0333, the other list unknown: a spare copy" 0333 \
    'rm namesl.new; ln namesf.new working.new; dos_lines working.tmp Ann' 'Fbob\n\nX' 0
  [ "$(tr -d '\r' < namesf.new | tr '\n' ' ')" = "Ann Bob Cole " ] ||
    fail "0333, the other list unknown: $(cat namesf.new)"
  unread_case "0333, the other list unknown: names to put back" 0333 \
    'rm namesl.new; dos_lines working.new Zed' 'Fbob\n\nX' 255 "$(cant NAMESL.NEW)"
  unread_case "0111, --show" 0111 '' '-- --show first' 0
  unread_case "0111, SHELL.VOL in capitals: --show" 0111 'mv shell.vol SHELL.VOL' \
    '-- --show first' 255 "-Can't look for SHELL.VOL: this folder can't be read"
fi
section any || finish

# --- a list that is a directory is refused before anything is typed ---------
new_game
mkdir namesl.new
run_keys 'Lcole\n\nX'
expect_rc 255 "list a directory"
expect_out_has $'\nnamesl.new is not a regular file\n' "list a directory"
grep -qF "$P" "$work/out" && fail "a prompt was shown for a directory list"
[ -d namesl.new ] && [ -z "$(ls namesl.new)" ] || fail "directory list touched"

# --- SIGKILL at moments spread over merges of a million-line list ----------
# After each kill the list is whole, old or merged. A working.new left
# behind is the old list, a second name of the list or a spare copy beside
# the merged one: the next addition removes it and goes on.
new_game
seq 1000000 | sed 's/^/N/; s/$/\r/' > old
cp old namesf.new
printf 'Fzzz\n\nX' > keys
"$VARNIKO" < keys > /dev/null 2>&1 || fail "reference merge"
cp namesf.new merged
# How long a whole run takes, to spread the kills over it and a little past.
start=$(date +%s%N)
cp old namesf.new
"$VARNIKO" < keys > /dev/null 2>&1
span=$(( ($(date +%s%N) - start) / 1000 ))
kills=0 linked=0 refused=0
for i in $(seq 25); do
  cp old namesf.new
  rm -f working.new working.tmp
  "$VARNIKO" < keys > /dev/null 2>&1 &
  pid=$!
  r=$RANDOM
  sleep "$(awk -v r=$r -v s=$span 'BEGIN { printf "%.6f", r / 32767 * 1.2 * s / 1e6 }')"
  kill -KILL $pid 2>/dev/null && kills=$((kills + 1))
  wait $pid 2>/dev/null
  cmp -s namesf.new old || cmp -s namesf.new merged || fail "kill $i: list neither old nor merged"
  [ ! -e working.new ] || cmp -s working.new old || fail "kill $i: working.new is not the old list"
  if [ -e working.new ] && [ "$(stat -c %i working.new)" = "$(stat -c %i namesf.new)" ]; then
    linked=$((linked + 1))
    run_keys 'Fyyy\n\nX'
    expect_rc 0 "kill $i: addition after a spare working.new"
    expect_err_has "varniko: removed working.new, a spare copy of namesf.new left by an interrupted addition" "kill $i: notice"
    [ -e working.new ] || [ -e working.tmp ] && fail "kill $i: working files left after the next addition"
    [ "$(wc -l < namesf.new)" = 1000001 ] || fail "kill $i: next addition lost names"
  elif [ -e working.new ]; then
    refused=$((refused + 1))
    run_keys 'Fyyy\n\nX'
    expect_rc 0 "kill $i: next addition"
    expect_err_has "varniko: removed working.new, a spare copy of namesf.new left by an interrupted addition" "kill $i: notice"
    [ -e working.new ] || [ -e working.tmp ] && fail "kill $i: working files left after the next addition"
    [ "$(wc -l < namesf.new)" = 1000002 ] || fail "kill $i: next addition lost names"
  fi
done
echo "SIGKILL: $kills kills during $span us merges; working.new left $linked times as a second name, $refused times beside the merged list"

finish
