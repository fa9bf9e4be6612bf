#!/usr/bin/env bash
# `kelvane check --jobs 8` over 1,000 pages of about 50 KB against the local service, side by
# side with a shell loop of `kelvane validate` over the same pages. Client and service share
# two cores (taskset), as on a small CI machine. Prints the wall time of both, the ratio
# (goal: check at least 3x the loop's throughput) and the client's own CPU time in the check
# run (goal: under 10 %) as a share of all the CPU spent, of the cores' time and of one core's.
#   bench/check.sh   (PAGES=N changes the count; CORES=LIST the cores, default 0,1;
#                     BENCH_BUILD=DIR uses an existing tree configured with -DKELVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/answer-service.sh
bench_build kelvane kelvane-local-service
pages=${PAGES:-1000}
cores=${CORES:-0,1}

# Pages of about 50 KB: a JSON-LD Product with a mistake or two, and text around it.
python3 - "$work/site" "$pages" <<'PY'
import os, sys
site, pages = sys.argv[1], int(sys.argv[2])
para = "<p>" + "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 16 + "</p>\n"
for i in range(pages):
    d = os.path.join(site, f"section-{i % 20:02d}")
    os.makedirs(d, exist_ok=True)
    price = "12.50" if i % 3 else "twelve"
    ld = ('<script type="application/ld+json">{"@context":"https://schema.org","@type":"Product",'
          f'"name":"Kettle {i}","sku":"K{i}","descripton":"A kettle.","offers":{{"@type":"Offer",'
          f'"price":"{price}","priceCurrency":"EUR","availability":"https://schema.org/InStock"}}}}</script>\n')
    body = ld + para * 52
    with open(os.path.join(d, f"page-{i:04d}.html"), "w") as f:
        f.write(f"<!DOCTYPE html>\n<html><head><title>Page {i}</title>\n{body}</head><body></body></html>\n")
PY
size=$(du -sb "$work/site" | cut -f1)

taskset -c "$cores" "$build/bin/kelvane-local-service" --quiet >"$work/service.out" &
stub=$!
for _ in $(seq 50); do grep -q listening "$work/service.out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/service.out")
kelvane="taskset -c $cores $build/bin/kelvane"

# Wall time, the client's CPU (user + system of the children) and the service's CPU of a command.
measure() {
  python3 - "$stub" "$@" <<'PY'
import os, resource, subprocess, sys, time
pid, cmd = sys.argv[1], sys.argv[2]
ticks = os.sysconf("SC_CLK_TCK")
def service_cpu():
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / ticks
s0, t0 = service_cpu(), time.monotonic()
subprocess.run(["bash", "-c", cmd], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - t0
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.3f} {r.ru_utime + r.ru_stime:.3f} {service_cpu() - s0:.3f}")
PY
}

# Both write the text report, the default.
check_cmd="$kelvane check --jobs 8 --api-server $url -o $work/check.txt $work/site"
loop_cmd="for f in \$(find $work/site -name '*.html' | sort); do $kelvane validate --api-server $url -i \"\$f\"; done"
$check_cmd 2>/dev/null || true  # warm-up: the service's first answers fault in its memory
read -r check_wall check_cpu check_service < <(measure "$check_cmd")
read -r loop_wall loop_cpu loop_service < <(measure "$loop_cmd")
documents=$(grep -c '^@@@ ' "$work/check.txt")

echo "load average $(cut -d' ' -f1-3 /proc/loadavg); $pages pages ($documents messages), $size bytes, cores $cores"
python3 - "$(echo "$cores" | tr ',' '\n' | wc -l)" "$pages" "$check_wall" "$check_cpu" "$check_service" "$loop_wall" "$loop_cpu" "$loop_service" <<'PY'
import sys
k, n, cw, cc, cs, lw, lc, ls = int(sys.argv[1]), int(sys.argv[2]), *map(float, sys.argv[3:])
print(f"kelvane check --jobs 8: {cw:6.2f} s wall ({n / cw:6.1f} pages/s), client CPU {cc:.2f} s, service CPU {cs:.2f} s")
print(f"validate in a loop:     {lw:6.2f} s wall ({n / lw:6.1f} pages/s), client CPU {lc:.2f} s, service CPU {ls:.2f} s")
print(f"throughput check/loop: {lw / cw:.1f}x (goal >= 3x)")
print(f"client CPU of the check run (goal < 10 %): {100 * cc / (cc + cs):.1f} % of the CPU spent, "
      f"{100 * cc / (k * cw):.1f} % of {k} cores over its wall time, {100 * cc / cw:.1f} % of one core")
PY
