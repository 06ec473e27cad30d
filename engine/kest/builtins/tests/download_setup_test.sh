#!/usr/bin/env bash
# Whole setups that download: the real stub and KEST0001.DLL in a package
# with our download helper, against a loopback HTTP server (http_proxy
# unset). f34 writes the server's bytes; a 404 with flags 0 only fills
# INSTALL_RESULT, with flags 1 offers Abort/Retry and Retry asks the server
# again; f38 gives the helper's result; a server that never answers ends
# within the helper's 20 s idle deadline; a DDE end request stops a
# trickling download within a second; a file installed after f28 closed
# the package comes whole. Without a helper: message 15 with
# 11 and f38's -11. The status file says the run ended abnormally while it
# runs and Success after.
set -u
HELPER=$QM_BUILD/engine/download_helper/QMDLHELP.DLL
QM_NEED_TOOLS=$HELPER
. "$QM_SCRIPTS/run-test-env.sh"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
python3 "$QM_SOURCE/engine/download_helper/tests/http_server.py" 50000 13 5 >"$work/port" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; qm_run_cleanup' EXIT
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
[ -n "$port" ] || { echo "FAIL: no server"; exit 1; }
base=http://127.0.0.1:$port
win_dir=$c_drive/windows
count() { python3 -c "import urllib.request;print(urllib.request.urlopen('$base/count').read().decode())"; }

cat >"$work/script.src" <<SRC
script flags=0x20 progressMaximum=1000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Download Test"
status fileName="qmdlstat.mif" fileText="%6%: %7%" manufacturer="QM" product="Zib" version="1" serial="" uninstall=""
@MESSAGES@
records
event Main
Message style=2 title="Started" text="running"
CallDll flags=8 dll="" function="f28" arguments="" returns="" parameter=""
InstallFile entry=A flags=0 dest="C:\\\\qmdl\\\\a.txt" description="a.txt"
CallDll flags=8 dll="" function="f34" arguments="" returns="" parameter="0\\x7f$base/file\\x7fC:\\\\qmdl\\\\file.bin"
Message style=2 title="Fetched" text="[%INSTALL_RESULT%]"
CallDll flags=8 dll="" function="f34" arguments="" returns="" parameter="0\\x7f$base/missing\\x7fC:\\\\qmdl\\\\none.bin"
Message style=2 title="Quiet" text="[%INSTALL_RESULT%]"
CallDll flags=8 dll="" function="f34" arguments="" returns="" parameter="1\\x7f$base/missing\\x7fC:\\\\qmdl\\\\none.bin"
CallDll flags=8 dll="" function="f38" arguments="" returns="" parameter="$base/missing\\x7fTXT\\x7fRES\\x7f\\x7f"
Message style=2 title="Query" text="[%RES%]"
CallDll flags=8 dll="" function="f34" arguments="" returns="" parameter="0\\x7f$base/silent\\x7fC:\\\\qmdl\\\\silent.bin"
Message style=2 title="Silent" text="[%INSTALL_RESULT%]"
EndOfEvent
event Cancel
EndOfEvent
SRC
cat >"$work/trickle.src" <<SRC
script flags=0x20 progressMaximum=1000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Download Test"
@MESSAGES@
records
event Main
Message style=2 title="Slow" text="next: a slow download"
CallDll flags=8 dll="" function="f34" arguments="" returns="" parameter="0\\x7f$base/trickle\\x7fC:\\\\qmdl\\\\trickle.bin"
Message style=2 title="Not reached" text="[%INSTALL_RESULT%]"
EndOfEvent
event Cancel
Message style=2 title="Cancelled" text="cancelled"
EndOfEvent
SRC
for i in $(seq 0 53); do
  case $i in
    1) echo 'message 1 "Installation Aborted!"' ;;
    15) echo 'message 15 "Could not communicate to the network server, error %d."' ;;
    18) echo 'message 18 "Install"' ;;
    38) echo 'message 38 "Abort"' ;;
    39) echo 'message 39 "Retry"' ;;
    *) echo "message $i \"m$i\"" ;;
  esac
done >"$work/messages.src"
python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"  # a.txt and the billboard
"$MK" --manifest-only --manifest "$work/entries.txt" --entry A="$work/a.txt" ||
  { echo "FAIL: manifest"; exit 1; }
for f in script trickle; do
  sed -i -e "/@MESSAGES@/r $work/messages.src" -e '/@MESSAGES@/d' "$work/$f.src"
  "$SC" compile "$work/$f.src" -o "$work/$f.bin" --labels "$work/$f.labels" \
    --manifest "$work/entries.txt" ||
    { echo "FAIL: script $f"; exit 1; }
done
package() {  # output, script, extra arguments
  local out=$1 script=$2
  shift 2
  "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$out" --script "$work/$script.bin" \
    --bitmap "$work/billboard.dib" \
    --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" "$@" \
    --entry A="$work/a.txt" --labels "$work/$script.labels" --cancel-label Cancel --flags 0x10002 --title "Download Test"
}
package "$work/setup.exe" script --download-helper QMDLHELP.DLL="$HELPER" || { echo "FAIL: package"; exit 1; }
package "$work/trickle.exe" trickle --download-helper QMDLHELP.DLL="$HELPER" || { echo "FAIL: package"; exit 1; }
package "$work/nohelper.exe" script || { echo "FAIL: package"; exit 1; }
text_of() { drive text --class '#32770' --title "$1" --id 1005 --timeout 30 | tr -d '\r'; }

# ---- with the helper ----
mkdir -p "$c_drive/qmdl"
(run "$work/setup.exe"; echo $? >"$work/rc") &
pid=$!
drive wait --class '#32770' --title Started --timeout 30 >/dev/null || fail "no first message"
status=$(cat "$win_dir/qmdlstat.mif" 2>/dev/null)
[ "$status" = "Failed: Installation terminated abnormally." ] || fail "status during the run: '$status'"
drive answer --title Started --button 1 --timeout 10 >/dev/null
fetched=$(text_of Fetched)
[ "$fetched" = "[]" ] || fail "f34 of the file: INSTALL_RESULT reads '$fetched'"
drive answer --title Fetched --button 1 --timeout 10 >/dev/null
cmp -s "$work/a.txt" "$c_drive/qmdl/a.txt" || fail "f28: the file installed after it differs"
quiet=$(text_of Quiet)
case "$quiet" in
  "[Could not communicate to the network server, error "*) ;;
  *) fail "flags 0: INSTALL_RESULT reads '$quiet'" ;;
esac
python3 -c "import sys,urllib.request;open(sys.argv[1],'wb').write(urllib.request.urlopen('$base/data').read())" "$work/data"
cmp -s "$work/data" "$c_drive/qmdl/file.bin" ||
  fail "f34: the downloaded bytes differ: $(ls -l "$c_drive/qmdl" 2>&1; cmp "$work/data" "$c_drive/qmdl/file.bin" 2>&1)"
[ "$(count)" = 1 ] || fail "flags 0 asked the server $(count) times"
drive answer --title Quiet --button 1 --timeout 10 >/dev/null
# Flags 1: Abort/Retry; Retry asks again, then Abort.
drive wait --class '#32770' --title Install --timeout 30 >/dev/null || fail "flags 1: no Abort/Retry"
drive answer --title Install --button 3 --timeout 10 >/dev/null || fail "flags 1: no Retry"
for _ in $(seq 1 100); do [ "$(count)" = 3 ] && break; sleep 0.1; done
[ "$(count)" = 3 ] || fail "after a Retry the server was asked $(count) times in all, not 3"
drive wait --class '#32770' --title Install --timeout 30 >/dev/null || fail "flags 1: no second Abort/Retry"
drive answer --title Install --button 1 --timeout 10 >/dev/null || fail "flags 1: no Abort"
query=$(text_of Query)
case "$query" in "[-"*"]") ;; *) fail "f38 on a 404 gave '$query'" ;; esac
t0=$(date +%s.%N)
drive answer --title Query --button 1 --timeout 10 >/dev/null
silent=$(text_of Silent)
t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" 'BEGIN { exit !(b - a < 25.0) }' ||
  fail "a silent server held the download $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }') s"
case "$silent" in
  "[Could not communicate to the network server, error "*) ;;
  *) fail "silent server: INSTALL_RESULT reads '$silent'" ;;
esac
drive answer --title Silent --button 1 --timeout 10 >/dev/null
wait $pid
rc=$(cat "$work/rc")
[ "$rc" = 0 ] || fail "the run ended with $rc"
status=$(cat "$win_dir/qmdlstat.mif" 2>/dev/null)
[ "$status" = "Success: " ] || fail "status after the run: '$status'"

# ---- a DDE end request during a trickling download ----
SERVICE=QmDlTest
(run "$work/trickle.exe" "/M2:$SERVICE"; echo $? >"$work/rc") &
pid=$!
for _ in $(seq 1 30); do
  s=$(drive dde --service "$SERVICE" --topic '*' --request '*' --timeout 5 2>/dev/null | tr -d '\r')
  [ -n "$s" ] && break
  sleep 0.5
done
drive dde --service "$SERVICE" --topic '*' --request G >/dev/null || fail "trickle: no conversation"
drive answer --title Slow --button 1 --timeout 30 >/dev/null || fail "trickle: no first message"
sleep 2  # the download under way
# What a driver call costs by itself, to take out of the measure.
c0=$(date +%s.%N)
drive wait --class '#32770' --title Slow --timeout 0.1 >/dev/null 2>&1
c1=$(date +%s.%N)
t0=$(date +%s.%N)
drive dde --service "$SERVICE" --topic '*' --request E >/dev/null || fail "trickle: E refused"
drive wait --class '#32770' --title Cancelled --timeout 10 >/dev/null || fail "trickle: no cancel event"
t1=$(date +%s.%N)
took=$(awk -v a="$t0" -v b="$t1" -v c="$c0" -v d="$c1" 'BEGIN { print (b - a) - 2 * (d - c) }')
echo "trickle: ended $took s after the end request (driver cost taken out)"
awk -v t="$took" 'BEGIN { exit !(t < 1.0) }' || fail "trickle: the download went on $took s"
size=$(stat -c %s "$c_drive/qmdl/trickle.bin" 2>/dev/null || echo 0)
[ "$size" -lt 100 ] || fail "trickle: the whole file came ($size bytes)"
drive answer --title Cancelled --button 1 --timeout 10 >/dev/null
wait $pid
[ "$(cat "$work/rc")" = 1 ] || fail "trickle: result $(cat "$work/rc"), not 1"
drive wait --title "Not reached" --timeout 1 >/dev/null 2>&1 && fail "trickle: the run went on"

# ---- without a helper ----
rm -f "$c_drive/qmdl/"*
(run "$work/nohelper.exe"; echo $? >"$work/rc") &
pid=$!
drive answer --title Started --button 1 --timeout 30 >/dev/null || fail "no helper: no first message"
drive answer --title Fetched --button 1 --timeout 30 >/dev/null || fail "no helper: no second message"
quiet=$(text_of Quiet)
[ "$quiet" = "[Could not communicate to the network server, error 11.]" ] ||
  fail "no helper: INSTALL_RESULT reads '$quiet'"
drive answer --title Quiet --button 1 --timeout 10 >/dev/null
query=$(text_of Query)
[ "$query" = "[-11]" ] || fail "no helper: f38 gave '$query'"
drive answer --title Query --button 1 --timeout 10 >/dev/null
drive answer --title Silent --button 1 --timeout 30 >/dev/null || fail "no helper: no last message"
wait $pid
[ -e "$c_drive/qmdl/file.bin" ] && fail "no helper: a file was written"

[ $failures = 0 ] && echo PASS || { echo "$failures failures"; exit 1; }
