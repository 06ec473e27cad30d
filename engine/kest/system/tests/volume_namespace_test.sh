#!/usr/bin/env bash
# Volumes that a test machine does not have, as tmpfs mounts in a private
# mount namespace: T: of 4 TiB and U: of 6 TiB for the free-space figure,
# F: of 64 KB, filled, for a final-log append that fails. The prefix's
# wineserver starts inside the namespace, so Wine sees the mounts.
set -u
. "$QM_SCRIPTS/wine-env.sh"
sys=$QM_BUILD/engine/kest/system/kest_system_wine_test.exe
log=$QM_BUILD/engine/kest/log/kest_install_log_wine_test.exe
for exe in "$sys" "$log"; do
  [ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
done
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: no private mount namespace here (unshare -m refused)"
  exit 77
fi
work=$(mktemp -d)
prefix=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$prefix"; rm -rf "$work"' EXIT
mkdir -p "$work/t" "$work/u" "$work/f"
ln -sfn "$work/t" "$prefix/dosdevices/t:"
ln -sfn "$work/u" "$prefix/dosdevices/u:"
ln -sfn "$work/f" "$prefix/dosdevices/f:"
qm_wine_display
export WINEPREFIX=$prefix QM_BIG_DRIVES=TU QM_FULL_DRIVE=F SYS=$sys LOG=$log
unshare -m --propagation private bash -c '
  mount -t tmpfs -o size=4T tmpfs "$0/t" || exit 77
  mount -t tmpfs -o size=6T tmpfs "$0/u" || exit 77
  mount -t tmpfs -o size=64k tmpfs "$0/f" || exit 77
  rc=0
  wine "$SYS" --gtest_filter=SystemTest.TerabyteVolumesSaturate </dev/null || rc=1
  wine "$LOG" --gtest_filter=InstallLogTest.AppendToAFullVolume </dev/null || rc=1
  wineserver -k
  wineserver -w
  exit $rc' "$work"
rc=$?
qm_wine_drop_display
exit $rc
