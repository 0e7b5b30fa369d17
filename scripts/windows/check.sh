#!/usr/bin/env bash
# `make windows-check`: runs the package of `make windows` under Wine and checks it
# (tests/windows_package): what the zip holds, the daily worker against kivotos-sim, the
# run lock, the period worker in report-only mode, the window's first paint on a virtual
# display (a screenshot is kept as build-windows/check/window.png), every workbook read
# back, and the Unicode unit tests (tests/windows_unit) beside the package's ICU.
# Rendering with Microsoft Edge is not checked: there is no Edge under Wine.
#
#   scripts/windows/check.sh [LINUX_BUILD_DIR] [gtest options]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
BUILD=$(cd "${1:-build}" && pwd)
shift || true
CHECK=$ROOT/build-windows/check

# Wine and a virtual display, from Debian's packages.
missing=()
for p in wine64 xvfb; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

VERSION=$(sed -n 's/.*APP_VERSION = "\(.*\)";.*/\1/p' src/app/app_constants.hpp)
ZIP=$ROOT/dist/Kivotos-$VERSION-windows-x64.zip
if [ ! -f "$ZIP" ]; then
  echo "No package $ZIP: run make windows first." >&2
  exit 1
fi

# The Linux side of the checks: the simulator, the checks themselves, and the Windows test
# program (it protects the test keys with DPAPI inside the Wine prefix).
cmake --build "$BUILD" -j 2 --target kivotos-sim kivotos-windows-checks kivotos_win32_tests

mkdir -p "$CHECK"
export KIVOTOS_WINDOWS_ZIP=$ZIP
export KIVOTOS_WINDOWS_CHECK_DIR=$CHECK
export KIVOTOS_WINE=/usr/lib/wine/wine64
export KIVOTOS_WIN32_HELPER=$BUILD/tests/win32/kivotos_win32_tests.exe
export KIVOTOS_SIM_BIN=$BUILD/kivotos-sim
export KIVOTOS_XVFB=/usr/bin/Xvfb
export KIVOTOS_WINDOWS_UNIT_TESTS=$ROOT/build-windows/kivotos-windows-unit-tests.exe
start=$SECONDS
status=0
"$BUILD/kivotos-windows-checks" "$@" || status=$?
echo "Windows package checks under Wine: $((SECONDS - start)) s, status $status ($ZIP)."
echo "Not checked under Wine: rendering viewer pages with Microsoft Edge (there is no Edge under Wine)."
exit $status
