#!/usr/bin/env bash
# The MCP server under load, side by side with a single call:
#  - twenty validate calls sent at once against a local service that holds each answer back
#    200 ms, against one such call alone (the twenty overlap when the ratio stays under 2);
#  - a burst of 10,000 pings: how many the server answers per second.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" kelvane stub_service >/dev/null

work=$(mktemp -d)
trap 'kill $stub 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/bench/stub_service" "$work/port" 200 &
stub=$!
while [ ! -s "$work/port" ]; do sleep 0.05; done
echo '{"@type":"Thing","name":"bench"}' > "$work/doc.jsonld"

python3 bench/mcp_bench.py "$build/bin/kelvane" "http://127.0.0.1:$(cat "$work/port")" "$work/doc.jsonld"
