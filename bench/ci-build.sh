#!/usr/bin/env bash
# What CI's builds cost from cold: the release and sanitizer trees of two revisions, each
# built in a fresh clone with an empty ccache, as scripts/test.sh configures them. Prints the
# CPU seconds (user+sys) and wall seconds per tree and the ratio after/before.
#   bash bench/ci-build.sh [BEFORE_REV [AFTER_REV]]   (default: main and HEAD)
# With --ci instead, times the whole of .ci/run in a fresh clone of HEAD twice: cold (empty
# ccache and ~/.cache/kelvane) and warm (the same caches, another fresh clone), and prints the
# time of each phase of both runs. With --ci-warm DIR, times one run in a fresh clone with its
# caches in DIR, kept for the next call: the first call fills them, later ones are warm runs.
# Run it on a quiet machine; it needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-ci-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

clone() {  # clone REV DIR
  git clone -q --no-checkout "$repo" "$2"
  git -C "$2" checkout -q --detach "$1"
}
# Runs a command, appends "<label> <cpu seconds> <wall seconds>" to $work/times.
timed() {
  local label=$1; shift
  /usr/bin/time -f "$label %U %S %e" -a -o "$work/times.raw" "$@"
}

# Runs .ci/run in a fresh clone of HEAD at $work/<label>; prints its log's tail on failure.
ci_run() {  # ci_run LABEL
  clone HEAD "$work/$1"
  local rc=0
  timed "$1" bash "$work/$1/.ci/run" >"$work/$1.log" 2>&1 || rc=$?
  # KELVANE_BENCH_LOGS=DIR keeps the run's log and both trees' ctest and ninja logs.
  if [ -n "${KELVANE_BENCH_LOGS:-}" ]; then
    mkdir -p "$KELVANE_BENCH_LOGS"
    cp "$work/$1.log" "$KELVANE_BENCH_LOGS/$1.log"
    for tree in release sanitize; do
      cp "$work/$1/build/$tree/Testing/Temporary/LastTest.log" "$KELVANE_BENCH_LOGS/$1-$tree-LastTest.log" 2>/dev/null || true
      cp "$work/$1/build/$tree/.ninja_log" "$KELVANE_BENCH_LOGS/$1-$tree.ninja_log" 2>/dev/null || true
    done
  fi
  ((rc == 0)) || { tail -n 50 "$work/$1.log"; exit 1; }
}
ci_report() {
  for log in "$work"/*.log; do
    echo "$(basename "$log" .log) run, time per phase:"
    sed -n '/^time per phase/,$p' "$log" | tail -n +2
  done
  awk '{printf "%s .ci/run: %.0f s wall, %.0f s CPU (user+sys)\n", $1, $4, $2 + $3}' "$work/times.raw"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

if [ "${1:-}" = --ci ]; then
  export XDG_CACHE_HOME=$work/cache CCACHE_DIR=$work/cache/ccache
  ci_run cold
  ci_run warm
  ci_report
  exit 0
fi
if [ "${1:-}" = --ci-warm ]; then
  mkdir -p "${2:?--ci-warm needs a folder for the caches}"
  export XDG_CACHE_HOME=$(cd "$2" && pwd) CCACHE_DIR=$(cd "$2" && pwd)/ccache
  ci_run run
  ci_report
  exit 0
fi

before=${1:-main}
after=${2:-HEAD}
for rev in "$before" "$after"; do
  src=$work/src-$(git rev-parse --short "$rev")
  clone "$rev" "$src"
  for tree in release sanitize; do
    if [ $tree = release ]; then
      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_DEBUG_INFO=OFF)
    else
      flags=(-DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON)
    fi
    export CCACHE_DIR=$work/ccache-$rev-$tree
    # An older revision ignores the options it does not know.
    cmake -S "$src" -B "$src/build/$tree" -G Ninja -DKELVANE_TESTS=ON "${flags[@]}" >/dev/null 2>&1
    timed "$rev $tree" ninja -C "$src/build/$tree" >/dev/null
    rm -rf "$CCACHE_DIR"
  done
done
awk '{printf "%-10s %-8s %7.0f s CPU (user+sys) %6.0f s wall\n", $1, $2, $3 + $4, $5}' "$work/times.raw"
awk -v b="$before" -v a="$after" '{cpu[$1" "$2] = $3 + $4}
     END {for (t = 0; t < 2; t++) {tree = t ? "sanitize" : "release";
            printf "%s tree: after/before CPU %.2f\n", tree, cpu[a" "tree] / cpu[b" "tree]}}' "$work/times.raw"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
