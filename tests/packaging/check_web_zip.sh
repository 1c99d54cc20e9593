#!/usr/bin/env bash
# Show that the web edition's zip, packed from the built site, holds the
# example songs and a note that names only what it holds (check_zip.sh,
# which scripts/package-web runs on what it made). Skipped (status 77)
# before scripts/build-web has made the site.
#
# Usage: check_web_zip.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
if [ ! -f "$source_dir/build-web/site/quintaro.wasm" ]; then
  echo "skipped: build-web/site is not built (scripts/build-web)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/scripts/package-web" "$work/web.zip"
