#!/usr/bin/env bash
# One reporter suite in a fresh prefix of its own: srp_wine_test.sh SUITE
set -u
. "$QM_SCRIPTS/wine-env.sh"
p=$(qm_wine_fresh_prefix)
qm_wine_server "$p"
# The reporter's keys as the client's setup leaves them.
WINEPREFIX="$p" wine reg add 'HKCU\Software\Quillford\Zib\DefaultPrefs' /f >/dev/null 2>&1
QM_WINEPREFIX="$p" python3 "$(dirname "$0")/srp_wine_test.py" "$1"
rc=$?
qm_wine_drop_prefix "$p"
exit $rc
