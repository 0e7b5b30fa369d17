#!/bin/sh
# Syntax-only compile, with MinGW-w64, of every core source that has Windows-specific
# code: the *_win32.cpp files and any other file that tests _WIN32 (the window's files
# excepted: Qt is not available to MinGW here). The platform layer is checked with
# MinGW's default (win32) thread model and must be free of warnings (the Wine test
# program builds it again with the POSIX model); the other files use std::mutex and
# friends, which only the POSIX thread model provides (as MSVC does).
# usage: syntax_check.sh <mingw g++> <mingw g++ posix> <src folder> <header-only libraries folder>
CXX=$1
POSIX_CXX=$2
SRC=$3
HDR=$4
if [ -z "$CXX" ] || ! command -v "$CXX" >/dev/null 2>&1; then
    echo "SKIPPED: x86_64-w64-mingw32-g++ is not installed (scripts/install-deps.sh installs g++-mingw-w64-x86-64)"
    exit 77
fi
[ -n "$POSIX_CXX" ] || POSIX_CXX=$CXX
cd "$SRC/.." || exit 1
FLAGS="-std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -Isrc -isystem $HDR"
export CXX POSIX_CXX FLAGS
files=$( (find src -name '*_win32.cpp'; grep -rl --include='*.cpp' -e '_WIN32' src) | grep -v '^src/app/' | sort -u)
echo "$files" | xargs -P 2 -I{} sh -c '
    f={}
    case "$f" in
        src/platform/*) "$CXX" $FLAGS -Werror "$f" ;;
        *) "$POSIX_CXX" $FLAGS "$f" ;;
    esac || { echo "FAILED: $f"; exit 255; }'
rc=$?
echo "$(echo "$files" | wc -l) file(s) checked with $CXX / $POSIX_CXX -fsyntax-only"
exit $rc
