#!/usr/bin/env bash
# Installs what the benchmarks in bench/ need on top of scripts/setup.sh. Safe to run again.
set -euo pipefail

bash "$(dirname "$0")/setup.sh"
packages=(
  hyperfine time              # side-by-side command benchmarks, peak memory
  jq                          # the JSON output benchmark's reference re-indenter
  serdi                       # the Turtle and N-Triples benchmark's peer
)
source "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"
