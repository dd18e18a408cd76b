#!/usr/bin/env bash
# Builds VARNIKO, installs it into a scratch prefix, scratch/prefix (the
# program in games/, the manual page in share/man/man6/, the startup lists
# and firstnames.txt in share/varniko/, as an install under /usr/local
# lays them out), and starts the installed program in a scratch game
# folder, scratch/game. So --make-lists and --help's startup folder work
# as they do once installed. The game folder is prepared on the first run
# with the installed startup lists and a blank SHELL.VOL; later runs keep
# it as the earlier ones left it. Arguments go to the program
# (scripts/demo.sh --help). Needs no root once the build packages are
# there (scripts/deps.sh build installs them as root, or names them).
# VARNIKO_JOBS sets how many compiles run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$root/scratch/prefix
game=$root/scratch/game

"$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build-demo" -DCMAKE_BUILD_TYPE=Release \
  -DVARNIKO_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$root/build-demo" -j "${VARNIKO_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
cmake --install "$root/build-demo" >/dev/null

if [ ! -d "$game" ]; then
  mkdir -p "$game"
  # Already DOS text, as the game's folder holds them.
  cp "$prefix/share/varniko/NAMESF.NEW" "$prefix/share/varniko/NAMESL.NEW" "$game/"
  # A stand-in for the game's data file, just long enough for both tables.
  head -c 679342 /dev/zero > "$game/SHELL.VOL"
fi
echo "installed in: $prefix"
echo "the manual:   man -l $prefix/share/man/man6/varniko.6.gz"
command -v man >/dev/null ||
  echo "              (man is not installed here: as root, apt-get install man-db)"
echo "game folder:  $game"
cd "$game"
exec "$prefix/games/varniko" "$@"
