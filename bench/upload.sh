#!/usr/bin/env bash
# Uploading a 50 MB document: `kelvane validate` against `curl -F` posting the same file to
# the same local stand-in service, side by side; prints the time ratio and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" kelvane stub_service >/dev/null

work=$(mktemp -d)
trap 'kill $stub 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/bench/stub_service" "$work/port" &
stub=$!
while [ ! -s "$work/port" ]; do sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")"

# 50 MB of JSON-LD-looking text.
python3 - "$work/doc.jsonld" <<'PY'
import sys
line = '{"@type": "Event", "name": "Spring Fair", "startDate": "2024-05-01"},\n'
with open(sys.argv[1], "w") as f:
    f.write("[\n" + line * (50 * 1024 * 1024 // len(line)) + "{}]\n")
PY

kelvane="$build/bin/kelvane validate -i $work/doc.jsonld --api-server $url"
curl_cmd="curl -s -o /dev/null -F sourceFile=@$work/doc.jsonld -F captureOffsets=true $url/v1/document.validate"
hyperfine -N --warmup 2 --runs 10 --export-json "$work/h.json" "$kelvane" "$curl_cmd" >/dev/null
python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
k, c = r[0]["mean"], r[1]["mean"]
print(f"validate 50 MB: kelvane {k*1000:.1f} ms, curl -F {c*1000:.1f} ms, ratio {k/c:.2f}")
PY
rss=$(/usr/bin/time -f %M $kelvane 2>&1 >/dev/null | tail -1)
size=$(stat -c %s "$work/doc.jsonld")
python3 -c "print(f'peak memory: {$rss/1024:.1f} MiB = {$rss*1024/$size:.2f}x the input')"
