# Sourced by the benchmark drivers: one request through a fresh kelvane-local-service.
#   service_route BUILD OUT ARGS...   runs `kelvane --api-server URL ARGS... >OUT` against a
#   service started for it, and prints "wall_seconds peak_kib cpu_seconds": the client's
#   wall time, the service's peak RSS over its idle RSS, and the service's own CPU time
#   (from /proc: the upload, the work and the answer's sending).
service_route() {
  local build=$1 out=$2 log pid url idle cpu0 cpu1 hwm start end status=0
  shift 2
  log=$(mktemp)
  "$build/bin/kelvane-local-service" --quiet >"$log" &
  pid=$!
  for _ in $(seq 200); do grep -q listening "$log" && break; sleep 0.05; done
  url=$(sed -n 's/^listening on //p' "$log")
  idle=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  cpu0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  start=$(date +%s.%N)
  "$build/bin/kelvane" --api-server "$url" "$@" >"$out" || status=$?
  end=$(date +%s.%N)
  cpu1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
  # validate exits 1 when the document has errors: only a failed request is fatal.
  [ "$status" -le 1 ] || { echo "kelvane $* failed ($status)" >&2; return 1; }
  awk -v s="$start" -v e="$end" -v m=$((hwm - idle)) -v c=$((cpu1 - cpu0)) -v t="$(getconf CLK_TCK)" \
    'BEGIN {print e - s, m, c / t}'
}
