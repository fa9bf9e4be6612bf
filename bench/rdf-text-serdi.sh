#!/usr/bin/env bash
# Turtle -> N-Triples and N-Triples -> Turtle, side by side with serdi (Debian package serdi,
# from scripts/setup-bench.sh) on the same generated inputs, at 13 MB and 131 MB:
#  - ours as the service's export does it (bench/rdf_text_convert: the document read into a
#    dataset, then written), and for N-Triples also streamed (written while read, no dataset);
#  - serdi reading and writing the same file.
# Each is the best of RUNS runs (default 3) by CPU time (user and system), steadier than wall
# time on a shared machine; the ratio is ours over serdi's, the goal at most 1.0x.
# BENCH_SIZES changes the sizes (MB).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v serdi >/dev/null || { echo "serdi is required (scripts/setup-bench.sh installs it)" >&2; exit 1; }
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" rdf_text_convert >/dev/null
ours=$build/bench/rdf_text_convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # prints "cpu_seconds wall_seconds peak_kib"
  /usr/bin/time -f '%U %S %e %M' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2, $3, $4}'
}
best() {
  for _ in $(seq "${RUNS:-3}"); do measure "$@"; done | sort -g | head -1
}
# Blank node labels differ, and serdi writes characters outside ASCII as escapes: both sides
# are written by serdi once more, the labels blanked; everything else must agree.
norm() { serdi -i ntriples -o ntriples "$1" | sed 's/_:[A-Za-z0-9]*/_:/g' | sort; }
same() { cmp -s <(norm "$1") <(norm "$2"); }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-42s %8s %8s %8s %9s\n' "conversion" "ours s" "serdi s" "ratio" "ours MiB"
for mb in ${BENCH_SIZES:-13 131}; do
  node bench/gen-rdf-text.mjs turtle "$work/in.ttl" "$mb"
  node bench/gen-rdf-text.mjs ntriples "$work/in.nt" "$mb"
  # The outputs are checked once: N-Triples statement by statement, Turtle read back by serdi.
  $ours turtle ntriples "$work/in.ttl" >"$work/ours.nt"
  serdi -i turtle -o ntriples "$work/in.ttl" >"$work/serdi.nt"
  same "$work/ours.nt" "$work/serdi.nt" || echo "Turtle -> N-Triples at $mb MB: output DIFFERS from serdi's" >&2
  $ours turtle streamed "$work/in.ttl" >"$work/ours.nt"
  same "$work/ours.nt" "$work/serdi.nt" || echo "Turtle -> N-Triples streamed at $mb MB: output DIFFERS" >&2
  $ours ntriples turtle "$work/in.nt" | serdi -i turtle -o ntriples - >"$work/ours.nt"
  same "$work/ours.nt" "$work/in.nt" || echo "N-Triples -> Turtle at $mb MB: output DIFFERS from the input" >&2
  rm -f "$work/ours.nt" "$work/serdi.nt"
  for job in "turtle ntriples in.ttl" "turtle streamed in.ttl" "ntriples turtle in.nt" "ntriples streamed in.nt"; do
    read -r from to file <<<"$job"
    out=ntriples
    if [ "$to" = turtle ]; then out=turtle; fi
    read -r c1 _ m1 < <(best "$ours" "$from" "$to" "$work/$file")
    read -r c2 _ _ < <(best serdi -i "$from" -o "$out" "$work/$file")
    label="$from -> $out, $mb MB"
    if [ "$to" = streamed ]; then label="$from -> $out streamed, $mb MB"; fi
    printf '%-42s %8.2f %8.2f %7.2fx %9.0f\n' "$label" "$c1" "$c2" \
      "$(awk -v a="$c1" -v b="$c2" 'BEGIN {print a / b}')" "$(awk -v m="$m1" 'BEGIN {print m / 1024}')"
  done
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goal: ours at most 1.0x serdi's time"
