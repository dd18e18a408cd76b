#!/usr/bin/env bash
# Installs the Debian packages that VARNIKO needs, when any is missing:
# "deps.sh build" those for building it, "deps.sh zip" those for the
# Windows zip alone (scripts/zip.sh), "deps.sh bench" those for the
# measurements of scripts/bench.sh, plain "deps.sh" those for the tests as
# well. As root it uses apt-get; otherwise it names what to
# install and fails.
set -euo pipefail

packages=(cmake g++ make zlib1g-dev)
if [ "${1:-}" = zip ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)
elif [ "${1:-}" = bench ]; then
  packages+=(libbenchmark-dev valgrind strace tmux time)
elif [ "${1:-}" != build ]; then
  packages+=(libgtest-dev libbenchmark-dev faketime tmux clang time
             libclang-rt-14-dev man-db lintian dpkg-dev file
             g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
             wine wine64
             googletest unzip procps)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/deps.sh: missing Debian packages: ${missing[*]}" >&2
  echo "install them as root with: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
