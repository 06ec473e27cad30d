#!/usr/bin/env bash
# The package builder's command line: manifest before and after the script,
# label map, reproducible output, read-back check and clear refusals.
#   mkpackage_cli_test.sh MKPACKAGE
set -u
mk=$1
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
fail=0
check() { if eval "$2"; then :; else echo "FAIL: $1"; fail=1; fi; }

# A stub image: the signature, the size marker, some bytes.
{ printf 'MZ\x90\x00\x03'; head -c 300 /dev/zero; printf 'QMSTUB\xa7\x5c\x00\x00\x00\x00'; head -c 700 /dev/zero; } > "$w/stub.exe"
printf 'bitmap' > "$w/bmp"; printf 'script bytes' > "$w/script"; head -c 5000 /dev/urandom > "$w/engine"
printf 'hello\n' > "$w/a.txt"; seq 1 3000 > "$w/b.txt"
printf '# labels\nlabel ExitEvent 120\nlabel CancelEvent 4567\n' > "$w/labels"
entries=(--entry A.TXT="$w/a.txt" --entry B.TXT="$w/b.txt")
common=(--no-launcher --stub "$w/stub.exe" --bitmap "$w/bmp" --script "$w/script" --engine KEST0001.DLL="$w/engine"
        "${entries[@]}" --date "2026-03-04 05:06:08")

"$mk" --manifest-only --manifest "$w/early.manifest" "${entries[@]}" --date "2026-03-04 05:06:08"
check "manifest-only runs" '[ $? = 0 ] && [ -s "$w/early.manifest" ]'
"$mk" "${common[@]}" -o "$w/setup.exe" --manifest "$w/full.manifest" \
  --labels "$w/labels" --exit-label ExitEvent --cancel-label CancelEvent
check "full build runs" '[ -s "$w/setup.exe" ]'
check "manifest lines do not depend on the script" \
  'diff <(grep "^entry" "$w/early.manifest") <(grep "^entry" "$w/full.manifest") >/dev/null'
check "manifest has one line per record entry" '[ $(grep -c "^entry" "$w/full.manifest") = 2 ]'
check "manifest line format" \
  'grep -Eq "^entry A.TXT start=0 end=[0-9]+ size=6 crc=0x[0-9A-F]{8} date=[0-9]+ time=[0-9]+$" "$w/full.manifest"'

out=$("$mk" --check "$w/setup.exe" --no-launcher --manifest "$w/full.manifest")
check "check reads every entry back" '[ "$(echo "$out" | tail -1)" = ok ]'
check "event offsets from the label map" 'echo "$out" | grep -q "exitEventOffset=120 cancelEventOffset=4567"'
check "unzip tests the setup file" 'unzip -tq "$w/setup.exe" >/dev/null 2>&1'
check "unzip extracts the entry" '[ "$(unzip -p "$w/setup.exe" A.TXT)" = hello ]'

# Without --date (its value becomes the title), the dates come from the
# environment, not from the files' times.
SOURCE_DATE_EPOCH=1700000000 "$mk" "${common[@]/--date/--title}" -o "$w/r1.exe" 2>/dev/null
touch -d "2001-02-03 04:05:06" "$w/a.txt"
SOURCE_DATE_EPOCH=1700000000 "$mk" "${common[@]/--date/--title}" -o "$w/r2.exe" 2>/dev/null
check "SOURCE_DATE_EPOCH gives the same bytes" 'cmp -s "$w/r1.exe" "$w/r2.exe"'
"$mk" "${common[@]/--date/--title}" -o "$w/m.exe"
check "without a fixed date an entry takes its file's time" \
  'unzip -l "$w/m.exe" A.TXT | grep -q "2001-02-03 04:05"'

raw=$("$mk" "${common[@]}" --raw -o "$w/raw.exe" && "$mk" --check "$w/raw.exe" --no-launcher | grep headerFlags)
check "raw mode clears bit 8" 'echo "$raw" | grep -q "headerFlags=0x00000000"'

# Refusals: a clear message, a failing exit code, no output file.
refuse() {  # name, expected text, args...
  local name=$1 want=$2; shift 2
  rm -f "$w/bad.exe"
  local msg; msg=$("$mk" "$@" 2>&1 >/dev/null); local rc=$?
  check "$name: refused" '[ $rc != 0 ]'
  check "$name: says '$want' (got: $msg)" 'echo "$msg" | grep -q -- "$want"'
  check "$name: no output left" '[ ! -e "$w/bad.exe" ] && [ ! -e "$w/bad.exe.tmp" ]'
}
refuse "unknown label" "not in the label map" "${common[@]}" -o "$w/bad.exe" --labels "$w/labels" --exit-label Nope
refuse "label without a map" "need --labels" "${common[@]}" -o "$w/bad.exe" --exit-label ExitEvent
refuse "missing input" "cannot open" "${common[@]}" -o "$w/bad.exe" --entry C.TXT="$w/none"
refuse "duplicate entry name" "given twice" "${common[@]}" -o "$w/bad.exe" --entry A.TXT="$w/a.txt"
refuse "bad entry option" "NAME=FILE" "${common[@]}" -o "$w/bad.exe" --entry "$w/a.txt"
refuse "bad date" "bad value" "${common[@]}" -o "$w/bad.exe" --date 1979-01-01
refuse "unknown option" "unknown option" "${common[@]}" -o "$w/bad.exe" --frobnicate
printf 'label X\n' > "$w/badlabels"
refuse "broken label map" "line 1" "${common[@]}" -o "$w/bad.exe" --labels "$w/badlabels" --exit-label X
head -c 2000 "$w/setup.exe" > "$w/cut.exe"
msg=$("$mk" --check "$w/cut.exe" --no-launcher 2>&1); rc=$?
check "check refuses a cut file (got: $msg)" '[ $rc = 1 ] && echo "$msg" | grep -q truncated'

[ $fail = 0 ] && echo "all passed"
exit $fail
