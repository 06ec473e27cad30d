#!/usr/bin/env bash
# A file in use scheduled for the restart under nt40, win98 and win31, each
# in a fresh prefix: the program schedules it, `wineboot -r` carries out the
# move-on-reboot list or WININIT.INI, and the new bytes must be in place.
# Win32s only gets its _MSSETUP.BAT, which Wine cannot run.
set -u
. "$QM_SCRIPTS/wine-env.sh"
prog=$QM_BUILD/engine/kest/install/kest_install_record_test.exe
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for version in nt40 win98 win31; do
  prefix=$(qm_wine_fresh_prefix)
  export QM_WINEPREFIX=$prefix
  WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine' /v Version /d $version /f >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w
  QM_RESTART_SCENARIO=$version "$QM_SCRIPTS/wine-run" "$prog" \
    --gtest_filter='RestartScenario.Schedule' || fail "$version: scheduling"
  dst=$prefix/drive_c/qmrs/dst.txt
  if [ "$version" != win31 ]; then
    WINEPREFIX=$prefix wineboot -r >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    got=$(cat "$dst" 2>/dev/null)
    [ "$got" = "new bytes" ] || fail "$version: after the restart dst.txt holds '$got'"
    echo "$version: after the restart dst.txt holds '$got'"
  fi
  if [ "$version" = win98 ]; then
    QM_RESTART_SCENARIO=$version "$QM_SCRIPTS/wine-run" "$prog" \
      --gtest_filter='RestartScenario.FailingWininit' || fail "win98: failing store"
  fi
  qm_wine_drop_prefix "$prefix"
done
[ $failures -eq 0 ] || exit 1
echo "restart scenarios passed"
