#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core's folders include only what their library may link: the core
# knows no folder but platform/, files/ knows nothing of frames, live/
# nothing of loading or outputs, platform/ nothing of the rest, and nothing
# in telemetry/ knows of Qt. A header of one system only (POSIX's or
# Windows') is included in platform/posix/ or platform/windows/ alone.
# Usage: layers_test.sh SOURCE_DIR
set -u
cd "$1/telemetry" || exit 1
status=0
# folder: the folders its includes may name ("." is the core itself)
check() {
  local folder=$1 allowed=$2 file included place
  for file in $(find "$folder" -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp' | sort); do
    while read -r included; do
      place=$(dirname "${included#telemetry/}")
      case " $allowed " in
        *" $place "*) ;;
        *) echo "FAIL: $file includes $included"; status=1 ;;
      esac
    done < <(grep -o '#include "telemetry/[^"]*"' "$file" | sed 's/#include "//;s/"$//')
    if grep -q '#include <Q' "$file"; then
      echo "FAIL: $file includes Qt"
      status=1
    fi
  done
}
check . ". platform"
check files "files platform"
check outputs ". files outputs limits platform"
check load ". files outputs load platform"
check live ". files live platform"
check archive ". archive platform"
check limits ". files limits platform"
check platform "platform"
check platform/posix "platform"
check platform/windows "platform platform/windows"
check forward ". archive forward live platform"
one_system='#include <(unistd|fcntl|poll|termios|netdb|dirent|pthread|windows|winsock2|ws2tcpip|io|direct|process)\.h>|#include <(sys|arpa|netinet|linux)/'
while read -r file; do
  case "$file" in
    ./platform/posix/* | ./platform/windows/*) ;;
    *) echo "FAIL: $file includes a header of one system: $(grep -E -m1 "$one_system" "$file")"; status=1 ;;
  esac
done < <(grep -E -l -r --include='*.h' --include='*.cpp' "$one_system" .)
exit "$status"
