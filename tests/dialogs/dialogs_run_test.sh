#!/usr/bin/env bash
# Whole setups whose script shows a compiled dialog set, answered from
# outside by qmdriver: the real stub, KEST0001.DLL and a package made by
# mkpackage from scripts of scriptc and sets of dialogc.
#   pages: three pages; an edit, a check box, a combo, a radio group and a
#   list filled with settext and select; Back and Next; the variables read
#   back from a message the script shows after the set; a screenshot of
#   each page into the build tree when imagemagick's import is there.
set -u
. "$QM_SCRIPTS/wine-env.sh"
B=$QM_BUILD
MK=$QM_HOST_TOOLS/mkpackage/mkpackage
SC=$QM_HOST_TOOLS/scriptc/scriptc
DC=$QM_HOST_TOOLS/dialogc/dialogc
HERE=$QM_SOURCE/tests/dialogs
for tool in "$MK" "$SC" "$DC"; do
  if [ ! -x "$tool" ]; then echo "SKIP: $tool not built"; exit 77; fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
prefix=$(qm_wine_fresh_prefix)
trap 'qm_wine_drop_prefix "$prefix"; rm -rf "$work"' EXIT
export QM_WINEPREFIX=$prefix
run() { "$QM_SCRIPTS/wine-run" "$@"; }
drive() { run "$B/tests/driver/qmdriver.exe" "$@"; }
shots=$B/tests/dialogs/screenshots
mkdir -p "$shots"
# A picture of the screen for the README; missing tools skip it.
shot() {
  command -v import >/dev/null 2>&1 || return 0
  import -window root "$shots/$1.png" 2>/dev/null || true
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

scenario=${1:-pages}
"scenario_$scenario"
[ $failures = 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures = 0 ]
