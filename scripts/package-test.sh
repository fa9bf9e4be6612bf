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
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends"
# libcurl is loaded at run time, not linked: the dependency is declared by hand.
case "$depends" in
  *"libcurl4 ("*) ;;
  *) echo "package test: Depends lacks libcurl4" >&2; exit 1 ;;
esac
dpkg -i "$deb" >/dev/null
trap 'dpkg -r kelvane >/dev/null' EXIT
/usr/bin/kelvane --version
# A request loads libcurl: it may fail to connect, but not to load the library.
err=$(printf '<p>x</p>' | /usr/bin/kelvane process --api-server http://127.0.0.1:9 2>&1 >/dev/null || true)
case "$err" in
  *"cannot load libcurl"*) echo "package test: $err" >&2; exit 1 ;;
esac
test -f /usr/share/man/man1/kelvane-validate.1
test -f /usr/share/bash-completion/completions/kelvane
echo "package test: $(basename "$deb") installed and ran"
