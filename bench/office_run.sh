#!/usr/bin/env bash
# The daily run of a generated office against kivotos-sim: CLIENTS clients (default 300)
# with DOCS new documents each (default 25) and a year of history on disk. Reports the
# wall time, the floor (the pauses the run made: after each client, between pages and
# rounds, for the paced host), the overhead beyond it, peak memory and the steps that
# grow with an office (state saves, index merges, ...).
#
# The pauses are shortened a hundredfold by default (kivotos-office-run's test hooks);
# --real-pauses keeps them as they are (a long run: the paced host alone waits 1.5 s
# between its documents). OFFICE_PDFS_PER_MONTH (default 100) sizes the history.
# --einvoice PERCENT puts that share of the day's documents on a provider that also
# serves their structured e-invoice (filed beside the PDF); --no-structured is passed to
# the worker, which then asks for no structured form at all.
#
# usage: bench/office_run.sh BUILD_DIR [CLIENTS] [DOCS] [--real-pauses] [--einvoice PERCENT]
#                            [--no-structured]
set -euo pipefail

SCALE=100
EINVOICE=0
WORKER_EXTRA=()
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --real-pauses) SCALE=1 ;;
    --einvoice) EINVOICE=$2; shift ;;
    --no-structured) WORKER_EXTRA+=(--no-structured) ;;
    *) positional+=("$1") ;;
  esac
  shift
done
BUILD_DIR=${positional[0]:-build}
CLIENTS=${positional[1]:-300}
DOCS=${positional[2]:-25}
PDFS_PER_MONTH=${OFFICE_PDFS_PER_MONTH:-100}
RUNNER="$BUILD_DIR/kivotos-office-run"
SIM="$BUILD_DIR/kivotos-sim"
OFFICE="$BUILD_DIR/kivotos-office"
for program in "$RUNNER" "$SIM" "$OFFICE"; do
  [ -x "$program" ] || { echo "$program is missing: build the project first" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "curl is needed to hand the scenario to kivotos-sim" >&2; exit 1; }

WORK=$(mktemp -d /tmp/kivotos-office-run-XXXXXX)
SIM_PID=""
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

"$SIM" --port 0 > "$WORK/sim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/sim.out" ] && break; sleep 0.1; done
PORT=$(head -n1 "$WORK/sim.out" | tr -d '[:space:]')

APP="$WORK/app"
"$OFFICE" --app "$APP" --scenario "$WORK/scenario.json" --clients "$CLIENTS" --docs "$DOCS" \
  --pdfs-per-month "$PDFS_PER_MONTH" --einvoice "$EINVOICE" --seed 27 --port "$PORT" > "$WORK/office.out"
curl -sS -f -H "Content-Type: application/json" -X POST --data-binary "@$WORK/scenario.json" "http://sim.localhost:$PORT/scenario" > "$WORK/curl.out" \
  || { echo "kivotos-sim did not take the scenario" >&2; exit 1; }
echo "office: $(cat "$WORK/office.out")"

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/sim_env.sh"
sim_env "$PORT" "$WORK/xdg"

# The window's daily download of all clients.
set +e
/usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$RUNNER" --pause-scale "$SCALE" \
  --clients "$APP/clients.csv" --base-dir "$APP" --json-events --skip-pending ${WORKER_EXTRA[@]+"${WORKER_EXTRA[@]}"} \
  > "$WORK/run.out" 2> "$WORK/run.err"
status=$?
set -e
if [ "$status" -ne 0 ] || ! grep -q '^office-run: status 0' "$WORK/run.err"; then
  echo "the run failed (status $status):" >&2; tail -20 "$WORK/run.err" >&2; tail -20 "$WORK/run.out" >&2; exit 1
fi
read -r _ peak_kb < "$WORK/time.txt"
wall_ms=$(sed -n 's/^office-run: wall \([0-9]*\) ms$/\1/p' "$WORK/run.err")
slept_ms=$(sed -n 's/^office-run: pauses [0-9]*, slept \([0-9]*\) ms.*/\1/p' "$WORK/run.err")
documents=$(grep -o 'scanned [0-9]* document' "$WORK/run.out" | awk '{n += $2} END {print n + 0}')
saved=$(grep -o 'Saved [0-9]* PDF' "$WORK/run.out" | awk '{n += $2} END {print n + 0}')
failed=$(grep -o '[0-9]* failed (will retry' "$WORK/run.out" | awk '{n += $1} END {print n + 0}')

grep '^office-run: pauses' "$WORK/run.err" | sed 's/^office-run: //'
grep '^office-run: step' "$WORK/run.err" | sed 's/^office-run: step /step /'
xmls=$(find "$APP" -mindepth 3 -maxdepth 3 -name '*.xml' | wc -l)
echo "documents: $documents ($saved saved, $failed failed), $xmls structured e-invoice(s) filed"
echo "wall $wall_ms ms, pauses $slept_ms ms"
awk -v wall="$wall_ms" -v floor="$slept_ms" -v docs="$documents" -v kb="$peak_kb" 'BEGIN {
  over = wall - floor; per = docs > 0 ? over / docs : 0
  printf "overhead %.1f ms per document beyond the pauses (%.1f s beyond %.1f s, %d documents), peak %.0f MB\n",
         per, over / 1000, floor / 1000, docs, kb / 1024 }'
