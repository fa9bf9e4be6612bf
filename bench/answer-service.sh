# Sourced by the end-to-end benches: builds what they run in the bench tree, and serves a
# generated answer from the stand-in service.
#   bench_build TARGET...          builds into $build (BENCH_BUILD=DIR: an existing tree
#                                  configured with -DKELVANE_BENCH=ON; else build/bench)
#   serve_answer KIND SIZE         writes $work/answer.json and serves it; sets $url
# Sets $work, a folder removed on exit together with the service.
build=${BENCH_BUILD:-build/bench}
work=$(mktemp -d)
stub=
trap '[ -z "$stub" ] || kill "$stub" 2>/dev/null || true; rm -rf "$work"' EXIT

bench_build() {
  [ -n "${BENCH_BUILD:-}" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BENCH=ON -DKELVANE_TESTS=OFF >/dev/null
  ninja -C "$build" "$@" >/dev/null
}

serve_answer() {
  "$build/bench/bench_answer" "$1" "$2" "$work/answer.json"
  "$build/bench/stub_service" "$work/port" 0 "$work/answer.json" &
  stub=$!
  while [ ! -s "$work/port" ]; do sleep 0.05; done
  url="http://127.0.0.1:$(cat "$work/port")"
}
