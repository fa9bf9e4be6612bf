#!/usr/bin/env bash
# Builds the two Debian packages from a configured build tree, checks them with lintian (an
# error or a warning fails), then installs each alone with dpkg, runs what it installed and
# removes it again:
#   bash scripts/package-test.sh [BUILD_DIR]   (default build/release)
# Needs root (dpkg -i); CI runs it as root after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

fail() {
  echo "package test: $*" >&2
  exit 1
}

rm -f "$build"/kelvane_*.deb "$build"/kelvane-local-service_*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$log" >&2; fail "cpack failed"; }
client=$(ls "$build"/kelvane_*.deb)
service=$(ls "$build"/kelvane-local-service_*.deb)

# lintian warns that it runs as root on every call; that line says nothing of the packages.
lintian --fail-on error,warning "$client" "$service" 2> >(grep -v '^running with root privileges' >&2) ||
  fail "lintian found errors or warnings"

# Each package depends on what its own programs link: the client not on the libraries only
# the service needs. libcurl is loaded at run time, not linked: the client names it by hand.
client_depends=$(dpkg-deb --field "$client" Depends)
service_depends=$(dpkg-deb --field "$service" Depends)
echo "kelvane depends on: $client_depends"
echo "kelvane-local-service depends on: $service_depends"
case "$client_depends" in *"libcurl4 ("*) ;; *) fail "kelvane does not depend on libcurl4" ;; esac
for lib in libgumbo libserd libcpp-httplib libssl; do
  case "$client_depends" in *"$lib"*) fail "kelvane depends on $lib, which only the service needs" ;; esac
done
case "$service_depends" in *libcurl*) fail "kelvane-local-service depends on libcurl" ;; esac

# Each dpkg call runs man-db's trigger, which rebuilds the manual page index (seconds): the
# calls here defer it, and it runs once when the test ends, however it ends.
installed=""
trap '[ -z "$installed" ] || dpkg -r --no-triggers "$installed" >/dev/null; dpkg --triggers-only --pending >/dev/null' EXIT

# The client alone.
dpkg -i --no-triggers "$client" >/dev/null
installed=kelvane
[ ! -e /usr/bin/kelvane-local-service ] || fail "kelvane installed kelvane-local-service"
/usr/bin/kelvane --version
# A request loads libcurl: it may fail to connect, but not to load the library.
err=$(printf '<p>x</p>' | /usr/bin/kelvane process --api-server http://127.0.0.1:9 2>&1 >/dev/null || true)
case "$err" in *"cannot load libcurl"*) fail "$err" ;; esac
zcat /usr/share/man/man1/kelvane-validate.1.gz | grep -q '^\.SH FILTER$' || fail "kelvane-validate(1) has no FILTER"
test -f /usr/share/bash-completion/completions/kelvane
test -f /usr/share/fish/vendor_completions.d/kelvane.fish
test -f /usr/share/zsh/vendor-completions/_kelvane
dpkg -r --no-triggers kelvane >/dev/null
installed=""
[ ! -e /usr/bin/kelvane ] || fail "dpkg -r kelvane left /usr/bin/kelvane"

# The service alone: it starts, answers its examples route, and stops cleanly on SIGTERM.
dpkg -i --no-triggers "$service" >/dev/null
installed=kelvane-local-service
[ ! -e /usr/bin/kelvane ] || fail "kelvane-local-service installed kelvane"
unit=/usr/lib/systemd/system/kelvane-local-service.service
test -f "$unit"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit failed"
fi
out=$(mktemp)
/usr/bin/kelvane-local-service --quiet >"$out" &
pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$out" && break
  sleep 0.05
done
url=$(sed -n 's/^listening on //p' "$out")
[ -n "$url" ] || { kill "$pid"; fail "kelvane-local-service did not start"; }
answer=$(curl -sS --max-time 10 "$url/examples.v1/collection.list" || true)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
rm -f "$out"
case "$answer" in *'"type":"examples.kelvane.example/Collection"'*) ;; *) fail "the examples route answered: $answer" ;; esac
((status == 0)) || fail "kelvane-local-service exited with $status on SIGTERM"
echo "kelvane-local-service answered $url/examples.v1/collection.list"
dpkg -r --no-triggers kelvane-local-service >/dev/null
installed=""
[ ! -e /usr/bin/kelvane-local-service ] || fail "dpkg -r kelvane-local-service left its program"

echo "package test: $(basename "$client") and $(basename "$service") passed lintian, installed, ran and were removed"
