#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmarks need.
# Idempotent: only missing packages are installed. Uses sudo when not root.
set -euo pipefail

PACKAGES=(
  # clang-format by its version: `make format` and the format check of `make test` use
  # clang-format-14, so every machine formats alike.
  build-essential cmake pkg-config ccache clang-format-14
  qt6-base-dev
  libcurl4-openssl-dev libpugixml-dev nlohmann-json3-dev libxlsxwriter-dev
  libpoppler-cpp-dev libicu-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  libzip-dev poppler-utils libglib2.0-bin
  chromium fonts-dejavu-core
  g++-mingw-w64-x86-64 wine64
  nsis
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
