#!/usr/bin/env bash
# Builds a setup executable with the host package builder and runs it under
# Wine in a fresh prefix, as a user would start it:
#   demo.sh BUILD_DIR          (BUILD_DIR holds host/ and win32/)
# For now the stub is the launcher tests' stand-in, which records what the
# launcher handed it; QM_DEMO_STUB names another stub image.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: demo.sh BUILD_DIR}
host=$build/host
win32=$build/win32
out=$build/demo
mkpackage=$host/tools/mkpackage/mkpackage
launcher=$win32/launcher/LAUNCHER.exe
stub=${QM_DEMO_STUB:-$win32/launcher/STANDIN.exe}

step() { printf '\n== %s\n' "$*"; }
need() { [ -e "$1" ] || { echo "demo: missing $1 (run make win32 first)" >&2; exit 1; }; }
for f in "$mkpackage" "$launcher" "$stub"; do need "$f"; done

# --- the package's inputs -------------------------------------------------
make_inputs() {
  rm -rf "$out" && mkdir -p "$out/in"
  printf 'billboard bitmap stand-in\n' > "$out/in/billboard.dib"
  printf 'script stand-in\n' > "$out/in/script.bin"
  cp "$stub" "$out/in/KEST0001.DLL"  # any bytes serve as the engine for now
  printf 'Thank you for installing.\r\n' > "$out/in/README.TXT"
  seq 1 20000 > "$out/in/NUMBERS.TXT"
}

# --- the setup executable -------------------------------------------------
build_setup() {
  "$mkpackage" --launcher "$launcher" --stub "$stub" -o "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" \
    --bitmap "$out/in/billboard.dib" --script "$out/in/script.bin" --engine "$out/in/KEST0001.DLL" \
    --entry README.TXT="$out/in/README.TXT" --entry NUMBERS.TXT="$out/in/NUMBERS.TXT" \
    --title "Demo Setup" --status "Initializing Kest Installation Wizard..." \
    --version 1.0.0.1 --product "Demo" --description "Demo setup"
  "$mkpackage" --check "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" | sed 's/^/  /'
  unzip -l "$out/SETUP.EXE" | sed 's/^/  /'
}

# --- one run under Wine ---------------------------------------------------
run_setup() {
  export QM_BUILD=$win32
  . "$here/wine-env.sh"
  local prefix rc
  prefix=$(qm_wine_fresh_prefix)
  cp "$out/SETUP.EXE" "$prefix/drive_c/SETUP.EXE"
  set +e
  QM_WINEPREFIX=$prefix QM_STANDIN_LOG='C:\standin.log' \
    "$here/wine-run" 'C:\SETUP.EXE' /S "quoted arguments" 2>/dev/null
  rc=$?
  set -e
  echo "  launcher exit code: $rc"
  if [ -f "$prefix/drive_c/standin.log" ]; then
    report_stub "$prefix"
  else
    echo "  the stub left no record"
  fi
  local left
  left=$(find "$prefix/drive_c/users" -iname 'QMR*.tmp' 2>/dev/null | wc -l)
  echo "  stub copies left in the temporary folder: $left"
  qm_wine_drop_prefix "$prefix"
}

# What the stand-in recorded: its command line with the 0x7F marker shown.
report_stub() {
  local log=$1/drive_c/standin.log hex
  hex=$(sed -n 's/^cmdhex=//p' "$log")
  printf '  stub command line: %s\n' \
    "$(python3 -c 'import sys; print(bytes.fromhex(sys.argv[1]).decode("latin-1").replace("\x7f", "<0x7F>"))' "$hex")"
  grep -E '^(copy|exists|short|image_ok|flags)=' "$log" | sed 's/^/  stub saw /'
}

step "inputs";           make_inputs
step "setup executable"; build_setup
printf '  launcher %s bytes, setup executable %s bytes\n' "$(stat -c %s "$launcher")" "$(stat -c %s "$out/SETUP.EXE")"
step "run under Wine";   run_setup
echo
echo "demo: setup executable at $out/SETUP.EXE"
