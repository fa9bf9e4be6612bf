#!/usr/bin/env bash
# What CI's builds cost from cold: the release and sanitizer trees of two revisions, each
# built in a fresh clone with an empty ccache, as scripts/test.sh configures them. Prints the
# CPU seconds (user+sys) and wall seconds per tree and the ratio after/before.
#   bash bench/ci-build.sh [BEFORE_REV [AFTER_REV]]   (default: main and HEAD)
# With --ci instead, times the whole of .ci/run in a fresh clone of HEAD twice: cold (empty
# ccache and ~/.cache/kelvane) and warm (the same caches, another fresh clone). Run it on a
# quiet machine; it needs what scripts/setup.sh installs.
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

if [ "${1:-}" = --ci ]; then
  export XDG_CACHE_HOME=$work/cache CCACHE_DIR=$work/cache/ccache
  for run in cold warm; do
    clone HEAD "$work/$run"
    timed "$run" bash "$work/$run/.ci/run" >"$work/$run.log" 2>&1 || { tail -n 50 "$work/$run.log"; exit 1; }
  done
  awk '{printf "%s .ci/run: %.0f s wall, %.0f s CPU (user+sys)\n", $1, $4, $2 + $3}' "$work/times.raw"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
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
