#!/usr/bin/env bash
# An HTML page parsed into the local service's tree of it (html::ParsePage) in pieces of 1 MiB
# (the default) and at once, on generated pages of Microdata and RDFa (bench/gen-markup.mjs,
# BENCH_MB, 20 by default) and a 50 MB one: the parse's time (best of three) and the peak RSS
# of the process, the page mapped included, both against the page's size. The goal: a peak of
# at most 10x the page in the service as a whole, so the parse's own well under it, in about
# the time of the parse at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" html_pieces >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # page piece_bytes: prints "seconds pieces peak_kib", best time of three
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$work/rss" "$build/bench/html_pieces" "$1" "$2" >"$work/out"
    echo "$(cut -d' ' -f1,2 "$work/out") $(cat "$work/rss")"
  done | sort -g | head -1
}

printf '%-16s %9s %8s %10s %8s %10s %8s\n' page MB pieces "s pieces" "peak x" "s whole" "peak x"
for page_case in "microdata ${BENCH_MB:-20}" "rdfa ${BENCH_MB:-20}" "microdata 50"; do
  read -r syntax mb <<<"$page_case"
  page=$work/$syntax-$mb.html
  node bench/gen-markup.mjs "$page" "$syntax" "$mb"
  size=$(stat -c %s "$page")
  read -r t1 n1 m1 <<<"$(run "$page" 1048576)"
  read -r t0 _ m0 <<<"$(run "$page" 0)"
  awk -v name="$syntax" -v s="$size" -v t1="$t1" -v n1="$n1" -v m1="$m1" -v t0="$t0" -v m0="$m0" \
    'BEGIN {printf "%-16s %9.1f %8d %10.3f %8.2f %10.3f %8.2f\n", name, s / 1048576, n1, t1, m1 * 1024 / s, t0, m0 * 1024 / s}'
  rm -f "$page"
done
