#!/usr/bin/env bash
# qmdriver's own contract: usage errors exit 1, timeouts exit 2 with a
# message, a found window exits 0 with its handle.
set -uo pipefail
: "${QM_BUILD:?}" "${QM_SCRIPTS:?}"
driver=$QM_BUILD/tests/driver/qmdriver.exe
fail=0
expect() {  # expect WHAT CODE OUTPUT-PATTERN -- ARGS...
  local what=$1 code=$2 pattern=$3; shift 4
  local out rc
  out=$("$QM_SCRIPTS/wine-run" "$driver" "$@" 2>&1); rc=$?
  if [ "$rc" = "$code" ] && printf '%s' "$out" | grep -qE -- "$pattern"; then
    echo "ok: $what"
  else
    echo "FAIL: $what: exit $rc, output: $out"; fail=1
  fi
}
expect "no command" 1 "usage" --
expect "unknown option" 1 "unknown option --colour" -- wait --colour red
expect "click without an id" 1 "--id is needed" -- click --class Shell_TrayWnd
expect "timeout names the window" 2 "timeout after 0.5 s .*class=\"NoSuchClass\"" -- \
  wait --class NoSuchClass --timeout 0.5
expect "message box timeout" 2 "timeout .*#32770" -- answer --title Nothing --timeout 0.3
# The prefix's explorer can take a while to come up while many tests start at once.
expect "the desktop's shell window is found" 0 "^0x[0-9A-F]{8}" -- wait --class Shell_TrayWnd --timeout 30
expect "list" 0 "class=" -- list
expect "edit without a value" 1 "--value is needed" -- edit --class Notepad --id 0

exit $fail
