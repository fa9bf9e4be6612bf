#!/usr/bin/env bash
# `kelvane validate` writing the text report of an answer with 100,000 messages (about 59 MB)
# from the local stand-in service, against curl fetching the same answer from it, side by
# side. Prints wall and CPU time (user + system) of both and the ratio; the goals are
# <= 0.5 s and <= 10x curl's time.
#   bench/validate-report.sh   (BENCH_MESSAGES=N changes the count; BENCH_BUILD=DIR uses an
#                               existing tree configured with -DKELVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/answer-service.sh
bench_build kelvane stub_service bench_answer
serve_answer validate "${BENCH_MESSAGES:-100000}"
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
