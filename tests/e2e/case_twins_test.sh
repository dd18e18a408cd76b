#!/usr/bin/env bash
# A game folder that holds a list or SHELL.VOL under two spellings of case
# (NAMESF.NEW and namesf.new): which of them a run would take is a guess,
# so every run that reads or changes that file refuses, names both, and
# changes nothing.
. "$(dirname "$0")/lib.sh"

data=$(cd "$(dirname "$0")/../.." && pwd)/data

# The program installed with its startup lists, for --make-lists: beside
# it in startup\ (Windows) or in ../share/varniko. Under Wine the two spellings are
# made by this shell, on a file system that tells case apart.
install_with_data "$work/inst" "$data"

state() { listing; md5sum $(listing); }

# Case table: the twin (made beside the folder's own spelling) | the run
# (keys, or options after "--") | the file named.
twin_case() {
  local twin=$1 run=$2 file=$3
  local name="$twin, $run"
  new_game
  dos_lines NAMESF.NEW Ann Cole
  dos_lines namesl.new Smith
  patterned_shell $SHELL_SIZE
  case $twin in
    namesf.new) dos_lines namesf.new Bob ;;
    shell.vol) cp SHELL.VOL shell.vol ;;
    Namesl.New) dos_lines Namesl.New Jones ;;
  esac
  local before
  before=$(state)
  if [[ $run == --* ]]; then
    # shellcheck disable=SC2086
    run_opts ${run#-- }
  else
    run_keys "$run"
  fi
  expect_rc 255 "$name"
  local first second
  first=$(printf '%s\n' "$twin" "$file" | LC_ALL=C sort | head -1)
  second=$(printf '%s\n' "$twin" "$file" | LC_ALL=C sort | tail -1)
  expect_in <(cat "$work/out" "$work/err") "output" \
    "holds it twice, as $first and $second" "$name"
  expect_err_has "two files whose names differ only in case: keep one of them" "$name"
  [ "$(state)" = "$before" ] || fail "$name: files now: $(listing | tr '\n' ' ')"
}
for run in B 'Fbob\n\nX' '-- --build' '-- --check' '-- --add-first /dev/null' \
  '-- --make-lists'; do
  twin_case namesf.new "$run" NAMESF.NEW
done
for run in L '-- --check' '-- --add-last /dev/null' '-- --build'; do
  twin_case Namesl.New "$run" namesl.new
done
for run in B '-- --build' '-- --show first' '-- --restore'; do
  twin_case shell.vol "$run" SHELL.VOL
done

# A list in capitals alone is the list, and a list made new is in lower
# case.
new_game
dos_lines NAMESF.NEW Ann
patterned_shell $SHELL_SIZE
printf "Smith\n" > "$work/add"
run_opts --add-last "$work/add"
expect_rc 0 "a new last-name list"
[ "$(listing | tr '\n' ' ')" = "NAMESF.NEW SHELL.VOL namesl.new " ] ||
  fail "a new last-name list: files now: $(listing | tr '\n' ' ')"
run_opts --build --seed 1
expect_rc 0 "NAMESF.NEW alone"

finish
