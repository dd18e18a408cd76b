#!/usr/bin/env bash
# Builds killed (SIGKILL) at moments spread over a build (the same
# fractions of a measured build at every run), with the writes of SHELL.VOL,
# the journal and the backup slowed by the preloaded library of
# VARNIKO_INJECT so that the kills land between them. After the next
# start both tables are wholly old or wholly new, no other byte of
# SHELL.VOL changed, no journal is left, and new tables never come
# without the old ones kept in rookies.bak.
. "$(dirname "$0")/lib.sh"

: "${VARNIKO_INJECT:?set VARNIKO_INJECT to the fault-injection library}"

new_game
dos_lines namesf.new Ann Bob Cy
dos_lines namesl.new Smith Jones
patterned_shell $SHELL_SIZE   # old tables: all 0xAB, which no name holds
cp SHELL.VOL "$work/old"
printf 'BX' > "$work/keys"

# Runs a build with slowed writes in the background; its pid in $pid.
slow_build() {
  env LD_PRELOAD="$VARNIKO_INJECT" VARNIKO_SLOW=write:SHELL.VOL,write:rookies VARNIKO_SLOW_MS=40 \
    "$VARNIKO" < "$work/keys" > /dev/null 2>&1 &
  pid=$!
}

# What a table of SHELL.VOL is: old (all 0xAB), new (none) or mixed.
table_state() {
  local n
  n=$(tail -c +$(($1 + 1)) SHELL.VOL | head -c "$2" | tr -cd '\253' | wc -c)
  if [ "$n" = "$2" ]; then echo old; elif [ "$n" = 0 ]; then echo new; else echo mixed; fi
}

# How long a whole slowed build takes, to spread the kills over it and a
# little past.
start=$(date +%s%N)
slow_build
wait $pid || fail "a slowed build failed"
span=$(( ($(date +%s%N) - start) / 1000 ))
[ "$(table_state $FIRST_AT $((FIRST_N * FIRST_W)))" = new ] || fail "the slowed build did not build"

declare -A seen
for i in $(seq 30); do
  cp "$work/old" SHELL.VOL
  rm -f rookies.*
  slow_build
  r=$RANDOM
  sleep "$(awk -v r=$r -v s=$span 'BEGIN { printf "%.6f", r / 32767 * 1.2 * s / 1e6 }')"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  left=$( [ -e rookies.jnl ] && echo journal || echo none )
  run_keys 'X'
  expect_rc 0 "kill $i: next start"
  [ -e rookies.jnl ] && fail "kill $i: the next start left the journal"
  first=$(table_state $FIRST_AT $((FIRST_N * FIRST_W)))
  last=$(table_state $LAST_AT $((LAST_N * LAST_W)))
  [ "$first" = "$last" ] && [ "$first" != mixed ] ||
    fail "kill $i: first table $first, last table $last (journal: $left)"
  outside_tables_same "$work/old" || fail "kill $i: bytes outside the tables changed"
  if [ "$first" = new ]; then
    run_opts --restore
    expect_rc 0 "kill $i: restore"
    cmp -s SHELL.VOL "$work/old" || fail "kill $i: new tables without the old ones kept"
  fi
  if grep -q 'put back as they were' "$work/err"; then how=rolled_back
  elif grep -q 'removed rookies.jnl' "$work/err"; then how=cut_journal_removed
  else how=$first; fi
  seen[$how]=$((${seen[$how]:-0} + 1))
done
summary=
for how in "${!seen[@]}"; do summary="$summary $how: ${seen[$how]};"; done
echo "30 kills over ${span} us builds:$summary"
# The kills must have caught builds with their journal out, or the test
# says nothing about the rollback.
[ "${seen[rolled_back]:-0}" -gt 0 ] || fail "no kill left a journal to roll back"

finish
