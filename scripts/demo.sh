#!/usr/bin/env bash
# Builds kelvane and shows it at work.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The tests are left out here; scripts/test.sh turns them on in the same tree.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_TESTS=OFF >/dev/null
ninja -C build/release kelvane
build/release/bin/kelvane --version
build/release/bin/kelvane --help
