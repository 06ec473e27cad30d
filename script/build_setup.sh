#!/usr/bin/env bash
# Builds the product's setup from the shipped modules:
#   build_setup.sh HOST_BUILD WIN32_BUILD OUT_DIR [SETTINGS]
# OUT_DIR gets SETUP.EXE (launcher form), SETUP_STUB.EXE (the stub with the
# package behind it, whose exit code is the engine's), the manifests, the
# label map and in/ with every generated input.
# Environment: DIALOGC (the dialog-set compiler; default HOST_BUILD's),
# QM_CHECK_DLL / QM_CLIENT_PEL replace the check DLL / client package (tests),
# QM_SETUP_FLAGS replaces the header flags, QM_SETTINGS the settings file
# (tests: SPACE_NEEDED_KB makes the first space check fail on every drive).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=${1:?usage: build_setup.sh HOST_BUILD WIN32_BUILD OUT_DIR [SETTINGS]}
win32=${2:?}
out=${3:?}
settings=${4:-${QM_SETTINGS:-$here/settings.txt}}
scriptc=$host/tools/scriptc/scriptc
mkpackage=$host/tools/mkpackage/mkpackage
modelenc=$host/tools/modelenc/modelenc
cabpack=$host/tools/cabpack/cabpack
dialogc=${DIALOGC:-$host/tools/dialogc/dialogc}
launcher=$win32/launcher/LAUNCHER.exe
stub=$win32/stub/STUB32.exe
engine=$win32/engine/kest/dll/KEST0001.DLL
ocxreg=$win32/engine/ocxreg32/OCXREG32.exe
w32inst=$win32/engine/w32inst/W32INST.DLL
zibsrp=$win32/apps/ZIBSRP/ZIBSRP/ZIBSRP.EXE
checkdll=${QM_CHECK_DLL:-$win32/apps/install/ZibSetupCheckDll/ZibSetupCheckDll.dll}
pelextract=$win32/extractor/PelExtract.dll
for f in "$scriptc" "$mkpackage" "$modelenc" "$cabpack" "$dialogc" "$launcher" "$stub" "$engine" "$ocxreg" \
         "$w32inst" "$zibsrp" "$checkdll" "$pelextract" "$win32/tests/client/qmrecorder.exe"; do
  [ -e "$f" ] || { echo "build_setup: missing $f" >&2; exit 1; }
done
setting() { sed -n "s/^$1=//p" "$settings" | tail -1; }
build=$(setting BUILD)

in=$out/in
rm -rf "$out" && mkdir -p "$in/dialogs"
python3 "$here/license.py" "$in/LA.TXT"
python3 "$here/make_script.py" dllvers "$settings" "$in/DLLVERS.LST"
python3 "$here/pictures.py" billboard "$in/billboard.dib"
python3 "$here/make_script.py" dialogs "$settings" "$here/dialogs" "$in/dialogs"
python3 "$here/pictures.py" side.bmp "$in/dialogs/side.bmp"
python3 "$here/pictures.py" next.bmp "$in/dialogs/next.bmp"
for n in 1 2 3 4 5 6 7 8; do
  "$dialogc" compile "$in/dialogs/FILE000$n.dlg" -o "$in/FILE000$n.DAT"
done
if [ -n "${QM_CLIENT_PEL:-}" ]; then
  cp "$QM_CLIENT_PEL" "$in/StandardClient.pel"
else
  python3 "$here/../tests/client/make_client.py" "$win32/tests/client" "$here/client_files.txt" "$in/LA.TXT" \
    "$in/client" "$modelenc" "$cabpack" >"$in/client.log"
  cp "$in/client/StandardClient.pel" "$in/StandardClient.pel"
fi

# Record-addressed entries, in package order; records find them by name.
entries=(--entry W32INST.DLL="$w32inst" --entry ZIBSRP.EXE="$zibsrp"
  --entry ZibSetupCheckDll.dll="$checkdll" --entry DLLVERS.LST="$in/DLLVERS.LST"
  --entry FILE0001.DAT="$in/FILE0001.DAT" --entry FILE0002.DAT="$in/FILE0002.DAT"
  --entry FILE0003.DAT="$in/FILE0003.DAT" --entry LA.TXT="$in/LA.TXT"
  --entry FILE0004.DAT="$in/FILE0004.DAT" --entry FILE0005.DAT="$in/FILE0005.DAT"
  --entry FILE0006.DAT="$in/FILE0006.DAT" --entry StandardClient.pel="$in/StandardClient.pel"
  --entry PelExtract.dll="$pelextract" --entry FILE0007.DAT="$in/FILE0007.DAT")
"$mkpackage" --manifest-only --manifest "$out/entries.txt" "${entries[@]}"
python3 "$here/make_script.py" script "$settings" "$here/client_files.txt" "$in/zib.src"
"$scriptc" compile "$in/zib.src" -o "$in/script.bin" --manifest "$out/entries.txt" --labels "$out/labels.txt"

title="Zib Installation (Ver V6b Build $build)"
common=(--bitmap "$in/billboard.dib" --script "$in/script.bin" --engine KEST0001.DLL="$engine"
  --register-helper OCXREG32.EXE="$ocxreg" --disk-prompt FILE0008.DAT="$in/FILE0008.DAT" "${entries[@]}"
  --labels "$out/labels.txt" --cancel-label Cancel --flags "${QM_SETUP_FLAGS:-0x0422353E}"
  --gradient 128,0,255,-128,0,-255 --font-face "MS Sans Serif" --font-size 8 --font-charset 0
  --title "$title" --status "Initializing Kest Installation Wizard...")
"$mkpackage" --launcher "$launcher" --stub "$stub" -o "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" \
  "${common[@]}" --version "6.2.0.$build" --product "Zib" --description "Zib Setup" --original-name "SETUP.EXE"
"$mkpackage" --no-launcher --stub "$stub" -o "$out/SETUP_STUB.EXE" --manifest "$out/SETUP_STUB.manifest" "${common[@]}"
"$mkpackage" --check "$out/SETUP.EXE" --manifest "$out/SETUP.manifest" >"$out/check.txt"
