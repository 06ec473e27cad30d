# Sourced by the Wine scripts: one place for the test prefix's environment.
# QM_BUILD is the Wine build tree; the prefixes live below it in wine/.
QM_WINE_ROOT="${QM_WINE_ROOT:-${QM_BUILD:?QM_BUILD not set}/wine}"
QM_WINE_TEMPLATE="$QM_WINE_ROOT/template"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No host menu entries from shortcuts; no Mono or Gecko install prompts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ftp_proxy no_proxy NO_PROXY all_proxy ALL_PROXY

# Boots the template prefix once per build tree; later calls only wait on the lock.
qm_wine_template() {
  mkdir -p "$QM_WINE_ROOT"
  (
    flock 9
    if [ ! -f "$QM_WINE_TEMPLATE/.booted" ]; then
      rm -rf "$QM_WINE_TEMPLATE"
      WINEPREFIX="$QM_WINE_TEMPLATE" wineboot -i >/dev/null 2>&1 </dev/null
      WINEPREFIX="$QM_WINE_TEMPLATE" wine reg add 'HKCU\Software\Wine\DllOverrides' \
        /v winemenubuilder.exe /d "" /f >/dev/null 2>&1 </dev/null
      WINEPREFIX="$QM_WINE_TEMPLATE" wineserver -w
      touch "$QM_WINE_TEMPLATE/.booted"
    fi
  ) 9>"$QM_WINE_ROOT/.template.lock"
}

# Prints the path of a new private copy of the template prefix.
qm_wine_fresh_prefix() {
  qm_wine_template
  local dir
  dir=$(mktemp -d "$QM_WINE_ROOT/fresh.XXXXXX")
  cp -a "$QM_WINE_TEMPLATE/." "$dir/"
  printf '%s\n' "$dir"
}

# Ends the prefix's processes and removes it.
qm_wine_drop_prefix() {
  WINEPREFIX="$1" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$1" wineserver -w >/dev/null 2>&1 || true
  rm -rf "$1"
}

# The prefix that tests share when they change nothing global.
qm_wine_shared_prefix() {
  qm_wine_template
  local dir="$QM_WINE_ROOT/shared"
  (
    flock 9
    if [ ! -f "$dir/.booted" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      cp -a "$QM_WINE_TEMPLATE/." "$dir/"
    fi
  ) 9>"$QM_WINE_ROOT/.shared.lock"
  printf '%s\n' "$dir"
}

# Starts a wineserver for the prefix that lingers 30 s after its last client,
# detached from our output so that CTest's pipes close.
qm_wine_server() {
  WINEPREFIX="$1" setsid wineserver -p30 </dev/null >/dev/null 2>&1 || true
  # The prefix's own processes (services, explorer) start with the first Wine
  # program and keep its output open; start them from a detached one.
  WINEPREFIX="$1" setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# A display for programs that open windows: the run's Xvfb when there is one.
# QM_WINE_OWN_DISPLAY=1 gives the program a display of its own, for tests that
# read pixels back, which other tests' windows on a shared display would hide.
qm_wine_display() {
  if [ -z "${DISPLAY:-}" ] || [ "${QM_WINE_OWN_DISPLAY:-0}" = 1 ]; then
    local n
    # Xvfb refuses a display number in use, so parallel tests try the next.
    for n in $(seq $((90 + RANDOM % 400)) 600); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      QM_XVFB_PID=$!
      sleep 0.2
      kill -0 "$QM_XVFB_PID" 2>/dev/null && break
    done
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    qm_window_manager
  fi
}

# A window manager on the display: without one Wine waits about 2 s for every
# window it withdraws (each closed dialog, the tray icon's removal) and draws
# no captions. Waits until the manager has claimed the display.
qm_window_manager() {
  command -v openbox >/dev/null 2>&1 || return 0
  openbox --sm-disable </dev/null >/dev/null 2>&1 &
  QM_WM_PID=$!
  if command -v xprop >/dev/null 2>&1; then
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
  fi
}

# Ends the display that qm_wine_display started, with its window manager.
qm_wine_drop_display() {
  [ -n "${QM_WM_PID:-}" ] && kill "$QM_WM_PID" 2>/dev/null
  [ -n "${QM_XVFB_PID:-}" ] && kill "$QM_XVFB_PID" 2>/dev/null
  return 0
}
