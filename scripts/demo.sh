#!/usr/bin/env bash
# Builds kelvane and the local service, starts the service on a free port, validates an
# example page with real mistakes in it (the report shows carets under them), exports a
# sound page as Turtle (a page whose data cannot be read exports nothing), and stops the
# service.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The tests are left out here; scripts/test.sh turns them on in the same tree.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_TESTS=OFF >/dev/null
ninja -C build/release kelvane kelvane-local-service

bin=build/release/bin
page=examples/spring-fair.html
log=$(mktemp)
"$bin/kelvane-local-service" --port 0 >"$log" 2>/dev/null &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  sleep 0.05
done
url=$(sed -n 's/^listening on //p' "$log")
[ -n "$url" ] || { echo "the local service did not start" >&2; exit 1; }

echo "== kelvane validate --text-excerpts -i $page   (service at $url)"
"$bin/kelvane" --api-server "$url" validate --text-excerpts -i "$page"
echo
sound=examples/kettle.html
echo "== kelvane export --out-type turtle -i $sound"
"$bin/kelvane" --api-server "$url" export --out-type turtle -i "$sound"
