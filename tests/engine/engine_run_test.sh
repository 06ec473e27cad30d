#!/usr/bin/env bash
# Whole runs of the engine under Wine: the real stub, a setup file made by
# the package builder from a compiled script, answered by the GUI driver.
#   normal run: billboard for 3 s, a message, the progress dialog, result 0
#   cancel: the cancel event runs exactly once, result 1
#   /T: the run shows its dialogs and changes nothing
#   /S: nothing shown, the files installed
#   /X=list: the listed entries are written with their dates and CRCs;
#   /X with a folder: every item into it
#   damaged entry: Abort/Retry; Retry rewrites the target, Abort fails
# After every run no temporary file of the stub or the engine is left.
#   a refused command line and a target that cannot be written fail
#   cleanly.
# The argument names one of these (normal, cancel, testmode, extract,
# silent, extractdir, extractstop, damaged, abort, startfail), or all.
set -u
HERE=$QM_SOURCE/tests/engine
. "$QM_SCRIPTS/run-test-env.sh"

python3 "$HERE/make_fixtures.py" "$work"
pkgdate='2020-01-02 03:04:06'
"$MK" --manifest-only --manifest "$work/entries.txt" --date "$pkgdate" \
  --entry A="$work/a.txt" --entry B="$work/b.bin" || { echo "FAIL: manifest"; exit 1; }

cat >"$work/script.src" <<'SRC'
script flags=0x20 progressMaximum=300000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Engine Test"
@MESSAGES@
records
event Main
Message style=2 title="Welcome" text="Hello from the script"
InstallFile entry=A flags=0 dest="C:\\kest_out\\a.txt" description="a.txt"
InstallFile entry=B flags=0 dest="C:\\kest_out\\b.bin" description="b.bin"
Message style=2 title="Done" text="All files copied"
EndOfEvent
event Cancel
Message style=2 title="Cancel Event" text="The cancel event ran"
EndOfEvent
SRC
# Every message of the table, the ones the runs read with their texts.
messages=$(cat <<'MSG'
message 1 "Installation Aborted!"
message 2 "Could not write file, your disk may be full!"
message 3 "Copying "
message 7 "Corrupt installation file!"
message 17 "Error"
message 18 "Install"
message 27 "OK"
message 28 "Cancel"
message 29 "Installing"
message 31 "Do you want to quit the installation?"
message 35 "Yes"
message 36 "No"
message 37 "An I/O error occurred while installing a file."
message 38 "Abort"
message 39 "Retry"
message 45 "&Resume"
message 46 "E&xit Setup"
MSG
)
for i in $(seq 0 53); do
  m=$(printf '%s\n' "$messages" | grep "^message $i " || echo "message $i \"m$i\"")
  printf '%s\n' "$m"
done >"$work/messages.src"
sed -i -e "/@MESSAGES@/r $work/messages.src" -e '/@MESSAGES@/d' "$work/script.src"
"$SC" compile "$work/script.src" -o "$work/script.bin" --manifest "$work/entries.txt" \
  --labels "$work/labels.txt" || { echo "FAIL: script"; exit 1; }
"$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/setup.exe" \
  --bitmap "$work/billboard.dib" --script "$work/script.bin" \
  --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
  --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
  --entry A="$work/a.txt" --entry B="$work/b.bin" --manifest "$work/built.txt" \
  --labels "$work/labels.txt" --cancel-label Cancel --flags 0x10002 --title "Engine Test" \
  --date "$pkgdate" || { echo "FAIL: package"; exit 1; }
cmp -s <(grep '^entry' "$work/entries.txt") <(grep '^entry' "$work/built.txt") ||
  fail "the package's entries moved between the manifest and the build"

temp_dir=$(find "$c_drive/users" -maxdepth 4 -type d -iname temp | head -1)
win_setup=$(winepath -w "$work/setup.exe" 2>/dev/null)
leftovers() {
  find "$temp_dir" "$c_drive/windows/temp" -maxdepth 1 -type f \( -iname 'qm*' -o -iname '~qm*' \) 2>/dev/null
}
check_clean() {
  local left
  left=$(leftovers)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}
# Starts the setup in the background; its exit code goes to $work/rc.
start_setup() {
  rm -f "$work/rc"
  (run "$work/setup.exe" "$@"; echo $? >"$work/rc") &
  setup_pid=$!
}
# Waits for the setup; its exit code in $rc.
finish_setup() {
  wait "$setup_pid"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
}

# ---- normal run ----
scenario_normal() {
  rm -rf "$c_drive/kest_out"
  t0=$(date +%s.%N)
  start_setup
  drive wait --class QMRTInstall --title "Engine Test" --timeout 20 >/dev/null ||
    fail "normal: no billboard"
  t_bill=$(date +%s.%N)
  drive wait --class '#32770' --title Welcome --timeout 30 >/dev/null || fail "normal: no welcome message"
  t1=$(date +%s.%N)
  awk -v a="$t0" -v s="$t_bill" -v b="$t1" 'BEGIN { exit !(b - a >= 3.0 && b - s >= 2.0) }' ||
    fail "normal: the first message came before the billboard's 3 s"
  text=$(drive text --class '#32770' --title Welcome --id 1005 | tr -d '\r')
  [ "$text" = "Hello from the script" ] || fail "normal: the message reads '$text'"
  drive answer --title Welcome --button 1 --timeout 10 >/dev/null
  seen_a=0 seen_b=0
  for _ in $(seq 1 100); do
    s=$(drive text --class '#32770' --title Installing --id 3829 --timeout 0.2 2>/dev/null | tr -d '\r')
    case "$s" in
      *a.txt*) seen_a=1 ;;
      *b.bin*) seen_b=1; break ;;
    esac
  done
  [ $seen_a = 1 ] && [ $seen_b = 1 ] || fail "normal: the progress dialog did not advance (a=$seen_a b=$seen_b)"
  drive answer --title Done --button 1 --timeout 30 >/dev/null || fail "normal: no final message"
  finish_setup
  [ "$rc" = 0 ] || fail "normal: result $rc, not 0"
  cmp -s "$work/a.txt" "$c_drive/kest_out/a.txt" || fail "normal: a.txt not installed"
  cmp -s "$work/b.bin" "$c_drive/kest_out/b.bin" || fail "normal: b.bin not installed"
  check_clean normal
}

# ---- cancel: the cancel event runs once ----
scenario_cancel() {
  rm -rf "$c_drive/kest_out"
  start_setup
  drive answer --title Welcome --button 2 --timeout 30 >/dev/null || fail "cancel: no welcome"
  drive answer --title Install --button 3 --timeout 10 >/dev/null ||
    fail "cancel: no quit confirmation"
  drive answer --title "Cancel Event" --button 1 --timeout 10 >/dev/null ||
    fail "cancel: the cancel event did not run"
  drive gone --title "Cancel Event" --timeout 10 >/dev/null
  drive wait --title "Cancel Event" --timeout 3 >/dev/null 2>&1 && fail "cancel: the cancel event ran twice"
  finish_setup
  [ "$rc" = 1 ] || fail "cancel: result $rc, not 1"
  [ -e "$c_drive/kest_out" ] && fail "cancel: files installed after the cancel"
  check_clean cancel
}

# ---- /T changes nothing ----
scenario_testmode() {
  rm -rf "$c_drive/kest_out"
  before=$(cd "$c_drive" && find . -path ./users -prune -o -type f -newer "$work/setup.exe" -print | sort)
  start_setup /T
  drive answer --title Welcome --button 1 --timeout 30 >/dev/null || fail "test mode: no welcome"
  drive answer --title Done --button 1 --timeout 30 >/dev/null || fail "test mode: no final message"
  finish_setup
  [ "$rc" = 0 ] || fail "test mode: result $rc"
  [ -e "$c_drive/kest_out" ] && fail "test mode: files were installed"
  after=$(cd "$c_drive" && find . -path ./users -prune -o -type f -newer "$work/setup.exe" -print | sort)
  [ "$before" = "$after" ] || fail "test mode: the system changed: $(comm -13 <(echo "$before") <(echo "$after"))"
  check_clean "test mode"
}

# ---- /X with a list file ----
scenario_extract() {
  rm -rf "$c_drive/kest_out" "$c_drive/kest_x"
  list=$c_drive/kest_list.txt
  : >"$list"
  while read -r _ name fields; do
    eval "$(echo "$fields" | tr ' ' '\n' | sed -n 's/^\(size\|crc\|date\|time\)=/e_\1=/p')"
    crc_hex=$(printf '%08x' "$e_crc")
    line="$e_date|$e_time|$e_size|$crc_hex"
    case $name in
      A) printf 'C:\\kest_x\\deep\\a.txt|%s\r\n' "$line" >>"$list"
         # A line whose CRC is in upper case matches nothing.
         printf 'C:\\kest_x\\upper.txt|%s\r\n' "$(echo "$line" | tr a-f A-F)" >>"$list" ;;
      B) printf 'C:\\kest_x\\b.bin|%s\r\n' "$line" >>"$list" ;;
    esac
  done < <(grep '^entry' "$work/built.txt")
  run "$work/setup.exe" '/X=C:\kest_list.txt'
  rc=$?
  [ "$rc" = 0 ] || fail "extract: result $rc"
  cmp -s "$work/a.txt" "$c_drive/kest_x/deep/a.txt" || fail "extract: a.txt wrong or missing"
  cmp -s "$work/b.bin" "$c_drive/kest_x/b.bin" || fail "extract: b.bin wrong or missing"
  [ -e "$c_drive/kest_x/upper.txt" ] && fail "extract: an upper-case CRC matched"
  stamp=$(TZ=UTC date -r "$c_drive/kest_x/b.bin" '+%Y-%m-%d %H:%M')
  want=$(TZ=UTC date -d "$pkgdate UTC" '+%Y-%m-%d %H:%M')
  [ "$stamp" = "$want" ] || fail "extract: b.bin dated $stamp, not $want"
  check_clean extract
}

# ---- damaged entry: Retry once the data are good again ----
scenario_damaged() {
  rm -rf "$c_drive/kest_out"
  crc_a=$(grep '^entry A ' "$work/built.txt" | sed 's/.*crc=0x\([0-9A-Fa-f]*\).*/\1/')
  python3 "$HERE/patch_entry.py" "$work/setup.exe" "$crc_a" damage "$work/saved"
  start_setup
  drive answer --title Welcome --button 1 --timeout 30 >/dev/null || fail "damaged: no welcome"
  drive wait --class '#32770' --title Install --timeout 20 >/dev/null ||
    fail "damaged: no Abort/Retry message"
  text=$(drive text --class '#32770' --title Install --id 1005 | tr -d '\r')
  case "$text" in *"I/O error"*) ;; *) fail "damaged: the message reads '$text'" ;; esac
  python3 "$HERE/patch_entry.py" "$work/setup.exe" "$crc_a" restore "$work/saved"
  drive answer --title Install --button 3 --timeout 10 >/dev/null || fail "damaged: no Retry"
  drive answer --title Done --button 1 --timeout 30 >/dev/null || fail "damaged: no end after Retry"
  finish_setup
  [ "$rc" = 0 ] || fail "damaged: result $rc after a good Retry"
  cmp -s "$work/a.txt" "$c_drive/kest_out/a.txt" || fail "damaged: the retried file holds other bytes"
  check_clean "damaged retry"
}

# ---- damaged entry answered with Abort: the run fails ----
scenario_abort() {
  crc_a=$(grep '^entry A ' "$work/built.txt" | sed 's/.*crc=0x\([0-9A-Fa-f]*\).*/\1/')
  rm -rf "$c_drive/kest_out"
  python3 "$HERE/patch_entry.py" "$work/setup.exe" "$crc_a" damage "$work/saved"
  start_setup
  drive answer --title Welcome --button 1 --timeout 30 >/dev/null || fail "abort: no welcome"
  drive answer --title Install --button 1 --timeout 20 >/dev/null ||
    fail "abort: no Abort/Retry message"
  drive answer --title "Cancel Event" --button 1 --timeout 10 >/dev/null ||
    fail "abort: the cancel event did not run"
  drive wait --class '#32770' --title Error --timeout 10 >/dev/null || fail "abort: no error box"
  text=$(drive text --class '#32770' --title Error --id 1005 | tr -d '\r')
  [ "$text" = "Corrupt installation file!" ] || fail "abort: the error box reads '$text'"
  drive answer --title Error --button 1 --timeout 10 >/dev/null
  finish_setup
  [ "$rc" = 1 ] || fail "abort: result $rc, not 1"
  [ -e "$c_drive/kest_out/a.txt" ] && fail "abort: a damaged file was installed"
  check_clean abort
}

# ---- a refused command line: start-up fails and still cleans up ----
scenario_startfail() {
  start_setup /T /M2
  drive wait --class '#32770' --title "Installation Aborted!" --timeout 30 >/dev/null ||
    fail "startfail: no error box"
  text=$(drive text --class '#32770' --title "Installation Aborted!" --id 1005 | tr -d '\r')
  case "$text" in *M2*) ;; *) fail "startfail: the error box reads '$text'" ;; esac
  drive answer --title "Installation Aborted!" --button 1 --timeout 10 >/dev/null
  finish_setup
  [ "$rc" = 1 ] || fail "startfail: result $rc, not 1"
  check_clean startfail
}

# ---- /X stops at the first target that cannot be written ----
scenario_extractstop() {
  rm -rf "$c_drive/kest_x"
  mkdir -p "$c_drive/kest_x/a.txt"  # a folder where the file should go
  list=$c_drive/kest_list.txt
  : >"$list"
  while read -r _ name fields; do
    eval "$(echo "$fields" | tr ' ' '\n' | sed -n 's/^\(size\|crc\|date\|time\)=/e_\1=/p')"
    line="$e_date|$e_time|$e_size|$(printf '%08x' "$e_crc")"
    case $name in
      A) printf 'C:\\kest_x\\a.txt|%s\r\n' "$line" >>"$list" ;;
      B) printf 'C:\\kest_x\\b.bin|%s\r\n' "$line" >>"$list" ;;
    esac
  done < <(grep '^entry' "$work/built.txt")
  start_setup '/X=C:\kest_list.txt'
  drive answer --title Error --button 1 --timeout 30 >/dev/null || fail "extractstop: no error box"
  finish_setup
  [ "$rc" = 1 ] || fail "extractstop: result $rc, not 1"
  [ -e "$c_drive/kest_x/b.bin" ] && fail "extractstop: extraction went on after the failed target"
  check_clean extractstop
}

# ---- /S: no dialog at all, the files still installed ----
scenario_silent() {
  rm -rf "$c_drive/kest_out"
  run "$work/setup.exe" /S
  rc=$?
  [ "$rc" = 0 ] || fail "silent: result $rc, not 0"
  cmp -s "$work/b.bin" "$c_drive/kest_out/b.bin" || fail "silent: b.bin not installed"
  check_clean silent
}

# ---- /X with a folder: every item into it ----
scenario_extractdir() {
  rm -rf "$c_drive/kest_z"
  # Two words: Wine would quote one word with a blank, hiding the option.
  run "$work/setup.exe" /X 'C:\kest_z\sub'
  rc=$?
  [ "$rc" = 0 ] || fail "extractdir: result $rc, not 0"
  cmp -s "$work/a.txt" "$c_drive/kest_z/sub/a.txt" || fail "extractdir: a.txt wrong or missing"
  cmp -s "$work/b.bin" "$c_drive/kest_z/sub/b.bin" || fail "extractdir: b.bin wrong or missing"
  check_clean extractdir
}

# ---- /S with a damaged engine entry: no box, ends by itself, nonzero ----
scenario_silentdamaged() {
  local crc
  cp "$work/setup.exe" "$work/damaged.exe"
  crc=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' \
    "$B/engine/kest/dll/KEST0001.DLL")
  python3 "$HERE/patch_entry.py" "$work/damaged.exe" "$crc" damage "$work/saved" ||
    fail "silentdamaged: engine entry not found"
  local t0=$SECONDS
  timeout 60 "$QM_SCRIPTS/wine-run" "$work/damaged.exe" /S
  rc=$?
  [ "$rc" = 124 ] && fail "silentdamaged: the setup waited for a click"
  [ "$rc" = 1 ] || fail "silentdamaged: result $rc, not 1"
  [ $((SECONDS - t0)) -lt 30 ] || fail "silentdamaged: took $((SECONDS - t0)) s"
  check_clean silentdamaged
}

scenario=${1:-all}
if [ "$scenario" = all ]; then
  for s in normal cancel testmode silent silentdamaged extract extractdir extractstop damaged abort startfail; do "scenario_$s"; done
else
  "scenario_$scenario"
fi
[ $failures = 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures = 0 ]
