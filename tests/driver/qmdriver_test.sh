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
  if [ "$rc" = "$code" ] && { [ -z "$pattern" ] || printf '%s' "$out" | grep -qE -- "$pattern"; }; then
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
expect "list" 0 "class=" -- list
expect "close without a window" 1 "name the window" -- close
expect "edit without a value" 1 "--value is needed" -- edit --class Notepad --id 0

expect "settext without a text" 1 "settext needs --text" -- settext --class X --id 1
expect "select without an item" 1 "select needs one of" -- select --class X --id 1
expect "an unknown key" 1 "key needs --key" -- key --class X --key hyper

# settext, state, select and Enter on a window of plain controls: the probe
# prints what its controls hold when Enter ends it.
probe_out=$(mktemp)
trap 'rm -f "$probe_out"' EXIT
"$QM_SCRIPTS/wine-run" "$QM_BUILD/tests/driver/qmdriver_probe.exe" "probe $$" >"$probe_out" 2>/dev/null &
probe=$!
W=(--class QMDriverProbe --title "probe $$" --timeout 30)
expect "the probe shows" 0 "^0x" -- wait "${W[@]}"
# By its class alone. (The shared prefix's desktop comes and goes with the
# other tests' windows: only a window of the test's own is sure to be there.)
expect "a window is found by its class" 0 "^0x[0-9A-F]{8}" -- wait --class QMDriverProbe --timeout 30
expect "state of an unchecked box" 0 "checked=0 enabled=1 visible=1" -- state "${W[@]}" --id 11
expect "state of a hidden button" 0 "visible=0" -- state "${W[@]}" --id 14
expect "settext" 0 "" -- settext "${W[@]}" --id 10 --text "hello world"
expect "text reads the set text back" 0 "^hello world" -- text "${W[@]}" --id 10
expect "select a check box clicks it" 0 "" -- select "${W[@]}" --id 11 --index 0
sleep 0.3
expect "state of the checked box" 0 "checked=1" -- state "${W[@]}" --id 11
expect "select a list item by index" 0 "" -- select "${W[@]}" --id 12 --index 2
expect "select a combo item by text" 0 "" -- select "${W[@]}" --id 13 --item beta
expect "an item out of range" 2 "no item 7 \(3 items\)" -- select "${W[@]}" --id 12 --index 7
expect "select on an edit is refused" 1 "not a list" -- select "${W[@]}" --id 10 --index 0
expect "enter" 0 "" -- enter "${W[@]}" --id 10
wait "$probe"
got=$(tr -d '\r' <"$probe_out")
want="text=hello world check=1 list=2 combo=1 seen= edit-change list-change combo-change"
if printf '%s' "$got" | grep -qE "^$want\$"; then echo "ok: the probe saw every change"
else echo "FAIL: the probe saw: $got"; fail=1; fi
exit $fail
