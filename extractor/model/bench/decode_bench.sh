#!/usr/bin/env bash
# Model decode speed on both kinds of file: Wine DLLs (mostly data and debug
# information) and code-heavy programs (our own modules, and a C++ program
# built here with mingw at -O0 and at -O2, stripped). Prints, never fails on
# a figure; fails only when a rebuilt image differs from its file.
#   decode_bench.sh BENCH [MODULE...]   a BENCH ending in .exe runs under Wine
set -euo pipefail
bench=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
for d in user32 comctl32 kernelbase; do
  if [ -f "$wine_dlls/$d.dll" ]; then cp "$wine_dlls/$d.dll" "$work/"; files+=("$d.dll"); fi
done
for m in "$@"; do
  if [ -f "$m" ]; then cp "$m" "$work/"; files+=("$(basename "$m")"); fi
done
cxx=$(command -v i686-w64-mingw32-g++-posix || command -v i686-w64-mingw32-g++ || true)
strip=$(command -v i686-w64-mingw32-strip || true)
if [ -n "$cxx" ] && [ -n "$strip" ]; then
  # The model decoder and its encoder make a C++ program of some size.
  srcs=("$source_dir"/tools/modelenc/{main,encoder,label_writer,reloc_encoder}.cc)
  for f in x86_tables x86_decoder skeleton model_format region_parts exe_model reloc_rebuild \
           label_table file_model model_decoder; do
    srcs+=("$source_dir/extractor/model/$f.cc")
  done
  for o in O0 O2; do
    if "$cxx" -std=c++17 "-$o" -static -I"$source_dir/extractor/model" \
         -I"$source_dir/tools/modelenc" "${srcs[@]}" -o "$work/cxx_$o.exe" &&
       "$strip" "$work/cxx_$o.exe"; then
      files+=("cxx_$o.exe")
    fi
  done
fi
cd "$work"
if [[ "$bench" == *.exe ]]; then
  "$QM_SCRIPTS/wine-run" "$bench" --rounds 20 "${files[@]}" | tr -d '\r'
else
  "$bench" --rounds 20 "${files[@]}"
fi
