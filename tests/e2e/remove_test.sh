#!/usr/bin/env bash
# --remove-first and --remove-last: the lines of the names given go, every
# other byte of the list stays, the names not there are said, the status
# tells whether anything went, and a fault during the change leaves the
# list as it was.
. "$(dirname "$0")/lib.sh"

# Case table: name | option | list's bytes (printf) | names (printf) |
#             status | the list's bytes after (printf; = for unchanged) |
#             output | standard error
removal() {
  local name=$1 opt=$2 list=$3 names=$4 status=$5 after=$6 says=$7 err=$8
  local file=NAMESF.NEW
  [ "$opt" = --remove-last ] && file=NAMESL.NEW
  new_game
  printf "$list" > "$file"
  printf "$names" > names.txt
  cp "$file" "$work/before"
  chmod 640 "$file"
  run_opts "$opt" names.txt
  expect_rc "$status" "$name"
  [ "$after" = = ] && after=$list
  cmp -s "$file" <(printf "$after") ||
    fail "$name: $file holds $(od -An -c "$file" | tr -s ' ')"
  [ -z "$says" ] || expect_out_has "$says" "$name"
  if [ -n "$err" ]; then
    expect_err_has "$err" "$name"
  elif [ -s "$work/err" ]; then
    fail "$name: standard error: $(head -c 300 "$work/err")"
  fi
  # Windows keeps no permission bits.
  [ -n "${VARNIKO_WINE:-}" ] || [ "$(stat -c %a "$file")" = 640 ] ||
    fail "$name: mode $(stat -c %a "$file")"
  [ "$(listing)" = "$file"$'\n'names.txt ] || fail "$name: left $(listing)"
}

removal "found" --remove-first 'Anna\r\nBob\r\nCara\r\n' 'bob\n' 0 \
  'Anna\r\nCara\r\n' "Removed 1 line from NAMESF.NEW; it holds 2."$'\n' ""
removal "found and not found" --remove-first 'Anna\r\nBob\r\n' 'Zed\nbob\nYves\n' 0 \
  'Anna\r\n' "Removed 1 line from NAMESF.NEW (2 names not in it); it holds 1." \
  $'names.txt:1: not in NAMESF.NEW\nnames.txt:3: not in NAMESF.NEW\n'
removal "none there: nothing changed" --remove-first 'Anna\r\nBob\r\n' 'Zed\n' 1 = \
  "Removed no lines: none of the names is in NAMESF.NEW; it is left as it was." \
  $'names.txt:1: not in NAMESF.NEW\n'
removal "every copy goes" --remove-first 'Bob\r\nAnna\r\nBob\r\nBob\r\n' 'Bob\nbob  \n' 0 \
  'Anna\r\n' "Removed 3 lines from NAMESF.NEW; it holds 1." ""
# Not in byte order; a line in lower case is not the name made as F makes it.
removal "not in byte order" --remove-first 'Zoe\r\nanna\r\nBob\r\nAbe\r\n' 'Zoe\nanna\nAbe\n' 0 \
  'anna\r\nBob\r\n' "Removed 2 lines" $'names.txt:2: not in NAMESF.NEW\n'
removal "line ends and a last line kept as stored" --remove-first 'A\nBo\r\nC\r\r\nDora' 'Bo\r\n' 0 \
  'A\nC\r\r\nDora' "it holds 3." ""
removal "a UTF-8 list, a 437 name" --remove-first 'Ren\303\251\r\nZed\r\n' 'Ren\202\n' 0 \
  'Zed\r\n' "Removed 1 line" ""
removal "a byte-order mark stays" --remove-first '\357\273\277Anna\r\nBob\r\n' 'Anna\n' 0 \
  '\357\273\277Bob\r\n' "Removed 1 line" ""
removal "the text, not the record" --remove-last 'Bartholomewsonn\r\nBartholomewson\r\n' \
  'Bartholomewson\n' 0 'Bartholomewsonn\r\n' "Removed 1 line from NAMESL.NEW" ""
removal "refused lines counted" --remove-last 'Smith\r\n' 'Smith\n   \nA\001\n' 0 '' \
  "(2 refused); it holds 0." $'names.txt:2: blank names are not allowed\n'
removal "no names" --remove-first 'Anna\r\n' '\n\n' 1 = \
  "Removed no lines: names.txt holds no names; NAMESF.NEW is left as it was." ""

# Names on standard input, and a list that is not there.
new_game
dos_lines NAMESL.NEW Adams Cole
printf 'cole\n' | "$VARNIKO" --remove-last - > "$work/out" 2> "$work/err"
echo $? > "$work/rc"
expect_rc 0 "standard input"
cmp -s NAMESL.NEW <(printf 'Adams\r\n') || fail "standard input: NAMESL.NEW: $(cat -A NAMESL.NEW)"
printf 'Zed\n' > names.txt
run_opts --remove-first names.txt
expect_rc 1 "no NAMESF.NEW"
expect_err_has "names.txt:1: not in NAMESF.NEW" "no NAMESF.NEW"
[ -e NAMESF.NEW ] && fail "no NAMESF.NEW: one was made"

# What an addition just put into a CR LF list in byte order, taken out
# again, leaves the list as it was before, byte for byte: from a file and
# typed at F.
new_game
dos_lines NAMESF.NEW Adams Cole Zed
cp NAMESF.NEW "$work/before"
printf 'Baker\nDoyle\n' > names.txt
run_opts --add-first names.txt
expect_rc 0 "added from a file"
run_opts --remove-first names.txt
expect_rc 0 "taken out again"
cmp -s NAMESF.NEW "$work/before" || fail "added and taken out: $(cat -A NAMESF.NEW)"
run_keys 'Fbaker\n\nX'
expect_rc 0 "typed at F"
printf 'baker\n' > typed.txt
run_opts --remove-first typed.txt
expect_rc 0 "typed, taken out again"
cmp -s NAMESF.NEW "$work/before" || fail "typed and taken out: $(cat -A NAMESF.NEW)"

# --- faults during the change -----------------------------------------------------
if native_only "faults during the change (a preloaded library)" &&
  { [ -n "${VARNIKO_INJECT:-}" ] || skip "faults during the change: no VARNIKO_INJECT"; }; then
  injected() { LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL=$FAIL "$@"; }
  # Case table: name | calls to fail | status | output
  fault() {
    local name=$1 calls=$2 status=$3 says=$4
    new_game
    dos_lines NAMESF.NEW Adams Baker Cole
    cp NAMESF.NEW "$work/before"
    printf 'Baker\n' > names.txt
    FAIL=$calls injected run_opts --remove-first names.txt
    expect_rc "$status" "$name"
    expect_out_has "$says" "$name"
    cmp -s NAMESF.NEW "$work/before" || fail "$name: NAMESF.NEW changed: $(cat -A NAMESF.NEW)"
    [ "$(listing)" = NAMESF.NEW$'\n'names.txt ] || fail "$name: left $(listing)"
  }
  fault "the new list not made" open:working.tmp 255 \
    $'\nCan\'t write NAMESF.NEW; it is left as it was\n'
  fault "the new list not written" write:working.tmp 255 \
    $'\nCan\'t write NAMESF.NEW; it is left as it was\n'
  fault "full disk" write:working.tmp:ENOSPC 255 \
    $'\nCan\'t write NAMESF.NEW; it is left as it was\n'
  fault "the new list not synced" fsync:working.tmp 255 \
    $'\nCan\'t write NAMESF.NEW; it is left as it was\n'
  fault "the list not read" read:NAMESF.NEW 255 \
    $'\nCan\'t read NAMESF.NEW; it is left as it was\n'
  fault "the rename" rename:NAMESF.NEW 255 \
    $'\nCan\'t write NAMESF.NEW; it is left as it was\n'
  fault "the list not opened" open:NAMESF.NEW 255 \
    $'\nCan\'t remove names: NAMESF.NEW can\'t be read\n'

  # The list before never has a second name: one left behind would hold
  # the name taken out, and the next run would merge it back (or make the
  # other list of it).
  new_game
  dos_lines NAMESF.NEW Adams Baker Cole
  dos_lines NAMESL.NEW Smith
  printf 'Baker\n' > names.txt
  FAIL=unlink:working.new injected run_opts --remove-first names.txt
  expect_rc 0 "no second name"
  printf 'Zed\n' > names.txt
  run_opts --remove-first names.txt
  cmp -s NAMESF.NEW <(printf 'Adams\r\nCole\r\n') ||
    fail "no second name: the next run made NAMESF.NEW $(cat -A NAMESF.NEW)"
  cmp -s NAMESL.NEW <(printf 'Smith\r\n') ||
    fail "no second name: the next run made NAMESL.NEW $(cat -A NAMESL.NEW)"

  # Killed at moments spread over its slowed writes: the list is wholly as
  # before or as after, and the next run leaves no working file.
  new_game
  for i in $(seq 30000); do printf 'Name%05d\r\n' "$i"; done > NAMESF.NEW
  cp NAMESF.NEW "$work/before"
  printf 'Name00002\nName29999\n' > names.txt
  run_opts --remove-first names.txt
  cp NAMESF.NEW "$work/after"
  cmp -s "$work/before" "$work/after" && fail "kills: the clean removal changed nothing"
  printf 'Zed\n' > zed.txt
  for ms in 0 20 40 60 80 100 130 160 200 250 300 400; do
    cp "$work/before" NAMESF.NEW
    LD_PRELOAD=$VARNIKO_INJECT VARNIKO_SLOW=write:working.tmp VARNIKO_SLOW_MS=30 \
      "$VARNIKO" --remove-first names.txt > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%03d' "$ms")"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    cp NAMESF.NEW "$work/killed"
    cmp -s NAMESF.NEW "$work/before" || cmp -s NAMESF.NEW "$work/after" ||
      fail "killed after $ms ms: NAMESF.NEW is neither as before nor as after"
    run_opts --remove-first zed.txt
    cmp -s NAMESF.NEW "$work/killed" || fail "killed after $ms ms: the next run changed the list"
    [ "$(listing)" = NAMESF.NEW$'\n'names.txt$'\n'zed.txt ] ||
      fail "killed after $ms ms: the next run left $(listing | tr '\n' ' ')"
  done
fi

finish
