#!/usr/bin/env bash
# Runs a command with one virtual display for the whole test run:
#   test-env.sh COMMAND [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
QM_BUILD=${QM_BUILD:-/nonexistent}
. "$here/wine-env.sh"
unset DISPLAY
qm_wine_display
"$@"
rc=$?
qm_wine_drop_display
exit $rc
