#!/usr/bin/env bash
# Start-up cost: `kelvane --version` next to `curl --version` under hyperfine. `--version`
# does no network or TLS set-up, so this measures the program's own start (dynamic linking,
# static initialisers, building the command tree); the goal is a ratio <= 1.0.
# The runs alternate: ROUNDS rounds (default 10) of RUNS_PER_ROUND runs (default 20) of each
# command, the order swapped every round, so that a change in the machine's load weighs on
# both sides alike. Prints mean ± standard deviation of wall time and the mean CPU time
# (user + system) of each command over all runs, their ratio, and the load average.
# Usage: bench/startup.sh [path/to/kelvane [path/to/other/kelvane]]
#   (default: build/release/bin/kelvane; a second binary, e.g. an older build, is measured
#   alongside in the same rounds)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/release/bin/kelvane}
other=${2:-}
for b in "$bin" ${other:+"$other"}; do
  if [ ! -x "$b" ]; then
    echo "startup.sh: no kelvane binary at $b (build it first or pass its path)" >&2
    exit 1
  fi
done
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is missing (scripts/setup-bench.sh installs it)" >&2; exit 1; }

rounds=${ROUNDS:-10}
runs=${RUNS_PER_ROUND:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

cmds=("$bin --version" "curl --version")
[ -z "$other" ] || cmds+=("$other --version")
for ((i = 0; i < rounds; i++)); do
  order=("${cmds[@]}")
  if ((i % 2 == 1)); then  # reversed order every other round
    order=()
    for ((j = ${#cmds[@]} - 1; j >= 0; j--)); do order+=("${cmds[j]}"); done
  fi
  # hyperfine's warnings (outliers on a busy machine) are shown only when it fails.
  if ! hyperfine --shell=none --warmup 5 --runs "$runs" --style none --export-json "$work/round$i.json" \
    "${order[@]}" >/dev/null 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    exit 1
  fi
done

python3 - "$work" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" "${cmds[@]}" <<'EOF'
import glob, json, math, statistics, sys

work, load_before, load_after, *cmds = sys.argv[1:]
times = {c: [] for c in cmds}
cpu = {c: [] for c in cmds}  # (user + system) mean of each round, weighted by its runs
for path in sorted(glob.glob(f"{work}/round*.json")):
    for result in json.load(open(path))["results"]:
        times[result["command"]] += result["times"]
        cpu[result["command"]] += [result["user"] + result["system"]] * len(result["times"])

def stats(c):
    t = times[c]
    return statistics.mean(t), statistics.stdev(t), statistics.mean(cpu[c]), len(t)

print(f"load average: {load_before} before, {load_after} after")
for c in cmds:
    mean, sd, cpu_mean, n = stats(c)
    print(f"{c}: {mean * 1e3:.2f} ms ± {sd * 1e3:.2f} ms wall, {cpu_mean * 1e3:.2f} ms CPU ({n} runs)")
k, ks, kc, kn = stats(cmds[0])
c, cs, cc, cn = stats(cmds[1])
# The ratio of the means with its standard error (each mean's error is sd / sqrt(runs)).
err = k / c * math.sqrt((ks / math.sqrt(kn) / k) ** 2 + (cs / math.sqrt(cn) / c) ** 2)
print(f"ratio kelvane/curl: {k / c:.2f} ± {err:.2f} wall, {kc / cc:.2f} CPU")
if len(cmds) > 2:
    o, os_, oc, on = stats(cmds[2])
    print(f"ratio other kelvane/curl: {o / c:.2f} wall, {oc / cc:.2f} CPU")
EOF
