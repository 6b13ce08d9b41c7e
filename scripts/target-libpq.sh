#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The headers of libpq for a cross build: libpq-dev cannot be installed for
# two architectures at once, so the target's libpq-dev of the same version as
# its installed libpq5 is downloaded and unpacked (not installed) into DIR,
# once per version. Prints the folder to give as PostgreSQL_INCLUDE_DIR.
# Usage: target-libpq.sh ARCH DIR
set -euo pipefail
arch=$1
dir=$2
version=$(dpkg-query -W -f='${Version}' "libpq5:$arch" 2>/dev/null) || {
  echo "libpq5:$arch is not installed: run scripts/setup.sh --package" >&2
  exit 1
}
stamp="$dir/.libpq-dev_$version"
if [ ! -f "$stamp" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  # As root apt downloads as its own user, which may not write here.
  sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  (cd "$dir" && apt-get "${sandbox[@]}" download -q "libpq-dev:$arch=$version" >&2)
  dpkg-deb -x "$dir"/libpq-dev_*.deb "$dir"
  rm -f "$dir"/libpq-dev_*.deb
  touch "$stamp"
fi
realpath "$dir/usr/include/postgresql"
