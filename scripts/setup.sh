#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes sure that building, testing and running can work: the Debian packages
# of scripts/packages.txt (or, with --package, of scripts/package-tools.txt
# and scripts/packages-cross.txt too) and the German locale that one test run
# uses. "All is there" is decided by a configure probe that finds what the
# real build finds (with --package also one per cross toolchain of cmake/),
# so a package that is installed but incomplete is not taken on trust.
set -euo pipefail
cd "$(dirname "$0")"

lists=(packages.txt)
toolchains=()
windows=false
if [ "${1:-}" = "--package" ]; then
  lists+=(package-tools.txt packages-cross.txt)
  for toolchain in "$(cd ../cmake && pwd)"/toolchain-*.cmake; do
    [ "$(basename "$toolchain")" = toolchain-mingw64.cmake ] || toolchains+=("$toolchain")
  done
elif [ "${1:-}" = "--windows" ]; then
  lists+=(packages-windows.txt)
  windows=true
fi
packages=()
for list in "${lists[@]}"; do
  while read -r package; do
    packages+=("$package")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list")
done

probe_log=$(mktemp)
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_log" "$probe_dir"' EXIT

# The probe's reason, in a few lines, when it fails.
probe() {
  command -v cmake >/dev/null 2>&1 || { echo "cmake is not installed" > "$probe_log"; return 1; }
  cmake -S probe -B "$probe_dir/native" > "$probe_log" 2>&1 || return 1
  local toolchain
  for toolchain in "${toolchains[@]}"; do
    cmake -S probe/cross -B "$probe_dir/$(basename "$toolchain" .cmake)" --toolchain "$toolchain" \
      > "$probe_log" 2>&1 || return 1
  done
  if $windows; then
    cmake -S probe/windows -B "$probe_dir/windows" --toolchain "$(cd ../cmake && pwd)/toolchain-mingw64.cmake" \
      > "$probe_log" 2>&1 || return 1
  fi
}

have_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'
}

have_tools() {
  [ ${#lists[@]} -eq 1 ] && return 0
  local package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || return 1
  done
}

if probe && have_locale && have_tools; then
  exit 0
fi

# Packages of another architecture (NAME:ARCH) need it added to dpkg first.
foreign=$(printf '%s\n' "${packages[@]}" | sed -n 's/^[^:]*://p' | sort -u)
install_command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${packages[*]}"
for arch in $foreign; do
  install_command="dpkg --add-architecture $arch && $install_command"
done
locale_command="sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && (grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen) && locale-gen"

if [ "$(id -u)" -ne 0 ]; then
  echo "Some things this project needs are missing. Run as root:" >&2
  echo "  $install_command" >&2
  have_locale || echo "  $locale_command" >&2
  exit 1
fi

echo "Installing: ${packages[*]}"
eval "$install_command"
have_locale || eval "$locale_command"

if ! probe; then
  reason=$(grep -E -A3 'Could not find|Failed to find|not found|NOT FOUND|Error' "$probe_log" | sed -e 's/^ *//' -e '/^$/d' | head -n 6)
  echo "setup: the build still cannot find what it needs after installing:" >&2
  echo "${reason:-$(tail -n 6 "$probe_log")}" >&2
  exit 1
fi
