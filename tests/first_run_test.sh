#!/usr/bin/env bash
# The first run of README.md and of the manual, pasted as they stand, works
# for root and for a user: their commands, taken from the documents, run
# in a scratch game folder (the one change: /path/to/bbpro names it), as
# root with root's PATH and as an unprivileged user with a user's (those
# of Debian's /etc/login.defs), with the keys B and X for the menu. The
# program is installed where the documents say it is: an install under
# /usr/local (made into a scratch folder with DESTDIR), or with --tree the
# unpacked Debian package (package_test.sh gives it), laid over /usr in a
# mount namespace of the test's own, so that nothing of the system changes.
# Needs root and unshare(1) with overlayfs; exits 77 (skipped) without.
# Usage: first_run_test.sh SOURCE_DIR BUILD_DIR
#        first_run_test.sh SOURCE_DIR --tree ROOT   (ROOT/usr laid over /usr)
set -u
. "$(dirname "$0")/shell_size.sh"
src=$(cd "$1" && pwd)
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
user=65534 # nobody

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (a mount namespace, another user)"
for tool in unshare setpriv; do
  command -v $tool > /dev/null || skip "no $tool (util-linux)"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varniko-first.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

if [ "${2:-}" = --tree ]; then
  tree=$(cd "$3" && pwd)
  installed=/usr/games/varniko
else
  tree=$scratch/tree
  DESTDIR=$tree cmake --install "$2" --prefix /usr/local > /dev/null ||
    { echo "FAIL: cmake --install" >&2; exit 1; }
  installed=/usr/local/games/varniko
fi
[ -x "$tree$installed" ] || { echo "FAIL: no $installed in $tree" >&2; exit 1; }
# In a namespace of its own, the tree over /usr: the command's argument.
over_usr() {
  unshare --mount --propagation private sh -c '
    mount -t overlay overlay -o "lowerdir=$0/usr:/usr" /usr && exec "$@"' "$tree" "$@"
}
over_usr true 2> "$scratch/err" ||
  skip "a mount namespace with an overlay on /usr: $(head -1 "$scratch/err")"

# The commands of each document's first run, one a line.
first_run() {
  case $1 in
    README.md)
      awk '/^## First run$/ { inside = 1; next } inside && /^## / { exit }
           inside && /^    / { block = 1; sub(/^    /, ""); print; next }
           block { exit }' "$src/README.md" ;;
    varniko.6)
      awk '$0 == ".SH \"FIRST RUN\"" { inside = 1; next } inside && /^\.SH / { exit }
           inside && /^\.nf$/ { block = 1; next } block && /^\.fi$/ { exit }
           block' "$src/varniko.6" | sed 's/\\-/-/g' ;;
  esac
}

for doc in README.md varniko.6; do
  commands=$(first_run $doc)
  grep -q '/path/to/bbpro' <<< "$commands" && grep -q '^varniko$' <<< "$commands" ||
    { fail "$doc: no first run found (cd /path/to/bbpro ... varniko): $commands"; continue; }
  for who in root user; do
    game=$scratch/$doc-$who/bbpro
    mkdir -p "$game"
    head -c $SHELL_SIZE /dev/zero | tr '\0' '\253' > "$game/SHELL.VOL"
    cp "$game/SHELL.VOL" "$scratch/orig"
    if [ $who = root ]; then
      as=() path=$root_path
    else
      chown -R $user "$scratch/$doc-$who"
      as=(setpriv "--reuid=$user" "--regid=$user" --clear-groups) path=$user_path
    fi
    script=${commands//\/path\/to\/bbpro/$game}
    printf BX | over_usr "${as[@]}" env -i HOME=/ PATH=$path sh -ec "$script" \
      > "$scratch/out" 2> "$scratch/err"
    rc=$?
    what="$doc's first run as $who (PATH=$path)"
    [ $rc = 0 ] || { fail "$what: exit status $rc: $(head -3 "$scratch/err")"; continue; }
    cmp -s "$game/SHELL.BAK" "$scratch/orig" || fail "$what: SHELL.BAK is not the SHELL.VOL before"
    for list in NAMESF.NEW NAMESL.NEW; do
      cmp -s "$game/$list" "$src/data/$list" || fail "$what: $list is not the startup list"
    done
    [ -f "$game/rookies.bak" ] && ! cmp -s "$game/SHELL.VOL" "$scratch/orig" ||
      fail "$what: B built nothing: $(tail -3 "$scratch/out")"
  done
done

[ $status = 0 ] && echo "all checks passed"
exit $status
