#!/usr/bin/env bash
# Fresh prefixes for the facility built-ins: f10 on a system of the 9x
# family (its own key), f19 on a drive that maps the host's /proc.
set -u
. "$QM_SCRIPTS/wine-env.sh"
exe=$QM_BUILD/engine/kest/builtins/kest_file_queries_wine_test.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
qm_wine_display
fail=0
run() {  # prefix filter env...
  local prefix=$1 filter=$2 out rc
  shift 2
  out=$(env WINEPREFIX="$prefix" "$@" timeout 120 wine "$exe" --gtest_filter="$filter" </dev/null 2>&1)
  rc=$?
  WINEPREFIX="$prefix" wineserver -w
  if [ $rc != 0 ] || ! printf '%s\n' "$out" | grep -q '^\[  PASSED  \] 1 test'; then
    printf '%s\n' "$out" | grep -E 'Failure|Expected|Which is|SKIPPED|FAILED|actual|ms\)' | head -40
    fail=1
  else
    printf '%s\n' "$out" | grep -E '^\[       OK'
  fi
}
p1=$(qm_wine_fresh_prefix)
p2=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$p1"; qm_wine_drop_prefix "$p2"' EXIT
WINEPREFIX=$p1 wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f </dev/null >/dev/null 2>&1
WINEPREFIX=$p1 wineserver -w
run "$p1" 'FileQueriesWine.FontsAndAHungWindow' QM_FONTS_9X=1
rm -f "$p2/dosdevices/p:"
ln -s /proc "$p2/dosdevices/p:"
run "$p2" 'FileQueriesWine.ChecksOnAProcDrive' QM_PROC_DRIVE=p
qm_wine_drop_display
[ $fail = 0 ] && echo PASS || { echo FAIL; exit 1; }
