#!/usr/bin/env bash
# Fetches files of a pinned npm package into DESTDIR, keeping the package's own paths:
#   scripts/fetch-npm-files.sh NAME@VERSION MANIFEST DESTDIR [TARBALL]
# MANIFEST lists the files to take, "<sha256>  <path in the package>" a line; they are
# installed only when every one matches its digest, so a changed package never slips in.
# TARBALL names an already downloaded package tarball (offline builds). CMake runs this at
# configure time for the Google API protos, the schema.org typings and the built-in JSON-LD
# contexts (cmake/NpmFiles.cmake); nothing fetched is ever committed.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ] || [ -z "$3" ]; then
  echo "usage: $0 NAME@VERSION MANIFEST DESTDIR [TARBALL]" >&2
  exit 2
fi
package=$1
manifest=$(realpath "$2")
dest=$3
tarball=${4:-}
mapfile -t files < <(awk '{print $2}' "$manifest")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-npm.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [ -z "$tarball" ]; then
  command -v npm >/dev/null || { echo "fetch-npm-files: npm is required (scripts/setup.sh installs it)" >&2; exit 1; }
  # npm checks the tarball against the registry's integrity hash.
  (cd "$tmp" && npm pack --silent --loglevel=error "$package" >/dev/null)
  tarball=$(ls "$tmp"/*.tgz)
fi
[ -f "$tarball" ] || { echo "fetch-npm-files: package tarball not found: $tarball" >&2; exit 1; }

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
  echo "fetch-npm-files: $package does not match $manifest" >&2
  exit 1
fi
for f in "${files[@]}"; do
  mkdir -p "$dest/$(dirname "$f")"
  mv -f "$stage/$f" "$dest/$f"
done
rm -rf "$stage"
echo "fetch-npm-files: $package: ${#files[@]} files in $dest"
