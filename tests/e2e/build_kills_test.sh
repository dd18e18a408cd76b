#!/usr/bin/env bash
# Builds killed (SIGKILL) before each of their system calls in turn, one
# call a run, by the preloaded library of VARNIKO_INJECT (VARNIKO_FAIL's
# KILL): a first build, which keeps the tables in rookies.bak, and a later
# one. After the next start both tables are wholly old or wholly new, no
# other byte of SHELL.VOL changed, no journal is left, and new tables never
# come without the old ones kept in rookies.bak. Then a restore that cuts
# SHELL.VOL back, killed the same way: wholly undone or wholly done.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"

# What a table of SHELL.VOL is: old (all 0xAB, or the first build's when
# $3 names its copy), new or mixed.
table_state() {
  local at=$1 n=$2 old=${3:-}
  if [ -n "$old" ]; then
    same_range SHELL.VOL "$old" "$at" "$n" && { echo old; return; }
    same_range SHELL.VOL "$work/new" "$at" "$n" && { echo new; return; }
    echo mixed
    return
  fi
  local k
  k=$(tail -c +$((at + 1)) SHELL.VOL | head -c "$n" | tr -cd '\253' | wc -c)
  if [ "$k" = "$n" ]; then echo old; elif [ "$k" = 0 ]; then echo new; else echo mixed; fi
}

# The calls a build makes, one line "KIND COUNT" each.
calls_of_a_build() {
  rm -f "$work/counts"
  LD_PRELOAD=$VARNIKO_INJECT VARNIKO_COUNT='*:' VARNIKO_COUNT_FILE="$work/counts" \
    "$VARNIKO" --build --seed 1 < /dev/null > /dev/null 2>&1 || fail "$1: the build failed"
  awk -F': ' '$2 > 0 { print $1, $2 }' "$work/counts"
}

# Kills the build of folder state $2 (restored from $work/start.*) at each
# call in turn. $1 names the sweep; $3 is the copy of SHELL.VOL whose
# tables are the old ones (empty: all 0xAB).
kill_sweep() {
  local name=$1 old=$3 kind count n first last how
  local -A seen=()
  cp "$work/start.shell" SHELL.VOL
  rm -f rookies.*
  [ -e "$work/start.bak" ] && cp "$work/start.bak" rookies.bak
  calls_of_a_build "$name" > "$work/calls"
  cp SHELL.VOL "$work/new"
  [ -s "$work/calls" ] || fail "$name: no calls counted"
  while read -r kind count; do
    for n in $(seq "$count"); do
      cp "$work/start.shell" SHELL.VOL
      rm -f rookies.*
      [ -e "$work/start.bak" ] && cp "$work/start.bak" rookies.bak
      # In a subshell of its own, which keeps the shell's word of the kill.
      (LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL="$kind:#$n:KILL" \
        "$VARNIKO" --build --seed 1 < /dev/null > /dev/null 2>&1; true) 2> /dev/null
      local left=none
      [ -e rookies.jnl ] && left=journal
      run_opts --show first
      expect_rc 0 "$name, killed at $kind #$n: the next start"
      [ -e rookies.jnl ] && fail "$name, killed at $kind #$n: the next start left the journal"
      first=$(table_state $FIRST_AT $((FIRST_N * FIRST_W)) "$old")
      last=$(table_state $LAST_AT $((LAST_N * LAST_W)) "$old")
      [ "$first" = "$last" ] && [ "$first" != mixed ] ||
        fail "$name, killed at $kind #$n: first table $first, last table $last (journal: $left)"
      outside_tables_same "$work/start.shell" ||
        fail "$name, killed at $kind #$n: bytes outside the tables changed"
      if [ "$first" = new ]; then
        run_opts --restore
        expect_rc 0 "$name, killed at $kind #$n: restore"
        same_range SHELL.VOL "$work/orig" $FIRST_AT $((FIRST_N * FIRST_W)) &&
          same_range SHELL.VOL "$work/orig" $LAST_AT $((LAST_N * LAST_W)) ||
          fail "$name, killed at $kind #$n: new tables without the old ones kept"
      fi
      if grep -q 'put back as they were' "$work/err"; then how=rolled_back
      elif grep -q 'removed rookies.jnl' "$work/err"; then how=journal_removed
      else how=$first; fi
      seen[$how]=$((${seen[$how]:-0} + 1))
    done
  done < "$work/calls"
  local summary=
  for how in "${!seen[@]}"; do summary="$summary $how: ${seen[$how]};"; done
  echo "$name, killed at each of its calls:$summary"
  # The kills must have caught builds with their journal out, or the
  # sweep says nothing about the rollback.
  [ "${seen[rolled_back]:-0}" -gt 0 ] || fail "$name: no kill left a journal to roll back"
}

new_game
dos_lines namesf.new Ann Bob Cy
dos_lines namesl.new Jones Smith
patterned_shell $SHELL_SIZE   # old tables: all 0xAB, which no name holds
cp SHELL.VOL "$work/orig"
cp SHELL.VOL "$work/start.shell"
rm -f "$work/start.bak"
kill_sweep "a first build" "" ""

# A later build: the old tables are the first build's (seed 2), and
# rookies.bak keeps the 0xAB ones.
cp "$work/orig" SHELL.VOL
rm -f rookies.*
run_opts --build --seed 2
expect_rc 0 "the first build"
cp SHELL.VOL "$work/start.shell"
cp rookies.bak "$work/start.bak"
kill_sweep "a later build" "" "$work/start.shell"

# A restore of a SHELL.VOL that the first build grew from 400000 bytes:
# killed before each of its calls in turn, then started again, it is
# wholly undone (SHELL.VOL as the build left it) or wholly done (the
# tables of before and the length of before), never between.
new_game
dos_lines namesf.new Ann Bob Cy
dos_lines namesl.new Jones Smith
patterned_shell 400000
cp SHELL.VOL "$work/orig"
run_opts --build --seed 1
expect_rc 0 "the build before the restores"
cp SHELL.VOL "$work/built"
cp rookies.bak "$work/start.bak"
rm -f rookies.jnl
calls_of_restore() {
  rm -f "$work/counts"
  LD_PRELOAD=$VARNIKO_INJECT VARNIKO_COUNT='*:' VARNIKO_COUNT_FILE="$work/counts" \
    "$VARNIKO" --restore < /dev/null > /dev/null 2>&1 || fail "the restore failed"
  awk -F': ' '$2 > 0 { print $1, $2 }' "$work/counts"
}
calls_of_restore > "$work/calls"
cmp -s SHELL.VOL "$work/orig" || fail "the restore did not restore"
declare -A seen=()
while read -r kind count; do
  for n in $(seq "$count"); do
    cp "$work/built" SHELL.VOL
    rm -f rookies.*
    cp "$work/start.bak" rookies.bak
    (LD_PRELOAD=$VARNIKO_INJECT VARNIKO_FAIL="$kind:#$n:KILL" \
      "$VARNIKO" --restore < /dev/null > /dev/null 2>&1; true) 2> /dev/null
    run_opts --show first
    expect_rc 0 "a restore, killed at $kind #$n: the next start"
    [ -e rookies.jnl ] && fail "a restore, killed at $kind #$n: the journal is left"
    if cmp -s SHELL.VOL "$work/built"; then how=undone
    elif cmp -s SHELL.VOL "$work/orig"; then how=done
    else
      fail "a restore, killed at $kind #$n: SHELL.VOL is neither as built nor restored ($(stat -c %s SHELL.VOL) bytes)"
      how=between
    fi
    seen[$how]=$((${seen[$how]:-0} + 1))
  done
done < "$work/calls"
echo "a restore, killed at each of its calls: undone: ${seen[undone]:-0}; done: ${seen[done]:-0}"
[ "${seen[done]:-0}" -gt 0 ] && [ "${seen[undone]:-0}" -gt 0 ] ||
  fail "the restore's kills did not catch it both before and after its cut"

finish
