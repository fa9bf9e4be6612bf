#!/usr/bin/env bash
# Builds the JSON output benchmark (Release) and prints the JSON output form's time on a
# ~100 MB processed dataset next to `jq --tab .` re-indenting the same JSON.
#   bench/run-json-output.sh [--size-mb N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v jq >/dev/null || { echo "jq is required (scripts/setup-bench.sh installs it)" >&2; exit 1; }
dir=${KELVANE_BENCH_BUILD_DIR:-build/bench-json}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$dir" -j "$(nproc)" json_output_bench >/dev/null
"$dir/bench/json_output_bench" "$@"
