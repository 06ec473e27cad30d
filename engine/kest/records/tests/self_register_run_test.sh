#!/usr/bin/env bash
# Whole silent runs of the real stub and engine with the registration helper
# in the package: files installed with QueueSelfRegister are registered at
# the normal end of the run and logged; a data file is never queued; a
# test-mode run registers nothing; no temporary file is left.
set -u
FIX=$QM_SELFREG_FIXTURES
. "$QM_SCRIPTS/run-test-env.sh"
python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"
printf 'plain data, never registered\r\n' >"$work/data.txt"
temp_dir=$(find "$c_drive/users" -maxdepth 4 -type d -iname temp | head -1)

entries=(--entry S="$FIX/qmsrmark.dll" --entry P="$FIX/qmsrprog.exe" --entry D="$work/data.txt")
"$MK" --manifest-only --manifest "$work/entries.txt" "${entries[@]}" || { echo "FAIL: manifest"; exit 1; }
{
  echo 'script flags=0x00 progressMaximum=1000 options=0x00'
  echo 'logPath "C:\\kest_logs\\final.log"'
  echo 'font face="MS Sans Serif" size=8 charset=0'
  echo 'language name="English"'
  echo 'title "Self-Registration Run"'
  for i in $(seq 0 53); do echo "message $i \"m$i\""; done
  echo 'records'
  echo 'event Main'
  echo 'InstallFile entry=S flags=0x1000 dest="C:\\kest_sr\\qmsrmark.dll" description="server"'
  echo 'InstallFile entry=P flags=0x1000 dest="C:\\kest_sr\\qmsrprog.exe" description="program"'
  echo 'InstallFile entry=D flags=0x1000 dest="C:\\kest_sr\\data.txt" description="data"'
  echo 'EndOfEvent'
} >"$work/script.src"
"$SC" compile "$work/script.src" -o "$work/script.bin" --manifest "$work/entries.txt" ||
  { echo "FAIL: script"; exit 1; }
"$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/setup.exe" \
  --bitmap "$work/billboard.dib" --script "$work/script.bin" \
  --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
  --register-helper OCXREG32.EXE="$B/engine/ocxreg32/OCXREG32.exe" \
  --disk-prompt FILE0008.DAT="$work/prompt.dat" "${entries[@]}" \
  --flags 0x10002 --title "Self-Registration Run" >/dev/null || { echo "FAIL: package"; exit 1; }

out=$c_drive/kest_sr
final=$c_drive/kest_logs/final.log
leftovers() {
  find "$temp_dir" "$c_drive/windows/temp" -maxdepth 1 -type f \( -iname 'qm*' -o -iname '~qm*' \) 2>/dev/null
}

run "$work/setup.exe" /S /T
rc=$?
[ "$rc" = 0 ] || fail "test-mode run: result $rc"
[ -e "$out/qmsrmark.dll.mark" ] && fail "test mode registered the server"
[ -e "$out/qmsrprog.exe.cmd" ] && fail "test mode started the program"

run "$work/setup.exe" /S
rc=$?
[ "$rc" = 0 ] || fail "run: result $rc"
[ -f "$out/qmsrmark.dll" ] || fail "the server was not installed"
[ -f "$out/qmsrmark.dll.mark" ] || fail "the server was not registered"
grep -qi '^C:\\kest_sr$' <(tr -d '\r' <"$out/qmsrmark.dll.mark" 2>/dev/null; echo) ||
  fail "the helper did not run in the server's folder: $(cat "$out/qmsrmark.dll.mark" 2>/dev/null)"
grep -qi '^"C:\\kest_sr\\qmsrprog.exe" /REGSERVER' "$out/qmsrprog.exe.cmd" 2>/dev/null ||
  fail "the program's command line: $(cat "$out/qmsrprog.exe.cmd" 2>/dev/null)"
[ -f "$final" ] || fail "no final log"
grep -qi $'^Self-Register: C:\\\\kest_sr\\\\qmsrmark.dll\r$' "$final" ||
  fail "no log line for the server: $(grep -i register "$final")"
grep -qi $'^Self-Register: C:\\\\kest_sr\\\\qmsrprog.exe\r$' "$final" ||
  fail "no log line for the program: $(grep -i register "$final")"
grep -qi 'Self-Register: .*data.txt' "$final" && fail "the data file was queued"
[ "$(grep -c 'Self-Register' "$final")" = 2 ] || fail "registration lines: $(grep -i register "$final")"
left=$(leftovers)
[ -z "$left" ] || fail "temporary files left: $left"

[ $failures = 0 ] || exit 1
echo "self-registration runs: ok"
