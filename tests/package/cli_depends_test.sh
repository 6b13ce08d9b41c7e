#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line package must install on a headless station: it holds
# nevo-tlm and depends on the C and C++ runtime, the archive's two database
# libraries (SQLite, libpq), the TOML reader (toml++) and libcurl (sending
# frames on) only, never on Qt, X, Wayland or OpenGL (which would bring a
# desktop's worth of packages).
# Usage: cli_depends_test.sh nevo-tlm_VERSION_ARCH.deb
set -euo pipefail
deb=$1
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "no dpkg-deb here: nothing to check"
  exit 0
fi
failed=0
depends=$(dpkg-deb --field "$deb" Depends Pre-Depends)
names=$(sed -e 's/([^)]*)//g' -e 's/^[A-Za-z-]*://' <<< "$depends" | tr ',|' '\n\n' | tr -d ' ' | sed '/^$/d' | sort -u)
for name in $names; do
  case $name in
    libc6|libgcc-s1|libstdc++6|libsqlite3-0|libpq5|libtomlplusplus3|libcurl4) ;;
    *) echo "$(basename "$deb") depends on $name, which is neither the C or C++ runtime nor SQLite, libpq, toml++ or libcurl"
       failed=1 ;;
  esac
  case $name in
    *qt*|libx*|*xcb*|*wayland*|libgl*|libegl*|libopengl*|*mesa*)
      echo "$(basename "$deb") depends on $name: a Qt, X or graphics library"; failed=1 ;;
  esac
done
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
grep -qx './usr/bin/nevo-tlm' <<< "$files" || { echo "$(basename "$deb") lacks /usr/bin/nevo-tlm"; failed=1; }
grep -q 'nevo-telemetry-decoder$' <<< "$(grep '^./usr/bin/' <<< "$files")" && {
  echo "$(basename "$deb") holds the window program"; failed=1; }
[ $failed -eq 0 ] && echo "$(basename "$deb") depends on: $(echo $names)"
exit $failed
