#!/usr/bin/env bash
# Installs what is missing, builds kelvane and runs every test: once as a release build
# (build/release), once under AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize).
# KELVANE_SKIP_SANITIZERS=1 runs the release suite alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Compiled objects are cached outside the checkout, shared by both trees and by later runs,
# also from a checkout in another folder (paths are hashed relative to the checkout).
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs=$(nproc)
sanitize=$([ "${KELVANE_SKIP_SANITIZERS:-0}" = 1 ] && echo 0 || echo 1)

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
# compile time.
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_DEBUG_INFO=OFF
ninja -C build/release -j "$jobs"

# The release tests mostly wait on sockets, timers and child processes, so the sanitizer tree
# builds meanwhile, at a lower priority than the tests.
if ((sanitize)); then
  configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
  build_log=$(mktemp)
  nice -n 10 ninja -C build/sanitize -j "$jobs" >"$build_log" 2>&1 &
  build_pid=$!
  trap 'kill "$build_pid" 2>/dev/null || true; rm -f "$build_log"' EXIT
fi

status=0
run_tests build/release || status=$?
# The Debian package, installed with dpkg and run (needs root, as CI has).
if ((status == 0)); then
  if [ "$(id -u)" = 0 ]; then
    bash scripts/package-test.sh build/release || status=$?
  else
    echo "package test skipped: dpkg -i needs root" >&2
  fi
fi

if ((sanitize)); then
  ((status == 0)) || exit "$status"  # the exit trap stops the sanitizer build
  build_status=0
  wait "$build_pid" || build_status=$?
  trap - EXIT
  if ((build_status == 0)); then tail -n 1 "$build_log"; else cat "$build_log"; fi
  rm -f "$build_log"
  ((build_status == 0)) || exit "$build_status"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build/sanitize
fi
exit "$status"
