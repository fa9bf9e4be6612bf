#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; scripts/setup-bench.sh adds what the
# benchmarks need. The Google API .proto files are fetched when CMake first configures (see
# proto/CMakeLists.txt). Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache                      # compiled objects reused across build trees and runs
  libcurl4-openssl-dev        # HTTP client (service requests, web inputs)
  libprotobuf-dev protobuf-compiler  # schemas, JSON mapping, reflection
  zlib1g-dev                  # gzip filters
  libre2-dev                  # CEL matches()
  libfmt-dev                  # formatting (no <format> in g++ 12)
  libsimdjson-dev             # parsing the JSON answers of the service
  nlohmann-json3-dev          # MCP records, test fixtures
  libgtest-dev libgmock-dev   # unit and end-to-end tests
  libcpp-httplib-dev libssl-dev  # the local service's HTTP server and SHA-256; test services
  libgumbo-dev                # HTML pages: JSON-LD blocks, Microdata and RDFa with source positions
  libserd-dev                 # Turtle/N-Triples reading and Turtle writing in the local service
  zsh fish                    # checks of the generated shell completion scripts
  curl ca-certificates openssl
)
# npm fetches the Google API protos; a machine may already have Node.js from elsewhere.
command -v npm >/dev/null || packages+=(nodejs npm)

source "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"

# Test-only reference implementations, kept in the git-ignored folder .test-node/: the
# Microdata reader (tests/htmldata) and the JSON-LD processor and RDFC-1.0 canonicalizer
# (tests/jsonld/oracle.mjs, bench/jsonld-ntriples.sh).
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$repo/.test-node/node_modules/microdata-node" ] || [ ! -d "$repo/.test-node/node_modules/jsonld" ] ||
   [ ! -d "$repo/.test-node/node_modules/rdf-canonize" ]; then
  npm install --silent --no-audit --no-fund --prefix "$repo/.test-node" \
    microdata-node@2.0.0 jsonld@9.0.0 rdf-canonize@5.0.0 >/dev/null
fi

# Test-only: the official MCP TypeScript SDK client that the test `mcp_sdk_client` drives
# `kelvane mcp` with, into the same git-ignored folder.
mcp_sdk_version=1.32.2
if ! grep -qs "\"version\": \"${mcp_sdk_version}\"" "$repo/.test-node/node_modules/@modelcontextprotocol/sdk/package.json"; then
  npm install --silent --no-audit --no-fund --loglevel=error --prefix "$repo/.test-node" \
    "@modelcontextprotocol/sdk@${mcp_sdk_version}" >/dev/null
fi
