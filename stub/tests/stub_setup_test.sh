#!/usr/bin/env bash
# The stub inside setup executables made by the package builder, run under
# Wine in a fresh prefix: the launcher form (ZIP entries) and the stub-only
# form (raw entries). The stand-in engine records what it received.
set -euo pipefail
: "${QM_BUILD:?}" "${QM_HOST_TOOLS:?}" "${QM_SCRIPTS:?}"
mkpackage=$QM_HOST_TOOLS/mkpackage/mkpackage
launcher=$QM_BUILD/launcher/LAUNCHER.exe
stub=$QM_BUILD/stub/STUB32T.exe
engine=$QM_BUILD/stub/kest_standin.dll
for f in "$mkpackage" "$launcher" "$stub" "$engine"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done

work=$(mktemp -d)
. "$QM_SCRIPTS/wine-env.sh"
prefix=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$prefix"; rm -rf "$work"' EXIT
fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fail=1; fi
}
field() { sed -n "s/^$1=//p" "$prefix/drive_c/standin.log" | tr -d '\r'; }

# A 24-bit billboard bitmap (packed, no file header) and a script stand-in.
python3 - "$work/billboard.dib" <<'PY'
import struct, sys
w, h = 64, 32
rows = b''.join(bytes([0x40, 0x80, 0xC0] * w) for _ in range(h))
open(sys.argv[1], 'wb').write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
PY
head -c 30000 /dev/urandom | base64 > "$work/script.bin"
seq 1 5000 > "$work/NUMBERS.TXT"

common=(--bitmap "$work/billboard.dib" --script "$work/script.bin" --engine "KEST0001.DLL=$engine"
        --entry "NUMBERS.TXT=$work/NUMBERS.TXT" --title "Stub Test" --date "2020-01-01 00:00:00")
"$mkpackage" --launcher "$launcher" --stub "$stub" -o "$work/SETUP.EXE" "${common[@]}" >/dev/null
"$mkpackage" --no-launcher --raw --stub "$stub" -o "$work/SETUP2.EXE" "${common[@]}" >/dev/null
cp "$work/SETUP.EXE" "$work/SETUP2.EXE" "$prefix/drive_c/"

run() {  # run EXE ARGS...: the exit code
  rm -f "$prefix/drive_c/standin.log"
  set +e
  QM_WINEPREFIX=$prefix QM_STANDIN_LOG='C:\standin.log' "$QM_SCRIPTS/wine-run" "$@" 2>/dev/null
  local rc=$?
  set -e
  WINEPREFIX=$prefix wineserver -w
  return $rc
}
leftovers() { find "$prefix/drive_c/users" \( -iname 'QMR*.tmp' -o -iname 'QMC*.tmp' \) | wc -l; }

rc=0; run 'C:\SETUP.EXE' /S || rc=$?
check "launcher form: exit code" 0 "$rc"
[ -f "$prefix/drive_c/standin.log" ] || { echo "FAIL: launcher form: the engine was not called"; exit 1; }
check "launcher form: engine arguments" "/S" "$(field args)"
check "launcher form: package path" 'C:\SETUP.EXE' "$(field packagePath)"
check "launcher form: silent" 1 "$(field silent)"
check "launcher form: ZIP entries" 1 "$(( 0x$(field headerFlags) >> 8 & 1 ))"
check "launcher form: error byte" 0 "$(field errorCode)"
check "launcher form: temporary copies left" 0 "$(leftovers)"

rc=0; run 'C:\SETUP2.EXE' /S quoted "two words" || rc=$?
check "stub-only form: exit code" 0 "$rc"
check "stub-only form: engine arguments" '/S quoted "two words"' "$(field args)"
check "stub-only form: package path" 'C:\SETUP2.EXE' "$(field packagePath)"
check "stub-only form: raw entries" 0 "$(( 0x$(field headerFlags) >> 8 & 1 ))"
check "stub-only form: temporary copies left" 0 "$(leftovers)"
exit $fail
