#!/usr/bin/env bash
# Fuzzes targets with libFuzzer for a while: bash scripts/fuzz.sh TARGET[,TARGET...] SECONDS
# Builds the project with clang-19 in build/fuzz (all named targets in one build, then each
# fuzzed in turn for SECONDS), starts from the target's seed corpus and keeps what it finds
# in build/fuzz/corpus/TARGET; crashes are written to build/fuzz/crashes/ and the figures
# libFuzzer prints at the end to build/fuzz/logs/TARGET.log. Copy a crashing input into
# fuzz/corpus/TARGET/ once it is fixed, so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=${1:?usage: scripts/fuzz.sh TARGET[,TARGET...] SECONDS}
seconds=${2:-60}
IFS=, read -r -a names <<<"$targets"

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
ninja -C "$build" -j"${JOBS:-2}" "${names[@]/#/fuzz_}"

mkdir -p "$build/crashes" "$build/logs"
status=0
for target in "${names[@]}"; do
  if [[ ! -d "fuzz/corpus/$target" ]]; then
    echo "no seed corpus fuzz/corpus/$target" >&2
    exit 2
  fi
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s"
  # New inputs go to the first corpus folder (the work folder), never into the repository.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 "$work" "fuzz/corpus/$target" \
      2>"$build/logs/$target.log"; then
    status=1
    echo "$target: found a crash; see $build/logs/$target.log and $build/crashes/" >&2
  fi
  grep -E '^(#[0-9]+ +DONE|stat::)' "$build/logs/$target.log" || tail -5 "$build/logs/$target.log"
done
exit $status
