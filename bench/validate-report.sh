#!/usr/bin/env bash
# `kelvane validate` writing the text report of an answer with 100,000 messages (about 59 MB)
# from the local stand-in service, against curl fetching the same answer from it, side by
# side. Prints wall and CPU time (user + system) of both and the ratio; the goals are
# <= 0.5 s and <= 10x curl's time.
#   bench/validate-report.sh   (BENCH_MESSAGES=N changes the count; BENCH_BUILD=DIR uses an
#                               existing tree configured with -DKELVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build/bench}
[ -n "${BENCH_BUILD:-}" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" kelvane stub_service bench_answer >/dev/null

work=$(mktemp -d)
trap 'kill $stub 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/bench/bench_answer" validate "${BENCH_MESSAGES:-100000}" "$work/answer.json"
"$build/bench/stub_service" "$work/port" 0 "$work/answer.json" &
stub=$!
while [ ! -s "$work/port" ]; do sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")"
echo '<script type="application/ld+json">{"@type":"Event"}</script>' >"$work/index.html"

kelvane="$build/bin/kelvane validate -i $work/index.html --api-server $url -o $work/report.txt"
curl_cmd="curl -s -o $work/answer.out -F sourceFile=@$work/index.html -F captureOffsets=true $url/v1/document.validate"
$kelvane
$curl_cmd
echo "answer: $(stat -c %s "$work/answer.json") bytes, $(grep -c '^@@@' "$work/report.txt") messages in the report"
hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$work/h.json" "$kelvane" "$curl_cmd" >/dev/null
python3 - "$work/h.json" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
k, c = r[0], r[1]
cpu = lambda x: x["user"] + x["system"]
print(f"load average {sys.argv[2]}")
print(f"kelvane validate: {k['mean']*1000:.0f} ms wall, {cpu(k)*1000:.0f} ms CPU")
print(f"curl:             {c['mean']*1000:.0f} ms wall, {cpu(c)*1000:.0f} ms CPU")
print(f"ratio kelvane/curl: {k['mean']/c['mean']:.1f} wall (goals: <= 500 ms, <= 10x curl)")
PY
