#!/usr/bin/env bash
# Times a silent install (/S) of one payload under Wine, our setup beside one
# made by makensis, each run in a fresh prefix, the two alternating, and
# prints a table with our run's phases. It never fails on figures; it fails
# only when a setup cannot be built or a run does not install its files.
#   setup_bench.sh [--runs N] [--before DIR] [CASE...]
#     CASE: empty small large (default all)
#     --before DIR: a folder with LAUNCHER.exe, STUB32.exe and KEST0001.DLL of
#       an earlier build; each payload is then also built with those and run
#       in turn with the others ("before"), so that one run compares both.
#     empty   no files
#     small   40 files, 22 MB in all
#     large   40 files, 200 MB in all
# Environment: QM_BUILD (the Wine tree, default build/win32 of the source),
# QM_HOST_TOOLS (default build/host/tools), QM_BENCH_TRACES (a folder that
# keeps each run's trace).
#
# Phases, from the loader's trace (WINEDEBUG=+loaddll with timestamps, no
# relay) and the change times of the installed files (their dates are set to
# the package's, so the change time is when each was finished):
#   wine    start of wine to the setup's own image loaded (both setups)
#   own     the setup's own image loaded to wine's return (total less wine)
#   stub    launcher's image to the stub's image loaded (copy, second process)
#   engine  stub's image to the engine DLL loaded (package read, engine written)
#   first   engine loaded (NSIS: its image loaded) to the first file finished
#   files   first file finished to the last (all files but the first)
#   end     last file finished to wine's return
#   tail    engine unloaded to wine's return (ours: stub exit, launcher's wait)
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
export QM_BUILD=${QM_BUILD:-$src/build/win32}
tools=${QM_HOST_TOOLS:-$src/build/host/tools}
. "$src/scripts/wine-env.sh"
helper=$here/setup_bench.py
runs=3
before=""
cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    empty|small|large) cases+=("$1"); shift ;;
    *) echo "usage: setup_bench.sh [--runs N] [--before DIR] [empty|small|large]..." >&2; exit 2 ;;
  esac
done
[ ${#cases[@]} -gt 0 ] || cases=(empty small large)

MK=$tools/mkpackage/mkpackage
SC=$tools/scriptc/scriptc
STUB=$QM_BUILD/stub/STUB32.exe
LAUNCHER=$QM_BUILD/launcher/LAUNCHER.exe
ENGINE=$QM_BUILD/engine/kest/dll/KEST0001.DLL
for f in "$MK" "$SC" "$STUB" "$LAUNCHER" "$ENGINE"; do
  if [ ! -f "$f" ]; then echo "SKIP: $f not built"; exit 77; fi
done
setups="ours nsis"
if [ -n "$before" ]; then
  for f in LAUNCHER.exe STUB32.exe KEST0001.DLL; do
    [ -f "$before/$f" ] || { echo "setup_bench: $before/$f missing" >&2; exit 2; }
  done
  setups="before ours nsis"
fi
if ! command -v makensis >/dev/null; then echo "SKIP: makensis not installed"; exit 77; fi

work=$(mktemp -d)
prefix=""
cleanup() {
  [ -n "$prefix" ] && qm_wine_drop_prefix "$prefix"
  qm_wine_drop_display
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY
qm_wine_display

die() { echo "setup_bench: $*" >&2; exit 1; }
python3 "$helper" dib "$work/billboard.dib"

# Our setup: the launcher, the stub, the engine and one Install File record
# a file, built from a compiled script as a user of the tools would.
#   build_ours NAME DIR LAUNCHER STUB ENGINE OUTPUT
build_ours() {
  local name=$1 dir=$2 launcher=$3 stub=$4 engine=$5 output=$6 entries=() records=() i=0 f
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    entries+=(--entry "F$i=$f")
    records+=("InstallFile entry=F$i flags=0 dest=\"C:\\\\qmbench\\\\$(basename "$f")\" description=\"f$i\"")
    i=$((i + 1))
  done
  "$MK" --manifest-only --manifest "$work/$name.entries" "${entries[@]}" >/dev/null ||
    die "$name: manifest"
  {
    echo 'script flags=0x00 progressMaximum=1000 options=0x00'
    echo 'font face="MS Sans Serif" size=8 charset=0'
    echo 'language name="English"'
    echo 'title "Bench Setup"'
    for m in $(seq 0 53); do echo "message $m \"m$m\""; done
    echo 'records'
    echo 'event Main'
    [ ${#records[@]} -gt 0 ] && printf '%s\n' "${records[@]}"
    echo 'EndOfEvent'
  } >"$work/$name.src"
  "$SC" compile "$work/$name.src" -o "$work/$name.bin" --manifest "$work/$name.entries" >/dev/null ||
    die "$name: script"
  "$MK" --launcher "$launcher" --stub "$stub" -o "$output" --script "$work/$name.bin" --bitmap "$work/billboard.dib" \
    --engine KEST0001.DLL="$engine" "${entries[@]}" --title "Bench Setup" >/dev/null ||
    die "$name: package"
}

# The same files through makensis, installed silently into the same folder.
build_nsis() {
  local name=$1 dir=$2
  {
    echo 'Name "Bench Setup"'
    echo "OutFile \"$work/$name-nsis.exe\""
    echo 'InstallDir "C:\qmbench"'
    echo 'RequestExecutionLevel user'
    echo 'SilentInstall silent'
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    if [ -n "$(ls -A "$dir")" ]; then echo "  File \"$dir/*\""; fi
    echo 'SectionEnd'
  } >"$work/$name.nsi"
  makensis -V1 "$work/$name.nsi" >"$work/$name.nsis.log" 2>&1 || { cat "$work/$name.nsis.log"; die "$name: makensis"; }
}

# One timed run in a fresh prefix; prints the phase line of the helper.
run_one() {
  local exe=$1 ours=$2 want=$3 t0 t1 rc
  prefix=$(qm_wine_fresh_prefix)
  cp "$exe" "$prefix/drive_c/setup.exe"
  t0=$(python3 "$helper" clock)
  WINEPREFIX=$prefix WINEDEBUG=${QM_BENCH_WINEDEBUG:-+timestamp,+pid,+loaddll} wine 'C:\setup.exe' /S \
    </dev/null >/dev/null 2>"$work/trace.txt"
  rc=$?
  t1=$(python3 "$helper" clock)
  line=$(python3 "$helper" phases "$work/trace.txt" "$t0" "$t1" "$prefix/drive_c/qmbench" "$ours")
  if [ -n "${QM_BENCH_TRACES:-}" ]; then
    mkdir -p "$QM_BENCH_TRACES"
    cp "$work/trace.txt" "$QM_BENCH_TRACES/$(basename "$exe" .exe).$(date +%s%N).txt"
  fi
  got=$(find "$prefix/drive_c/qmbench" -type f -name 'f*.bin' 2>/dev/null | wc -l)
  status=ok
  [ "$rc" = 0 ] || status="exit=$rc"
  [ "$got" = "$want" ] || status="$status,files=$got/$want"
  qm_wine_drop_prefix "$prefix"
  prefix=""
  echo "$line status=$status"
}

field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

results=$work/results.txt
: >"$results"
row() { printf '%-6s %-6s %3s %6s %6s %6s %6s %6s %6s %6s %6s %6s  %s\n' "$@"; }
row case setup run total wine own stub engine first files end tail status
# Every setup is built first; the runs then go round the cases and setups in
# turn, so that a change in the machine's load falls on all of them alike and
# a case less the empty one still gives what its files cost.
declare -A count
for c in "${cases[@]}"; do
  case $c in
    empty) count[$c]=0 bytes=0 ;;
    small) count[$c]=40 bytes=$((22 * 1024 * 1024)) ;;
    large) count[$c]=40 bytes=$((200 * 1024 * 1024)) ;;
  esac
  dir=$work/payload-$c
  mkdir -p "$dir"
  python3 "$helper" payload "$dir" "${count[$c]}" "$bytes" || die "$c: payload"
  build_ours "$c" "$dir" "$LAUNCHER" "$STUB" "$ENGINE" "$work/$c-ours.exe"
  [ -z "$before" ] ||
    build_ours "$c" "$dir" "$before/LAUNCHER.exe" "$before/STUB32.exe" "$before/KEST0001.DLL" \
      "$work/$c-before.exe"
  build_nsis "$c" "$dir"
done
for r in $(seq 1 "$runs"); do
  for c in "${cases[@]}"; do
    for who in $setups; do
      if [ $who = nsis ]; then o=0; else o=1; fi
      line=$(run_one "$work/$c-$who.exe" $o "${count[$c]}")
      echo "$c $who $r $line" >>"$results"
      row "$c" "$who" "$r" "$(field total "$line")" "$(field wine "$line")" "$(field own "$line")" \
        "$(field stub "$line")" \
        "$(field engine "$line")" "$(field first "$line")" "$(field files "$line")" \
        "$(field end "$line")" "$(field tail "$line")" "$(field status "$line")"
    done
  done
done
for c in "${cases[@]}"; do
  for who in $setups; do sizes+=("$c-$who=$(stat -c %s "$work/$c-$who.exe")"); done
done
python3 "$helper" summary "$results" "${sizes[@]}"
# A run that did not install its files gives no figure worth printing.
if grep -qv 'status=ok$' "$results"; then
  echo "setup_bench: some runs failed (see the status column)" >&2
  exit 1
fi
exit 0
