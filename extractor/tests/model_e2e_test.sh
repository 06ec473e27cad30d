#!/usr/bin/env bash
# A model-coded executable through the whole road: modelenc encodes an image,
# cabpack packs it with stored files, and KstPelExtract under Wine rebuilds
# it byte for byte.
#   model_e2e_test.sh PEL_RUN_EXE PELEXTRACT_DLL
set -euo pipefail
run=$1
dll=$2
modelenc="$QM_HOST_TOOLS/modelenc/modelenc"
cabpack="$QM_HOST_TOOLS/cabpack/cabpack"
for t in "$modelenc" "$cabpack"; do
  [ -x "$t" ] || { echo "missing $t: build the host tree first"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/bin"
cp "$dll" "$work/tree/bin/image.dll"
cp "$run" "$work/tree/bin/tool.exe"
seq 1 3000 > "$work/tree/readme.txt"
: > "$work/desc"
for f in bin/image.dll bin/tool.exe; do
  if "$modelenc" encode "$work/tree/$f" "$work/${f//\//_}.portions"; then
    echo "model $f $work/${f//\//_}.portions" >> "$work/desc"
  fi
done
grep -q '^model ' "$work/desc" || { echo "no image could be model-coded"; exit 1; }
"$cabpack" package --tree "$work/tree" --desc "$work/desc" --out "$work/StandardClient.pel" >/dev/null
win() { printf 'Z:%s' "${1//\//\\}"; }
out=$("$QM_SCRIPTS/wine-run" "$run" "$(win "$dll")" "$(win "$work/StandardClient.pel")" \
  "$(win "$work/dest")" 3 | tr -d '\r')
echo "$out"
[ "$out" = "CABE_ERROR=Success" ]
for f in bin/image.dll bin/tool.exe readme.txt; do cmp "$work/tree/$f" "$work/dest/$f"; done
echo "model-coded files rebuilt: $(grep -c '^model ' "$work/desc")"
