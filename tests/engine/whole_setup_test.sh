#!/usr/bin/env bash
# Whole setups under Wine that need several record families together: a
# package made by the package builder from a compiled script, run silently
# with the real stub and engine in a fresh prefix.
#   install: files with their date and version rules and backups, registry
#            values, INI items, program-manager entries, shortcuts and a
#            service through W32INST.DLL, a server DLL and a type library
#            registered at the end of the run, the restart question that
#            the service brings answered by the GUI driver; checked
#            in the final log (every entry, in order), the shortcuts read
#            back through the shell, the registry, the registrations and a
#            %TEMP% without temporary files of the run; a test-mode run
#            before it changes nothing
#   detail:  the log in its detailed form: the source's and the files'
#            dates, versions, sizes and CRCs, the shortcut's detail line
#   report:  the failure branches start the stage reporter: a DLL check on
#            a failing list through the real check DLL (error1) and a
#            damaged client package through the real extractor (error3 and
#            its CABE_ERROR) reach the loopback report server
# usage: whole_setup_test.sh SCENARIO TOOL W32INST MARKDLL VFXA VFXB OCXREG32 ZIBSRP CHECKDLL PELDLL
set -u
CABPACK=$QM_HOST_TOOLS/cabpack/cabpack
SCENARIO=$1 TOOL=$2 W32INST=$3 MARKDLL=$4 VFXA=$5 VFXB=$6 OCXREG=$7 ZIBSRP=$8 CHECKDLL=$9 PELDLL=${10}
. "$QM_SCRIPTS/run-test-env.sh"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; qm_run_cleanup' EXIT
python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"
temp_dir=$(find "$c_drive/users" -maxdepth 4 -type d -iname temp | head -1)
pkgdate='2020-01-02 03:04:06'
P='\x7f'

leftovers() {
  find "$temp_dir" "$c_drive/windows/temp" -maxdepth 1 -type f \( -iname 'qm*' -o -iname '~qm*' \) 2>/dev/null
}
check_clean() {
  local left
  left=$(leftovers)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}
messages() {
  for i in $(seq 0 53); do
    case $i in
      1) echo 'message 1 "Installation Aborted!"' ;;
      7) echo 'message 7 "Corrupt installation file!"' ;;
      18) echo 'message 18 "Install"' ;;
      23) echo 'message 23 "The computer must be restarted. Restart now?"' ;;
      *) echo "message $i \"m$i\"" ;;
    esac
  done
}

# $1 name, $2 title, then the records of the main event; the entries in
# the array "entries".
make_setup() {
  local name=$1 title=$2
  shift 2
  "$MK" --manifest-only --manifest "$work/$name.entries" --date "$pkgdate" "${entries[@]}" ||
    { fail "$name: manifest"; return 1; }
  {
    echo "script flags=0x00 progressMaximum=1000 options=${options:-0x00}"
    echo 'logPath "C:\\kest_logs\\whole.log"'
    echo 'font face="MS Sans Serif" size=8 charset=0'
    echo 'language name="English"'
    echo "title \"$title\""
    messages
    echo 'records'
    echo 'event Main'
    printf '%s\n' "$@"
    echo 'EndOfEvent'
  } >"$work/$name.src"
  "$SC" compile "$work/$name.src" -o "$work/$name.bin" --manifest "$work/$name.entries" ||
    { fail "$name: script"; return 1; }
  "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/$name.exe" \
    --bitmap "$work/billboard.dib" --script "$work/$name.bin" \
    --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
    --register-helper OCXREG32.EXE="$OCXREG" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
    "${entries[@]}" --date "$pkgdate" --flags 0x10002 --title "$title" >/dev/null ||
    { fail "$name: package"; return 1; }
}

# ---- files, registry, shortcuts and registrations in one run ----
scenario_install() {
  local app=$c_drive/kest_app bak=$c_drive/kest_bak final=$c_drive/kest_logs/whole.log
  run "$TOOL" tlb 'C:\qmwhole.tlb' || fail "install: no type library made"
  cp "$c_drive/qmwhole.tlb" "$work/qmwhole.tlb" && rm -f "$c_drive/qmwhole.tlb"
  entries=(--entry W="$W32INST" --entry A="$work/a.txt" --entry B="$work/b.bin"
           --entry S="$MARKDLL" --entry T="$work/qmwhole.tlb" --entry VA="$VFXA" --entry VB="$VFXB")
  local vers='versionOS=0x40004 versionType=2 versionMS=0x00010000'
  local w32='dll="%TEMP%\\%W32INST_PATH_%" function="ShellLink"'
  make_setup install "Whole Setup" \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}BACKUPDIR${P}C:\\\\kest_bak\"" \
    'TempFileName variable="W32INST_PATH_"' \
    'InstallFile entry=W flags=0x4024 dest="%TEMP%\\%W32INST_PATH_%" description="helper"' \
    'InstallFile entry=A flags=0 dest="C:\\kest_app\\new\\a.txt" description="a"' \
    'InstallFile entry=B flags=0 dest="C:\\kest_app\\b.bin" description="b"' \
    'InstallFile entry=A flags=0x18 dest="C:\\kest_app\\keep.txt" description="keep"' \
    'InstallFile entry=A flags=0x08 dest="C:\\kest_app\\newer.txt" description="newer"' \
    "InstallFile entry=VA flags=0x0001 $vers versionLS=1 dest=\"C:\\\\kest_app\\\\qmvold.dll\" description=\"old\"" \
    "InstallFile entry=VB flags=0x0001 $vers versionLS=2 dest=\"C:\\\\kest_app\\\\qmvnew.dll\" description=\"new\"" \
    'InstallFile entry=A flags=0 dest="C:\\kest_app\\shared.txt" description="shared"' \
    'InstallFile entry=A flags=0x0002 dest="C:\\kest_app\\counted.txt" description="counted"' \
    'EditRegistry flags=2 type=0 key="Software\\QmWhole" data="hello" name="Greeting"' \
    'EditRegistry flags=2 type=3 key="Software\\QmWhole" data="4711" name="Count"' \
    'EditRegistry flags=2 type=4 key="Software\\QmWhole" data="01 02 ab" name="Blob"' \
    'EditRegistry flags=0x82 type=0 key="Software\\QmWhole\\Stale"' \
    'EditRegistry flags=0x21 type=0 key="Software\\QmWhole" data="new" name="Kept"' \
    'EditIni file="C:\\kest_app\\app.ini" section="Main" item="Color=blue\r\nSize=3"' \
    'EditIni file="C:\\kest_app\\old.ini" section="Main" item="Color=green"' \
    'StartProgMan' \
    'ProgManCommand flags=0 command="[CreateGroup(Whole Group)]"' \
    'ProgManCommand flags=0 command="[AddItem(C:\\kest_app\\b.bin,Whole Item,C:\\kest_app\\b.bin,0)]"' \
    'EndProgMan' \
    'CreateDirectory path="C:\\kest_links\\App.lnk"' \
    "CallDll flags=1 $w32 parameter=\"0${P}C:\\\\kest_app\\\\a.txt${P}C:\\\\kest_links\\\\App.lnk${P}-x${P}C:\\\\kest_app${P}2${P}C:\\\\kest_app\\\\b.bin${P}Whole App${P}1601\"" \
    "CallDll flags=1 $w32 parameter=\"3${P}C:\\\\kest_app\\\\b.bin${P}C:\\\\kest_links\\\\Docs.lnk${P}one${P}${P}0${P}${P}${P}0\"" \
    "CallDll flags=1 $w32 parameter=\"3${P}C:\\\\kest_app\\\\b.bin${P}C:\\\\kest_links\\\\Docs.lnk${P}two${P}${P}0${P}${P}${P}0\"" \
    "CallDll flags=1 dll=\"%TEMP%\\\\%W32INST_PATH_%\" function=\"DoService\" parameter=\"QmWholeSvc${P}C:\\\\kest_app\\\\qmwsvc.exe${P}${P}${P}16${P}3${P}1${P}Qm Whole Service\"" \
    'InstallFile entry=S flags=0x1000 dest="C:\\kest_app\\qmsrmark.dll" description="server"' \
    'InstallFile entry=T flags=0x1000 dest="C:\\kest_app\\qmwhole.tlb" description="library"' \
    'AddLogText text="RegDB TREE: Software\\QmWhole\r\n"' || return

  # What the machine holds before: files the rules keep or replace, values
  # the records read back as former ones.
  mkdir -p "$app" "$bak"
  printf 'older contents\r\n' >"$app/b.bin"
  printf 'kept as it is\r\n' >"$app/keep.txt"
  printf 'newer than the package\r\n' >"$app/newer.txt"
  touch -d '2030-01-01 00:00:00' "$app/newer.txt"
  printf '[Main]\r\nColor=red\r\n' >"$app/old.ini"
  cp "$VFXB" "$app/qmvold.dll"
  cp "$VFXA" "$app/qmvnew.dll"
  run reg add 'HKLM\Software\QmWhole' /v Count /t REG_DWORD /d 5 /f >/dev/null 2>&1
  run reg add 'HKLM\Software\QmWhole\Stale\Deep' /v x /d y /f >/dev/null 2>&1
  run reg add 'HKCU\Software\QmWhole' /v Kept /d old /f >/dev/null 2>&1
  local shared='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
  run reg add "$shared" /v 'C:\kest_app\shared.txt' /t REG_DWORD /d 2 /f >/dev/null 2>&1

  # A test-mode run first: it changes nothing, writes no shortcut and no log.
  run "$work/install.exe" /S /T
  rc=$?
  [ "$rc" = 0 ] || fail "install /T: result $rc, not 0"
  [ -e "$app/new" ] || [ -e "$c_drive/kest_links" ] || [ -e "$final" ] || [ -e "$app/qmsrmark.dll.mark" ] &&
    fail "install /T: the run changed the machine"
  [ "$(cat "$app/b.bin")" = $'older contents\r' ] || fail "install /T: b.bin was replaced"
  run reg query 'HKLM\Software\QmWhole' /v Greeting >/dev/null 2>&1 && fail "install /T: a value was written"
  check_clean "install /T"

  # The new service asks for a restart: the question shows even in a silent
  # run; it is declined.
  rm -f "$work/rc"
  (run "$work/install.exe" /S; echo $? >"$work/rc") &
  local setup=$!
  drive wait --class '#32770' --title Install --timeout 40 >/dev/null || fail "install: no restart question"
  text=$(drive text --class '#32770' --title Install --id 1005 | tr -d '\r')
  [ "$text" = "The computer must be restarted. Restart now?" ] || fail "install: the question reads '$text'"
  drive answer --title Install --button 2 --timeout 10 >/dev/null
  wait "$setup"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
  [ "$rc" = 0 ] || fail "install: result $rc, not 0"

  # Files and the rules.
  cmp -s "$work/a.txt" "$app/new/a.txt" || fail "install: a.txt not installed"
  cmp -s "$work/b.bin" "$app/b.bin" || fail "install: b.bin not installed"
  [ "$(cat "$bak/b.bin" 2>/dev/null)" = $'older contents\r' ] || fail "install: no backup of b.bin"
  [ "$(cat "$app/keep.txt")" = $'kept as it is\r' ] || fail "install: a file that is never replaced was"
  [ "$(cat "$app/newer.txt")" = $'newer than the package\r' ] || fail "install: a newer file was replaced"
  cmp -s "$VFXB" "$app/qmvold.dll" || fail "install: a newer version was replaced by an older one"
  cmp -s "$VFXB" "$app/qmvnew.dll" || fail "install: an older version was not replaced"
  cmp -s "$VFXA" "$bak/qmvnew.dll" || fail "install: no backup of the older version"

  # The final log: its header, then every entry in the order of the changes.
  [ -f "$final" ] || { fail "install: no final log"; return; }
  tr -d '\r' <"$final" >"$work/log.txt"
  grep -qv $'\r$' "$final" && fail "install: log lines without CR LF"
  sed -n 1p "$work/log.txt" | grep -Eq '^\*\*\*  Installation Started [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{1,2}:[0-9]{2}  \*\*\*$' ||
    fail "install: header line 1: $(sed -n 1p "$work/log.txt")"
  [ "$(sed -n 2p "$work/log.txt")" = "Title: Whole Setup" ] || fail "install: header line 2: $(sed -n 2p "$work/log.txt")"
  sed -n 3p "$work/log.txt" | grep -Eiq '^Source: .*install\.exe$' || fail "install: header line 3: $(sed -n 3p "$work/log.txt")"
  cat >"$work/want.txt" <<'LOG'
Made Dir: C:\kest_app\new
File Copy: C:\kest_app\new\a.txt
File Overwrite: C:\kest_app\b.bin
Backup Copy: C:\kest_bak\b.bin
Date/Time: Following file not copied.
 File Copy: C:\kest_app\newer.txt
Version: Following file not copied.
 File Overwrite: C:\kest_app\qmvold.dll
File Overwrite: C:\kest_app\qmvnew.dll
Backup Copy: C:\kest_bak\qmvnew.dll
Shared DLL counter ignored:
File Copy: C:\kest_app\shared.txt
File Copy: C:\kest_app\counted.txt
RegDB Key: Software\QmWhole
RegDB Val: hello
RegDB Name: Greeting
RegDB Root: 2
RegDB Key: Software\QmWhole
RegDB Val: 4711
RegDB Name: Count
RegDB Type: 3
RegDB Root: 2
RegDB Old: 5
RegDB Key: Software\QmWhole
RegDB Val: 01 02 ab
RegDB Name: Blob
RegDB Root: 2
INI New: Created INI
INI File: C:\kest_app\app.ini
INI Sect: Main
INI Item: Color
INI Val: blue
INI File: C:\kest_app\app.ini
INI Sect: Main
INI Item: Size
INI Val: 3
INI File: C:\kest_app\old.ini
INI Sect: Main
INI Item: Color
INI Val: green
INI Old: red
Icon Group: Whole Group
Icon Name: Whole Item
Icon Cmd: C:\kest_app\b.bin
Made Dir: C:\kest_links
Shell Link: C:\kest_links\App.lnk
Shell Link: C:\kest_links\Docs.lnk
Shell Link: C:\kest_links\Docs.lnk
Backup Copy: C:\kest_bak\Docs.lnk
Create Service: QmWholeSvc
File Copy: C:\kest_app\qmsrmark.dll
File Copy: C:\kest_app\qmwhole.tlb
RegDB TREE: Software\QmWhole
Self-Register: C:\kest_app\qmsrmark.dll
Self-Register: C:\kest_app\qmwhole.tlb
User Rights: Admin
LOG
  tail -n +4 "$work/log.txt" >"$work/got.txt"
  diff -u "$work/want.txt" "$work/got.txt" >"$work/log.diff" ||
    { fail "install: log entries differ from the changes:"; cat "$work/log.diff"; }

  # The shortcuts, read back through the shell's link object.
  run "$TOOL" lnk 'C:\kest_links\App.lnk' | tr -d '\r' >"$work/app.lnk.txt"
  cat >"$work/app.want" <<'LNK'
target=C:\kest_app\a.txt
arguments=-x
directory=C:\kest_app
description=Whole App
icon=C:\kest_app\b.bin,2
show=1
hotkey=1601
LNK
  diff -u "$work/app.want" "$work/app.lnk.txt" || fail "install: App.lnk holds other fields"
  run "$TOOL" lnk 'C:\kest_links\Docs.lnk' | tr -d '\r' >"$work/docs.lnk.txt"
  grep -qx 'arguments=two' "$work/docs.lnk.txt" && grep -qx 'show=3' "$work/docs.lnk.txt" &&
    grep -qx 'target=C:\\kest_app\\b.bin' "$work/docs.lnk.txt" ||
    fail "install: Docs.lnk: $(tr '\n' ' ' <"$work/docs.lnk.txt")"
  run "$TOOL" lnk 'C:\kest_bak\Docs.lnk' | tr -d '\r' | grep -qx 'arguments=one' ||
    fail "install: the backup is not the first Docs.lnk"

  # The registry.
  q() { run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | N="$2" awk '$1 == ENVIRON["N"] { $1 = ""; sub(/^ /, ""); print }'; }
  [ "$(q 'HKLM\Software\QmWhole' Greeting)" = "REG_SZ hello" ] || fail "install: Greeting is '$(q 'HKLM\Software\QmWhole' Greeting)'"
  [ "$(q 'HKLM\Software\QmWhole' Count)" = "REG_DWORD 0x1267" ] || fail "install: Count is '$(q 'HKLM\Software\QmWhole' Count)'"
  [ "$(q 'HKLM\Software\QmWhole' Blob)" = "REG_BINARY 0102AB" ] || fail "install: Blob is '$(q 'HKLM\Software\QmWhole' Blob)'"
  [ "$(q 'HKCU\Software\QmWhole' Kept)" = "REG_SZ old" ] || fail "install: a kept value was overwritten"
  run reg query 'HKLM\Software\QmWhole\Stale' >/dev/null 2>&1 && fail "install: the deleted tree is still there"
  [ "$(q "$shared" 'C:\kest_app\counted.txt')" = "REG_DWORD 0x1" ] ||
    fail "install: the shared file's count is '$(q "$shared" 'C:\kest_app\counted.txt')'"
  [ "$(q "$shared" 'C:\kest_app\shared.txt')" = "REG_DWORD 0x2" ] || fail "install: a count not ours changed"

  # INI values and the service.
  tr -d '\r' <"$app/app.ini" | grep -qx 'Color=blue' && tr -d '\r' <"$app/app.ini" | grep -qx 'Size=3' ||
    fail "install: app.ini: $(cat "$app/app.ini" 2>/dev/null)"
  tr -d '\r' <"$app/old.ini" | grep -qx 'Color=green' || fail "install: old.ini: $(cat "$app/old.ini")"
  svc=$(q 'HKLM\System\CurrentControlSet\Services\QmWholeSvc' ImagePath)
  case "$svc" in *'C:\kest_app\qmwsvc.exe'*) ;; *) fail "install: the service's binary is '$svc'" ;; esac
  [ "$(q 'HKLM\System\CurrentControlSet\Services\QmWholeSvc' DisplayName)" = "REG_SZ Qm Whole Service" ] ||
    fail "install: the service's display name"

  # The registrations: the server's mark, the library's key.
  [ -f "$app/qmsrmark.dll.mark" ] || fail "install: the server DLL was not registered"
  run reg query 'HKCR\TypeLib\{5A0C1E3B-7D2F-4C61-9B8E-2F1D3C4B5A69}\1.0' /s 2>/dev/null | tr -d '\r' |
    grep -qi 'qmwhole.tlb' || fail "install: the type library is not registered"

  check_clean install
}

# ---- the detailed log: the source's and the files' dates, versions, sizes
# and CRCs, and the shortcut's detail line ----
scenario_detail() {
  local final=$c_drive/kest_logs/whole.log
  entries=(--entry W="$W32INST" --entry A="$work/a.txt" --entry VB="$VFXB")
  local w32='dll="%TEMP%\\%W32INST_PATH_%" function="ShellLink"'
  options=0x60 make_setup detail "Detail Setup" \
    'TempFileName variable="W32INST_PATH_"' \
    'InstallFile entry=W flags=0x4024 dest="%TEMP%\\%W32INST_PATH_%" description="helper"' \
    'InstallFile entry=A flags=0 dest="C:\\kest_det\\a.txt" description="a"' \
    'InstallFile entry=VB flags=0 dest="C:\\kest_det\\qmvb.dll" description="b"' \
    "CallDll flags=1 $w32 parameter=\"0${P}C:\\\\kest_det\\\\a.txt${P}C:\\\\kest_det\\\\App.lnk${P}-x y${P}C:\\\\kest_det${P}2${P}C:\\\\kest_det\\\\qmvb.dll${P}Detail${P}1601\"" || return
  run "$work/detail.exe" /S
  rc=$?
  [ "$rc" = 0 ] || fail "detail: result $rc, not 0"
  [ -f "$final" ] || { fail "detail: no final log"; return; }
  tr -d '\r' <"$final" >"$work/log.txt"
  # Figures of the package's entries: size and CRC; the installed files
  # carry the package's date.
  figure() {
    local size crc
    size=$(sed -n "s/^entry $1 .*size=\([0-9]*\).*/\1/p" "$work/detail.entries")
    crc=$(sed -n "s/^entry $1 .*crc=0x\([0-9A-Fa-f]*\).*/\1/p" "$work/detail.entries")
    printf '%s | %x' "$size" "0x$crc"
  }
  local stamp
  stamp=$(date -d "$pkgdate" '+%m-%d-%Y | %H:%M:%S')
  local exe_w
  exe_w=$(winepath -w "$work/detail.exe" 2>/dev/null)
  {
    # The source's time in its DOS form: even seconds.
    local mtime
    mtime=$(stat -c %Y "$work/detail.exe")
    echo "Source: $exe_w | $(date -d "@$((mtime - mtime % 2))" '+%m-%d-%Y | %H:%M:%S') | $(stat -c %s "$work/detail.exe")"
    echo 'Made Dir: C:\kest_det'
    echo "File Copy: C:\\kest_det\\a.txt | $stamp | | $(figure A)"
    echo "File Copy: C:\\kest_det\\qmvb.dll | $stamp | 1.0.0.2 | $(figure VB)"
    echo 'Shell Link: C:\kest_det\App.lnk'
    echo 'Link Info: C:\kest_det\a.txt | C:\kest_det | C:\kest_det\qmvb.dll | 2 | 1 | 1601 | -x y'
    echo 'User Rights: Admin'
  } >"$work/want.txt"
  tail -n +3 "$work/log.txt" >"$work/got.txt"
  diff -u "$work/want.txt" "$work/got.txt" || fail "detail: the log's details differ"
  check_clean detail
}

# ---- failure branches that report to the loopback server ----
scenario_report() {
  local srv=$QM_SOURCE/apps/ZIBSRP/ZIBSRP/tests/report_server.py final=$c_drive/kest_logs/whole.log
  [ -x "$CABPACK" ] || { echo "SKIP: cabpack not built"; exit 77; }
  mkdir -p "$work/tree"
  head -c 70000 "$work/a.txt" >"$work/tree/client.bin"
  "$CABPACK" package --tree "$work/tree" --out "$c_drive/damaged.pkg" || { fail "report: cabpack"; return; }
  size=$(stat -c %s "$c_drive/damaged.pkg")
  printf '\x55\xaa\x55\xaa' | dd of="$c_drive/damaged.pkg" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
  # A list no machine passes; without the browser component nothing lets
  # it pass all the same.
  for tag in 95 98 3.1 3.5 4.0; do
    printf '#%s\r\nERROR:too old\r\nC:\\windows\\system32\\kernel32.dll 99.0\r\n' "$tag"
  done >"$work/dllvers.lst"
  rm -f "$c_drive"/windows/system32/shdocvw.dll "$c_drive"/windows/syswow64/shdocvw.dll
  entries=(--entry R="$ZIBSRP" --entry C="$CHECKDLL" --entry X="$PELDLL" --entry L="$work/dllvers.lst")
  local tmp='%TEMP%\\'
  make_setup report "Report Setup" \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}INTERNALVER${P}518\"" \
    "InstallFile entry=R flags=0x0004 dest=\"${tmp}ZIBSRP.exe\" description=\"r\"" \
    "InstallFile entry=C flags=0x0004 dest=\"${tmp}ZibSetupCheckDll.dll\" description=\"c\"" \
    "InstallFile entry=X flags=0x0004 dest=\"${tmp}PelExtract.dll\" description=\"x\"" \
    'InstallFile entry=L flags=0 dest="C:\\kest_app\\dllvers.lst" description="list"' \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}DLLLIST${P}C:\\\\kest_app\\\\dllvers.lst\"" \
    "CallDll flags=2 dll=\"${tmp}ZibSetupCheckDll.dll\" function=\"CheckDllVersions\" parameter=\"DLLLIST\"" \
    'AddLogText text="DLL check passed\r\n"' \
    'Else' \
    'AddLogText text="DLL check: %ERROR_MESSAGE%\r\n"' \
    "ExecuteProgram flags=0 program=\"${tmp}ZIBSRP.exe\" arguments=\"STPARAM=-1 %INTERNALVER% PARAM=error1\"" \
    'End' \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}CABE_CABFILE${P}C:\\\\damaged.pkg\"" \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}CABE_DESTDIR${P}C:\\\\client_out\"" \
    "CallDll flags=8 function=\"f16\" parameter=\"0${P}CABE_FILECOUNT${P}1\"" \
    "CallDll flags=2 dll=\"${tmp}PelExtract.dll\" function=\"KstPelExtract\" parameter=\"CABE_CABFILE,CABE_DESTDIR,CABE_FILECOUNT\"" \
    'AddLogText text="CABE: %CABE_ERROR%\r\n"' \
    "ExecuteProgram flags=0 program=\"${tmp}ZIBSRP.exe\" arguments=\"STPARAM=-1 %INTERNALVER% PARAM=error3%CABE_ERROR%\"" \
    'End' || return

  python3 "$srv" "$work/port" "$work/requests.json" --lifetime 100 &
  server_pid=$!
  for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port=$(cat "$work/port" 2>/dev/null)
  [ -n "$port" ] || { fail "report: the server did not start"; return; }
  run reg add 'HKCU\Software\Quillford\Zib\DefaultPrefs' /f >/dev/null 2>&1
  run reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Zib.exe' /v SRPPath \
    /d "http://127.0.0.1:$port/cb/srp.cb" /f >/dev/null 2>&1

  run "$work/report.exe" /S
  rc=$?
  [ "$rc" = 0 ] || fail "report: result $rc, not 0"
  for _ in $(seq 1 100); do
    [ "$(wc -l <"$work/requests.json" 2>/dev/null || echo 0)" -ge 2 ] && break
    sleep 0.2
  done
  tr -d '\r' <"$final" >"$work/log.txt" 2>/dev/null
  grep -qx 'DLL check: too old' "$work/log.txt" ||
    fail "report: the failing list passed or gave no error text: $(grep 'DLL check' "$work/log.txt")"
  cabe=$(sed -n 's/^CABE: //p' "$work/log.txt")
  [ -n "$cabe" ] || fail "report: the damaged package gave no CABE_ERROR"
  echo "report: CABE_ERROR '$cabe'"
  python3 - "$work/requests.json" "$cabe" <<'PY' || fail "report: the server saw other requests"
import json, sys
recs = [json.loads(l) for l in open(sys.argv[1])] if sys.argv[1] else []
want = {"error1", "error3" + sys.argv[2]}
seen = set()
ok = True
for r in recs:
    q = r["query"]
    print("request: STAGE=%s PARAM=%s crc_ok=%s" % (q.get("STAGE"), q.get("PARAM"), r.get("crc_ok")))
    if r["path"] != "/cb/srp.cb" or q.get("STAGE") != "-1" or not r.get("crc_ok"):
        ok = False
    seen.add(q.get("PARAM"))
if seen != want:
    print("seen %s, want %s" % (sorted(seen), sorted(want)))
    ok = False
sys.exit(0 if ok and len(recs) == 2 else 1)
PY
  check_clean report
}

"scenario_$SCENARIO"
[ $failures = 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures = 0 ]
