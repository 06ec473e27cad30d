#!/usr/bin/env bash
# Whole setups steered over DDE by the driver's client, which drains its
# queue after each transaction:
#   /M2 starts paused at the first record; variables set while paused
#   apply at once, PASSWORD is never answered (request and "V" dump);
#   a set during a message waits for the next record; "B" with two
#   offsets pauses at each, "B-1" steps, "B" alone lets the run end;
#   "E" during a message closes it, the cancel event runs once, exit 1;
#   without /M2 no conversation opens.
set -u -o pipefail
FIX=$QM_SOURCE/tests/engine
. "$QM_SCRIPTS/run-test-env.sh"
SERVICE=KestTest
dde() { drive dde --service "$SERVICE" "$@" | tr -d '\r'; }
status() { dde --topic '*' --request '*' --timeout "${1:-5}"; }
# Polls the status until it reads $1 (at most 15 s); prints the last one.
status_until() {
  local s i
  for i in $(seq 1 30); do
    s=$(status 5)
    [ "$s" = "$1" ] && break
    sleep 0.5
  done
  printf '%s\n' "$s"
}

python3 "$FIX/make_fixtures.py" "$work"
"$MK" --manifest-only --manifest "$work/entries.txt" --entry A="$work/a.txt" ||
  { echo "FAIL: manifest"; exit 1; }
{
  cat <<'SRC'
script flags=0x20 progressMaximum=300000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Remote Test"
SRC
  for i in $(seq 0 53); do
    case $i in
      1) echo 'message 1 "Installation Aborted!"' ;;
      18) echo 'message 18 "Install"' ;;
      27) echo 'message 27 "OK"' ;;
      28) echo 'message 28 "Cancel"' ;;
      31) echo 'message 31 "Do you want to quit the installation?"' ;;
      *) echo "message $i \"m$i\"" ;;
    esac
  done
  cat <<'SRC'
records
event Main
Message style=2 title="First" text="Dir %MAINDIR%"
:bp1
Message style=2 title="Second" text="Dir %MAINDIR%"
:bp2
Message style=2 title="Third" text="Third"
:last
EndOfEvent
event Cancel
Message style=2 title="Cancel Event" text="The cancel event ran"
EndOfEvent
SRC
} >"$work/script.src"
"$SC" compile "$work/script.src" -o "$work/script.bin" --manifest "$work/entries.txt" \
  --labels "$work/labels.txt" || { echo "FAIL: script"; exit 1; }
"$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/setup.exe" \
  --bitmap "$work/billboard.dib" --script "$work/script.bin" \
  --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
  --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
  --entry A="$work/a.txt" --labels "$work/labels.txt" --cancel-label Cancel --flags 0x10002 \
  --title "Remote Test" || { echo "FAIL: package"; exit 1; }
label() { awk -v n="$1" '$1 == "label" && $2 == n { print $3 }' "$work/labels.txt"; }
start=$(label RecordsStart) bp1=$(label bp1) bp2=$(label bp2) last=$(label last)
[ -n "$start" ] && [ -n "$bp1" ] && [ -n "$bp2" ] && [ -n "$last" ] || { echo "FAIL: labels"; exit 1; }

start_setup() {
  rm -f "$work/rc"
  (run "$work/setup.exe" "$@"; echo $? >"$work/rc") &
  setup_pid=$!
}
finish_setup() {
  wait "$setup_pid"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
}
message_text() { drive text --class '#32770' --title "$1" --id 1005 --timeout 20 | tr -d '\r'; }

# ---- steering a run ----
start_setup "/M2:$SERVICE"
s=$(status 30)
[ "$s" = "S$start" ] || fail "steer: status '$s', not paused at S$start"
dde --topic PASSWORD --execute secret >/dev/null || fail "steer: PASSWORD set refused"
dde --topic MAINDIR --execute 'C:\Zib' >/dev/null || fail "steer: MAINDIR set refused"
p=$(dde --topic PASSWORD --request x)
[ -z "$p" ] || fail "steer: PASSWORD answered '$p'"
d=$(dde --topic MAINDIR --request x)
[ "$d" = 'C:\Zib' ] || fail "steer: MAINDIR reads '$d' while paused"
dde --topic '*' --request N --slot 17 | grep -qx '%PASSWORD%' || fail "steer: N lacks PASSWORD"
v=$(dde --topic '*' --request V --slot 256)
printf '%s\n' "$v" | grep -qx 'C:\\Zib' || fail "steer: V lacks MAINDIR's value"
printf '%s\n' "$v" | grep -q secret && fail "steer: V shows the password"
out=$(drive dde --service "$SERVICE" --topic ABCDEFGHIJKLMNO --execute x 2>&1)
[ $? = 4 ] || fail "steer: a 15-character topic was set ($out)"
dde --topic '*' --request "B$bp1 $bp2" >/dev/null || fail "steer: B refused"
dde --topic '*' --request G >/dev/null
t=$(message_text First)
[ "$t" = 'Dir C:\Zib' ] || fail "steer: the first message reads '$t'"
# A set while the message (a record) runs waits for the next record.
dde --topic MAINDIR --execute 'C:\Late' >/dev/null || fail "steer: late set refused"
d=$(dde --topic MAINDIR --request x)
[ "$d" = 'C:\Zib' ] || fail "steer: a set applied in the middle of a record ('$d')"
drive answer --title First --timeout 10 >/dev/null
s=$(status_until "S$bp1")
[ "$s" = "S$bp1" ] || fail "steer: status '$s', not S$bp1"
d=$(dde --topic MAINDIR --request x)
[ "$d" = 'C:\Late' ] || fail "steer: the late set is missing before the next record ('$d')"
dde --topic '*' --request G >/dev/null
t=$(message_text Second)
[ "$t" = 'Dir C:\Late' ] || fail "steer: the second message reads '$t'"
drive answer --title Second --timeout 10 >/dev/null
s=$(status_until "S$bp2")
[ "$s" = "S$bp2" ] || fail "steer: status '$s', not S$bp2"
dde --topic '*' --request B-1 >/dev/null
dde --topic '*' --request G >/dev/null
drive answer --title Third --timeout 20 >/dev/null || fail "steer: no third message"
s=$(status_until "S$last")
[ "$s" = "S$last" ] || fail "steer: step mode status '$s', not S$last"
dde --topic '*' --request B >/dev/null
dde --topic '*' --request G >/dev/null
finish_setup
[ "$rc" = 0 ] || fail "steer: result $rc, not 0"

# ---- end request during a message ----
start_setup "/M2:$SERVICE"
s=$(status 30)
[ "$s" = "S$start" ] || fail "end: status '$s'"
dde --topic '*' --request G >/dev/null
drive wait --class '#32770' --title First --timeout 20 >/dev/null || fail "end: no first message"
dde --topic '*' --request E >/dev/null
drive gone --class '#32770' --title First --timeout 10 >/dev/null || fail "end: the message stayed open"
drive wait --class '#32770' --title "Cancel Event" --timeout 20 >/dev/null || fail "end: no cancel event"
s=$(status 10)
case "$s" in E*) ;; *) fail "end: status '$s' after E" ;; esac
drive answer --title "Cancel Event" --timeout 10 >/dev/null
drive gone --class '#32770' --title "Cancel Event" --timeout 10 >/dev/null
drive wait --class '#32770' --title "Cancel Event" --timeout 3 >/dev/null 2>&1 && fail "end: the cancel event ran twice"
drive answer --title "Second" --timeout 1 >/dev/null 2>&1 && fail "end: the run went on after E"
finish_setup
[ "$rc" = 1 ] || fail "end: result $rc, not 1"

# ---- without /M2 no other program reaches the run ----
start_setup
drive wait --class '#32770' --title First --timeout 30 >/dev/null || fail "plain: no first message"
for name in KestInst KestTest; do
  SERVICE=$name
  drive dde --service $name --topic '*' --request '*' --timeout 2 >/dev/null 2>&1
  [ $? = 3 ] || fail "plain: a conversation with $name opened"
done
for title in First Second Third; do drive answer --title $title --timeout 20 >/dev/null; done
finish_setup
[ "$rc" = 0 ] || fail "plain: result $rc, not 0"

[ $failures = 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures = 0 ]
