#!/usr/bin/env bash
# The daily download of a small demo office, end to end, against kivotos-sim:
# three clients, a few dozen documents over two months from several kinds of provider,
# one client with more pages than the page cap (so the drain rounds show), and a few
# documents whose PDF cannot be had (they become pending, listed in workbooks), and
# providers that serve the structured e-invoice beside the PDF (filed as <MARK>.xml; one
# gives no PDF at all, and a PDF is made from its structured form). The
# third client has no myDATA credentials of its own: it authorised the office, which
# reads it with the office's own credential (office.json).
#
# usage: scripts/demo.sh BUILD_DIR      (called by `make demo`)
set -euo pipefail

BUILD_DIR=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
KIVOTOS="$BUILD_DIR/kivotos"
SIM="$BUILD_DIR/kivotos-sim"
OUT="$ROOT/demo-out"
APP="$OUT/app"

for bin in "$KIVOTOS" "$SIM"; do
  [ -x "$bin" ] || { echo "missing $bin - run 'make build' first" >&2; exit 1; }
done

rm -rf "$OUT"
mkdir -p "$APP"

# The demo's page cap: small, so that one client needs more pages than one round reads.
PAGE_CAP=3
PAGE_SIZE=5

CLIENT_A="Αθηνά Εμπορική Α.Ε."
CLIENT_B="Βορέας Τεχνική ΙΚΕ"
CLIENT_C="Γαλήνη Τροφίμων Ο.Ε."
AFM_A=094000017
AFM_B=094000025
AFM_C=094000036  # a ΑΦΜ with a valid check digit: the office reads the client by it

day() { date -d "-$1 days" +%F; }
ddmmyyyy() { date -d "-$1 days" +%d/%m/%Y; }

# ---------------------------------------------------------------- scenario
ROUTES=()
DOCS_A=()
DOCS_B=()
DOCS_C=()
route() { ROUTES+=("$1"); }

# doc LIST N DAYS_AGO KIND AFM ISSUER
# Kinds: direct (the link is the PDF), official (only "<link>/pdf" gives the PDF, as the
# tax authority's own links do), epsilon (the provider's getfile address), json (the PDF
# in Base64 inside a JSON answer), redirect (a short link that redirects), viewer (an HTML
# viewer page, rendered to PDF in the headless browser), gone (404:
# becomes pending), wrong (a PDF for another client: the content check refuses it),
# einvoice (a provider's download link that also answers its structured forms: the PDF
# and <MARK>.xml are filed), xmlonly (a provider that gives no PDF but its structured
# forms: a PDF is made from the EN 16931 invoice).
doc() {
  local list=$1 n=$2 ago=$3 kind=$4 afm=$5 issuer=$6
  local mark=$((400001000000000 + n))
  local date; date=$(day "$ago")
  local url text="Τιμολόγιο MARK $mark - ΑΦΜ λήπτη $afm"
  case $kind in
    direct)   url="http://files.localhost:{port}/inv/$mark.pdf"
              route "{\"host\":\"files.localhost\",\"path\":\"/inv/$mark.pdf\",\"pdf_text\":\"$text\"}" ;;
    official) url="http://www1.aade.localhost:{port}/myinvoice/$mark"
              route "{\"host\":\"www1.aade.localhost\",\"path\":\"/myinvoice/$mark/pdf\",\"pdf_text\":\"$text\"}"
              route "{\"host\":\"www1.aade.localhost\",\"path\":\"/myinvoice/$mark\",\"headers\":{\"Content-Type\":\"text/html; charset=utf-8\"},\"body\":\"<html><body>Προβολή παραστατικού</body></html>\"}" ;;
    epsilon)  local id; id=$(printf '%024x' "$mark")
              url="http://einvoice.epsilon.localhost:{port}/fd/$id:7"
              route "{\"host\":\"einvoice.epsilon.localhost\",\"path\":\"/filedocument/getfile\",\"query\":{\"documentId\":\"$id\"},\"pdf_text\":\"$text\"}" ;;
    json)     url="http://api.provider.localhost:{port}/document/$mark"
              route "{\"host\":\"api.provider.localhost\",\"path\":\"/document/$mark\",\"json_pdf_text\":\"$text\"}" ;;
    redirect) url="http://s.localhost:{port}/r/$mark"
              route "{\"host\":\"s.localhost\",\"path\":\"/r/$mark\",\"redirect\":\"http://files.localhost:{port}/inv/$mark.pdf\"}"
              route "{\"host\":\"files.localhost\",\"path\":\"/inv/$mark.pdf\",\"pdf_text\":\"$text\"}" ;;
    viewer)   url="http://viewer.localhost:{port}/view/$mark"
              route "{\"host\":\"viewer.localhost\",\"path\":\"/view/$mark\",\"headers\":{\"Content-Type\":\"text/html; charset=utf-8\"},\"body\":\"<html><body><h1>Παραστατικό</h1><p>$text</p></body></html>\"}" ;;
    gone)     url="http://gone.localhost:{port}/inv/$mark" ;;
    wrong)    url="http://files.localhost:{port}/other/$mark.pdf"
              route "{\"host\":\"files.localhost\",\"path\":\"/other/$mark.pdf\",\"pdf_text\":\"Τιμολόγιο άλλου πελάτη\"}" ;;
    einvoice) url="http://einvoice.provider.localhost:{port}/doc/$mark" ;;
    xmlonly)  url="http://einvoice.provider.localhost:{port}/doc/$mark" ;;
  esac
  local amounts="\"net\":\"$((n * 10)).00\",\"vat\":\"$((n * 24 / 10)).40\",\"gross\":\"$((n * 10 + n * 24 / 10)).40\""
  local einvoice=""
  case $kind in
    einvoice|xmlonly)
      # Two lines at two rates, so the period report's VAT per rate shows them.
      amounts="\"net\":\"110.00\",\"vat\":\"20.90\",\"gross\":\"130.90\""
      einvoice=",\"counterpart_name\":\"ΠΕΛΑΤΗΣ\",\"einvoice\":{\"lines\":[{\"description\":\"Χαρτί φωτοαντιγραφικό Α4 80gr\",\"code\":\"ΧΑΡ-1\",\"quantity\":\"12\",\"unit_price\":\"5.00\",\"net\":\"60.00\",\"vat_rate\":24,\"vat\":\"14.40\"},{\"description\":\"Καφές φίλτρου 1kg\",\"code\":\"ΚΑΦ-2\",\"quantity\":\"5\",\"unit_price\":\"10.00\",\"net\":\"50.00\",\"vat_rate\":13,\"vat\":\"6.50\"}]"
      [ "$kind" = xmlonly ] && einvoice="$einvoice,\"forms\":[\"EN16931\",\"myDATA\"]"
      einvoice="$einvoice}" ;;
  esac
  local json="{\"mark\":\"$mark\",\"issue_date\":\"$date\",\"issuer_afm\":\"$issuer\",\"issuer_name\":\"ΠΡΟΜΗΘΕΥΤΗΣ $((n % 7 + 1)) Α.Ε.\",\"counterpart_afm\":\"$afm\",\"type\":\"1.1\",\"series\":\"Α\",\"aa\":\"$n\",$amounts,\"url\":\"$url\"$einvoice}"
  case $list in A) DOCS_A+=("$json") ;; B) DOCS_B+=("$json") ;; C) DOCS_C+=("$json") ;; esac
}

KINDS=(direct official epsilon json redirect direct official)
n=0
# Client A: 28 documents over two months - more pages than one round reads.
for i in $(seq 1 28); do
  n=$((n + 1)); kind=${KINDS[$((i % ${#KINDS[@]}))]}
  [ "$i" -eq 9 ] && kind=gone
  [ "$i" -eq 17 ] && kind=wrong
  [ "$i" -eq 5 ] && kind=viewer
  [ "$i" -eq 3 ] && kind=einvoice
  [ "$i" -eq 12 ] && kind=xmlonly
  doc A "$n" $((58 - i * 2)) "$kind" $AFM_A 800000001
done
# Client B: 9 documents.
for i in $(seq 1 9); do
  n=$((n + 1)); kind=${KINDS[$(((i + 2) % ${#KINDS[@]}))]}
  [ "$i" -eq 4 ] && kind=gone
  [ "$i" -eq 6 ] && kind=einvoice
  doc B "$n" $((50 - i * 5)) "$kind" $AFM_B 800000002
done
# Client C: 7 documents.
for i in $(seq 1 7); do
  n=$((n + 1)); kind=${KINDS[$(((i + 4) % ${#KINDS[@]}))]}
  [ "$i" -eq 2 ] && kind=viewer
  doc C "$n" $((45 - i * 6)) "$kind" $AFM_C 800000003
done

join() { local IFS=,; echo "$*"; }
write_scenario() {
  cat > "$1" <<EOF
{"routes": [$(join "${ROUTES[@]}")],
 "mydata": {"page_size": $PAGE_SIZE, "accounts": [
   {"user_id": "demo-a", "subscription_key": "key-a", "documents": [$(join "${DOCS_A[@]}")]},
   {"user_id": "demo-b", "subscription_key": "key-b", "documents": [$(join "${DOCS_B[@]}")]}],
  "entities": [{"afm": "$AFM_C", "documents": [$(join "${DOCS_C[@]}")]}],
  "offices": [{"user_id": "demo-office", "subscription_key": "key-office", "authorised": ["$AFM_C"]}]}}
EOF
}
write_scenario "$OUT/scenario-1.json"

# The next day: each client has new documents, and client B's missing PDF is back.
n=$((n + 1)); doc A "$n" 0 direct $AFM_A 800000001
n=$((n + 1)); doc A "$n" 0 einvoice $AFM_A 800000001  # in this month's period report too
n=$((n + 1)); doc B "$n" 0 json $AFM_B 800000002
n=$((n + 1)); doc C "$n" 0 official $AFM_C 800000003
gone_b=$((400001000000000 + 28 + 4))
route "{\"host\":\"gone.localhost\",\"path\":\"/inv/$gone_b\",\"pdf_text\":\"MARK $gone_b\"}"
write_scenario "$OUT/scenario-2.json"

# ---------------------------------------------------------------- simulator
SIM_PID=""
stop_sim() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null; SIM_PID=""; }
trap stop_sim EXIT

PORT=0
"$SIM" --port 0 --scenario "$OUT/scenario-1.json" --log "$OUT/sim-requests.log" > "$OUT/sim.out" 2> "$OUT/sim.err" &
SIM_PID=$!
for _ in $(seq 1 100); do [ -s "$OUT/sim.out" ] && break; sleep 0.1; done
PORT=$(head -n1 "$OUT/sim.out" | tr -d '[:space:]')
[ -n "$PORT" ] || { echo "kivotos-sim did not start:" >&2; cat "$OUT/sim.err" >&2; exit 1; }
# The links kept in the state point at this port: `make demo-window` serves them again on it.
echo "$PORT" > "$OUT/sim-port"

source "$(dirname "${BASH_SOURCE[0]}")/sim_env.sh"
sim_env "$PORT" "$OUT/xdg"

# The next day's simulator: the same port, so the links kept in the state still point at it.
restart_sim() {
  stop_sim
  "$SIM" --port "$PORT" --scenario "$1" --log "$OUT/sim-requests.log" > "$OUT/sim.out" 2> "$OUT/sim.err" &
  SIM_PID=$!
  for _ in $(seq 1 100); do [ -s "$OUT/sim.out" ] && return 0; sleep 0.1; done
  echo "kivotos-sim did not restart:" >&2; cat "$OUT/sim.err" >&2; exit 1
}

# ---------------------------------------------------------------- the office
{
  printf '\xEF\xBB\xBF'
  printf 'client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n'
  printf '%s,%s,demo-a,key-a,%s,\r\n' "$CLIENT_A" $AFM_A "$(ddmmyyyy 62)"
  printf '%s,%s,demo-b,key-b,%s,\r\n' "$CLIENT_B" $AFM_B "$(ddmmyyyy 62)"
  printf '%s,%s,,,%s,\r\n' "$CLIENT_C" $AFM_C "$(ddmmyyyy 62)"   # served through the office
} > "$APP/clients.csv"
# The office's own credential. Written here with a plain key, which readers accept;
# the window's «Γραφείο» form writes it protected.
printf '{\n  "aade_user_id": "demo-office",\n  "subscription_key": "key-office",\n  "afm": "800000002"\n}' > "$APP/office.json"

# Runs the worker as the window does; log lines shown, events summed up.
worker() {
  local title=$1; shift
  echo
  echo "=== $title"
  echo "    kivotos --download ... $*"
  local status=0
  "$KIVOTOS" --download --clients "$APP/clients.csv" --base-dir "$APP" --json-events "$@" \
    > "$OUT/run.out" 2>&1 || status=$?
  cat "$OUT/run.out" >> "$OUT/download_log.txt"
  grep -v '^@@EVENT@@ ' "$OUT/run.out" | sed 's/^/    /'
  echo "    events: $(grep '^@@EVENT@@ ' "$OUT/run.out" | sed 's/.*"event": "\([a-z_]*\)"}$/\1/' | sort | uniq -c | awk '{printf "%s %s, ", $1, $2}' | sed 's/, $//')"
  echo "    exit status: $status"
}

echo "kivotos-sim listens on port $PORT; the demo office is $APP"
echo "(page cap $PAGE_CAP pages of $PAGE_SIZE documents, so that «$CLIENT_A» needs more than one drain round)"

for c in "$CLIENT_A" "$CLIENT_B" "$CLIENT_C"; do
  worker "first sync of «$c» (the Clients dialog)" --client "$c" --skip-pending --max-pages $PAGE_CAP
done

restart_sim "$OUT/scenario-2.json"
worker "daily download of all clients («Κατέβασμα»), a day later" --skip-first-sync --skip-pending --max-pages $PAGE_CAP
worker "retry of «$CLIENT_B»'s pending documents (the Εκκρεμή tab)" --client "$CLIENT_B" --pending-only

# The period report of one client (the period tab, report only) for the current month.
# The executable runs from the application folder, whose state store and lock it shares.
# It is installed with its modules beside it (the PDF text reader, the window).
cp "$KIVOTOS" "$BUILD_DIR"/kivotos-*.so "$APP/"
echo
echo "=== period report of «$CLIENT_A» for this month (the period tab)"
status=0
"$APP/kivotos" --period-download --clients "$APP/clients.csv" --base-dir "$APP" --json-events \
  --client "$CLIENT_A" --from "$(date +01/%m/%Y)" --to "$(date +%d/%m/%Y)" --report-only \
  > "$OUT/run.out" 2>&1 || status=$?
cat "$OUT/run.out" >> "$OUT/download_log.txt"
grep -v '^@@EVENT@@ ' "$OUT/run.out" | sed 's/^/    /'
echo "    exit status: $status"
rm -f "$APP/kivotos"

stop_sim
trap - EXIT

# ---------------------------------------------------------------- where things are
echo
echo "=== results in $APP"
for c in "$CLIENT_A" "$CLIENT_B" "$CLIENT_C"; do
  dir="$APP/$(printf '%s' "$c" | sed 's/[. ]*$//')"
  pdfs=$(find "$dir" -mindepth 2 -maxdepth 2 -name '*.pdf' 2>/dev/null | wc -l)
  echo "«$c»: $pdfs PDF(s) in $dir/<YYYY-MM>/"
  for m in "$dir"/*/; do
    [ -d "$m" ] || continue
    printf '    %s  %s PDF(s)\n' "$(basename "$m")" "$(find "$m" -maxdepth 1 -name '*.pdf' | wc -l)"
  done
  [ -f "$dir/ΕΥΡΕΤΗΡΙΟ.csv" ] && echo "    index: $dir/ΕΥΡΕΤΗΡΙΟ.csv ($(($(wc -l < "$dir/ΕΥΡΕΤΗΡΙΟ.csv") - 1)) rows)"
  xmls=$(find "$dir" -mindepth 2 -maxdepth 2 -name '*.xml' 2>/dev/null | sort)
  [ -n "$xmls" ] && echo "$xmls" | sed 's/^/    structured e-invoice: /'
  if [ -f "$dir/ΕΥΡΕΤΗΡΙΟ_XML.csv" ]; then
    { grep 'φτιαγμένο από το XML' "$dir/ΕΥΡΕΤΗΡΙΟ_XML.csv" || true; } | cut -d';' -f1 |
      while read -r m; do echo "    PDF made from its structured e-invoice: $(find "$dir" -name "$m.pdf")"; done
  fi
  find "$dir" -mindepth 2 -maxdepth 2 -name 'ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx' | sort | sed 's/^/    pending workbook: /'
  find "$dir" -maxdepth 1 -name 'ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_*.xlsx' | sort | sed 's/^/    period report: /'
done
echo "«$CLIENT_C» is read through the office: $(grep -c "entityVatNumber\":\"$AFM_C\"" "$OUT/sim-requests.log" || true) RequestDocs call(s) with entityVatNumber=$AFM_C and the office's user id"
echo "state: $APP/state.json"
echo "worker output of every run: $OUT/download_log.txt; requests the simulator saw: $OUT/sim-requests.log"
echo "to open the window on this office, with the simulator serving it: make demo-window"
