# Sourced by the test scripts of whole runs (the stub, the engine and a
# package the tools made): the tools, a work folder and a fresh prefix of the
# run's own, both dropped at exit, a failure count, run and drive.
#   QM_NEED_TOOLS   more files the script needs built, blank-separated
. "$QM_SCRIPTS/wine-env.sh"
B=$QM_BUILD
MK=$QM_HOST_TOOLS/mkpackage/mkpackage
SC=$QM_HOST_TOOLS/scriptc/scriptc
for tool in "$MK" "$SC" ${QM_NEED_TOOLS:-}; do
  [ -e "$tool" ] || { echo "SKIP: $tool not built"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
prefix=$(qm_wine_fresh_prefix)
c_drive=$prefix/drive_c
# A script with more to end (a server) sets a trap of its own that calls this.
qm_run_cleanup() { qm_wine_drop_prefix "$prefix"; rm -rf "$work"; }
trap qm_run_cleanup EXIT
export QM_WINEPREFIX=$prefix
run() { "$QM_SCRIPTS/wine-run" "$@"; }
drive() { run "$B/tests/driver/qmdriver.exe" "$@"; }
