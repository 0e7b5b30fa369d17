#!/usr/bin/env bash
# Opens the window on the office of `make demo` (demo-out/app) with kivotos-sim serving it
# again on the demo's port, so that the window's jobs (download, pending retry, period
# report) really run. The simulator plays the demo's second day. Closing the window stops it.
#
# usage: scripts/demo-window.sh BUILD_DIR      (called by `make demo-window`)
set -euo pipefail

BUILD_DIR=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
SIM="$BUILD_DIR/kivotos-sim"
OUT="$ROOT/demo-out"
APP="$OUT/app"

if [ ! -f "$OUT/sim-port" ] || [ ! -f "$APP/clients.csv" ]; then
  echo "No demo office yet: running the demo first."
  bash "$ROOT/scripts/demo.sh" "$BUILD_DIR"
fi
PORT=$(tr -d '[:space:]' < "$OUT/sim-port")

SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -f "$APP/kivotos"
}
trap cleanup EXIT
"$SIM" --port "$PORT" --scenario "$OUT/scenario-2.json" --log "$OUT/sim-requests.log" \
  > "$OUT/sim.out" 2> "$OUT/sim.err" &
SIM_PID=$!
for _ in $(seq 1 100); do [ -s "$OUT/sim.out" ] && break; sleep 0.1; done
[ -s "$OUT/sim.out" ] || {
  echo "kivotos-sim did not start on port $PORT (is another one still running?):" >&2
  cat "$OUT/sim.err" >&2
  exit 1
}

source "$ROOT/scripts/sim_env.sh"
sim_env "$PORT" "$OUT/xdg"

# The window keeps its data in its executable's folder: it runs from the demo's office,
# with its modules beside it.
cp "$BUILD_DIR/kivotos" "$BUILD_DIR"/kivotos-*.so "$APP/"
echo "The window on $APP; kivotos-sim on port $PORT (requests: $OUT/sim-requests.log)."
"$APP/kivotos" "$@"
