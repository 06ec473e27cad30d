#!/usr/bin/env bash
# Prints the extractor's figures as ratios; never fails on a figure.
#   bench.sh PEL_BENCH_EXE
set -u
bench=$1
tool="${QM_HOST_TOOLS:-}/cabpack/cabpack"
echo "== expansion of stored files against a plain copy"
"$QM_SCRIPTS/wine-run" "$bench" || echo "(no figure)"
if [ ! -x "$tool" ] || ! command -v cabextract >/dev/null; then
  echo "cabpack or cabextract missing: no cabinet figure"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
seq 1 400000 > "$work/tree/numbers.txt"
head -c 3000000 /dev/urandom > "$work/tree/random.bin"
for i in $(seq 1 40); do seq "$i" 3 90000 > "$work/tree/t$i.txt"; done
"$tool" package --tree "$work/tree" --out "$work/bench.pel" >/dev/null
best=""
for _ in 1 2 3; do
  rm -rf "$work/x"; mkdir "$work/x"
  t0=$(date +%s%N)
  cabextract -q -d "$work/x" "$work/bench.pel"
  t=$(( ($(date +%s%N) - t0) / 1000 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
out=$("$QM_SCRIPTS/wine-run" "$bench" --cab "Z:${work//\//\\}\\bench.pel" | tr -d '\r')
fdi=$(printf '%s\n' "$out" | sed -n 's/^fdi_ms=//p')
size=$(stat -c %s "$work/x/delta.qxd")
echo "== cabinet step on a $size-byte delta: FDI under Wine ${fdi:-?} ms, cabextract $((best / 1000)).$(( (best % 1000) / 100 )) ms"
if [ -n "$fdi" ]; then
  awk -v f="$fdi" -v c="$best" 'BEGIN { printf "ratio FDI/cabextract %.2f\n", f / (c / 1000.0) }'
fi
exit 0
