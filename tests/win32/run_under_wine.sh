#!/bin/sh
# Runs the cross-compiled platform tests under Wine, in a prefix of the build folder
# (prepared on first use, then reused, so runs are repeatable and quick).
# usage: run_under_wine.sh <wine> <prefix folder> <test program> [gtest options]
WINE=$1
PREFIX=$2
EXE=$3
shift 3
if [ -z "$WINE" ] || [ ! -x "$WINE" ]; then
    echo "SKIPPED: Wine is not installed (scripts/install-deps.sh installs wine64)"
    exit 77
fi
export WINEPREFIX="$PREFIX"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and asking for them would stall the start.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER="$WINE"
unset DISPLAY WAYLAND_DISPLAY
SERVER=$(dirname "$WINE")/wineserver
[ -x "$SERVER" ] || SERVER=wineserver
# Bounds, in seconds, well below ctest's limit, so that a hang fails with its own message
# (the test program also ends a single test that runs over 120 s, naming it).
PREPARE_LIMIT=240
RUN_LIMIT=300

# A prefix whose preparation was cut short is prepared again.
if [ ! -f "$PREFIX/.kivotos-ready" ]; then
    rm -rf "$PREFIX"
    start=$(date +%s)
    timeout -k 10 $PREPARE_LIMIT "$WINE" wineboot --init </dev/null >/dev/null 2>&1
    prepared=$?
    timeout -k 10 60 "$SERVER" -w
    if [ $prepared -ne 0 ]; then
        "$SERVER" -k 2>/dev/null
        echo "FAILED: preparing the Wine prefix did not end well within $PREPARE_LIMIT s (status $prepared): $PREFIX"
        exit 1
    fi
    touch "$PREFIX/.kivotos-ready"
    echo "Wine prefix prepared in $(( $(date +%s) - start )) s: $PREFIX"
fi

start=$(date +%s)
# Wine's own background processes (services, a console host) inherit the program's
# output; once one outlived its server and held ctest's pipe open, so ctest waited for
# ever. Through a file, nothing of Wine ever holds the caller's output.
OUT=$(mktemp)
timeout -k 10 $RUN_LIMIT "$WINE" "$EXE" "$@" </dev/null >"$OUT" 2>&1
rc=$?
cat "$OUT"
# Wine's own server crashed once under load (the program then waits for it for ever):
# that is a fault of Wine, not of a test, so the run is made once more with a new server.
if [ $rc -ne 0 ] && grep -q "wineserver crashed" "$OUT"; then
    echo "Wine's server crashed during the run (a fault of Wine, not of a test); running the tests once more."
    "$SERVER" -k 2>/dev/null
    timeout -k 10 60 "$SERVER" -w 2>/dev/null
    timeout -k 10 $RUN_LIMIT "$WINE" "$EXE" "$@" </dev/null >"$OUT" 2>&1
    rc=$?
    cat "$OUT"
fi
rm -f "$OUT"
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "FAILED: the tests under Wine did not end within $RUN_LIMIT s and were ended (the last [ RUN ] line above names the test)"
fi
# Wait for the Wine server to go, so nothing of Wine outlives the test.
"$SERVER" -k 2>/dev/null
timeout -k 10 60 "$SERVER" -w 2>/dev/null
echo "Tests under Wine took $(( $(date +%s) - start )) s (exit status $rc)"
exit $rc
