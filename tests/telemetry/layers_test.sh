#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core's folders include only what their library may link: the core
# knows no folder, files/ knows nothing of frames, live/ nothing of loading
# or outputs, and nothing in telemetry/ knows of Qt.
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
check . "."
check files "files"
check outputs ". files outputs limits"
check load ". files outputs load"
check live ". files live"
check archive ". archive"
check limits ". files limits"
check forward ". archive forward"
exit "$status"
