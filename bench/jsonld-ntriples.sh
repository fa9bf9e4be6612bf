#!/usr/bin/env bash
# A 50 MB JSON-LD document to N-Triples, side by side with the reference JSON-LD processor
# (npm jsonld, from scripts/setup.sh) on the same machine:
#  - the conversion as a library call (jsonld_ntriples: parse, convert, each statement
#    written once), best of five runs;
#  - the real route: a fresh kelvane-local-service, and `kelvane export --out-type ntriples`
#    posting the file to /v1/document.export, best of ROUTE_RUNS runs (default 3). Its CPU
#    time is the service's own (from /proc, the upload, conversion and the answer's sending),
#    its memory the service's peak RSS over its idle RSS, its wall time what the client sees;
#  - the reference's single run, which takes minutes.
# The goals for ours are >= 50 MB/s and a peak below 4x the input. Throughput is given on
# wall time and on CPU time (user and system), the latter steadier on a shared machine.
# BENCH_MB changes the size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" jsonld_ntriples kelvane-local-service kelvane >/dev/null
modules=$PWD/.test-node/node_modules

work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
node bench/gen-jsonld.mjs "$work/in.jsonld" "${BENCH_MB:-50}"
size=$(stat -c %s "$work/in.jsonld")
cat >"$work/reference.mjs" <<JS
import fs from 'node:fs';
import {createRequire} from 'node:module';
const jsonld = createRequire('$modules/x.js')('jsonld');
const doc = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
process.stdout.write(await jsonld.toRDF(doc, {format: 'application/n-quads', safe: false}));
JS

ours="$build/bench/jsonld_ntriples $work/in.jsonld"
ref="node --max-old-space-size=16384 $work/reference.mjs $work/in.jsonld"
$ours | sort >"$work/ours.nt"
# The reference is timed on the run that gives its output: it takes minutes.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -o "$work/ref.time" -f '%e %M %U %S' $ref >"$work/ref.raw"
sort "$work/ref.raw" >"$work/ref.nt"
rm "$work/ref.raw"
echo "input: $size bytes; statements: ours $(wc -l <"$work/ours.nt"), reference $(wc -l <"$work/ref.nt")"
# Blank node labels differ; everything else must agree.
if cmp -s <(sed 's/_:[a-z0-9]*/_:/g' "$work/ours.nt" | sort) <(sed 's/_:[a-z0-9]*/_:/g' "$work/ref.nt" | sort); then
  echo "output: the same statements as the reference (blank node labels aside)"
else
  echo "output: DIFFERS from the reference" >&2
fi
measure() {  # prints "wall_seconds peak_kib cpu_seconds"
  /usr/bin/time -f '%e %M %U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2, $3 + $4}'
}
best() {  # the run with the least CPU time of five: a shared machine only ever adds to it
  for _ in 1 2 3 4 5; do measure "$@"; done | sort -k3 -g | head -1
}
read -r t1 m1 c1 < <(best $ours)

# One export through a fresh service; prints "wall_seconds peak_kib cpu_seconds".
route() {
  "$build/bin/kelvane-local-service" --quiet >"$work/service.out" &
  service_pid=$!
  for _ in $(seq 200); do grep -q listening "$work/service.out" && break; sleep 0.05; done
  local url idle cpu0 cpu1 hwm tick start end
  url=$(sed -n 's/^listening on //p' "$work/service.out")
  idle=$(awk '/VmRSS/ {print $2}' "/proc/$service_pid/status")
  cpu0=$(awk '{print $14 + $15}' "/proc/$service_pid/stat")
  start=$(date +%s.%N)
  "$build/bin/kelvane" --api-server "$url" export -i "$work/in.jsonld" --out-type ntriples -o "$work/route.nt"
  end=$(date +%s.%N)
  cpu1=$(awk '{print $14 + $15}' "/proc/$service_pid/stat")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$service_pid/status")
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  service_pid=
  tick=$(getconf CLK_TCK)
  awk -v s="$start" -v e="$end" -v m=$((hwm - idle)) -v c=$((cpu1 - cpu0)) -v t="$tick" 'BEGIN {print e - s, m, c / t}'
}
for _ in $(seq "${ROUTE_RUNS:-3}"); do route; done | sort -k3 -g | head -1 >"$work/route.best"
read -r t3 m3 c3 <"$work/route.best"
if cmp -s <($ours) "$work/route.nt"; then
  echo "route output: the same bytes as the library call's"
else
  echo "route output: DIFFERS from the library call's" >&2
fi

read -r t2 m2 c2 < <(awk 'END {print $1, $2, $3 + $4}' "$work/ref.time")
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$size" -v t1="$t1" -v m1="$m1" -v c1="$c1" -v t2="$t2" -v m2="$m2" -v c2="$c2" \
    -v t3="$t3" -v m3="$m3" -v c3="$c3" 'BEGIN {
  mb = s / 1048576
  printf "library call:  %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB (%.2fx input, the input mapped)\n", t1, mb / t1, c1, mb / c1, m1 / 1024, m1 * 1024 / s
  printf "export route:  %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB over idle (%.2fx input)\n", t3, mb / t3, c3, mb / c3, m3 / 1024, m3 * 1024 / s
  printf "npm jsonld:    %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB (%.2fx input)\n", t2, mb / t2, c2, mb / c2, m2 / 1024, m2 * 1024 / s
  printf "ratio, route against npm jsonld: %.1fx faster (wall), %.1fx faster (CPU), %.1fx less memory\n", t2 / t3, c2 / c3, m2 / m3
  printf "goals for the route: >= 50 MB/s (%s on CPU), peak < 4x input (%s)\n", (mb / c3 >= 50) ? "met" : "NOT met", (m3 * 1024 / s < 4) ? "met" : "NOT met"
}'
