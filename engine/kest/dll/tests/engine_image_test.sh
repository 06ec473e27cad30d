#!/usr/bin/env bash
# Checks the shipped engine image for what makes every setup slower to start:
# zero-filled buffers stored as initialised data (the stub inflates and
# writes every stored byte, the loader reads it back), and imports of system
# DLLs that the engine only needs for seldom-used records and dialogs (each
# is loaded and initialised with the engine, with its own imports).
#   engine_image_test.sh OBJDUMP KEST0001.DLL
set -u
objdump=$1 dll=$2
fail=0

# Raw size of .data in bytes; the engine's own initialised globals are a few KB.
hex=$("$objdump" -h "$dll" | awk '$2 == ".data" { print $3 }')
data=$((16#${hex:-0}))
limit=65536
if [ "$data" -gt "$limit" ]; then
  echo "FAIL: .data holds $data bytes (at most $limit): zero-filled buffers are stored in the file"
  fail=1
else
  echo "ok: .data $data bytes"
fi

imports=$("$objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z')
[ -n "$imports" ] || { echo "FAIL: no import table read from $dll"; exit 1; }
for lazy in COMDLG32.DLL WINMM.DLL MPR.DLL; do
  if grep -qx "$lazy" <<<"$imports"; then
    echo "FAIL: $lazy is imported; the engine loads it on first use"
    fail=1
  else
    echo "ok: $lazy not imported"
  fi
done
exit $fail
