#!/usr/bin/env bash
# Whole setups whose script shows a compiled dialog set, answered from
# outside by qmdriver: the real stub, KEST0001.DLL and a package made by
# mkpackage from scripts of scriptc and sets of dialogc.
#   pages: three pages; an edit, a check box, a combo, a radio group and a
#   list filled with settext and select; Back and Next; the variables read
#   back from a message the script shows after the set; a screenshot of
#   each page into the build tree when imagemagick's import is there.
#   wizard: three one-page sets walked by f31 in one frame; Back and
#   Next; the values reach the script's registry records.
#   volumes: a package split over two files; the disk prompt (a compiled
#   set) is answered with the second file's folder; every file whole.
set -u
DC=$QM_HOST_TOOLS/dialogc/dialogc
HERE=$QM_SOURCE/tests/dialogs
QM_NEED_TOOLS=$DC
. "$QM_SCRIPTS/run-test-env.sh"
shots=$B/tests/dialogs/screenshots
mkdir -p "$shots"
# A picture of the page for the README: the screen, cut to what is not the
# black root window, in a 256-colour palette. Missing tools skip it.
shot() {
  command -v import >/dev/null 2>&1 && [ -x /usr/bin/convert ] || return 0
  import -window root "$work/screen.png" 2>/dev/null &&
    /usr/bin/convert "$work/screen.png" -trim +repage -colors 256 "PNG8:$shots/$1.png" 2>/dev/null ||
    true
}

python3 "$QM_SOURCE/tests/engine/make_fixtures.py" "$work"
pkgdate='2020-01-02 03:04:06'
"$DC" compile "$HERE/pages.dlg" -o "$work/pages.set" || { echo "FAIL: set"; exit 1; }
"$MK" --manifest-only --manifest "$work/entries.txt" --date "$pkgdate" \
  --entry PAGES="$work/pages.set" || { echo "FAIL: manifest"; exit 1; }

cat >"$work/script.src" <<'SRC'
script flags=0x20 progressMaximum=300000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Dialog Test"
@MESSAGES@
records
event Main
CustomDialogSet entry=PAGES variable="" value=""
Message style=2 title="Answers" text="name=%NAME% agree=%AGREE% colour=%COLOUR% kind=%KIND% part=%PART% done=%DONE%"
EndOfEvent
event Cancel
EndOfEvent
SRC
for i in $(seq 0 53); do
  case $i in
    18) echo 'message 18 "Install"' ;;
    31) echo 'message 31 "Do you want to quit the installation?"' ;;
    45) echo 'message 45 "&Resume"' ;;
    46) echo 'message 46 "E&xit Setup"' ;;
    *) echo "message $i \"m$i\"" ;;
  esac
done >"$work/messages.src"
sed -i -e "/@MESSAGES@/r $work/messages.src" -e '/@MESSAGES@/d' "$work/script.src"
"$SC" compile "$work/script.src" -o "$work/script.bin" --manifest "$work/entries.txt" \
  --labels "$work/labels.txt" || { echo "FAIL: script"; exit 1; }
"$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$work/setup.exe" \
  --bitmap "$work/billboard.dib" --script "$work/script.bin" \
  --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
  --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
  --entry PAGES="$work/pages.set" --manifest "$work/built.txt" \
  --labels "$work/labels.txt" --flags 0x10002 --title "Dialog Test" \
  --date "$pkgdate" || { echo "FAIL: package"; exit 1; }

start_setup() {
  rm -f "$work/rc"
  (run "$work/setup.exe" "$@"; echo $? >"$work/rc") &
  setup_pid=$!
}
finish_setup() {
  wait "$setup_pid"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
}
# A run stuck on a window nobody answers: end the prefix's processes.
stop_setup() { WINEPREFIX=$prefix wineserver -k 2>/dev/null; }
expect_state() {  # expect_state WHAT WANT WINDOW-ARGS... --id N
  local what=$1 want=$2; shift 2
  local got
  got=$(drive state "$@" | tr -d '\r')
  [ "$got" = "$want" ] || fail "$what: '$got', not '$want'"
}

scenario_pages() {
  local N=(--class '#32770' --title "Your Name" --timeout 30)
  local K=(--class '#32770' --title "Install Kind" --timeout 10)
  local R=(--class '#32770' --title "Ready" --timeout 10)
  start_setup
  drive wait "${N[@]}" >/dev/null || { fail "pages: no first page"; return; }
  expect_state "pages: the check box starts clear" "checked=0 enabled=1 visible=1" "${N[@]}" --id 5
  # Next with the name left empty keeps the page (minimum length 1).
  drive click "${N[@]}" --id 7
  sleep 1
  drive wait "${N[@]}" --timeout 2 >/dev/null || fail "pages: an empty name left the page"
  drive settext "${N[@]}" --id 4 --text "Ada Lovelace" || fail "pages: settext"
  drive select "${N[@]}" --id 5 --index 0 || fail "pages: select on the check box"
  drive select "${N[@]}" --id 6 --item green || fail "pages: select in the combo"
  sleep 0.5
  expect_state "pages: the check box is checked" "checked=1 enabled=1 visible=1" "${N[@]}" --id 5
  shot page-edits
  drive click "${N[@]}" --id 7
  drive wait "${K[@]}" >/dev/null || { fail "pages: Next did not reach the second page"; return; }
  # Back returns to the first page, which shows what was entered.
  drive click "${K[@]}" --id 6
  drive wait "${N[@]}" >/dev/null || { fail "pages: Back did not return"; return; }
  name=$(drive text "${N[@]}" --id 4 | tr -d '\r')
  [ "$name" = "Ada Lovelace" ] || fail "pages: after Back the name reads '$name'"
  expect_state "pages: after Back the box is still checked" "checked=1 enabled=1 visible=1" "${N[@]}" --id 5
  colour=$(drive text "${N[@]}" --id 6 | tr -d '\r')
  [ "$colour" = green ] || fail "pages: after Back the combo reads '$colour'"
  drive enter "${N[@]}" --id 4 || fail "pages: enter"
  drive wait "${K[@]}" >/dev/null || { fail "pages: Enter did not take the default Next"; return; }
  drive select "${K[@]}" --id 4 --index 0 || fail "pages: select on the radio"
  drive select "${K[@]}" --id 5 --index 2 || fail "pages: select in the list"
  sleep 0.5
  expect_state "pages: the second radio is chosen" "checked=1 enabled=1 visible=1" "${K[@]}" --id 4
  expect_state "pages: the first radio is not" "checked=0 enabled=1 visible=1" "${K[@]}" --id 3
  shot page-choices
  drive click "${K[@]}" --id 7
  drive wait "${R[@]}" >/dev/null || { fail "pages: no third page"; return; }
  ready=$(drive text "${R[@]}" --id 3 | tr -d '\r')
  [ "$ready" = "Ready for Ada Lovelace" ] || fail "pages: the third page reads '$ready'"
  shot page-text
  drive click "${R[@]}" --id 7
  # The engine's own message dialog holds its text in item 1005.
  answers=$(drive text --class '#32770' --title Answers --id 1005 --timeout 20 | tr -d '\r')
  drive answer --title Answers --button 1 >/dev/null
  want="name=Ada Lovelace agree=A colour=green kind=B part=three done=yes"
  [ "$answers" = "$want" ] || fail "pages: the variables read '$answers', not '$want'"
  finish_setup
  [ "$rc" = 0 ] || fail "pages: result $rc, not 0"
}

# ---- two volumes: the second is elsewhere, the disk prompt asks for it ----
# A lies in the first volume, B runs over the split, C lies in the second.
scenario_volumes() {
  local v=$work/volumes
  mkdir -p "$v/first" "$v/second"
  head -c 20000 "$work/b.bin" >"$work/c.bin"
  "$DC" compile "$HERE/disk.dlg" -o "$v/disk.set" || { fail "volumes: set"; return; }
  local E=(--entry A="$work/a.txt" --entry B="$work/b.bin" --entry C="$work/c.bin")
  "$MK" --manifest-only --manifest "$v/entries.txt" --date "$pkgdate" "${E[@]}" ||
    { fail "volumes: manifest"; return; }
  local disk=268435456
  build() {  # build ADJUST
    cat >"$v/script.src" <<SRC
script flags=0x20 progressMaximum=300000 diskSize=$disk
diskOffsetAdjust $1
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Volume Test"
$(cat "$work/messages.src")
records
event Main
InstallFile entry=A flags=0 dest="C:\\\\kest_vol\\\\a.txt" description="a.txt"
InstallFile entry=B flags=0 dest="C:\\\\kest_vol\\\\b.bin" description="b.bin"
InstallFile entry=C flags=0 dest="C:\\\\kest_vol\\\\c.bin" description="c.bin"
Message style=2 title="Done" text="disk %DISK_NUMBER% from %INST%"
EndOfEvent
event Cancel
EndOfEvent
SRC
    "$SC" compile "$v/script.src" -o "$v/script.bin" --manifest "$v/entries.txt" \
      --labels "$v/labels.txt" &&
    "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$v/setup.exe" \
      --bitmap "$work/billboard.dib" --script "$v/script.bin" \
      --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
      --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$v/disk.set" \
      "${E[@]}" --manifest "$v/built.txt" --labels "$v/labels.txt" --flags 0x10002 \
      --title "Volume Test" --date "$pkgdate" >/dev/null
  }
  # The split lies 100,000 bytes into B's data. The script is stored
  # compressed and holds the split, so the entries move a little with it:
  # build until the split agrees with the figures.
  split_point() {
    local base start
    base=$(sed -n 's/.* entryBase=\([0-9]*\).*/\1/p' "$v/built.txt")
    start=$(sed -n 's/^entry B start=\([0-9]*\).*/\1/p' "$v/built.txt")
    echo $((base + start + 100000))
  }
  local split=0 settled=0
  build 0 || { fail "volumes: package"; return; }
  for _ in 1 2 3 4 5 6; do
    split=$(split_point)
    build $((disk - split)) || { fail "volumes: package"; return; }
    [ "$(split_point)" = "$split" ] && { settled=1; break; }
  done
  [ $settled = 1 ] || { fail "volumes: the split point does not settle"; return; }
  head -c "$split" "$v/setup.exe" >"$v/first/setup.exe"
  tail -c +$((split + 1)) "$v/setup.exe" >"$v/second/setup.W02"
  local second="Z:${v//\//\\}\\second"
  start_volume() {
    rm -f "$work/rc"
    (run "$v/first/setup.exe" "$@"; echo $? >"$work/rc") &
    setup_pid=$!
  }
  rm -rf "$c_drive/kest_vol"
  start_volume
  local D=(--class '#32770' --title "Insert Disk 2" --timeout 40)
  drive wait "${D[@]}" >/dev/null || { fail "volumes: no disk prompt for volume 2"; finish_setup; return; }
  # Before the answer nothing of B is there yet beyond what volume 1 held.
  [ -f "$c_drive/kest_vol/a.txt" ] || fail "volumes: a.txt not installed before the prompt"
  inst=$(drive text "${D[@]}" --id 6 | tr -d '\r')
  case $inst in *first*) ;; *) fail "volumes: the prompt offers '$inst', not the first folder" ;; esac
  shot page-disk
  # A wrong folder shows the prompt again.
  drive settext "${D[@]}" --id 6 --text "Z:\\kest_nowhere" || fail "volumes: settext"
  drive click "${D[@]}" --id 7
  sleep 1
  drive wait "${D[@]}" >/dev/null || { fail "volumes: a wrong folder ended the prompt"; finish_setup; return; }
  drive settext "${D[@]}" --id 6 --text "$second" || fail "volumes: settext"
  drive click "${D[@]}" --id 7
  done_text=$(drive text --class '#32770' --title Done --id 1005 --timeout 30 | tr -d '\r')
  if [ "$done_text" != "disk 2 from $second" ]; then
    fail "volumes: the end message reads '$done_text'; the windows:"
    drive list --children | grep -v 'visible=0' | head -20
    stop_setup
  fi
  drive answer --title Done --button 1 >/dev/null
  finish_setup
  [ "$rc" = 0 ] || fail "volumes: result $rc, not 0"
  for f in a.txt b.bin c.bin; do
    cmp -s "$work/$f" "$c_drive/kest_vol/$f" || fail "volumes: $f not installed whole"
  done

  # Cancel on the prompt ends the run without B and C.
  rm -rf "$c_drive/kest_vol"
  start_volume
  drive wait "${D[@]}" >/dev/null || { fail "volumes: no disk prompt the second time"; finish_setup; return; }
  drive click "${D[@]}" --id 8
  drive wait --class '#32770' --title Install --timeout 20 >/dev/null ||
    fail "volumes: Cancel on the prompt did not ask to quit"
  drive click --class '#32770' --title Install --id 3
  for _ in $(seq 20); do [ -f "$work/rc" ] && break; sleep 0.5; done
  if [ ! -f "$work/rc" ]; then
    fail "volumes: Cancel on the prompt did not end the run; the windows:"
    drive list --children | grep -v 'visible=0' | head -20
    stop_setup
  fi
  finish_setup
  [ "$rc" != 0 ] || fail "volumes: a cancelled disk prompt ended with 0"
  [ ! -f "$c_drive/kest_vol/c.bin" ] || fail "volumes: c.bin installed after Cancel"
}

# ---- a wizard: three one-page sets walked by f31 inside one frame ----
# Each page sets the direction variable WDIR; f31 picks the page in WPAGE.
wizard_page() {  # wizard_page FILE TITLE ITEMS-AND-CONTROLS
  printf 'languages 1\ndialog Page title="%s"\n  template style=0x90C80080 cx=220 cy=120 font="MS Sans Serif" size=8\n%s\nend\n' \
    "$2" "$3" >"$1"
}
scenario_wizard() {
  local z=$work/wizard
  mkdir -p "$z"
  local back='  item button id=6 x=120 y=100 cx=40 cy=14 style=0x50010000 text="Back"'
  local backc='  control button first=6 action=next variable="WDIR" value="B" text="Back"'
  wizard_page "$z/one.dlg" "Wizard Name" '  item edit id=4 x=5 y=5 cx=200 cy=12 style=0x50810080
  item button id=5 x=5 y=22 cx=100 cy=10 style=0x50010003
  item button id=7 x=170 y=100 cx=40 cy=14 style=0x50010001 text="Next"
  control edit first=4 min=1 max=255 variable="WNAME" text="%WNAME%"
  control check first=5 end=6 variable="WAGREE" text="I agree"
  control button first=7 action=next variable="WDIR" value="N" text="Next"'
  wizard_page "$z/two.dlg" "Wizard Kind" "  item button id=3 x=5 y=5 cx=100 cy=10 style=0x50000009
  item button id=4 x=5 y=17 cx=100 cy=10 style=0x50000009
  item listbox id=5 x=5 y=30 cx=100 cy=50 style=0x50A10001
$back
  item button id=7 x=170 y=100 cx=40 cy=14 style=0x50010001 text=\"Next\"
  control radio first=3 end=5 variable=\"WKIND\" text=\"Typical\\r\\nCustom\"
  control list first=5 variable=\"WPART\" text=\"one\\r\\ntwo\\r\\nthree\"
$backc
  control button first=7 action=next variable=\"WDIR\" value=\"N\" text=\"Next\""
  wizard_page "$z/three.dlg" "Wizard Ready" "  item static id=3 x=5 y=5 cx=200 cy=10 style=0x50000000
  item combobox id=5 x=5 y=20 cx=100 cy=60 style=0x50210003
$back
  item button id=7 x=170 y=100 cx=40 cy=14 style=0x50010001 text=\"Install\"
  control text first=3 text=\"Ready for %WNAME%\"
  control combo first=5 flags=4 variable=\"WCOLOUR\" text=\"red\\r\\ngreen\\r\\nblue\"
$backc
  control button first=7 action=next variable=\"WDIR\" value=\"N\" text=\"Install\""
  local E=()
  for page in one two three; do
    "$DC" compile "$z/$page.dlg" -o "$z/$page.set" || { fail "wizard: set $page"; return; }
    E+=(--entry "${page^^}=$z/$page.set")
  done
  "$MK" --manifest-only --manifest "$z/entries.txt" --date "$pkgdate" "${E[@]}" ||
    { fail "wizard: manifest"; return; }
  local key='key="Software\\QmWizard"'
  cat >"$z/script.src" <<SRC
script flags=0x20 progressMaximum=300000
font face="MS Sans Serif" size=8 charset=0
language name="English"
title "Wizard Test"
$(cat "$work/messages.src")
records
event Main
CallDll flags=0x0B function="f31" parameter="0\x7fWDIR\x7fWPAGE\x7f0\x7f0\x7f0\x7f0\x7f0\x7f0\x7fOne\x7fTwo\x7fThree"
CustomDialogSet entry=ONE variable="WPAGE" value="One"
CustomDialogSet entry=TWO variable="WPAGE" value="Two"
CustomDialogSet entry=THREE variable="WPAGE" value="Three"
End
EditRegistry flags=2 type=0 $key data="%WNAME%" name="Name"
EditRegistry flags=2 type=0 $key data="%WAGREE%" name="Agree"
EditRegistry flags=2 type=0 $key data="%WKIND%" name="Kind"
EditRegistry flags=2 type=0 $key data="%WPART%" name="Part"
EditRegistry flags=2 type=0 $key data="%WCOLOUR%" name="Colour"
EditRegistry flags=2 type=0 $key data="[%WPAGE%]" name="Page"
EndOfEvent
event Cancel
EndOfEvent
SRC
  "$SC" compile "$z/script.src" -o "$z/script.bin" --manifest "$z/entries.txt" \
    --labels "$z/labels.txt" || { fail "wizard: script"; return; }
  "$MK" --no-launcher --stub "$B/stub/STUB32.exe" -o "$z/setup.exe" \
    --bitmap "$work/billboard.dib" --script "$z/script.bin" \
    --engine KEST0001.DLL="$B/engine/kest/dll/KEST0001.DLL" \
    --register-helper OCXREG32.EXE="$work/helper.exe" --disk-prompt FILE0008.DAT="$work/prompt.dat" \
    "${E[@]}" --labels "$z/labels.txt" --flags 0x10002 --title "Wizard Test" \
    --date "$pkgdate" >/dev/null || { fail "wizard: package"; return; }

  rm -f "$work/rc"
  (run "$z/setup.exe"; echo $? >"$work/rc") &
  setup_pid=$!
  local F=(--class QMRTWizard --timeout 30)
  # The frame's title follows its page.
  drive wait "${F[@]}" --title "Wizard Name" >/dev/null || { fail "wizard: no first page"; stop_setup; finish_setup; return; }
  local frame
  frame=$(drive wait "${F[@]}" --title "Wizard Name" | tr -d '\r')
  drive settext "${F[@]}" --title "Wizard Name" --id 4 --text "Grace Hopper" || fail "wizard: settext"
  drive select "${F[@]}" --title "Wizard Name" --id 5 --index 0 || fail "wizard: select on the check box"
  sleep 0.5
  expect_state "wizard: the check box is checked" "checked=1 enabled=1 visible=1" "${F[@]}" --title "Wizard Name" --id 5
  shot page-wizard
  drive click "${F[@]}" --title "Wizard Name" --id 7
  drive wait "${F[@]}" --title "Wizard Kind" >/dev/null || { fail "wizard: Next did not reach the second page"; stop_setup; finish_setup; return; }
  # Back and Next again: the same frame all the way.
  drive click "${F[@]}" --title "Wizard Kind" --id 6
  drive wait "${F[@]}" --title "Wizard Name" >/dev/null || { fail "wizard: Back did not return"; stop_setup; finish_setup; return; }
  local again
  again=$(drive wait "${F[@]}" --title "Wizard Name" | tr -d '\r')
  [ "$again" = "$frame" ] || fail "wizard: Back opened a new frame ($again, not $frame)"
  name=$(drive text "${F[@]}" --title "Wizard Name" --id 4 | tr -d '\r')
  [ "$name" = "Grace Hopper" ] || fail "wizard: after Back the name reads '$name'"
  drive click "${F[@]}" --title "Wizard Name" --id 7
  drive wait "${F[@]}" --title "Wizard Kind" >/dev/null || { fail "wizard: no second page after Back"; stop_setup; finish_setup; return; }
  drive select "${F[@]}" --title "Wizard Kind" --id 4 --index 0 || fail "wizard: select on the radio"
  drive select "${F[@]}" --title "Wizard Kind" --id 5 --item two || fail "wizard: select in the list"
  sleep 0.5
  expect_state "wizard: the second radio is chosen" "checked=1 enabled=1 visible=1" "${F[@]}" --title "Wizard Kind" --id 4
  drive click "${F[@]}" --title "Wizard Kind" --id 7
  drive wait "${F[@]}" --title "Wizard Ready" >/dev/null || { fail "wizard: no third page"; stop_setup; finish_setup; return; }
  ready=$(drive text "${F[@]}" --title "Wizard Ready" --id 3 | tr -d '\r')
  [ "$ready" = "Ready for Grace Hopper" ] || fail "wizard: the third page reads '$ready'"
  drive select "${F[@]}" --title "Wizard Ready" --id 5 --item blue || fail "wizard: select in the combo"
  sleep 0.5
  drive click "${F[@]}" --title "Wizard Ready" --id 7
  for _ in $(seq 40); do [ -f "$work/rc" ] && break; sleep 0.5; done
  if [ ! -f "$work/rc" ]; then
    fail "wizard: the run did not end after the last page; the windows:"
    drive list --children | grep -v 'visible=0' | head -20
    stop_setup
  fi
  finish_setup
  [ "$rc" = 0 ] || fail "wizard: result $rc, not 0"
  # What the pages set reached the script's registry records.
  local want
  for want in "Name=Grace Hopper" "Agree=A" "Kind=B" "Part=two" "Colour=blue" "Page=[]"; do
    local got
    got=$(run reg query 'HKLM\Software\QmWizard' /v "${want%%=*}" 2>/dev/null | tr -d '\r' |
      sed -n 's/^ *[A-Za-z]* *REG_SZ *//p')
    [ "$got" = "${want#*=}" ] || fail "wizard: ${want%%=*} reads '$got', not '${want#*=}'"
  done
}

scenario=${1:-pages}
"scenario_$scenario"
[ $failures = 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures = 0 ]
