#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; scripts/setup-bench.sh adds what the
# benchmarks need. The npm files the build needs (the Google API .proto files, the schema.org
# typings) are fetched when CMake first configures (cmake/NpmFiles.cmake). Safe to run again:
# only what is missing is installed, and nothing is fetched when nothing is.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache                      # compiled objects reused across build trees and runs
  mold                        # a linker several times faster than GNU ld (chosen by CMake)
  libcurl4-openssl-dev        # HTTP client (service requests, web inputs)
  libprotobuf-dev protobuf-compiler  # schemas, JSON mapping, reflection
  zlib1g-dev                  # gzip filters
  libre2-dev                  # CEL matches()
  libfmt-dev                  # formatting (no <format> in g++ 12)
  libsimdjson-dev             # parsing the JSON answers of the service
  nlohmann-json3-dev          # MCP records, test fixtures
  libgtest-dev libgmock-dev   # unit and end-to-end tests
  libboost-dev                # the local service's HTTP front (Boost.Beast over Asio, header-only)
  libbenchmark-dev            # micro benchmarks (built in CI, run by bench/*.sh)
  libcpp-httplib-dev libssl-dev  # remote JSON-LD contexts of the local service, the tests' HTTP services; SHA-256
  libgumbo-dev                # HTML pages: JSON-LD blocks, Microdata and RDFa with source positions
  libserd-dev                 # Turtle/N-Triples reading and Turtle writing in the local service
  libexpat1-dev               # sitemaps read by `check` (a small, streaming, well-kept XML parser)
  python3-jsonschema          # the check that SARIF output loads against its schema (tests/e2e)
  zsh fish                    # checks of the generated shell completion scripts
  lintian                     # checks of the Debian packages (scripts/package-test.sh)
  python3-rdflib              # the RDFa and Microdata conformance runs: SPARQL ASK, graph isomorphism
  curl ca-certificates openssl
)
# npm fetches the protos, the typings and the test tools; a machine may already have Node.js.
command -v npm >/dev/null || packages+=(nodejs npm)

source "$(dirname "$0")/install-missing.sh"
install_missing "${packages[@]}"

# Test-only reference implementations (tests/node/package.json): the MCP TypeScript SDK client
# that the test `mcp_sdk_client` drives `kelvane mcp` with, the Microdata reader
# (tests/local_service/htmldata), and the JSON-LD processor and RDFC-1.0 canonicalizer (tests/local_service/jsonld/oracle.mjs,
# bench/jsonld-ntriples.sh). They are installed exactly as package-lock.json pins them, once per
# lockfile, into a cache outside the checkout that the git-ignored .test-node links to.
repo=$(cd "$(dirname "$0")/.." && pwd)
lock=$repo/tests/node/package-lock.json
node_cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvane/test-node-$(sha256sum "$lock" | cut -c1-16)
if [ ! -d "$node_cache/node_modules" ]; then
  mkdir -p "$(dirname "$node_cache")"
  stage=$(mktemp -d "$node_cache.XXXXXX")
  cp "$repo/tests/node/package.json" "$lock" "$stage/"
  npm ci --silent --no-audit --no-fund --loglevel=error --prefix "$stage" >/dev/null
  # Another run may have finished first; its copy is the same.
  mv -T "$stage" "$node_cache" 2>/dev/null || rm -rf "$stage"
fi
if [ -d "$repo/.test-node" ] && [ ! -L "$repo/.test-node" ]; then
  rm -rf "$repo/.test-node"  # a folder from an older setup.sh
fi
ln -sfn "$node_cache" "$repo/.test-node"
