#!/usr/bin/env bash
# The local service's peak memory for one big document per route, as a multiple of the
# document's size: validate and export of a 50 MB page of Microdata and one of RDFa
# (bench/gen-markup.mjs), and process and validate of a 50 MB JSON-LD document
# (bench/gen-jsonld.mjs). Each request goes to a fresh service (bench/service-route.sh);
# the figure is its peak RSS over its idle RSS. The goal: at most 10x the document.
# BENCH_MB changes the size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" kelvane-local-service kelvane >/dev/null
. bench/service-route.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mb=${BENCH_MB:-50}
base=https://shop.example/catalogue
node bench/gen-markup.mjs "$work/microdata.html" microdata "$mb"
node bench/gen-markup.mjs "$work/rdfa.html" rdfa "$mb"
node bench/gen-jsonld.mjs "$work/products.jsonld" "$mb"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
run() {  # run DOCUMENT ARGS...
  local doc=$1 size
  shift
  size=$(stat -c %s "$doc")
  read -r wall peak cpu < <(service_route "$build" "$work/out" "$@" -i "$doc" --in-base "$base")
  awk -v d="$(basename "$doc")" -v a="$*" -v s="$size" -v w="$wall" -v m="$peak" -v c="$cpu" 'BEGIN {
    x = m * 1024 / s
    printf "%-16s %-32s %6.2f s wall %6.2f s CPU  peak %5.0f MiB = %5.2fx  %s\n", d, a, w, c, m / 1024, x, (x <= 10) ? "met" : "NOT met"
  }'
}
for page in microdata rdfa; do
  run "$work/$page.html" validate --out-type json
  run "$work/$page.html" export --out-type ntriples
done
run "$work/products.jsonld" process
run "$work/products.jsonld" validate --out-type json
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
