#!/usr/bin/env bash
# One whole-setup case (setup_cases.py names them) in a fresh prefix with a
# display and window manager of its own.
set -u
: "${QM_BUILD:?}" "${QM_SCRIPTS:?}" "${QM_HOST_TOOLS:?}"
. "$QM_SCRIPTS/wine-env.sh"
unset DISPLAY
qm_wine_display
prefix=$(qm_wine_fresh_prefix)
export WINEPREFIX=$prefix
trap 'qm_wine_drop_prefix "$prefix"; qm_wine_drop_display' EXIT
python3 "$(dirname "$0")/setup_cases.py" "$1"
