#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a while: bash scripts/fuzz.sh TARGET SECONDS
# Builds the project with clang-19 in build/fuzz, starts from the target's seed corpus and
# keeps what it finds in build/fuzz/corpus/TARGET; crashes are written to build/fuzz/crashes/.
# Copy a crashing input into fuzz/corpus/TARGET/ once it is fixed, so CI replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:-60}

missing=()
for p in clang-19 libclang-rt-19-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=build/fuzz
CC=clang-19 CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF >/dev/null
ninja -C "$build" "fuzz_$target"

work="$build/corpus/$target"
mkdir -p "$work" "$build/crashes"
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 "$work" "fuzz/corpus/$target"
