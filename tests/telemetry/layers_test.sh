#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core's folders include only what their library may link: the core
# knows no folder but platform/, files/ knows nothing of frames, live/
# nothing of loading or outputs, platform/ nothing of the rest, and nothing
# in telemetry/ knows of Qt.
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
check forward ". archive forward"
exit "$status"
