#!/usr/bin/env bash
# Whole silent runs of the real stub and engine for the install log:
#   two runs append twice to the final log, each with its header;
#   record 0x1E mode 1 before the end of the run discards the whole log;
#   mode 2 sends the rest of the run to a second final log;
#   a test-mode run leaves the final log as it was.
# No temporary log is left behind.
set -u
. "$QM_SCRIPTS/run-test-env.sh"
python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"
temp_dir=$(find "$c_drive/users" -maxdepth 4 -type d -iname temp | head -1)

# build NAME RECORDS: a setup whose main event holds RECORDS.
build() {
  local name=$1 records=$2
  {
    echo 'script flags=0x00 progressMaximum=1000 options=0x40'
    # Expanded when the log closes.
    echo 'logPath "%WIN%\\..\\kest_logs\\final.log"'
    echo 'font face="MS Sans Serif" size=8 charset=0'
    echo 'language name="English"'
    echo 'title "Log Run"'
    for i in $(seq 0 53); do echo "message $i \"m$i\""; done
    echo 'records'
    echo 'event Main'
    printf '%s\n' "$records"
    echo 'EndOfEvent'
  } >"$work/$name.src"
  "$SC" compile "$work/$name.src" -o "$work/$name.bin" || { echo "FAIL: script $name"; exit 1; }
  "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/$name.exe" \
    --bitmap "$work/billboard.dib" --script "$work/$name.bin" \
    --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
    --disk-prompt FILE0008.DAT="$work/prompt.dat" --flags 0x10002 --title "Log Run" \
    >/dev/null || { echo "FAIL: package $name"; exit 1; }
}
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
no_temp_logs() {
  local left
  left=$(find "$temp_dir" "$c_drive/windows/temp" -maxdepth 1 -type f \( -iname 'qmg*' -o -iname 'qmi*' \) 2>/dev/null)
  [ -z "$left" ] || fail "$1: temporary logs left: $left"
}

build plain 'AddLogText text="RegDB TREE: Software\\Kest\r\nRegDB Root: 1\r\n"'
build sysinfo 'GetSystemInfo selector=1 variable="WINVER" parameter=""
GetSystemInfo selector=13 variable="PKG" parameter=""
GetSystemInfo selector=14 variable="SIZE" parameter="%PKG%"
GetSystemInfo selector=30 variable="NONE" parameter="x"
AddLogText text="ver=%WINVER% size=%SIZE% none=[%NONE%]\r\npkg=%PKG%\r\n"'
build discard 'AddLogText text="never kept\r\n"
LogControl mode=1 path=""
AddLogText text="paused\r\n"'
build switch 'AddLogText text="first part\r\n"
LogControl mode=2 path="C:\\kest_logs\\second.log"
AddLogText text="second part\r\n"'

final=$c_drive/kest_logs/final.log
run "$work/plain.exe" /S || fail "first run failed"
[ -f "$final" ] || fail "no final log after the first run"
run "$work/plain.exe" /S || fail "second run failed"
[ "$(count "$final" 'Installation Started')" = 2 ] || fail "two runs did not write two headers: $(cat "$final")"
[ "$(count "$final" 'RegDB TREE: Software\\Kest')" = 2 ] || fail "the script's text is not there twice"
grep -q $'^Source: .*plain.exe | [0-9][0-9]-[0-9][0-9]-[0-9]\\{4\\} | [0-9:]* | [0-9]*\r$' "$final" ||
  fail "the header's source line has no detail with ScriptOptions 0x40: $(grep Source "$final")"
head -c 27 "$final" | grep -q '^\*\*\*  Installation Started ' || fail "the log does not start with its header"
[ "$(tr -cd '\n' <"$final" | wc -c)" = "$(tr -cd '\r' <"$final" | wc -c)" ] || fail "lines not ended by CR LF"
no_temp_logs "plain runs"

before=$(md5sum <"$final")
run "$work/discard.exe" /S || fail "discarding run failed"
[ "$before" = "$(md5sum <"$final")" ] || fail "a paused log was appended: $(tail -5 "$final")"
no_temp_logs "discard"

run "$work/plain.exe" /S /T || fail "test-mode run failed"
[ "$before" = "$(md5sum <"$final")" ] || fail "a test-mode run changed the final log"
no_temp_logs "test mode"

run "$work/switch.exe" /S || fail "switching run failed"
second=$c_drive/kest_logs/second.log
grep -q 'first part' "$final" || fail "the first part did not reach the first log"
grep -q 'second part' "$final" && fail "the second part reached the first log"
grep -q 'second part' "$second" || fail "the second part did not reach the second log"
[ "$(count "$second" 'Installation Started')" = 1 ] || fail "the second log has no header of its own"
no_temp_logs "switch"

# Record 0x15 through the interpreter: facts into variables that the next
# records read.
run "$work/sysinfo.exe" /S || fail "system-information run failed"
size=$(stat -c %s "$work/sysinfo.exe")
grep -q $'^ver=[0-9]*\\.[0-9]*\\.[0-9]* size='"$size"$' none=\\[\\]\r$' "$final" ||
  fail "record 0x15 values: $(grep '^ver=' "$final")"
grep -q $'^pkg=.*sysinfo.exe\r$' "$final" || fail "package path: $(grep '^pkg=' "$final")"

[ $failures = 0 ] || exit 1
echo "install log runs: ok"
