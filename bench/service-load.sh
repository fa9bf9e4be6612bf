#!/usr/bin/env bash
# kelvane-local-service under load (bench/service_load.py): 200 mixed uploads of 1 KB to
# 20 MB, 32 at a time, beside 64 slow clients; uploads a second, the slowest small upload
# (goal: under 1 s), peak RSS (goal: within --max-memory, given here as 4 GiB), and with
# SOAK=SECONDS a soak of mixed traffic with slow clients (memory and open descriptors at its
# start and end). OLD=PATH runs an older kelvane-local-service side by side (for instance
# one built from an earlier commit). SLOW=N sets the number of slow clients (0 for none).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/bench}
if [ -z "${BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
fi
ninja -C "$build" kelvane-local-service >/dev/null
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${OLD:-}" ]; then
  echo "old ($OLD):"
  python3 bench/service_load.py "$OLD" "$work" 0 -- --max-upload 64M
fi
echo "new:"
python3 bench/service_load.py "$build/bin/kelvane-local-service" "$work" "${SOAK:-0}" -- --max-memory 4G
