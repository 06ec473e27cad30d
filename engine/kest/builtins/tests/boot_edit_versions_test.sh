#!/usr/bin/env bash
# The boot-file built-ins in fresh prefixes: one reporting Windows 98 (the
# boot files on C:), one of the NT family (the Path value).
set -u
. "$QM_SCRIPTS/wine-env.sh"
exe=$QM_BUILD/engine/kest/builtins/kest_boot_edit_wine_test.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
failures=0
qm_wine_display
for case in win98:Win98BootFiles default:NtPathLongerThanAKilobyte; do
  version=${case%%:*} filter=${case#*:}
  prefix=$(qm_wine_fresh_prefix)
  if [ "$version" != default ]; then
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f \
      </dev/null >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
  fi
  out=$(WINEPREFIX=$prefix wine "$exe" --gtest_filter="BootEditWine.$filter" </dev/null 2>&1)
  rc=$?
  WINEPREFIX=$prefix wineserver -w
  qm_wine_drop_prefix "$prefix"
  if [ $rc != 0 ] || ! printf '%s\n' "$out" | grep -q '^\[  PASSED  \] 1 test'; then
    echo "FAIL: $version"
    printf '%s\n' "$out" | grep -E 'Failure|Expected|Which is|SKIPPED|FAILED|actual' | head -40
    failures=$((failures + 1))
  else
    echo "ok: $version"
  fi
done
qm_wine_drop_display
[ $failures = 0 ]
