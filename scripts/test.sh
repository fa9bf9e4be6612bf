#!/usr/bin/env bash
# Installs what is missing, builds kelvane and runs every test: once as a release build
# (build/release), once under AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize).
# KELVANE_SKIP_SANITIZERS=1 runs the release suite alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Compiled objects are cached outside the checkout, shared by both trees and by later runs.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
jobs=$(nproc)

configure() {
  local dir=$1; shift
  # The tests are asked for explicitly: a tree configured without them (scripts/demo.sh) is
  # switched back, and ctest fails if it still finds none.
  cmake -S . -B "$dir" -G Ninja -DKELVANE_TESTS=ON "$@" >/dev/null
}
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build/release -j "$jobs"
run_tests build/release

if [ "${KELVANE_SKIP_SANITIZERS:-0}" != 1 ]; then
  configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
  ninja -C build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build/sanitize
fi
