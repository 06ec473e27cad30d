#!/usr/bin/env bash
# Whole runs with Call DLL Function records: a setup made by the package
# builder from a compiled script that calls the built-ins in the product's
# forms and the test DLL, run silently under Wine.
#   builtins: f9, f11, f12, f16 (a value from the /M= answer file) and f23,
#             and the variables a DLL reads afterwards; also under /T
#   errorreturn: KEST_ERROR_RTN set by a DLL makes the run return 1
#   missing: a DLL that cannot be loaded aborts the run (result 1)
#   checkdll: the real ZibSetupCheckDll.dll: CheckDllVersions on a passing
#             list (and on a failing one, which Wine's browser component
#             satisfies all the same), CheckZibRunning in a do-while while the client's mutex is
#             held, then after it is released
#   pelextract: the real PelExtract.dll on a client package made by cabpack,
#             and on a damaged copy whose CABE_ERROR the script reads
set -u
PROBE=$1
CHECKDLL=$2
PELDLL=$3
CABPACK=$QM_HOST_TOOLS/cabpack/cabpack
. "$QM_SCRIPTS/run-test-env.sh"
python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"
cp "$PROBE" "$c_drive/qmcallprobe.dll"
cp "$CHECKDLL" "$c_drive/ZibSetupCheckDll.dll"
cp "$PELDLL" "$c_drive/PelExtract.dll"
mkdir -p "$work/tree/sub"
head -c 70000 "$work/a.txt" >"$work/tree/client.bin"
printf 'client text\r\n' >"$work/tree/sub/readme.txt"
if [ -x "$CABPACK" ]; then
  "$CABPACK" package --tree "$work/tree" --out "$c_drive/client.pkg" || fail "cabpack"
  cp "$c_drive/client.pkg" "$c_drive/damaged.pkg"
  size=$(stat -c %s "$c_drive/damaged.pkg")
  printf '\x55\xaa\x55\xaa' | dd of="$c_drive/damaged.pkg" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
fi
for tag in 95 98 3.1 3.5 4.0; do
  printf '#%s\r\nERROR:too old\r\nC:\\windows\\system32\\kernel32.dll 1.0\r\n' "$tag"
done >"$c_drive/dllvers.lst"
sed 's/ 1\.0\r$/ 99.0\r/' "$c_drive/dllvers.lst" >"$c_drive/dllvers_new.lst"
printf 'BUILD = 4711\r\nOTHER=1\r\n' >"$c_drive/answers.txt"

messages() {
  for i in $(seq 0 53); do
    case $i in
      6) echo 'message 6 "Could not load the DLL library %s."' ;;
      7) echo 'message 7 "Corrupt installation file!"' ;;
      11) echo 'message 11 "This software requires an additional %ld K bytes free on the %c: drive to install."' ;;
      17) echo 'message 17 "Error"' ;;
      18) echo 'message 18 "Install"' ;;
      *) echo "message $i \"m$i\"" ;;
    esac
  done
}

# $1 name, then the records of the main event.
make_setup() {
  local name=$1
  shift
  {
    echo 'script flags=0x20 progressMaximum=1000'
    echo 'font face="MS Sans Serif" size=8 charset=0'
    echo 'language name="English"'
    echo 'title "Calls Test"'
    messages
    echo 'records'
    echo 'event Main'
    printf '%s\n' "$@"
    echo 'EndOfEvent'
  } >"$work/$name.src"
  "$SC" compile "$work/$name.src" -o "$work/$name.bin" --labels "$work/$name.labels" ||
    { fail "$name: script"; return 1; }
  "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/$name.exe" \
    --bitmap "$work/billboard.dib" --script "$work/$name.bin" \
    --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
    --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
    --labels "$work/$name.labels" --flags 0x10002 --title "Calls Test" ||
    { fail "$name: package"; return 1; }
}

P='\x7f'
DUMP='CallDll flags=1 dll="C:\\qmcallprobe.dll" function="ProbeDump" parameter="C:\\dump.txt"'
# The product's forms of the built-ins.
make_setup builtins \
  "CallDll flags=8 function=\"f16\" parameter=\"128${P}BUILD${P}0\"" \
  "CallDll flags=8 function=\"f11\" parameter=\"SYSDIR\"" \
  "CallDll flags=8 function=\"f9\" parameter=\"4${P}PRODUCT${P}Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion${P}none${P}ProductName\"" \
  "CallDll flags=8 function=\"f9\" parameter=\"4${P}NOVALUE${P}Software\\\\QmNoSuchKey${P}dflt${P}x\"" \
  "CallDll flags=10 function=\"f12\" parameter=\"160\"" \
  "CallDll flags=8 function=\"f16\" parameter=\"0${P}ISNT${P}Yes\"" \
  "End loop=0" \
  'CallDll flags=8 function="f16" parameter="0\x7fMAINDIR\x7fC:\\Program Files\\Client"' \
  'CallDll flags=9 function="f23" parameter="0\x7f19959\x7fSPACE\x7fMAINDIR\t0 19959,100,100,100,100,100,100,100\n"' \
  "$DUMP" || exit 1
make_setup errorreturn \
  'CallDll flags=1 dll="C:\\qmcallprobe.dll" function="ProbeErrorReturn" parameter=""' || exit 1
make_setup missing \
  'CallDll flags=0 dll="C:\\qmcallmissing.dll" function="Any" parameter=""' \
  "$DUMP" || exit 1

CHK='dll="C:\\ZibSetupCheckDll.dll"'
PRB='dll="C:\\qmcallprobe.dll"'
make_setup checkdll \
  'CallDll flags=8 function="f16" parameter="0\x7fDLLLIST\x7fC:\\dllvers.lst"' \
  "CallDll flags=2 $CHK function=\"CheckDllVersions\" parameter=\"DLLLIST\"" \
  'CallDll flags=8 function="f16" parameter="0\x7fVERS_OK\x7fYes"' \
  "End loop=0" \
  'CallDll flags=8 function="f16" parameter="0\x7fNEWLIST\x7fC:\\dllvers_new.lst"' \
  "CallDll flags=2 $CHK function=\"CheckDllVersions\" parameter=\"NEWLIST\"" \
  'CallDll flags=8 function="f16" parameter="0\x7fNEW_OK\x7fYes"' \
  "End loop=0" \
  "CallDll flags=1 $PRB function=\"ProbeHoldMutex\" parameter=\"\"" \
  "CallDll flags=0x13 $CHK function=\"CheckZibRunning\" parameter=\"LAST_OWNER\"" \
  "CallDll flags=1 $PRB function=\"ProbeReleaseAfter\" parameter=\"\"" \
  "End loop=1" \
  "CallDll flags=2 $CHK function=\"CheckZibRunning\" parameter=\"LAST_OWNER\"" \
  'CallDll flags=8 function="f16" parameter="0\x7fSTILL\x7fYes"' \
  "End loop=0" \
  "$DUMP" || exit 1

# $1 name, $2 package: the extractor in the product's If form.
make_extract() {
  make_setup "$1" \
    "CallDll flags=8 function=\"f16\" parameter=\"0\\x7fCABE_CABFILE\\x7fC:\\\\$2\"" \
    'CallDll flags=8 function="f16" parameter="0\x7fCABE_DESTDIR\x7fC:\\client_out"' \
    'CallDll flags=8 function="f16" parameter="0\x7fCABE_FILECOUNT\x7f2"' \
    'CallDll flags=2 dll="C:\\PelExtract.dll" function="KstPelExtract" parameter="CABE_CABFILE,CABE_DESTDIR,CABE_FILECOUNT"' \
    'CallDll flags=8 function="f16" parameter="0\x7fEXTRACT_FAILED\x7fYes"' \
    "End loop=0" \
    "$DUMP"
}
make_extract pelextract client.pkg || exit 1
make_extract peldamaged damaged.pkg || exit 1

# The built-ins are exports of the engine module by name.
exports=$(i686-w64-mingw32-objdump -p "$B/engine/kest/dll/KEST0001.DLL" 2>/dev/null)
for f in f9 f11 f12 f16 f23 f29; do
  printf '%s\n' "$exports" | grep -qE "\] $f\$" || fail "KEST0001.DLL does not export $f"
done

value() { grep -a "^%$1%=" "$c_drive/dump.txt" | head -1 | cut -d= -f2- | tr -d '\r'; }

for mode in normal test; do
  rm -f "$c_drive/dump.txt"
  args=(/S '/M=C:\answers.txt')
  [ $mode = test ] && args+=(/T)
  run "$work/builtins.exe" "${args[@]}"
  rc=$?
  [ "$rc" = 0 ] || fail "builtins ($mode): result $rc, not 0"
  [ -f "$c_drive/dump.txt" ] || { fail "builtins ($mode): the DLL wrote no dump"; continue; }
  [ "$(value BUILD)" = " 4711" ] || fail "builtins ($mode): BUILD is '$(value BUILD)'"
  sys=$(value SYSDIR)
  case "$sys" in [Cc]:\\windows\\system32) ;; *) fail "builtins ($mode): SYSDIR is '$sys'" ;; esac
  [ -n "$(value PRODUCT)" ] && [ "$(value PRODUCT)" != none ] || fail "builtins ($mode): PRODUCT empty"
  [ "$(value NOVALUE)" = dflt ] || fail "builtins ($mode): NOVALUE is '$(value NOVALUE)'"
  [ "$(value ISNT)" = Yes ] || fail "builtins ($mode): f12 did not find Windows NT"
  [ "$(value SPACE)" = "" ] || fail "builtins ($mode): SPACE is '$(value SPACE)'"
  want=0; [ $mode = test ] && want=1
  [ "$(value RUNMODE)" = $want ] || fail "builtins ($mode): the DLL saw run mode $(value RUNMODE)"
done

run "$work/errorreturn.exe" /S
rc=$?
[ "$rc" = 1 ] || fail "errorreturn: result $rc, not 1"

rm -f "$c_drive/dump.txt"
run "$work/missing.exe" /S
rc=$?
[ "$rc" = 1 ] || fail "missing: result $rc, not 1"
[ -f "$c_drive/dump.txt" ] && fail "missing: the run went on after the failed load"

rm -f "$c_drive/dump.txt"
run "$work/checkdll.exe" /S
rc=$?
[ "$rc" = 0 ] || fail "checkdll: result $rc, not 0"
[ "$(value VERS_OK)" = Yes ] || fail "checkdll: the passing list failed (ERROR_MESSAGE '$(value ERROR_MESSAGE)')"
# Wine's browser component (6.0.2900) satisfies the check whatever the
# list says, so a list above kernel32's version passes as well.
[ "$(value NEW_OK)" = Yes ] || fail "checkdll: the browser component did not satisfy the check"
[ "$(value REL_N)" = 2 ] || fail "checkdll: the do-while ran its body $(value REL_N) times, not 2"
[ "$(value STILL)" = "" ] || fail "checkdll: the client still seen running after the release"

if [ -x "$CABPACK" ]; then
  rm -rf "$c_drive/dump.txt" "$c_drive/client_out"
  run "$work/pelextract.exe" /S
  rc=$?
  [ "$rc" = 0 ] || fail "pelextract: result $rc, not 0"
  [ "$(value EXTRACT_FAILED)" = "" ] || fail "pelextract: failed with '$(value CABE_ERROR)'"
  cmp -s "$work/tree/client.bin" "$c_drive/client_out/client.bin" || fail "pelextract: client.bin not rebuilt"
  cmp -s "$work/tree/sub/readme.txt" "$c_drive/client_out/sub/readme.txt" ||
    fail "pelextract: sub/readme.txt not rebuilt"
  rm -rf "$c_drive/dump.txt" "$c_drive/client_out"
  run "$work/peldamaged.exe" /S
  rc=$?
  [ "$rc" = 0 ] || fail "peldamaged: result $rc, not 0"
  [ "$(value EXTRACT_FAILED)" = Yes ] || fail "peldamaged: the damaged package was taken"
  [ -n "$(value CABE_ERROR)" ] || fail "peldamaged: no CABE_ERROR"
  echo "peldamaged: CABE_ERROR '$(value CABE_ERROR)'"
else
  echo "NOTE: cabpack not built; the extractor runs are left out"
fi

[ $failures = 0 ] && echo "PASS" || exit 1
