#!/usr/bin/env bash
# Builds the Windows installer (NSIS, scripts/windows/installer.nsi) of a package folder:
#
#   scripts/windows/installer.sh PACKAGE_FOLDER VERSION OUTPUT.exe
#
# The lists of files to install and to uninstall are made here from the folder's content,
# so that the uninstaller removes exactly what the installer put there (the folder is
# also the user's data folder and keeps everything else).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
STAGE=$(cd "$1" && pwd)
VERSION=$2
OUT=$3

command -v makensis >/dev/null || { echo "makensis is missing: run scripts/install-deps.sh (Debian's nsis)" >&2; exit 1; }

constant() { sed -n "s/.*$1 = \"\(.*\)\";.*/\1/p" "$ROOT/src/app/app_constants.hpp"; }
PUBLISHER=$(constant APP_PUBLISHER)
COPYRIGHT=$(constant APP_COPYRIGHT)
[ -n "$PUBLISHER" ] && [ -n "$COPYRIGHT" ] || { echo "no APP_PUBLISHER/APP_COPYRIGHT in app_constants.hpp" >&2; exit 1; }
# Windows' version numbers: four, each 0-65535 ("2.1.8" is 2.1.8.0).
IFS=. read -r -a parts <<<"$VERSION"
numbers=()
for i in 0 1 2 3; do
  n=${parts[$i]:-0}
  [[ $n =~ ^[0-9]+$ ]] && [ "$n" -le 65535 ] || { echo "version $VERSION is not up to four numbers" >&2; exit 1; }
  numbers+=("$n")
done
[ ${#parts[@]} -le 4 ] || { echo "version $VERSION has more than four numbers" >&2; exit 1; }
VERSION_NUMBERS=$(IFS=.; echo "${numbers[*]}")

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILES=$WORK/files
nsis_text() { printf '%s' "${1//\$/\$\$}"; }  # a literal text for NSIS: $ doubled
{
  (cd "$STAGE" && find . -type f | LC_ALL=C sort) | while read -r file; do
    file=${file#./}
    case $file in *'"'* | *$'\n'*) echo "cannot install a file named $file" >&2; exit 1 ;; esac
    dir=$(dirname "$file")
    win=${file//\//\\}
    if [ "$dir" = . ]; then echo "SetOutPath \"\$INSTDIR\""; else echo "SetOutPath \"\$INSTDIR\\$(nsis_text "${dir//\//\\}")\""; fi
    echo "File \"$(nsis_text "$STAGE/$file")\""
    echo "$win" >>"$WORK/list"
  done
} >"$FILES.install.nsh"
{
  while read -r win; do echo "Delete \"\$INSTDIR\\$(nsis_text "$win")\""; done <"$WORK/list"
  # Folders deepest first; each goes only when empty.
  (cd "$STAGE" && find . -mindepth 1 -type d | awk '{ print length($0) " " $0 }' | sort -rn | cut -d' ' -f2-) |
    while read -r dir; do dir=${dir#./}; echo "RMDir \"\$INSTDIR\\$(nsis_text "${dir//\//\\}")\""; done
} >"$FILES.uninstall.nsh"

mkdir -p "$(dirname "$OUT")"
makensis -V2 -INPUTCHARSET UTF8 -NOCD \
  "-DVERSION=$VERSION" "-DVERSION_NUMBERS=$VERSION_NUMBERS" "-DPUBLISHER=$PUBLISHER" "-DCOPYRIGHT=$COPYRIGHT" \
  "-DSTAGE=$STAGE" "-DFILES=$FILES" "-DOUTFILE=$OUT" "-DSIZE_KB=$(du -sk "$STAGE" | cut -f1)" \
  "$ROOT/scripts/windows/installer.nsi"
