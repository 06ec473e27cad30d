#!/usr/bin/env bash
# f13 and f10 in a fresh prefix: f13 over a tree with two links back to a parent, as a
# folder of C: and as the network drive N:, with Z: (the host's root)
# removed so that a search of every fixed drive stays inside the prefix.
set -u
. "$QM_SCRIPTS/wine-env.sh"
exe=$QM_BUILD/engine/kest/builtins/kest_file_queries_wine_test.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
qm_wine_display
prefix=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$prefix"' EXIT
tree=$prefix/drive_c/qmloop
mkdir -p "$tree/sub/deeper"
for d in "$tree" "$tree/sub"; do echo x >"$d/a.txt"; echo x >"$d/qmloopmark.txt"; done
ln -s .. "$tree/sub/up"
ln -s ../.. "$tree/sub/deeper/up2"
rm -f "$prefix/dosdevices/z:"
# The user folders link into the host's home: not part of the prefix's C:.
find "$prefix/drive_c/users" -type l -delete
ln -s "$tree" "$prefix/dosdevices/n:"
WINEPREFIX=$prefix wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f </dev/null >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w
out=$(WINEPREFIX=$prefix QM_LOOP_TREE=1 timeout 120 wine "$exe" \
  --gtest_filter='FileQueriesWine.SearchOverLinksAndDrives:FileQueriesWine.FontsAndAHungWindow' </dev/null 2>&1)
rc=$?
WINEPREFIX=$prefix wineserver -w
qm_wine_drop_display
if [ $rc != 0 ] || ! printf '%s\n' "$out" | grep -q '^\[  PASSED  \] 2 tests'; then
  printf '%s\n' "$out" | grep -E 'Failure|Expected|Which is|SKIPPED|FAILED|actual|ms\)' | head -40
  echo "FAIL"
  exit 1
fi
printf '%s\n' "$out" | grep -E '^\[       OK' ; echo PASS
