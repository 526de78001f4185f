#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# "bash scripts/deps.sh programa" installs only what building and running the program needs.
set -euo pipefail
PROGRAMA=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libjpeg62-turbo-dev fonts-liberation2
          pkg-config libsystemd-dev)
TESTES=(libgtest-dev xvfb xauth desktop-file-utils clang libclang-rt-14-dev
        dbus-daemon python3-dbusmock)
# The Windows cross build of the tests and their run under Wine.
TESTES+=(g++-mingw-w64-x86-64-posix googletest wine64)
PACOTES=("${PROGRAMA[@]}")
[ "${1:-}" = programa ] || PACOTES+=("${TESTES[@]}")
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
