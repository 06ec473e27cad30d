#!/usr/bin/env bash
# Runs the configuration test of the built-ins on another machine: a fresh
# prefix that reports an older Windows, or a display of another size.
#   machine_test.sh win98|win2k|screen800 PROGRAM
set -u
machine=$1
program=$2
. "$QM_SCRIPTS/wine-env.sh"
prefix=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$prefix"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
case "$machine" in
  win98|win2k)
    WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine' /v Version /d "$machine" /f \
      >/dev/null 2>&1 </dev/null
    WINEPREFIX="$prefix" wineserver -w
    export QM_EXPECT_VERSION=$machine
    export QM_WINE_OWN_DISPLAY=1
    export QM_EXPECT_SCREEN=1024x768x24
    ;;
  screen800)
    for n in $(seq $((700 + RANDOM % 200)) 999); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 </dev/null &
      xvfb=$!
      sleep 0.3
      kill -0 "$xvfb" 2>/dev/null && break
    done
    export DISPLAY=":$n"
    export QM_EXPECT_SCREEN=800x600x16
    ;;
esac
QM_WINEPREFIX="$prefix" bash "$QM_SCRIPTS/wine-run" "$program" --gtest_filter='Builtins.Configuration'
