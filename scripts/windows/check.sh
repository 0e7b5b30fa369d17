#!/usr/bin/env bash
# `make windows-check`: runs the package of `make windows` under Wine and checks it
# (tests/windows_package): what the zip holds, the daily worker against kivotos-sim, the
# run lock, the period worker in report-only mode, the window's first paint on a virtual
# display (a screenshot is kept as build-windows/check/window.png) and an entry's text on
# it, every workbook read back, the Unicode unit tests (tests/windows_unit) beside the
# package's ICU, the executable's version resource and manifest, the system's error texts
# under a Greek and a Cyrillic code page, and the installer: a silent install, a newer
# version over it (built here from the same files with a higher version) and the
# uninstaller.
# Rendering with Microsoft Edge is not checked: there is no Edge under Wine.
#
#   scripts/windows/check.sh [LINUX_BUILD_DIR] [gtest options]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
BUILD=$(cd "${1:-build}" && pwd)
shift || true
CHECK=$ROOT/build-windows/check

# Wine and a virtual display, from Debian's packages. fonts-wine is Wine's own Tahoma, the
# font that Windows' dialog font resolves to (the checks put it into their Wine prefix):
# without it the window gets a math font whose tall glyph boxes push every entry's text
# out of sight, which no Windows shows.
missing=()
for p in wine64 fonts-wine xvfb locales; do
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
SETUP=$ROOT/dist/Kivotos-$VERSION-setup.exe
STAGE=$ROOT/build-windows/package/Kivotos
for f in "$ZIP" "$SETUP" "$STAGE/kivotos.exe"; do
  if [ ! -e "$f" ]; then
    echo "No $f: run make windows first." >&2
    exit 1
  fi
done

# The Linux side of the checks: the simulator, the checks themselves, and the Windows test
# program (it protects the test keys with DPAPI inside the Wine prefix).
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target kivotos-sim kivotos-windows-checks kivotos_win32_tests

mkdir -p "$CHECK"
# A newer version of the same files, for the update over an installed one.
NEWER_VERSION=$VERSION.1
[[ $VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || NEWER_VERSION=${VERSION%.*}.$((${VERSION##*.} + 1))
bash scripts/windows/installer.sh "$STAGE" "$NEWER_VERSION" "$CHECK/Kivotos-$NEWER_VERSION-setup.exe"
# Wine takes its ANSI code page from the locale (el_GR: 1253, ru_RU: 1251); the locales
# are compiled into the check folder, so the machine's own stay as they are.
LOCALES=$CHECK/locales
for l in el_GR ru_RU; do
  [ -d "$LOCALES/$l.UTF-8" ] || { mkdir -p "$LOCALES" && localedef -i $l -f UTF-8 "$LOCALES/$l.UTF-8"; }
done
export KIVOTOS_WINDOWS_ZIP=$ZIP
export KIVOTOS_WINDOWS_SETUP=$SETUP
export KIVOTOS_WINDOWS_SETUP_NEWER=$CHECK/Kivotos-$NEWER_VERSION-setup.exe
export KIVOTOS_WINDOWS_NEWER_VERSION=$NEWER_VERSION
export KIVOTOS_LOCALES=$LOCALES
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
