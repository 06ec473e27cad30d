#!/usr/bin/env bash
# Runs the TinyDrive tests with drive T: on a 64 KB tmpfs, in a private
# mount namespace so that nothing outside sees the mount; the prefix's
# wineserver starts inside it. Skipped where mounting is refused.
set -u
. "$QM_SCRIPTS/wine-env.sh"
prog=$QM_BUILD/engine/kest/install/kest_install_record_test.exe
if ! unshare -rm true 2>/dev/null; then
  echo "SKIP: this machine refuses private mount namespaces"
  exit 77
fi
export prog
unshare -rm bash -c '
  . "$QM_SCRIPTS/wine-env.sh"
  tiny=$(mktemp -d)
  mount -t tmpfs -o size=64k tmpfs "$tiny" || { echo "SKIP: tmpfs refused"; exit 77; }
  prefix=$(qm_wine_fresh_prefix)
  ln -s "$tiny" "$prefix/dosdevices/t:"
  QM_WINEPREFIX=$prefix QM_TINY_DRIVE="T:" "$QM_SCRIPTS/wine-run" "$prog" \
    --gtest_filter="TinyDrive.*"
  rc=$?
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  qm_wine_drop_prefix "$prefix"
  umount "$tiny"; rmdir "$tiny"
  exit $rc'
