#!/usr/bin/env bash
# Decompressing a 200 MB gzip file through the file reader (default "auto" filter) against
# `zcat` on the same file, side by side; prints the time ratio and peak memory of both.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" gzip_read >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Base64 text of random bytes: about 270 MB that compress to about 200 MB.
head -c 200M /dev/urandom | base64 -w 76 | gzip -6 >"$work/in.gz"
echo "input: $(stat -c %s "$work/in.gz") bytes compressed, $(zcat "$work/in.gz" | wc -c) bytes decompressed"
cmp <("$build/bench/gzip_read" "$work/in.gz") <(zcat "$work/in.gz") && echo "output: identical to zcat"

reader="$build/bench/gzip_read $work/in.gz"
zcat_cmd="zcat $work/in.gz"
hyperfine -N --warmup 1 --runs 5 --output=null --export-json "$work/h.json" "$reader" "$zcat_cmd" >/dev/null
python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
k, z = r[0]["mean"], r[1]["mean"]
print(f"decompress 200 MB: file reader {k*1000:.0f} ms, zcat {z*1000:.0f} ms, ratio {k/z:.2f}")
PY
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
echo "peak memory: file reader $(peak $reader) KiB, zcat $(peak $zcat_cmd) KiB"
