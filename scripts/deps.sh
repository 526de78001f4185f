#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail
PACOTES=(cmake ninja-build g++ libgtest-dev qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev
         xvfb xauth fonts-liberation2 desktop-file-utils clang libclang-rt-14-dev)
# The Windows cross build of the tests and their run under Wine.
PACOTES+=(g++-mingw-w64-x86-64-posix googletest wine64)
faltam=()
for p in "${PACOTES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
done
if ((${#faltam[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${faltam[@]}"
fi
