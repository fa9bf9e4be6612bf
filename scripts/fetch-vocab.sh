#!/usr/bin/env bash
# Fetches the schema.org vocabulary source: the generated TypeScript typings of the npm
# package schema-dts (pinned, tarball checked against a sha256 digest), into DESTDIR:
#   scripts/fetch-vocab.sh DESTDIR
# Only package/dist/schema.d.ts is kept, as DESTDIR/schema.d.ts. It is never committed;
# the build turns it into the compact vocabulary data compiled into kelvane_vocab.
# KELVANE_VOCAB_TARBALL may name an already downloaded package tarball (offline builds).
set -euo pipefail

version=2.1.0
sha256=120408039b33cba2e9fa4a9f85a867ab6df059240c5b7111ea480118b8ea8ebb

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DESTDIR" >&2
  exit 2
fi
dest=$1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-vocab.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [ -n "${KELVANE_VOCAB_TARBALL:-}" ]; then
  tarball=$KELVANE_VOCAB_TARBALL
else
  command -v npm >/dev/null || { echo "fetch-vocab: npm is required (scripts/setup.sh installs it)" >&2; exit 1; }
  (cd "$tmp" && npm pack --silent --loglevel=error "schema-dts@${version}" >/dev/null)
  tarball="$tmp/schema-dts-${version}.tgz"
fi
[ -f "$tarball" ] || { echo "fetch-vocab: package tarball not found: $tarball" >&2; exit 1; }

actual=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ "$actual" != "$sha256" ]; then
  echo "fetch-vocab: sha256 mismatch for schema-dts@${version}: got $actual, want $sha256" >&2
  exit 1
fi

tar -xzf "$tarball" -C "$tmp" package/dist/schema.d.ts
mkdir -p "$dest"
# Rename into place so an interrupted run never leaves half a file behind.
cp "$tmp/package/dist/schema.d.ts" "$dest/.schema.d.ts.partial"
mv -f "$dest/.schema.d.ts.partial" "$dest/schema.d.ts"
echo "fetch-vocab: schema-dts@${version}: schema.d.ts in $dest"
