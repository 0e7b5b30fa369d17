#!/usr/bin/env bash
# The whole download run over one page of 2,000 documents that are all saved already:
# wall time and peak memory of the worker (median of RUNS runs), against kivotos-sim.
# The run's fixed pause (1 s after the client) is included in the wall time shown.
#
# usage: bench/whole_run.sh BUILD_DIR [RUNS]
set -euo pipefail

BUILD_DIR=${1:-build}
RUNS=${2:-5}
KIVOTOS="$BUILD_DIR/kivotos"
SIM="$BUILD_DIR/kivotos-sim"
for program in "$KIVOTOS" "$SIM"; do
  [ -x "$program" ] || { echo "$program is missing: build the project first" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kivotos-whole-run-XXXXXX)
SIM_PID=""
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

DOCS=2000
NAME="Πελάτης Μετρήσεων Α.Ε"
APP="$WORK/app"
mkdir -p "$APP/$NAME/2026-08"

docs=()
for i in $(seq 1 $DOCS); do
  mark=$((400002000000000 + i))
  day=$(printf '%02d' $((i % 28 + 1)))
  docs+=("{\"mark\":\"$mark\",\"issue_date\":\"2026-08-$day\",\"issuer_afm\":\"800000001\",\"issuer_name\":\"ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε.\",\"type\":\"1.1\",\"series\":\"Α\",\"aa\":\"$i\",\"net\":\"10.00\",\"vat\":\"2.40\",\"gross\":\"12.40\",\"url\":\"http://files.localhost:{port}/inv/$mark\"}")
  printf '%%PDF-1.4\n%%%%EOF\n' > "$APP/$NAME/2026-08/$mark.pdf"
done
(IFS=,; echo "{\"mydata\":{\"page_size\":$DOCS,\"documents\":[${docs[*]}]}}") > "$WORK/scenario.json"
printf 'client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n%s,094000017,u,k,,\r\n' "$NAME" > "$APP/clients.csv"
printf '{\n  "%s::RequestDocs": 400002000000000\n}' "$NAME" > "$WORK/state.json"

"$SIM" --port 0 --scenario "$WORK/scenario.json" > "$WORK/sim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/sim.out" ] && break; sleep 0.1; done
PORT=$(head -n1 "$WORK/sim.out" | tr -d '[:space:]')
export KIVOTOS_MYDATA_PROD="http://mydata.aade.localhost:$PORT/myDATA"
export KIVOTOS_AADE_HOST_SUFFIX=aade.localhost
export XDG_DATA_HOME="$WORK/xdg"

walls=()
mems=()
for r in $(seq 1 "$RUNS"); do
  cp "$WORK/state.json" "$APP/state.json"   # every run reads the same page again
  /usr/bin/time -f '%e %M %U %S' -o "$WORK/time.txt" \
    "$KIVOTOS" --download --clients "$APP/clients.csv" --base-dir "$APP" --json-events > "$WORK/run.out" 2>&1
  grep -q 'already saved' "$WORK/run.out" || { echo "run $r did not scan the page:" >&2; cat "$WORK/run.out" >&2; exit 1; }
  read -r wall mem user sys < "$WORK/time.txt"
  walls+=("$wall"); mems+=("$mem")
  echo "run $r: ${wall} s wall (${user} s user, ${sys} s sys), peak ${mem} KB"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
grep 'scanned' "$WORK/run.out" | sed 's/^/last run: /'
echo "median: $(median "${walls[@]}") s wall (of which 1 s is the fixed pause after the client), peak $(median "${mems[@]}") KB"
