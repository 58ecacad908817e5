#!/usr/bin/env bash
# Installs every package the client, the reference server, the tests and the
# benchmarks need, from Debian's archive. Safe to run again: apt-get skips
# what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-pdf-dev qt6-multimedia-dev
  qt6-image-formats-plugins qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
  libgl-dev libxkbcommon-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev zlib1g-dev
  libzip-dev libfreexl-dev libxlsxwriter-dev libgif-dev libzint-dev
  libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev python3-openpyxl
  clang libclang-rt-14-dev llvm lld
  poppler-utils fonts-noto-cjk xvfb xauth xdg-utils
  cups printer-driver-cups-pdf
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
