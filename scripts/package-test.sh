#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, installs it with dpkg, runs the
# installed program and removes the package again:
#   bash scripts/package-test.sh [BUILD_DIR]   (default build/release)
# Needs root (dpkg -i); CI runs it as root after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kelvane_*.deb | head -n1)
dpkg-deb --field "$deb" Depends
dpkg -i "$deb" >/dev/null
trap 'dpkg -r kelvane >/dev/null' EXIT
/usr/bin/kelvane --version
test -f /usr/share/man/man1/kelvane-validate.1
test -f /usr/share/bash-completion/completions/kelvane
echo "package test: $(basename "$deb") installed and ran"
