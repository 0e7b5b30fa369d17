#!/bin/sh
# Syntax-only compile, with MinGW-w64, of every core source that has Windows-specific
# code: the *_win32.cpp files and any other file that tests _WIN32 (the window's files
# excepted: Qt is not available to MinGW here).
# usage: syntax_check.sh <mingw g++> <src folder> <header-only libraries folder>
CXX=$1
SRC=$2
HDR=$3
if [ -z "$CXX" ] || ! command -v "$CXX" >/dev/null 2>&1; then
    echo "SKIPPED: x86_64-w64-mingw32-g++ is not installed (scripts/install-deps.sh installs g++-mingw-w64-x86-64)"
    exit 77
fi
cd "$SRC/.." || exit 1
FLAGS="-std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -Isrc -isystem $HDR"
failed=0
checked=0
for f in $( (find src -name '*_win32.cpp'; grep -rl --include='*.cpp' --include='*.hpp' -e '_WIN32' src) \
            | grep -v '^src/app/' | grep -v '\.hpp$' | sort -u); do
    checked=$((checked + 1))
    # The platform layer also has to be free of warnings.
    case "$f" in src/platform/*) extra="-Werror" ;; *) extra="" ;; esac
    if ! "$CXX" $FLAGS $extra "$f"; then
        echo "FAILED: $f"
        failed=$((failed + 1))
    fi
done
echo "$checked file(s) checked with $CXX -fsyntax-only, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
