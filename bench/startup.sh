#!/usr/bin/env bash
# Start-up cost: `kelvane --version` next to `curl --version` under hyperfine, then the ratio
# of their mean times. `--version` does no network or TLS set-up, so this measures the
# program's own start (dynamic linking, static initialisers, building the command tree).
# Usage: bench/startup.sh [path/to/kelvane]   (default: build/release/bin/kelvane)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/release/bin/kelvane}
if [ ! -x "$bin" ]; then
  echo "startup.sh: no kelvane binary at $bin (build it first or pass its path)" >&2
  exit 1
fi
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is missing (scripts/setup-bench.sh installs it)" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine --shell=none --warmup 20 --runs "${RUNS:-200}" --export-json "$json" \
  "$bin --version" "curl --version"

# The export lists the commands in order; take each one's mean (seconds).
mapfile -t means < <(grep -oE '"mean": *[0-9.eE+-]+' "$json" | grep -oE '[0-9.eE+-]+$')
awk -v k="${means[0]}" -v c="${means[1]}" 'BEGIN {
  printf "kelvane --version: %.2f ms, curl --version: %.2f ms, ratio kelvane/curl: %.2f\n", k * 1000, c * 1000, k / c
}'
