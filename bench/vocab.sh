#!/usr/bin/env bash
# Validation in the local service on a generated 5 MB HTML page with 10,000 JSON-LD nodes
# (goal: under 0.5 s), its checks (goal: under 100 ms, the rich-result features at most 10 %
# of the validation) and the vocabulary's start-up (goal: under 20 ms).
#  1. vocab_bench: the route's work as a library call (document service Validate and the JSON
#     answer), two of its parts alone, and parsing the vocabulary; CPU and wall time.
#  2. The real kelvane-local-service: the same page posted with curl to /v1/document.validate
#     with --service google-seo-hints, RUNS times; the service's own CPU time per request
#     (from /proc) beside the wall time that curl sees.
# Prints each figure against its goal, and the load average, since the machine may be shared.
# RUNS sets the number of posts (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
# BUILD names an existing build tree configured with -DKELVANE_BENCH=ON instead.
build=${BUILD:-}
if [ -z "$build" ]; then
  build=build/bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
fi
ninja -C "$build" vocab_bench kelvane-local-service >/dev/null

work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/vocab_bench" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json
# The fastest repetition of each, in ms: "name cpu wall".
python3 - "$work/bench.json" >"$work/figures" <<'PY'
import json, sys
best = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"].split("/")[0]
    cpu, wall = b["cpu_time"], b["real_time"]
    if name not in best or cpu < best[name][0]:
        best[name] = (cpu, wall)
for name, (cpu, wall) in best.items():
    print(name, cpu, wall)
PY

"$build/bench/vocab_bench" --write-page="$work/page.html"
size=$(stat -c %s "$work/page.html")
"$build/bin/kelvane-local-service" --quiet >"$work/service.out" &
service_pid=$!
for _ in $(seq 50); do grep -q listening "$work/service.out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/service.out")
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$service_pid/stat"; }
post() {
  curl -sS -o "$work/answer.json" -w '%{time_total}' -F "sourceFile=@$work/page.html;type=text/html" \
    -F services=google-seo-hints "$url/v1/document.validate"
}
first_before=$(cpu_ticks)
first_wall=$(post)  # the first request after start-up also faults in the memory the next ones reuse
first_cpu=$(( $(cpu_ticks) - first_before ))
: >"$work/service"
for _ in $(seq "$runs"); do
  before=$(cpu_ticks)
  wall=$(post)
  after=$(cpu_ticks)
  echo "$(( after - before )) $wall" >>"$work/service"
done
messages=$(grep -o '"kind"' "$work/answer.json" | wc -l)

awk -v size="$size" -v ticks="$ticks" -v messages="$messages" -v runs="$runs" -v first_cpu="$first_cpu" \
  -v first_wall="$first_wall" '
  FILENAME ~ /figures$/ { cpu[$1] = $2; wall[$1] = $3; next }
  { c = $1 / ticks; w = $2; if (n == 0 || c < best_c) best_c = c; if (n == 0 || w < best_w) best_w = w; n++ }
  END {
    printf "page: %.2f MB, %d messages in the answer\n", size / 1e6, messages
    printf "vocabulary load:        %7.2f ms CPU  %7.2f ms wall   goal 20 ms: %.1fx under (CPU)\n",
           cpu["BM_VocabularyLoad"], wall["BM_VocabularyLoad"], 20 / cpu["BM_VocabularyLoad"]
    printf "validate (library):     %7.1f ms CPU  %7.1f ms wall   goal 500 ms: %.2fx under (CPU)\n",
           cpu["BM_ValidatePage"], wall["BM_ValidatePage"], 500 / cpu["BM_ValidatePage"]
    printf "  of which reading:     %7.1f ms CPU\n", cpu["BM_ReadPage"]
    features = cpu["BM_Checks"] - cpu["BM_VocabularyChecks"]
    printf "  checks:               %7.1f ms CPU                   goal 100 ms: %.2fx under (CPU)\n",
           cpu["BM_Checks"], 100 / cpu["BM_Checks"]
    printf "    rich-result features: %5.1f ms CPU, %.1f %% of the validation (goal: at most 10 %%)\n", features,
           100 * features / cpu["BM_ValidatePage"]
    printf "  a million ListItems:  %7.1f ms CPU for their checks\n", cpu["BM_MillionListItems"]
    printf "validate (service, first request): %.0f ms CPU  %.0f ms wall (curl)\n", first_cpu / ticks * 1000,
           first_wall * 1000
    printf "validate (service, best of %d more): %.0f ms CPU  %.0f ms wall (curl)   goal 500 ms: %.2fx under (CPU)\n",
           runs, best_c * 1000, best_w * 1000, 0.5 / best_c
  }' "$work/figures" "$work/service"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
