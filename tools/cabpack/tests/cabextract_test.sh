#!/usr/bin/env bash
# The builder's command line: a package from a tree, checked by cabextract.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/sub"
seq 1 50000 > "$work/tree/numbers.txt"
head -c 70000 /dev/urandom > "$work/tree/sub/random.bin"
printf 'copy sub/again.txt numbers.txt\nattrib numbers.txt 21\n' > "$work/desc"
"$tool" package --tree "$work/tree" --desc "$work/desc" --out "$work/v.pel" >/dev/null
"$tool" delta --tree "$work/tree" --desc "$work/desc" --out "$work/delta.qxd"
"$tool" cab --in "$work/delta.qxd" --out "$work/u.pel" --uncompressed >/dev/null
cabextract -t "$work/v.pel" >/dev/null
cabextract -t "$work/u.pel" >/dev/null
mkdir "$work/x"
cabextract -q -d "$work/x" "$work/v.pel"
cmp "$work/x/delta.qxd" "$work/delta.qxd"
[ "$(stat -c %s "$work/v.pel")" -lt "$(stat -c %s "$work/u.pel")" ]
# A bad command line and a bad description fail with a message.
if "$tool" frob 2>/dev/null; then exit 1; fi
printf 'copy x y\n' > "$work/bad"
if "$tool" delta --tree "$work/tree" --desc "$work/bad" --out "$work/o" 2>"$work/err"; then exit 1; fi
grep -q 'bad:1:' "$work/err"
echo "cabpack command line: ok"
