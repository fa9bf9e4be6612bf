#!/usr/bin/env bash
# Installs what is missing, builds kelvane and runs every test: once as a release build
# (build/release), once under AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize).
# KELVANE_SKIP_SANITIZERS=1 runs the release suite alone. Ends with the time each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

# Compiled objects are cached outside the checkout, shared by both trees and by later runs,
# also from a checkout in another folder (paths are hashed relative to the checkout).
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs=$(nproc)
sanitize=$([ "${KELVANE_SKIP_SANITIZERS:-0}" = 1 ] && echo 0 || echo 1)

# The wall and CPU seconds of each phase, printed at the end. CPU time is that of the phase's
# child processes (bash's `times`); a build adds how many compilations ccache served.
phase_log=$(mktemp)
# `times` runs in this shell: in a command substitution it would see none of our children.
cpu_seconds() {  # cpu_seconds VAR: sets VAR to the CPU seconds of the children so far
  local file="$phase_log.$BASHPID"
  times >"$file"
  printf -v "$1" '%s' "$(awk 'NR == 2 {split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2]}' "$file")"
  rm -f "$file"
}
ccache_counts() {  # "hits misses" so far
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ {h += $2} $1 == "cache_miss" {m += $2} END {print h + 0, m + 0}'
}
phase() {  # phase LABEL COMMAND...
  local label=$1 start=$EPOCHREALTIME cpu cpu_end counts rc=0
  shift
  cpu_seconds cpu
  [ "$label" = "${label#build-}" ] || counts=$(ccache_counts)
  "$@" || rc=$?
  [ -z "${counts:-}" ] || counts=$(echo "$counts $(ccache_counts)" | awk '{print $3 - $1, $4 - $2}')
  cpu_seconds cpu_end
  echo "$label $start $EPOCHREALTIME $cpu $cpu_end ${counts:-}" >>"$phase_log"
  return "$rc"
}
print_phases() {
  echo "time per phase (the sanitizer build overlaps the release tests):"
  awk '{printf "  %-18s %6.1f s wall %7.1f s CPU%s\n", $1, $3 - $2, $5 - $4,
        $6 == "" ? "" : sprintf(", ccache served %d of %d compilations", $6, $6 + $7)}' "$phase_log"
}

phase setup bash scripts/setup.sh

configure() {
  local dir=$1; shift
  # The tests are asked for explicitly: a tree configured without them (scripts/demo.sh) is
  # switched back, and ctest fails if it still finds none.
  cmake -S . -B "$dir" -G Ninja -DKELVANE_TESTS=ON "$@" >/dev/null
}
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

# The release tree without debug info: the package strips it, and it is a third of the
# compile time. It builds the benchmarks too, so that they keep compiling; nothing runs them
# here (bench/*.sh do, on a quiet machine).
phase configure-release configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_DEBUG_INFO=OFF \
  -DKELVANE_BENCH=ON
phase build-release ninja -C build/release -j "$jobs"

# The release tests mostly wait on sockets, timers and child processes, so the sanitizer tree
# builds meanwhile, at a lower priority than the tests. The build notes its own times.
if ((sanitize)); then
  phase configure-sanitize configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
  build_log=$(mktemp)
  (phase build-sanitize nice -n 10 ninja -C build/sanitize -j "$jobs") >"$build_log" 2>&1 &
  build_pid=$!
  trap 'kill "$build_pid" 2>/dev/null || true; rm -f "$build_log" "$phase_log"' EXIT
else
  trap 'rm -f "$phase_log"' EXIT
fi

status=0
phase test-release run_tests build/release || status=$?
# The Debian package, installed with dpkg and run (needs root, as CI has).
if ((status == 0)); then
  if [ "$(id -u)" = 0 ]; then
    phase package-test bash scripts/package-test.sh build/release || status=$?
  else
    echo "package test skipped: dpkg -i needs root" >&2
  fi
fi

if ((sanitize)); then
  ((status == 0)) || exit "$status"  # the exit trap stops the sanitizer build
  build_status=0
  wait "$build_pid" || build_status=$?
  trap 'rm -f "$phase_log"' EXIT
  if ((build_status == 0)); then tail -n 1 "$build_log"; else cat "$build_log"; fi
  rm -f "$build_log"
  ((build_status == 0)) || exit "$build_status"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  phase test-sanitize run_tests build/sanitize || status=$?
fi
print_phases >&2
exit "$status"
