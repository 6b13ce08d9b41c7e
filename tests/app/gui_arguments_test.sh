#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program reads its command line before it needs a display: help,
# version and usage errors work without one, Qt's own options are taken and
# only what is neither Qt's nor its own is refused.
# Usage: gui_arguments_test.sh PROGRAM
set -uo pipefail
program=$1
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# Each case: where it runs (offscreen, or none: no display at all), the
# arguments, the exit status, and a pattern the first line of the output
# must match: of standard output for status 0, else of standard error.
cases=(
  "offscreen|-session 1234 -style Fusion -geometry 735x618+0+0 -reverse --bogus|2|^nevo-telemetry-decoder: Unknown option 'bogus'"
  "none|--bogus|2|^nevo-telemetry-decoder: Unknown option 'bogus'"
  "none|-style Fusion -x|2|^nevo-telemetry-decoder: Unknown option 'x'"
  "none|--help|0|^Usage: .*nevo-telemetry-decoder .*\\[LOG\\.\\.\\.\\]"
  "none|-h|0|^Usage: "
  "none|--help-all|0|^Usage: "
  "none|-style Fusion --help|0|^Usage: "
  "none|--version|0|^nevo-telemetry-decoder \\(Nevo Telemetry Decoder\\) [0-9]"
  "none|-V|0|^nevo-telemetry-decoder \\(Nevo Telemetry Decoder\\) [0-9]"
  "none|-v|0|^nevo-telemetry-decoder \\(Nevo Telemetry Decoder\\) [0-9]"
  "none|-- --version|1|^nevo-telemetry-decoder: no display"
  "none||1|^nevo-telemetry-decoder: no display"
)
for case in "${cases[@]}"; do
  IFS='|' read -r where args expected pattern <<< "$case"
  read -r -a argv <<< "$args"
  if [ "$where" = offscreen ]; then
    output=$(QT_QPA_PLATFORM=offscreen "$program" "${argv[@]}" 2>"$errors")
  else
    output=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" "${argv[@]}" 2>"$errors")
  fi
  status=$?
  [ "$expected" -eq 0 ] || output=$(< "$errors")
  if [ "$status" -ne "$expected" ] || ! head -n 1 <<< "$output" | grep -Eq "$pattern"; then
    echo "[$where] $args: status $status (expected $expected), output:"
    echo "$output" | head -n 5
    failed=1
  fi
done

# The help shows our options and points to Qt's; --help-all lists them too.
no_display() { env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" 2>/dev/null; }
help=$(no_display --help)
help_all=$(no_display --help-all)
grep -q -- "--help-all" <<< "$help" || { echo "--help does not mention --help-all"; failed=1; }
grep -q -- "-V, --version" <<< "$help" || { echo "--help does not show -V"; failed=1; }
grep -q -- "-platform" <<< "$help_all" || { echo "--help-all does not list Qt's options: $help_all"; failed=1; }
version=$(no_display --version)
grep -q "^License GPLv3+: GNU GPL version 3 or later" <<< "$version" || { echo "no licence line: $version"; failed=1; }
grep -q "^Copyright (C) [0-9]" <<< "$version" || { echo "no copyright line: $version"; failed=1; }
exit $failed
