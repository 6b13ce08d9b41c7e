#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every CMake package and every library of a find module that the build found
# under /usr must come from a Debian package that setup installs, or from one
# that those packages depend on (Depends or Pre-Depends; a Recommends is not
# installed by setup). A package that is found only because it happens to be
# installed on this machine would break the build on a fresh one. A cross
# build's cache is checked against its list the same way (a NAME:ARCH of the
# list stands for NAME).
# Usage: found_packages_test.sh CMakeCache.txt packages.txt
set -euo pipefail
cache=$1
list=$2

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "no dpkg here: nothing to check"
  exit 0
fi

# The closure of the setup list over Depends and Pre-Depends of the installed
# packages; a virtual name stands for every installed package providing it,
# and any installed alternative of "a | b" counts.
wanted=$(
  {
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e 's/^/want\t/' "$list"
    dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\n'
  } | awk -F'\t' '
    function names(text, out,   n, i, parts, name) {
      gsub(/\([^)]*\)/, "", text)
      n = split(text, parts, /[,|]/)
      for (i = 1; i <= n; ++i) {
        name = parts[i]
        gsub(/[ \t]/, "", name)
        sub(/:.*/, "", name)
        if (name != "") out[++out[0]] = name
      }
    }
    $1 == "want" { name = $2; sub(/:.*/, "", name); queue[++tail] = name; next }
    $1 ~ /^ii/ {
      installed[$2] = 1
      depends[$2] = $4
      delete provided; provided[0] = 0
      names($3, provided)
      for (i = 1; i <= provided[0]; ++i) providers[provided[i]] = providers[provided[i]] " " $2
    }
    END {
      head = 1
      while (head <= tail) {
        name = queue[head++]
        candidates = (name in installed) ? name : ""
        if (name in providers) candidates = candidates providers[name]
        n = split(candidates, list, " ")
        for (i = 1; i <= n; ++i) {
          package = list[i]
          if (package == "" || (package in seen)) continue
          seen[package] = 1
          print package
          delete found; found[0] = 0
          names(depends[package], found)
          for (k = 1; k <= found[0]; ++k) queue[++tail] = found[k]
        }
      }
    }')

status=0
checked=0
while IFS='=' read -r key dir; do
  variable=${key%%:*}
  package_name=${variable%_DIR}
  case $dir in /usr/*) ;; *) continue ;; esac
  config=""
  for candidate in "$dir/${package_name}Config.cmake" "$dir/${package_name,,}-config.cmake"; do
    [ -f "$candidate" ] && config=$candidate && break
  done
  [ -n "$config" ] || continue
  owner=$(dpkg-query -S "$config" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  checked=$((checked + 1))
  if [ -z "$owner" ]; then
    echo "$config belongs to no Debian package"
    status=1
  elif ! grep -qxF "$owner" <<< "$wanted"; then
    echo "$config comes from $owner, which setup neither installs nor gets through Depends: add it to $(basename "$list")"
    status=1
  fi
done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=' "$cache")

# Libraries that the find modules this build requires found (FindSQLite3,
# FindPostgreSQL): the file itself must come from setup too. Libraries that
# a module looks for only in passing (FindOpenGL's EGL and GLU, which Qt's
# packages ask about) are not needed and not checked.
while IFS='=' read -r key library; do
  case $library in /usr/*) ;; *) continue ;; esac
  [ -e "$library" ] || continue
  owner=$(dpkg-query -S "$library" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  checked=$((checked + 1))
  if [ -z "$owner" ]; then
    echo "$library (${key%%:*}) belongs to no Debian package"
    status=1
  elif ! grep -qxF "$owner" <<< "$wanted"; then
    echo "$library comes from $owner, which setup neither installs nor gets through Depends: add it to $(basename "$list")"
    status=1
  fi
done < <(grep -E '^(SQLite3|PostgreSQL)_LIBRARY(_RELEASE)?:FILEPATH=' "$cache")

echo "checked $checked CMake packages and libraries against $(wc -l <<< "$wanted") Debian packages"
exit $status
