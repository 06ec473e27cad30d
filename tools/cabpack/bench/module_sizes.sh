#!/usr/bin/env bash
# Each shipped module's size and what it costs compressed: alone in a
# package, and all of them in one package (as the client package carries
# them). Prints, never fails on sizes.
#   module_sizes.sh CABPACK MODULE...
set -euo pipefail
cabpack=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/all"
: > "$work/desc"
size() { stat -c %s "$1"; }
printf '%-16s %10s %12s\n' module bytes compressed
total=0
for m in "$@"; do
  [ -f "$m" ] || continue
  name=$(basename "$m")
  mkdir -p "$work/one"
  rm -f "$work/one/"*
  cp "$m" "$work/one/" && cp "$m" "$work/all/"
  "$cabpack" package --tree "$work/one" --desc "$work/desc" --out "$work/one.pel" >/dev/null
  printf '%-16s %10s %12s\n' "$name" "$(size "$m")" "$(size "$work/one.pel")"
  total=$((total + $(size "$m")))
done
"$cabpack" package --tree "$work/all" --desc "$work/desc" --out "$work/all.pel" >/dev/null
printf '%-16s %10s %12s\n' "all, one package" "$total" "$(size "$work/all.pel")"
