#!/usr/bin/env bash
# Builds a setup executable from the shipped modules and a small compiled
# script, runs it under Wine in a fresh prefix as a user would, answers its
# messages with the GUI driver and prints what happened:
#   demo.sh BUILD_DIR          (BUILD_DIR holds host/ and win32/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: demo.sh BUILD_DIR}
host=$build/host
win32=$build/win32
out=$build/demo
mkpackage=$host/tools/mkpackage/mkpackage
scriptc=$host/tools/scriptc/scriptc
launcher=$win32/launcher/LAUNCHER.exe
stub=$win32/stub/STUB32.exe
engine=$win32/engine/kest/dll/KEST0001.DLL
driver=$win32/tests/driver/qmdriver.exe

step() { printf '\n== %s\n' "$*"; }
need() { [ -e "$1" ] || { echo "demo: missing $1 (run make win32 first)" >&2; exit 1; }; }
for f in "$mkpackage" "$scriptc" "$launcher" "$stub" "$engine" "$driver"; do need "$f"; done

# --- the package's inputs -------------------------------------------------
make_inputs() {
  rm -rf "$out" && mkdir -p "$out/in"
  python3 - "$out/in" <<'PY'
import os, random, struct, sys
out = sys.argv[1]
w, h = 240, 120  # an 8-bit billboard: a blue-to-purple ramp
header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, w * h, 0, 0, 256, 0)
palette = b''.join(struct.pack('<BBBB', 255, i // 2, i, 0) for i in range(256))
pixels = bytes((y * 2) & 0xFF for y in range(h) for x in range(w))
open(os.path.join(out, 'billboard.dib'), 'wb').write(header + palette + pixels)
open(os.path.join(out, 'README.TXT'), 'wb').write(b'Thank you for trying the demo setup.\r\n' * 2000)
rng = random.Random(1)
open(os.path.join(out, 'DATA.BIN'), 'wb').write(bytes(rng.getrandbits(8) for _ in range(300000)))
open(os.path.join(out, 'prompt.dat'), 'wb').write(b'\0' * 16)
open(os.path.join(out, 'helper.exe'), 'wb').write(b'MZ helper stand-in' * 8)
PY
  # The script's message table: every one of the 54, the used ones worded.
  for i in $(seq 0 53); do
    grep "^message $i " "$here/demo/messages.src" || echo "message $i \"m$i\""
  done >"$out/in/messages.src"
  sed -e "/@MESSAGES@/r $out/in/messages.src" -e '/@MESSAGES@/d' "$here/demo/demo.src" >"$out/in/demo.src"
}

# --- the setup executable -------------------------------------------------
build_setup() {
  local entries=(--entry README.TXT="$out/in/README.TXT" --entry DATA.BIN="$out/in/DATA.BIN")
  "$mkpackage" --manifest-only --manifest "$out/entries.txt" "${entries[@]}"
  "$scriptc" compile "$out/in/demo.src" -o "$out/in/script.bin" --manifest "$out/entries.txt" \
    --labels "$out/labels.txt"
  "$mkpackage" --launcher "$launcher" --stub "$stub" -o "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" \
    --bitmap "$out/in/billboard.dib" --script "$out/in/script.bin" \
    --engine KEST0001.DLL="$engine" --register-helper OCXREG32.EXE="$out/in/helper.exe" \
    --disk-prompt FILE0008.DAT="$out/in/prompt.dat" "${entries[@]}" \
    --labels "$out/labels.txt" --cancel-label Cancel --flags 0x10102 \
    --title "Zib Demo Setup" --status "Initializing Kest Installation Wizard..." \
    --version 1.0.0.1 --product "Zib Demo" --description "Zib demo setup"
  "$mkpackage" --check "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" | sed 's/^/  /'
}

# --- one run under Wine ---------------------------------------------------
run_setup() {
  export QM_BUILD=$win32
  . "$here/wine-env.sh"
  unset DISPLAY
  qm_wine_display  # a display of our own, so that a screenshot shows only the setup
  local prefix rc
  prefix=$(qm_wine_fresh_prefix)
  export QM_WINEPREFIX=$prefix
  cp "$out/SETUP.EXE" "$prefix/drive_c/SETUP.EXE"
  drive() { "$here/wine-run" "$driver" "$@"; }
  ( "$here/wine-run" 'C:\SETUP.EXE' >/dev/null 2>&1; echo $? >"$out/rc" ) &
  local pid=$!
  if drive wait --class QMRTInstall --title "Zib Demo Setup" --timeout 30 >/dev/null; then
    echo "  the billboard is up"
    sleep 1
    import -window root "$out/billboard.png" 2>/dev/null || true
  fi
  if drive wait --class '#32770' --title Welcome --timeout 40 >/dev/null; then
    import -window root "$out/screenshot.png" 2>/dev/null || true
    printf '  message "Welcome": %s\n' "$(drive text --class '#32770' --title Welcome --id 1005 | tr -d '\r')"
    drive answer --title Welcome --button 1 >/dev/null
  else
    echo "  no welcome message came"
  fi
  if drive wait --class '#32770' --title Done --timeout 60 >/dev/null; then
    printf '  message "Done": %s\n' "$(drive text --class '#32770' --title Done --id 1005 | tr -d '\r')"
    drive answer --title Done --button 1 >/dev/null
  else
    echo "  no final message came"
  fi
  wait "$pid" || true
  rc=$(cat "$out/rc" 2>/dev/null || echo none)
  echo "  launcher exit code: $rc (always 0; the stub ends with the engine's result)"
  mkdir -p "$out/installed"
  cp -r "$prefix/drive_c/ZibDemo/." "$out/installed/" 2>/dev/null || true
  for f in README.TXT DATA.BIN; do
    if cmp -s "$out/in/$f" "$out/installed/$f"; then
      echo "  installed C:\\ZibDemo\\$f: identical to the package entry"
    else
      echo "  C:\\ZibDemo\\$f: missing or different"
    fi
  done
  local left
  left=$(find "$prefix/drive_c/users" "$prefix/drive_c/windows/temp" -maxdepth 4 -type f \
    \( -iname 'qm*' -o -iname '~qm*' \) 2>/dev/null | wc -l)
  echo "  temporary files of the launcher, stub and engine left: $left"
  qm_wine_drop_prefix "$prefix"
  qm_wine_drop_display
}

step "inputs";           make_inputs
step "setup executable"; build_setup
printf '  launcher %s bytes, stub %s bytes, engine %s bytes, setup executable %s bytes\n' \
  "$(stat -c %s "$launcher")" "$(stat -c %s "$stub")" "$(stat -c %s "$engine")" "$(stat -c %s "$out/SETUP.EXE")"
step "run under Wine";   run_setup
echo
echo "demo: setup executable at $out/SETUP.EXE"
echo "demo: installed files in $out/installed"
[ -f "$out/billboard.png" ] && echo "demo: billboard screenshot at $out/billboard.png"
[ -f "$out/screenshot.png" ] && echo "demo: screenshot of the first message at $out/screenshot.png"
echo "demo: not yet the product's own setup: its script, pages and data are not built"
