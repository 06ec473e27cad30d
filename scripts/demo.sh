#!/usr/bin/env bash
# Builds a setup executable with the host package builder and runs it under
# Wine in a fresh prefix, as a user would start it:
#   demo.sh BUILD_DIR          (BUILD_DIR holds host/ and win32/)
# The stub is the installer stub with the stand-in engine when both are
# built, else the launcher tests' stand-in stub; both record what they were
# handed in C:\standin.log. QM_DEMO_STUB and QM_DEMO_ENGINE name others.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: demo.sh BUILD_DIR}
host=$build/host
win32=$build/win32
out=$build/demo
mkpackage=$host/tools/mkpackage/mkpackage
launcher=$win32/launcher/LAUNCHER.exe
if [ -z "${QM_DEMO_STUB:-}" ] && [ -e "$win32/stub/STUB32.exe" ] && [ -e "$win32/stub/kest_standin.dll" ]; then
  stub=$win32/stub/STUB32.exe
  engine=$win32/stub/kest_standin.dll
else
  stub=${QM_DEMO_STUB:-$win32/launcher/STANDIN.exe}
  engine=${QM_DEMO_ENGINE:-$stub}  # any bytes serve as the engine for the stand-in stub
fi

step() { printf '\n== %s\n' "$*"; }
need() { [ -e "$1" ] || { echo "demo: missing $1 (run make win32 first)" >&2; exit 1; }; }
for f in "$mkpackage" "$launcher" "$stub" "$engine"; do need "$f"; done

# --- the package's inputs -------------------------------------------------
make_inputs() {
  rm -rf "$out" && mkdir -p "$out/in"
  # Billboard: a packed 24-bit bitmap, no file header.
  python3 - "$out/in/billboard.dib" <<'PY'
import struct, sys
w, h = 320, 120
rows = b''.join(bytes([0x90, 0x40 + y, 0x20] * w) for y in range(h))
open(sys.argv[1], 'wb').write(struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
PY
  printf 'script stand-in\n' > "$out/in/script.bin"
  cp "$engine" "$out/in/KEST0001.DLL"
  printf 'Thank you for installing.\r\n' > "$out/in/README.TXT"
  seq 1 20000 > "$out/in/NUMBERS.TXT"
}

# --- the setup executable -------------------------------------------------
build_setup() {
  "$mkpackage" --launcher "$launcher" --stub "$stub" -o "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" \
    --bitmap "$out/in/billboard.dib" --script "$out/in/script.bin" --engine "$out/in/KEST0001.DLL" \
    --entry README.TXT="$out/in/README.TXT" --entry NUMBERS.TXT="$out/in/NUMBERS.TXT" \
    --gradient 0,0,128,0,0,-128 --title "Demo Setup" --status "Initializing Kest Installation Wizard..." \
    --version 1.0.0.1 --product "Demo" --description "Demo setup"
  "$mkpackage" --check "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" | sed 's/^/  /'
  unzip -l "$out/SETUP.EXE" | sed 's/^/  /'
}

# --- one run under Wine ---------------------------------------------------
run_setup() {
  export QM_BUILD=$win32
  . "$here/wine-env.sh"
  unset DISPLAY
  qm_wine_display  # our own display, so that a screenshot can be taken
  local prefix rc pid
  prefix=$(qm_wine_fresh_prefix)
  cp "$out/SETUP.EXE" "$prefix/drive_c/SETUP.EXE"
  set +e
  QM_WINEPREFIX=$prefix QM_STANDIN_LOG='C:\standin.log' QM_STANDIN_PUMP_MS=3000 \
    "$here/wine-run" 'C:\SETUP.EXE' /T "quoted arguments" 2>/dev/null &
  pid=$!
  sleep 2.5
  import -window root "$out/screenshot.png" 2>/dev/null || true
  wait "$pid"
  rc=$?
  set -e
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  echo "  launcher exit code: $rc"
  if [ -f "$prefix/drive_c/standin.log" ]; then
    report_log "$prefix/drive_c/standin.log"
  else
    echo "  the stub left no record"
  fi
  local left
  left=$(find "$prefix/drive_c/users" \( -iname 'QMR*.tmp' -o -iname 'QMC*.tmp' \) 2>/dev/null | wc -l)
  echo "  temporary copies left (stub copy, engine file): $left"
  qm_wine_drop_prefix "$prefix"
  [ -n "${QM_XVFB_PID:-}" ] && kill "$QM_XVFB_PID" 2>/dev/null || true
}

# What the stand-in recorded; a command line in hex is shown with its 0x7F.
report_log() {
  local hex
  hex=$(sed -n 's/^cmdhex=//p' "$1" | tr -d '\r')
  if [ -n "$hex" ]; then
    printf '  stub command line: %s\n' \
      "$(python3 -c 'import sys; print(bytes.fromhex(sys.argv[1]).decode("latin-1").replace("\x7f", "<0x7F>"))' "$hex")"
  fi
  grep -v '^cmdhex=' "$1" | tr -d '\r' | sed 's/^/  recorded /'
}

step "inputs";           make_inputs
step "setup executable"; build_setup
printf '  stub %s (%s bytes)\n' "$(basename "$stub")" "$(stat -c %s "$stub")"
printf '  launcher %s bytes, setup executable %s bytes\n' "$(stat -c %s "$launcher")" "$(stat -c %s "$out/SETUP.EXE")"
step "run under Wine";   run_setup
echo
echo "demo: setup executable at $out/SETUP.EXE"
[ -f "$out/screenshot.png" ] && echo "demo: screenshot at $out/screenshot.png"
exit 0
