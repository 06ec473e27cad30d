#!/usr/bin/env bash
# The README's screenshots of the product's setup, each scene in a fresh
# prefix with a display of its own:
#   screenshots.sh [OUT_DIR]      (default script/screenshots; needs built trees)
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$(dirname "$here")")
export QM_BUILD=${QM_BUILD:-$src/build/win32} QM_SCRIPTS=$src/scripts QM_HOST_TOOLS=${QM_HOST_TOOLS:-$src/build/host/tools}
out=$(cd "${1:-$src/script/screenshots}" && pwd)
. "$QM_SCRIPTS/wine-env.sh"
rc=0
for scene in ${QM_SCENES:-quick dll_error running_client extraction_error dcom disk_space}; do
  (
    unset DISPLAY
    qm_wine_display
    prefix=$(qm_wine_fresh_prefix)
    export WINEPREFIX=$prefix
    trap 'wineserver -k 2>/dev/null; qm_wine_drop_prefix "$prefix"; qm_wine_drop_display' EXIT
    python3 "$here/screenshots.py" "$scene" "$out"
  ) || rc=1
done
exit $rc
