#!/usr/bin/env bash
# A 50 MB JSON-LD document to N-Triples: the local service's conversion against the
# reference JSON-LD processor (npm jsonld, from scripts/setup.sh) on the same machine, side
# by side. Prints throughput and peak memory of both; the goals are >= 50 MB/s and a peak
# below 4x the input for ours. Throughput is given on wall time and on CPU time (user and
# system), the latter steadier on a shared machine; ours is the best of five runs, the
# reference's single run takes minutes. BENCH_MB changes the size. BENCH_EXPORT=1
# also times the service's export route (statements gathered into a de-duplicated dataset
# with their offsets, then written whole), which holds all of them in memory at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" jsonld_ntriples >/dev/null
modules=$PWD/.test-node/node_modules

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
read -r t2 m2 c2 < <(awk 'END {print $1, $2, $3 + $4}' "$work/ref.time")
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$size" -v t1="$t1" -v m1="$m1" -v c1="$c1" -v t2="$t2" -v m2="$m2" -v c2="$c2" 'BEGIN {
  mb = s / 1048576
  printf "local service: %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB (%.2fx input)\n", t1, mb / t1, c1, mb / c1, m1 / 1024, m1 * 1024 / s
  printf "npm jsonld:    %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB (%.2fx input)\n", t2, mb / t2, c2, mb / c2, m2 / 1024, m2 * 1024 / s
  printf "ratio: %.1fx faster (wall), %.1fx faster (CPU), %.1fx less memory\n", t2 / t1, c2 / c1, m2 / m1
}'
if [[ "${BENCH_EXPORT:-0}" == 1 ]]; then
  read -r t3 m3 c3 < <(measure "$build/bench/jsonld_ntriples" --dataset "$work/in.jsonld")
  awk -v s="$size" -v t="$t3" -v m="$m3" -v c="$c3" 'BEGIN {
    mb = s / 1048576
    printf "export route:  %.2f s wall (%.1f MB/s), %.2f s CPU (%.1f MB/s), peak %.0f MiB (%.2fx input)\n", t, mb / t, c, mb / c, m / 1024, m * 1024 / s
  }'
fi
