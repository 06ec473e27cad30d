#!/usr/bin/env bash
# Installs what the build and the tests need; safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
PKGS="g++-mingw-w64-i686 g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine32:i386 xvfb xauth openbox x11-utils \
unzip zip cabextract libmspack-dev imagemagick x11-apps xdotool clang libclang-rt-14-dev binutils \
libzydis-dev zlib1g-dev cmake make python3 googletest libgtest-dev libbenchmark-dev nsis"
missing=""
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
for p in $PKGS; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then missing="$missing $p"; fi
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
echo "dependencies present"
