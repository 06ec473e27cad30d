#!/usr/bin/env bash
# Builds the product's setup with a loopback report server as its report
# host, runs it under Wine in a fresh prefix as a user would (the quick
# path: welcome, licence, done) and prints where everything is:
#   demo.sh BUILD_DIR          (BUILD_DIR holds host/ and win32/, configured)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:?usage: demo.sh BUILD_DIR}
host=$build/host
win32=$build/win32
out=$build/demo
rm -rf "$out" && mkdir -p "$out/shots"
log=$out/build.log
step() { printf '\n== %s\n' "$*"; }
t0=$(date +%s.%N)
since() { printf '%.1f s' "$(echo "$(date +%s.%N) - $1" | bc)"; }

step "build (output in $log)"
tb=$(date +%s.%N)
jobs=${JOBS:-4}
if ! { cmake --build "$host" -j "$jobs" --target scriptc mkpackage modelenc_tool cabpack dialogc &&
       cmake --build "$win32" -j "$jobs" --target launcher stub32 kest0001 ocxreg32 w32inst ZIBSRP \
         ZibSetupCheckDll PelExtract qmdriver qmclient_standins; } >"$log" 2>&1; then
  echo "demo: the build failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
echo "  built in $(since "$tb")"

step "report server"
export QM_BUILD=$win32
. "$here/wine-env.sh"
python3 "$src/apps/ZIBSRP/ZIBSRP/tests/report_server.py" "$out/port" "$out/reports.jsonl" --lifetime 900 &
server=$!
for _ in $(seq 50); do [ -s "$out/port" ] && break; sleep 0.1; done
port=$(cat "$out/port")
echo "  listening on 127.0.0.1:$port (reports in $out/reports.jsonl)"

step "setup executable"
sed "s/^REPORT_HOST=.*/REPORT_HOST=127.0.0.1:$port/" "$src/script/settings.txt" >"$out/settings.txt"
ts=$(date +%s.%N)
if ! bash "$src/script/build_setup.sh" "$host" "$win32" "$out/setup" "$out/settings.txt" >>"$log" 2>&1; then
  echo "demo: building the setup failed; see $log" >&2
  kill "$server"; exit 1
fi
setup=$out/setup/SETUP.EXE
echo "  $setup: $(stat -c %s "$setup") bytes, client package $(stat -c %s "$out/setup/in/StandardClient.pel") bytes" \
     "($(grep -o 'client: [0-9]* files' "$out/setup/in/client.log" | cut -d' ' -f2) files), made in $(since "$ts")"

step "run under Wine"
unset DISPLAY
qm_wine_display
prefix=$(qm_wine_fresh_prefix)
export WINEPREFIX=$prefix
cp "$setup" "$prefix/drive_c/SETUP.EXE"
drive() { wine "$win32/tests/driver/qmdriver.exe" "$@" 2>/dev/null; }
shot() { import -window root "$out/shots/$1.png" 2>/dev/null && echo "  screenshot $1.png"; }
tr=$(date +%s.%N)
( wine 'C:\SETUP.EXE' >/dev/null 2>&1; echo $? >"$out/rc" ) &
run=$!
# The time each sign of progress first shows, for the figures per phase.
phases=$out/phases
mark() { grep -q "^$1 " "$phases" 2>/dev/null || echo "$1 $(date +%s.%N)" >>"$phases"; }
echo "start $tr" >"$phases"
(
  m="$prefix/drive_c/Program Files/Zib"
  while kill -0 "$run" 2>/dev/null; do
    [ -e "$m/temp/StandardClient.pel" ] && mark package
    grep -q '^package ' "$phases" && [ ! -e "$m/temp/StandardClient.pel" ] && mark extracted
    [ -e "$m/Zib.exe" ] && mark copying
    grep -q '^copying ' "$phases" && [ ! -e "$m/temp" ] && mark copied
    grep -q '"STAGE": "02"' "$out/reports.jsonl" 2>/dev/null && mark stage2
    sleep 0.1
  done
) &
watcher=$!
title=" Zib V6b Beta"
if drive wait --class QMRTInstall --timeout 30 >/dev/null; then sleep 1; shot billboard; fi
if drive wait --title "$title" --timeout 60 >/dev/null; then
  mark welcome
  echo "  welcome page after $(since "$tr")"; sleep 0.5; shot welcome
  drive enter --title "$title" >/dev/null
  sleep 1
  if drive text --title "$title" --id 10 --timeout 10 >/dev/null; then
    echo "  licence page"; sleep 0.5; shot licence
    drive enter --title "$title" >/dev/null
    mark pages
  fi
else
  echo "  no welcome page came"
fi
for _ in $(seq 240); do
  if drive wait --class '#32770' --title "Zib Setup " --timeout 0.5 >/dev/null; then
    mark complete; shot complete; drive answer --title "Zib Setup " >/dev/null; echo "  \"Installation Complete\""; break
  fi
  if ! kill -0 "$run" 2>/dev/null; then break; fi
  for t in "Error" "Installation Aborted!" "Update Complete - Reboot Needed"; do
    if drive wait --class '#32770' --title "$t" --timeout 0.2 >/dev/null; then
      shot message
      echo "  message \"$t\": $(drive text --class '#32770' --title "$t" --id 1005 | tr -d '\r' | head -n1)"
      drive answer --title "$t" --timeout 1 >/dev/null
    fi
  done
done
wait "$run"
mark ended
wait "$watcher" 2>/dev/null
echo "  run took $(since "$tr"), launcher exit code $(cat "$out/rc" 2>/dev/null)"
awk 'BEGIN { split("welcome pages package extracted copying copied stage2 complete ended", order, " ")
             label["welcome"] = "start to welcome page"; label["pages"] = "wizard pages (driven)"
             label["package"] = "stage 1, space check, package write"; label["extracted"] = "client extraction"
             label["copying"] = "old files, uninstall entry, registry"; label["copied"] = "client file copies"
             label["stage2"] = "start menu, paths, shortcuts"; label["complete"] = "stage-2 report to completion box"
             label["ended"] = "end of run" }
     { at[$1] = $2 }
     END { last = at["start"]
           for (i = 1; i in order; i++) { k = order[i]
             if (k in at) { printf "  phase %-38s %6.1f s\n", label[k], at[k] - last; last = at[k] }
             else printf "  phase %-38s      -\n", label[k] } }' "$phases"
wineserver -w 2>/dev/null
kill "$server" 2>/dev/null

step "what the run left"
maindir="$prefix/drive_c/Program Files/Zib"
if [ -d "$maindir" ]; then
  cp -r "$maindir" "$out/installed"
  echo "  installed files: $out/installed ($(find "$out/installed" -type f | wc -l) files)"
else
  echo "  no installation folder"
fi
logfile=$(find "$prefix/drive_c" -name zibV6b.log 2>/dev/null | head -n1)
[ -n "$logfile" ] && cp "$logfile" "$out/zibV6b.log" && echo "  install log: $out/zibV6b.log"
python3 - "$out/reports.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    q = json.loads(line).get("query", {})
    print("  report: STAGE=%s PARAM=%s" % (q.get("STAGE"), q.get("PARAM")))
PY
echo "  screenshots: $out/shots"
echo "  whole demo: $(since "$t0")"
qm_wine_drop_prefix "$prefix"
qm_wine_drop_display
