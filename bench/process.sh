#!/usr/bin/env bash
# `kelvane process` of a ~100 MB dataset answer from the local stand-in service, printed in
# the JSON output form, against `jq --tab .` re-indenting the same JSON from a file, side by
# side. Prints wall and CPU time (user + system) of both, the ratio, and the peak memory of
# ours against the answer's size; the goals are a ratio <= 0.5 and a peak <= 2x the answer.
#   bench/process.sh   (BENCH_MB=N changes the size; BENCH_BUILD=DIR uses an existing tree
#                       configured with -DKELVANE_BENCH=ON instead of build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v jq >/dev/null || { echo "jq is required (scripts/setup-bench.sh installs it)" >&2; exit 1; }
. bench/answer-service.sh
bench_build kelvane stub_service bench_answer
serve_answer process "${BENCH_MB:-100}"
echo '<script type="application/ld+json">{"@type":"Thing"}</script>' >"$work/index.html"
size=$(stat -c %s "$work/answer.json")

ours=("$build/bin/kelvane" process -i "$work/index.html" --api-server "$url" -o "$work/ours.json")
ref() { jq --tab . "$work/answer.json" >"$work/jq.json"; }
"${ours[@]}"
ref
if cmp -s "$work/ours.json" "$work/jq.json"; then
  echo "output: $(stat -c %s "$work/ours.json") bytes, identical to jq's"
else
  echo "output: DIFFERS from jq's" >&2
fi

# Best of three runs each, alternating; "wall cpu peak" per run.
measure() { /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2 + $3, $4}'; }
best_ours=() best_ref=()
for _ in 1 2 3; do
  read -r w c m < <(measure "${ours[@]}")
  [ ${#best_ours[@]} -eq 0 ] || awk -v a="$w" -v b="${best_ours[0]}" 'BEGIN {exit !(a < b)}' && best_ours=("$w" "$c" "$m")
  read -r w c m < <(measure sh -c "jq --tab . '$work/answer.json' >'$work/jq.json'")
  [ ${#best_ref[@]} -eq 0 ] || awk -v a="$w" -v b="${best_ref[0]}" 'BEGIN {exit !(a < b)}' && best_ref=("$w" "$c" "$m")
done
awk -v s="$size" -v w1="${best_ours[0]}" -v c1="${best_ours[1]}" -v m1="${best_ours[2]}" \
    -v w2="${best_ref[0]}" -v c2="${best_ref[1]}" -v m2="${best_ref[2]}" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "answer: %.1f MB (load average %s)\n", s / 1e6, load
  printf "kelvane process: %.2f s wall, %.2f s CPU, peak %.0f MiB (%.2fx the answer)\n", w1, c1, m1 / 1024, m1 * 1024 / s
  printf "jq --tab .:      %.2f s wall, %.2f s CPU, peak %.0f MiB\n", w2, c2, m2 / 1024
  printf "ratio kelvane/jq: %.2f wall, %.2f CPU (goal <= 0.5)\n", w1 / w2, c1 / c2
}'
