#!/usr/bin/env bash
# Builds the Debian package quill_VERSION_amd64.deb into build/package/ from the normal build tree
# (made first when it is missing). Install it with `apt install ./build/package/quill_*.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DQUILL_WERROR=ON
cd "$root/build"
cpack -G DEB -B "$root/build/package" >/dev/null
ls "$root"/build/package/quill_*.deb
