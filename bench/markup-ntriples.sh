#!/usr/bin/env bash
# A 20 MB page of Microdata and one of RDFa (bench/gen-markup.mjs) exported to N-Triples by
# the local service, side by side with the npm streaming parsers of the same syntaxes
# (microdata-rdf-streaming-parser, rdfa-streaming-parser, from scripts/setup.sh):
#  - the conversion as a library call (markup_ntriples: the page mapped, extracted, written
#    out), best of three runs, its peak RSS including the mapped page;
#  - the real route: a fresh kelvane-local-service, and `kelvane export --out-type ntriples`
#    posting the page to /v1/document.export, best of ROUTE_RUNS runs (default 3). Its CPU
#    time is the service's own (from /proc: the upload, the parse, the export and the
#    answer's sending), its memory the service's peak RSS over its idle RSS, its wall time
#    what the client sees;
#  - the npm parser reading the file and writing N-Triples (bench/markup-reference.mjs),
#    best of REF_RUNS runs (default 3; the RDFa parser takes minutes, so once).
# The goals for the route: less time than the npm parser, and a peak below 10x the page.
# gumbo's own tree would be about 11x these pages (128 bytes a node, some 30 bytes of page a
# node, and 104 an attribute), so gumbo parses a piece of the page at a time and each piece's
# tree is copied into the page's compact one (html/): the peak is that tree, the page and
# the statements.
# BENCH_MB changes the size; BENCH_SYNTAX=microdata or rdfa runs one of the two.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" markup_ntriples kelvane-local-service kelvane >/dev/null
modules=$PWD/.test-node/node_modules
base=https://shop.example/catalogue

. bench/service-route.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # prints "wall_seconds peak_kib cpu_seconds"
  /usr/bin/time -f '%e %M %U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2, $3 + $4}'
}
# The statements with blank node labels (which differ) taken out, sorted; with "lang", the
# language tags too.
normalized() {
  if [ "${2:-}" = lang ]; then sed -E 's/_:[A-Za-z0-9_]*/_:/g; s/"@[A-Za-z-]+ \.$/" ./' "$1" | sort
  else sed 's/_:[A-Za-z0-9_]*/_:/g' "$1" | sort; fi
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for syntax in ${BENCH_SYNTAX:-microdata rdfa}; do
  page=$work/$syntax.html
  node bench/gen-markup.mjs "$page" "$syntax" "${BENCH_MB:-20}"
  size=$(stat -c %s "$page")
  ref="node --max-old-space-size=16384 bench/markup-reference.mjs $modules $syntax $page $base"
  runs=${REF_RUNS:-3}
  [ "$syntax" = rdfa ] && runs=${REF_RUNS:-1}
  for _ in $(seq "$runs"); do  # timed on the runs that give its output
    /usr/bin/time -o "$work/ref.time" -f '%e %M %U %S' $ref >"$work/ref.nt"
    awk '{print $1, $2, $3 + $4}' "$work/ref.time"
  done | sort -k3 -g | head -1 >"$work/ref.best"
  lib="$build/bench/markup_ntriples $page $base"
  for _ in 1 2 3; do measure $lib; done | sort -k3 -g | head -1 >"$work/lib.best"
  for _ in $(seq "${ROUTE_RUNS:-3}"); do
    service_route "$build" "$work/route.nt" export -i "$page" --in-base "$base" --out-type ntriples
  done | sort -k3 -g | head -1 >"$work/route.best"
  read -r t0 m0 c0 <"$work/lib.best"
  read -r t1 m1 c1 <"$work/route.best"
  read -r t2 m2 c2 <"$work/ref.best"
  echo "$syntax page: $size bytes; statements: ours $(wc -l <"$work/route.nt"), npm $(wc -l <"$work/ref.nt")"
  cmp -s <($lib) "$work/route.nt" || echo "  route output: DIFFERS from the library call's" >&2
  if cmp -s <(normalized "$work/route.nt") <(normalized "$work/ref.nt"); then
    echo "  output: the same statements as the npm parser (blank node labels aside)"
  elif cmp -s <(normalized "$work/route.nt" lang) <(normalized "$work/ref.nt" lang); then
    echo "  output: the same statements as the npm parser apart from language tags:" \
      "$(grep -c '"@[A-Za-z-]* \.$' "$work/route.nt") of ours and $(grep -c '"@[A-Za-z-]* \.$' "$work/ref.nt") of its carry one"
  else
    echo "  output: differs from the npm parser in" \
      "$(diff <(normalized "$work/route.nt") <(normalized "$work/ref.nt") | grep -c '^[<>]' || true) statements"
  fi
  awk -v s="$size" -v t0="$t0" -v m0="$m0" -v c0="$c0" -v t1="$t1" -v m1="$m1" -v c1="$c1" -v t2="$t2" -v m2="$m2" -v c2="$c2" -v n="$syntax" 'BEGIN {
    mb = s / 1048576
    printf "  library call: %.2f s wall (%.1f MB/s), %.2f s CPU, peak %.0f MiB (%.1fx the page, the page mapped)\n", t0, mb / t0, c0, m0 / 1024, m0 * 1024 / s
    printf "  export route: %.2f s wall (%.1f MB/s), %.2f s CPU, peak %.0f MiB over idle (%.1fx the page)\n", t1, mb / t1, c1, m1 / 1024, m1 * 1024 / s
    printf "  npm parser:   %.2f s wall (%.1f MB/s), %.2f s CPU, peak %.0f MiB (%.1fx the page)\n", t2, mb / t2, c2, m2 / 1024, m2 * 1024 / s
    printf "  route against npm: %.2fx its wall time, %.2fx its CPU time, %.2fx its memory\n", t1 / t2, c1 / c2, m1 / m2
    printf "  goals: faster than npm (%s), peak <= 10x the page (%s)\n", (t1 < t2) ? "met" : "NOT met", (m1 * 1024 / s <= 10) ? "met" : "NOT met"
  }'
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
