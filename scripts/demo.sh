#!/usr/bin/env bash
# Builds VARNIKO and starts it in a scratch game folder, scratch/game,
# prepared on the first run with the startup name lists and a blank SHELL.VOL.
# Later runs keep the folder as the earlier ones left it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build-demo" -DVARNIKO_TESTS=OFF >/dev/null
cmake --build "$root/build-demo" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

game="$root/scratch/game"
if [ ! -d "$game" ]; then
  mkdir -p "$game"
  # Already DOS text, as the game's folder holds them.
  cp "$root/data/NAMESF.NEW" "$root/data/NAMESL.NEW" "$game/"
  # A stand-in for the game's data file, just long enough for both tables.
  head -c 679342 /dev/zero > "$game/SHELL.VOL"
fi
echo "game folder: $game"
cd "$game"
exec "$root/build-demo/varniko"
