#!/usr/bin/env bash
# The system primitives under the Windows versions that Wine can report,
# each in a fresh prefix whose HKCU\Software\Wine Version names it, with
# test drives: D: a CD-ROM, N: a network drive, E: a fixed drive with a
# label and a serial.
set -u
. "$QM_SCRIPTS/wine-env.sh"
exe=$QM_BUILD/engine/kest/system/kest_system_wine_test.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
versions=${*:-win95 win98 winme nt40 win2k}
failures=0
work=$(mktemp -d)
prefixes=()
cleanup() {
  for p in "${prefixes[@]}"; do qm_wine_drop_prefix "$p"; done
  rm -rf "$work"
}
trap cleanup EXIT
qm_wine_display

one() {
  local version=$1 prefix log=$work/$1.log
  prefix=$(qm_wine_fresh_prefix)
  prefixes+=("$prefix")
  mkdir -p "$work/$version/cd" "$work/$version/net" "$work/$version/fixed"
  printf 'KESTLABEL1\n' >"$work/$version/fixed/.windows-label"
  printf '12ab34cd\n' >"$work/$version/fixed/.windows-serial"
  ln -sfn "$work/$version/cd" "$prefix/dosdevices/d:"
  ln -sfn "$work/$version/net" "$prefix/dosdevices/n:"
  ln -sfn "$work/$version/fixed" "$prefix/dosdevices/e:"
  {
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f
    WINEPREFIX=$prefix wine reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f
    WINEPREFIX=$prefix wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f
    WINEPREFIX=$prefix wine reg add 'HKLM\Software\Wine\Drives' /v e: /d hd /f
    WINEPREFIX=$prefix wineserver -w
  } </dev/null >"$log" 2>&1
  WINEPREFIX=$prefix QM_EXPECT_VERSION=$version QM_EXPECT_DRIVES=1 wine "$exe" \
    --gtest_filter='SystemTest.WindowsVersionOfThePrefix:SystemTest.DriveKindsLabelsAndSerials:SystemTest.ConvertPathName*' \
    </dev/null >>"$log" 2>&1
  local rc=$?
  WINEPREFIX=$prefix wineserver -w
  if [ $rc != 0 ]; then
    echo "FAIL: $version"
    grep -E 'Failure|Expected|Which is|actual|FAILED' "$log" | head -40
    return 1
  fi
  echo "ok: $version"
}

pids=()
for v in $versions; do
  one "$v" >"$work/$v.out" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || failures=$((failures + 1)); done
for v in $versions; do cat "$work/$v.out"; done
qm_wine_drop_display
[ $failures = 0 ] || { echo "$failures version(s) failed"; exit 1; }
exit 0
