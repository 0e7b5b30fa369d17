#!/usr/bin/env bash
# `make windows`: cross-compiles the whole product for 64-bit Windows (preset
# windows-mingw) against the libraries of build-deps.sh and packs
# dist/Kivotos-<version>-windows-x64.zip: the executable, its two modules, every DLL they
# load, Qt's Windows platform plugin and style, the Greek README.txt and the terms text.
# The zip holds one folder, Kivotos, so that a newer version unpacks over an older one
# (clients.csv is never in it). The same folder becomes the installer beside it,
# dist/Kivotos-<version>-setup.exe (scripts/windows/installer.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
BUILD=$ROOT/build-windows
MINGW=x86_64-w64-mingw32
start=$SECONDS

DEPS=$(bash scripts/windows/build-deps.sh | tail -n 1)
export KIVOTOS_WINDOWS_DEPS=$DEPS

cmake --preset windows-mingw -DKIVOTOS_WINDOWS_DEPS="$DEPS" >/dev/null
cmake --build --preset windows-mingw -j "${JOBS:-$(nproc)}"

VERSION=$(sed -n 's/.*APP_VERSION = "\(.*\)";.*/\1/p' src/app/app_constants.hpp)
[ -n "$VERSION" ] || { echo "no APP_VERSION in src/app/app_constants.hpp" >&2; exit 1; }
NAME=Kivotos-$VERSION-windows-x64
STAGE=$BUILD/package/Kivotos
rm -rf "$BUILD/package"
mkdir -p "$STAGE" dist

# DLLs come from our libraries' folder and from the compiler's own runtime; any other
# DLL a file imports must be part of Windows itself (the list below), or packing fails.
declare -A FROM=()
for dll in "$DEPS"/bin/*.dll; do FROM[$(basename "${dll,,}")]=$dll; done
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  FROM[$dll]=$($MINGW-g++-posix -print-file-name=$dll)
done
WINDOWS_DLLS=" advapi32.dll bcrypt.dll comdlg32.dll crypt32.dll d3d11.dll d3d12.dll d3d9.dll
 dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll netapi32.dll
 normaliz.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll secur32.dll setupapi.dll
 shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
 wldap32.dll ws2_32.dll wtsapi32.dll iphlpapi.dll authz.dll mpr.dll winspool.drv comctl32.dll
 dnsapi.dll d2d1.dll cryptbase.dll rpcrt4.dll "
WINDOWS_DLLS=" $(echo $WINDOWS_DLLS) "  # one blank between names, also at the line ends

declare -A PACKED=()
pack() {  # pack FILE [SUBFOLDER]: copy FILE (stripped) and, in turn, every DLL it imports
  local file=$1 sub=${2:-} dest imported key
  dest=$STAGE${sub:+/$sub}/$(basename "$file")
  key=$(basename "${file,,}")
  [ -n "${PACKED[$key]:-}" ] && return 0
  PACKED[$key]=1
  mkdir -p "$(dirname "$dest")"
  $MINGW-strip --strip-unneeded -o "$dest" "$file"
  for imported in $($MINGW-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    key=${imported,,}
    if [ -n "${FROM[$key]:-}" ]; then
      pack "${FROM[$key]}"
    elif [[ $WINDOWS_DLLS != *" $key "* && $key != api-ms-win-* ]]; then
      echo "$(basename "$file") needs $imported, which is neither ours nor part of Windows" >&2
      exit 1
    fi
  done
}

pack "$BUILD/kivotos.exe"
pack "$BUILD/kivotos-window.dll"
pack "$BUILD/kivotos-pdf-text.dll"
# libcurl is opened at its first use rather than imported; Qt loads its plugins.
pack "$BUILD/$(cd "$BUILD" && ls libcurl*.dll | head -n 1)"
pack "$DEPS/plugins/platforms/qwindows.dll" platforms
pack "$DEPS/plugins/styles/qwindowsvistastyle.dll" styles
pack "$DEPS/plugins/imageformats/qico.dll" imageformats
cp src/app/assets/app_icon.ico "$STAGE/"

# Texts for Windows' Notepad: UTF-8 with a byte-order mark, CR LF line ends.
windows_text() { printf '\xef\xbb\xbf'; sed 's/$/\r/'; }
sed "s/@VERSION@/$VERSION/g" scripts/windows/README.txt | windows_text >"$STAGE/README.txt"
# The terms as the window shows them: the first line of disclaimer_text(), then the text.
TERMS_DATE=$(sed -n 's/.*TERMS_DATE = "\(.*\)";.*/\1/p' src/app/app_constants.hpp)
{ printf 'Kivotos v%s — Όροι χρήσης (%s)\n\n' "$VERSION" "$TERMS_DATE"; cat src/app/assets/terms.txt; } |
  windows_text >"$STAGE/ΟΡΟΙ_ΧΡΗΣΗΣ.txt"

# Nothing in the package may name a folder of this machine.
leaks=$(cd "$STAGE" && for f in $(find . -type f); do
  { strings -a "$f"; strings -a -e l "$f"; } | grep -F -e "$ROOT" -e "$DEPS" -e "$(dirname "$DEPS")" -e "$HOME/" |
    sed "s|^|$f: |" | head -n 3 || true  # no match is the good case
done)
if [ -n "$leaks" ]; then
  echo "The package names folders of this machine:" >&2
  echo "$leaks" >&2
  exit 1
fi

ZIP=$ROOT/dist/$NAME.zip
rm -f "$ZIP"
python3 - "$BUILD/package" "$ZIP" <<'EOF'
import os, sys, zipfile
top, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in sorted(os.walk(top)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, top))  # non-ASCII names get the UTF-8 flag
EOF
SETUP=$ROOT/dist/Kivotos-$VERSION-setup.exe
bash scripts/windows/installer.sh "$STAGE" "$VERSION" "$SETUP"
echo "$(du -h "$ZIP" | cut -f1)  dist/$NAME.zip ($(find "$STAGE" -type f | wc -l) files)"
echo "$(du -h "$SETUP" | cut -f1)  dist/$(basename "$SETUP"), in $((SECONDS - start)) s"
