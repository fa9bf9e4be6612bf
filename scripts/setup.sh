#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12 (the Google API
# .proto files are fetched into the build tree when CMake configures). Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev        # HTTP client (service requests, web inputs)
  libprotobuf-dev protobuf-compiler  # schemas, JSON mapping, reflection
  zlib1g-dev                  # gzip filters
  libre2-dev                  # CEL matches()
  libfmt-dev                  # formatting (no <format> in g++ 12)
  libsimdjson-dev             # parsing the JSON answers of the service
  nlohmann-json3-dev          # MCP records, test fixtures
  libgtest-dev libgmock-dev   # unit and end-to-end tests
  libbenchmark-dev            # micro benchmarks
  libcpp-httplib-dev libssl-dev  # in-process HTTP test services
  libgumbo-dev                # HTML pages: Microdata and RDFa markup with source positions
  hyperfine time              # side-by-side command benchmarks, peak memory
  jq                          # the JSON output benchmark's reference re-indenter
  zsh fish                    # checks of the generated shell completion scripts
  curl ca-certificates openssl
)

missing=()
# npm fetches the Google API protos; a machine may already have Node.js from elsewhere.
command -v npm >/dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Test-only reference reader for the Microdata differential test (tests/htmldata), kept in
# the git-ignored folder .test-node/.
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$repo/.test-node/node_modules/microdata-node" ]; then
  npm install --silent --no-audit --no-fund --prefix "$repo/.test-node" microdata-node@2.0.0 >/dev/null
fi
