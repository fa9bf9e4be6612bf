#!/usr/bin/env bash
# Fetches the Google API .proto files that the service schemas import, from the npm
# package google-proto-files (pinned), into DESTDIR:
#   scripts/fetch-protos.sh DESTDIR
# Only the files listed in proto/googleapis.sha256 are extracted, and only when every one
# matches its digest there; the package's own google/protobuf/*.proto are newer than the
# system's and must never shadow them. The files are not committed: CMake fetches them once
# into a cache shared by every build tree (see proto/CMakeLists.txt).
# KELVANE_PROTO_TARBALL may name an already downloaded package tarball (offline builds).
set -euo pipefail

version=6.0.1
manifest="$(cd "$(dirname "$0")/.." && pwd)/proto/googleapis.sha256"
mapfile -t files < <(awk '{print $2}' "$manifest")

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DESTDIR" >&2
  exit 2
fi
dest=$1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-protos.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [ -n "${KELVANE_PROTO_TARBALL:-}" ]; then
  tarball=$KELVANE_PROTO_TARBALL
else
  command -v npm >/dev/null || { echo "fetch-protos: npm is required (scripts/setup.sh installs it)" >&2; exit 1; }
  # npm checks the tarball against the registry's integrity hash.
  (cd "$tmp" && npm pack --silent --loglevel=error "google-proto-files@${version}" >/dev/null)
  tarball="$tmp/google-proto-files-${version}.tgz"
fi
[ -f "$tarball" ] || { echo "fetch-protos: package tarball not found: $tarball" >&2; exit 1; }

members=()
for f in "${files[@]}"; do members+=("package/$f"); done
tar -xzf "$tarball" -C "$tmp" "${members[@]}"

# Install into a staging folder first so an interrupted run, or files that do not match their
# digests, leave no half or wrong set behind.
mkdir -p "$dest"
stage=$(mktemp -d "$dest/.staging.XXXXXX")
for f in "${files[@]}"; do
  mkdir -p "$stage/$(dirname "$f")"
  cp "$tmp/package/$f" "$stage/$f"
done
if ! (cd "$stage" && sha256sum --quiet --strict -c "$manifest"); then
  rm -rf "$stage"
  echo "fetch-protos: google-proto-files@${version} does not match proto/googleapis.sha256" >&2
  exit 1
fi
for f in "${files[@]}"; do
  mkdir -p "$dest/$(dirname "$f")"
  mv -f "$stage/$f" "$dest/$f"
done
rm -rf "$stage"
echo "fetch-protos: google-proto-files@${version}: ${#files[@]} files in $dest"
