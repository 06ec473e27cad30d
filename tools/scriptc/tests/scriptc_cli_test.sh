#!/usr/bin/env bash
# scriptc on the command line: compile with a manifest and a label map,
# dump, compile the dump to the same bytes, and refuse bad input with the
# file and line.
set -u
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

{
  echo 'script flags=0x04'
  echo 'language name="English"'
  echo 'title "Setup"'
  for i in $(seq 0 53); do echo "message $i \"m$i\""; done
  echo 'records'
  echo 'event Main'
  echo 'InstallFile entry=APP dest="%TEMP%\\app.dll" description="App"'
  echo 'If "" expr [ 2 3 add ]'
  echo '  AddLogText text="five"'
  echo 'End'
  echo 'EndOfEvent'
  echo 'event CancelEvent'
  echo 'EndOfEvent'
} > "$w/a.src"
echo 'entry APP start=10 end=20 size=30 crc=0x0000ABCD date=1 time=2' > "$w/m"

"$SCRIPTC" compile "$w/a.src" -o "$w/a.bin" --manifest "$w/m" --labels "$w/a.labels"
check "compile succeeds" '[ $? = 0 ] && [ -s "$w/a.bin" ]'
check "label map names the events" 'grep -q "^label Main [0-9]*$" "$w/a.labels" && grep -q "^label CancelEvent [0-9]*$" "$w/a.labels"'
size=$(stat -c %s "$w/a.bin")
check "ScriptEnd is the script length" 'grep -q "^label ScriptEnd $size$" "$w/a.labels"'
"$SCRIPTC" dump "$w/a.bin" --labels "$w/a.labels" -o "$w/b.src"
check "dump shows the expression" 'grep -q "If expr \[ 2 3 add \]" "$w/b.src"'
check "dump shows the labels" 'grep -q "^:CancelEvent$" "$w/b.src"'
"$SCRIPTC" compile "$w/b.src" -o "$w/b.bin" --labels "$w/b.labels"
check "dump compiles to the same bytes" 'cmp -s "$w/a.bin" "$w/b.bin"'
check "and the same labels" 'cmp -s "$w/a.labels" "$w/b.labels"'

{ cat "$w/a.src"; echo 'If A eq "1"'; } > "$w/bad.src"
err=$("$SCRIPTC" compile "$w/bad.src" -o "$w/bad.bin" --manifest "$w/m" 2>&1)
rc=$?
check "unbalanced block refused" '[ $rc = 1 ] && echo "$err" | grep -q "bad.src:[0-9]*: block opened here is not closed"'
check "no output for refused input" '[ ! -e "$w/bad.bin" ]'
err=$("$SCRIPTC" compile "$w/a.src" -o "$w/c.bin" 2>&1)
check "entry without manifest refused" 'echo "$err" | grep -q "entry .APP. is not in the manifest"'
head -c 50 "$w/a.bin" > "$w/cut.bin"
err=$("$SCRIPTC" dump "$w/cut.bin" 2>&1)
check "cut header refused by the dumper" '[ $? != 0 ] && echo "$err" | grep -q "does not frame"'
"$SCRIPTC" frobnicate x >/dev/null 2>&1
check "bad usage exits 2" '[ $? = 2 ]'
exit $fail
