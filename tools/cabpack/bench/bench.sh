#!/usr/bin/env bash
# Packages of Wine DLLs, of our own modules (when a target tree is given) and
# a text, each as the delta the builder makes, through cab_bench.
#   bench.sh CABPACK CAB_BENCH [QUICK] [MODULE...]
set -euo pipefail
cabpack=$1 bench=$2 quick=${3:-0}
shift 3 || shift $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/wine" "$work/ours" "$work/text"
wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
limit=24
[ "$quick" = 1 ] && limit=4
if [ -d "$wine_dlls" ]; then
  find "$wine_dlls" -name '*.dll' -size +150k -size -700k | sort | head -n "$limit" |
    while read -r f; do cp "$f" "$work/wine/"; done
fi
for m in "$@"; do [ -f "$m" ] && cp "$m" "$work/ours/"; done
lines=80000
[ "$quick" = 1 ] && lines=8000
seq 1 "$lines" | sed 's/$/ a line of the text that repeats itself, more or less/' > "$work/text/words.txt"
files=()
for kind in wine ours text; do
  [ -n "$(ls -A "$work/$kind")" ] || continue
  : > "$work/$kind.desc"
  "$cabpack" delta --tree "$work/$kind" --desc "$work/$kind.desc" --out "$work/$kind.delta" >/dev/null
  files+=("$work/$kind.delta")
done
"$bench" "${files[@]}"
if [ -n "${QM_BENCH_KEEP:-}" ]; then cp "${files[@]}" "$QM_BENCH_KEEP/"; fi
