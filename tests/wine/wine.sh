# Wine for the tests of the Windows build, sourced. WINEPREFIX must name a
# prefix inside the build folder; nothing outside it is touched.
: "${WINEPREFIX:?set WINEPREFIX to a folder in the build tree}"
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko set-up dialogs, no window: console programs only.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Runs a command outside any frozen clock of faketime.
real_clock() { env -u LD_PRELOAD -u FAKETIME -u FAKETIME_SHARED "$@"; }

# Makes the prefix on first use, and keeps one Wine server (with its
# services) running for it until wine_down. Both run on the real clock: a
# server or service started under a frozen clock waits forever on its
# timers, and so does every program that ends under it. Returns non-zero
# when Wine cannot start at all.
wine_up() {
  command -v wine >/dev/null && command -v wineserver >/dev/null || return 1
  mkdir -p "$WINEPREFIX" || return 1
  (
    flock 9
    started=0
    # 0: a new server; 2: one is running already.
    real_clock wineserver -p </dev/null >/dev/null 2>&1 9>&- && started=1
    if [ ! -e "$WINEPREFIX/.varniko-ready" ]; then
      # The first start makes the prefix; it takes some seconds.
      real_clock timeout 300 wineboot -i </dev/null >/dev/null 2>&1 9>&- &&
        touch "$WINEPREFIX/.varniko-ready"
    elif [ $started = 1 ]; then
      real_clock timeout 120 wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -e "$WINEPREFIX/.varniko-ready" ]
}

wine_down() { real_clock wineserver -k >/dev/null 2>&1; return 0; }
